// The synthesiser behind the music sequencer: a note on of a channel becomes
// one SPU2 voice for every matching layer of every matching zone and program;
// the volume envelope, vibrato and pitch envelope run in software once a
// frame and reach the driver's voices (vrkSound/ps2/Voices.h) as frequency,
// left and right volume, key-on and key-off. One record per driver voice.
#pragma once
#include <cstdint>

#include "vrkSound/MusicFile.h"

namespace vrk {

struct MidiChannel;
struct MidiSong;

struct MusicVoice {
  enum : uint32_t { kActive = 1u << 0, kKeyHeld = 1u << 1, kLevelUpdate = 1u << 8, kPitchUpdate = 1u << 10 };

  MusicLayer layer;  // the layer it plays, as read at the note on
  uint32_t sample;   // index of the layer's sample
  uint32_t voice;    // the SPU voice, fixed
  int32_t pitchIndex;
  uint32_t flags;
  float baseFrequency;
  float attenuation;
  float peak;
  float sustain;
  float time;
  float timeOff;
  float level;
  float levelOff;
  float lastLevel;
  float attackTime;
  float decayDuration;
  float releaseDuration;
  float pitchEnvelope;
  float pitchEnvelopeOff;
  float lastPitchEnvelope;
  float pitchReleaseDuration;
  float holdTime;
  float decayTime;
  float left;
  float right;
  float releaseGain;
  uint8_t key, velocity, keyPressure, program, bank;
  MidiChannel* channel;
  MidiSong* song;
  MusicSlot* slot;
  MusicVoice* next;  // in the channel's list
};

inline constexpr int kMusicVoices = 48;

// Clears the 48 records (each keeps its voice number).
void ResetMusicVoices();
const MusicVoice& GetMusicVoice(int voice);

void MusicNoteOn(MidiSong* song, int channel, int key, int velocity);
void MusicNoteOff(MidiSong* song, int channel, int key);
// The driver's lost callback of every music voice.
void MusicVoiceLost(int voice);
// The frame step's passes: the clocks, then envelopes, pitch and level.
void AdvanceMusicVoiceClocks();
void UpdateMusicVoices();
// Pitch recomputation (bit 10) and level update (bit 8) wanted.
void MarkChannelPitch(MidiChannel& channel);
void MarkChannelLevel(MidiChannel& channel);
void MarkSongLevels(MidiSong& song);
void MarkSlotLevels(MusicSlot& slot);
void MarkAllMusicLevels();
// Stops every voice of the channel at once (no release).
void StopChannelVoices(MidiChannel& channel);
// Keys off every voice of the channel (each starts its release).
void ReleaseChannelVoices(MidiChannel& channel);
// Stops every voice of the slot at once and clears its record.
void StopMusicVoicesOfSlot(MusicSlot* slot);
// Freezes every active voice (the music pause).
void PauseMusicVoices();

// The music gain (volume type 0), which the group "music/midi/local" sets
// from its combined volume; every voice's level is recomputed.
void SetMusicVolume(float volume);
float GetMusicVolume();

}  // namespace vrk
