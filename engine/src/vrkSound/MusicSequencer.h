// The music sequencer: each music slot has eight song slots, each of which
// can hold a MidiSong playing one sequence of the file with up to 32 tracks
// and 16 channels. Once a frame MusicUpdate turns the frame time into ticks,
// runs the fades and plays the tracks' due events: notes become music voices
// (vrkSound/MusicVoice.h) and the script commands embedded in the tracks
// steer songs, channels and the 256 music variables (vrkSound/MusicScript.h).
//
// Track events: a MIDI variable-length delta, then a status byte (high bit
// set; otherwise the running status applies) and its data. 0x8 note off, 0x9
// note on, 0xA key pressure, 0xB control change, 0xC program, 0xD channel
// pressure, 0xE pitch bend; 0xFF a script command {number, length L, L
// bytes}; 0xF0 {length as a variable-length quantity, that many bytes},
// skipped. A track ends only by the end-of-track command.
#pragma once
#include <cstdint>

#include "vrkSound/MusicFile.h"

namespace vrk {

struct MusicVoice;

inline constexpr int kMusicChannels = 16;
inline constexpr int kMusicMaxNestedLoops = 16;
inline constexpr uint32_t kMusicSongPoolSize = 10;
inline constexpr uint32_t kMusicTrackPoolSize = 80;
inline constexpr int kMusicVariables = 256;

struct MidiTrack {
  enum : uint32_t {
    kActive = 1u << 0,
    kJumped = 1u << 2,   // jumped in this frame: plays nothing more in it
    kVarArg0 = 1u << 12,  // argument byte n of the next command is a variable
    kVarArg1 = 1u << 13,
    kVarArg2 = 1u << 14,
  };
  struct Loop {
    uint32_t position;  // where the loop's body begins
    int32_t count;      // passes left, -1 endless
  };

  MidiTrack* poolLink;
  uint64_t tickTotal;  // the deltas consumed so far
  uint64_t position;   // byte offset into the track data
  uint64_t startOffset;
  uint32_t flags;
  uint32_t statusChannel;
  uint32_t statusType;
  uint32_t data;    // the image offset of the track's first event byte
  uint32_t length;  // the bytes from there to the image's end
  int32_t curLevel;  // the top of the loop stack, -1 empty
  Loop loops[kMusicMaxNestedLoops];
};

struct MidiChannel {
  enum : uint32_t { kMuted = 1u << 0, kTransposeOff = 1u << 1, kVolumeFade = 1u << 2, kPanFade = 1u << 3 };
  struct Fade {
    float rate;  // per second
    float timeLeft;
    float value;
  };

  uint8_t controllers[128];
  uint8_t program;
  uint8_t bank;
  uint8_t pressure;
  uint32_t flags;
  int32_t transpose;  // semitones
  int32_t pitchBend;  // -8192 ... 8191
  int32_t bendRange;  // 1/256 semitone
  Fade panFade;
  Fade volumeFade;
  uint32_t volumeType;  // 0 music, 1 effects
  MusicVoice* voices;   // the voices sounding on the channel
};

struct MusicScriptState {
  uint32_t selectedSlot;
  uint32_t selectedChannel;  // 0-based
  uint32_t sequenceId;
  uint32_t muteHold;
  uint32_t pendingMute;
  uint32_t pendingUnmute;
};

struct SongFade {
  uint8_t running;
  float rate;
  float timeLeft;
  float level;
};

struct MidiSong {
  MidiSong* poolLink;
  // The sequence header's first 16 bytes.
  uint32_t magic;
  uint32_t tempoMicros;
  uint16_t ticksPerBeat;
  uint16_t unused0;
  uint16_t trackCount;
  uint16_t unused1;
  MidiTrack* tracks[kMusicMaxTracks];
  MidiChannel channels[kMusicChannels];
  uint64_t currentTick;
  uint32_t tempo;  // milliseconds per beat
  uint32_t wholeBeats;
  float beatFrac;
  float volume;  // 0 ... 1
  float pan;
  SongFade volumeFade;
  SongFade panFade;
  uint32_t playing;
  uint32_t songSlot;  // 0 ... 7
  uint32_t sequenceId;
  MusicSlot* slot;
  MusicScriptState script;
};

// The fixed song and track pools (music start-up and shutdown).
void InitMusicPools();
void ShutdownMusicPools();
uint32_t FreeMusicSongs();
uint32_t FreeMusicTracks();

// Loads the sequence with that id into song slot `songSlot` (0 ... 7) of the
// music slot, reusing the song there; null when the id is not in the file,
// its magic is wrong or a pool is exhausted (reported; nothing changes).
MidiSong* LoadSequence(MusicSlot* slot, uint32_t sequenceId, uint32_t songSlot);
void ResetSong(MidiSong* song);
void PlaySong(MidiSong* song);
void PauseSong(MidiSong* song);
void FreeSong(MusicSlot* slot, MidiSong* song);
void ResetChannel(MidiChannel& channel, uint32_t volumeType);

// The slot-level operations of the music asset.
void StartMusicSlot(MusicSlot* slot);
void StopMusicSlot(MusicSlot* slot);
// The per-frame step, dt in seconds.
void MusicUpdate(float dt);
void PauseMusic();
void ResumeMusic();
bool IsMusicPaused();

// The 256 music variables, shared with the game.
uint8_t* MusicVariables();

// Plays the due events of one track (the frame step's inner loop).
void PlayTrackEvents(MidiSong& song, MidiTrack& track);
// Moves a track to position, which plays nothing more in this frame.
void JumpTrack(MidiTrack& track, uint64_t position);
// The loop stack of a track (the control changes 20 and 21 and the script's
// loop commands): push is refused beyond 16 levels.
void PushTrackLoop(MidiTrack& track, int32_t count, uint64_t returnPosition);
void EndTrackLoop(MidiTrack& track);
// The fades' per-frame step of one song.
void StepSongFades(MidiSong& song, float dt);

}  // namespace vrk
