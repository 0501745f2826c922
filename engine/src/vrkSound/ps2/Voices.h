// The SPU2's 48 voices as the EE driver hands them out: allocation with
// priorities and stealing, a lost callback that tells the owner when its
// voice is taken away or has finished, key-on with sample, pitch and
// volumes, key-off with a release that ends in the module's silent loop,
// and the per-frame bookkeeping from the voice addresses the module reports.
// Register writes go into the SPU2 command queue and leave with the frame.
//
// Voice index: 2 x (voice on its core) + core, 0 ... 47.
#pragma once
#include <cstdint>

namespace vrk {

struct SndSample;

inline constexpr int kSndVoices = 48;
inline constexpr float kSndMinFrequency = 500.0f;
inline constexpr float kSndMaxFrequency = 1000000.0f;
// The module's silent looping block: every key-on loops there, so a voice
// that has played its sample sits between these addresses.
inline constexpr uint32_t kSndSilentLoop = 0x5000;
inline constexpr uint32_t kSndSilentLoopEnd = 0x5020;
inline constexpr int32_t kSndStartTimeout = 240;  // frame steps
inline constexpr uint16_t kSndEnvelope1 = 0x800F;
inline constexpr uint16_t kSndEnvelope2 = 0xDFE5;

using SndLostFunc = void (*)(int voice);

struct SndVoice {
  int32_t playing;       // from key-on until stopped or seen ended
  int32_t started;       // its address has left the silent loop
  int32_t age;           // frame steps since key-on
  int32_t releaseCount;  // 0 not releasing; counts frame steps from key-off
  int32_t allocated;
  int32_t streamed;      // may play a sample that is not resident yet
  int32_t priority;      // larger is more important
  SndLostFunc lost;
  void* owner;
  SndSample* sample;
  float frequency;       // Hz
  float gainLeft;        // -1 ... 1
  float gainRight;
  int32_t volumeLeft;    // register values from the gains
  int32_t volumeRight;
  int32_t paused;        // its pitch register holds 0 (SND_PauseVoice)
};

// Clears every voice (driver start-up).
void SND_InitVoices();
const SndVoice& SND_GetVoice(int voice);

// A voice of core 0 or 1 (-1 either, core 1 first) for an owner of that
// priority: a free one, else the lowest-priority voice below it, stolen;
// -1 when there is neither.
int SND_AllocChannel(int core, int priority, SndLostFunc lost);
// Stops the voice and, when it is allocated, tells its owner and frees it.
void SND_LoseChannel(int voice);
// Keys a playing voice off (or cancels this frame's key-on), then loses it.
void SND_StopVoice(int voice);
// Keys the voice on with its sample, frequency and gains; a voice that cannot
// play (frequency out of range, no sample, a dumped sample, one not resident
// unless streamed) is lost instead.
void SND_PlayVoice(int voice);
void SND_SetVoiceFreq(int voice, float hz);
void SND_PauseVoice(int voice);
void SND_ResumeVoice(int voice);
// Gains left / 32768 and right / 32768.
void SND_SetVoiceVolume(int voice, int left, int right);
void SND_GetVoiceVolume(int voice, float& left, float& right);
// Above 128: the voice feeds the effect (reverb) mix.
void SND_SetVoiceReverb(int voice, int level);
void SND_SetVoicePriority(int voice, int priority);
void SND_SetVoiceOwner(int voice, void* owner);
void* SND_GetVoiceOwner(int voice);
void SND_SetVoiceSample(int voice, SndSample* sample);
void SND_SetVoiceStreamed(int voice, int flag);
// The per-frame bookkeeping (SND_Update): starts, ends, time-outs and
// releases from the module's last voice addresses.
void SND_ProcessVoiceStatus();
// Stops all 48 voices (driver shutdown).
void SND_StopAllVoices();

// Around a reset of the SPU2 that its owners do not see (a movie takes the
// sound hardware): Hold remembers the voices that play (a reset ends the ones
// in their release), Restore keys each of them on again from its sample's
// start with its pitch, volumes and pause as the driver has them, so that
// what played goes on. A voice whose sample has gone since is lost instead.
void SND_HoldVoices();
void SND_RestoreVoices();

// The pitch register of a frequency (4096 is 48 kHz), truncated.
uint32_t SND_PitchRegister(float hz);
// The volume register of a gain: -1 gives 0x4000.
int32_t SND_VolumeRegister(float gain);

}  // namespace vrk
