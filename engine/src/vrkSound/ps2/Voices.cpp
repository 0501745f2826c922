#include "vrkSound/ps2/Voices.h"

#include "console/spu2/Libsd.h"
#include "foundation/DebugOutput.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/Spu2CommandQueue.h"

namespace vrk {
namespace {

SndVoice g_voices[kSndVoices];
const SndVoice kNoVoice{};
bool g_held[kSndVoices];  // playing when the sound hardware was taken

constexpr float kPitchScale = 0.08533333f;  // 4096 / 48000
constexpr float kVolumeScale = 16383.0f;
constexpr int32_t kReKeyOffPeriod = 8;

bool Valid(int voice) { return voice >= 0 && voice < kSndVoices; }
int CoreOf(int voice) { return voice & 1; }
uint32_t BitOf(int voice) { return 1u << (voice >> 1); }
uint16_t Entry(uint16_t reg, int voice) { return static_cast<uint16_t>(reg + voice); }

bool InSilentLoop(uint32_t address) { return address >= kSndSilentLoop && address <= kSndSilentLoopEnd; }
bool FrequencyPlays(float hz) { return hz >= kSndMinFrequency && hz <= kSndMaxFrequency; }

void ClearEffectSend(int voice) { SND_VoiceMasks().effectSend[CoreOf(voice)] &= ~BitOf(voice); }

void QueueVolumes(int voice) {
  SndVoice& v = g_voices[voice];
  v.volumeLeft = SND_VolumeRegister(v.gainLeft);
  v.volumeRight = SND_VolumeRegister(v.gainRight);
  SND_QueueCommand(kSndBatchParam, Entry(iop::kSdVoiceVolL, voice), static_cast<uint32_t>(v.volumeLeft));
  SND_QueueCommand(kSndBatchParam, Entry(iop::kSdVoiceVolR, voice), static_cast<uint32_t>(v.volumeRight));
}

void QueuePitch(int voice, uint32_t pitch) {
  g_voices[voice].paused = pitch == 0;
  SND_QueueCommand(kSndBatchParam, Entry(iop::kSdVoicePitch, voice), pitch);
}

// The stopping half of SND_StopVoice: a key-on still waiting in this frame is
// cancelled, anything else is keyed off and starts its release.
void Halt(int voice) {
  SndVoice& v = g_voices[voice];
  if (v.playing == 0) return;
  v.playing = 0;
  v.started = 0;
  SndVoiceMasks& masks = SND_VoiceMasks();
  const int core = CoreOf(voice);
  if ((masks.keyOn[core] & BitOf(voice)) != 0) {
    masks.keyOn[core] &= ~BitOf(voice);
  } else {
    v.releaseCount = 1;
    masks.keyOff[core] |= BitOf(voice);
  }
}

// Frees the allocation and tells the owner. The allocation is cleared
// before the call, so a callback that allocates again is not told twice.
void Lose(int voice) {
  SndVoice& v = g_voices[voice];
  if (v.allocated == 0) return;
  const SndLostFunc lost = v.lost;
  v.lost = nullptr;
  v.allocated = 0;
  if (lost != nullptr) lost(voice);
  else ReportError("NULL lostfunc detected\n");
}

}  // namespace

void SND_InitVoices() {
  for (SndVoice& v : g_voices) v = SndVoice{};
  for (bool& held : g_held) held = false;
}

const SndVoice& SND_GetVoice(int voice) { return Valid(voice) ? g_voices[voice] : kNoVoice; }

int SND_AllocChannel(int core, int priority, SndLostFunc lost) {
  if (lost == nullptr) ReportError("NULL lostfunc passed to SND_AllocChannel\n");
  if (core != 0 && core != 1 && core != -1) return -1;
  int candidate = -1;
  int best = priority;
  // Core 1's voices first, then core 0's.
  for (int pass = 1; pass >= 0; --pass) {
    if (core != -1 && core != pass) continue;
    for (int n = 0; n < kSndVoices / 2; ++n) {
      const int voice = 2 * n + pass;
      SndVoice& v = g_voices[voice];
      if (v.allocated == 0 && v.releaseCount == 0) {
        v.allocated = 1;
        v.streamed = 0;
        v.priority = priority;
        v.lost = lost;
        v.owner = nullptr;
        return voice;
      }
      if (v.allocated != 0 && v.priority < best) {
        best = v.priority;
        candidate = voice;
      }
    }
  }
  if (candidate < 0) return -1;
  SND_StopVoice(candidate);
  ClearEffectSend(candidate);
  SndVoice& v = g_voices[candidate];
  v.allocated = 1;
  v.streamed = 0;
  v.releaseCount = 0;
  v.priority = priority;
  v.lost = lost;
  v.owner = nullptr;
  return candidate;
}

void SND_LoseChannel(int voice) {
  if (!Valid(voice)) return;
  Halt(voice);
  Lose(voice);
}

void SND_StopVoice(int voice) {
  if (!Valid(voice) || g_voices[voice].playing == 0) return;
  Halt(voice);
  Lose(voice);
}

void SND_PlayVoice(int voice) {
  if (!Valid(voice) || !SND_IsInitialised()) return;
  SndVoice& v = g_voices[voice];
  if (v.playing != 0) return;
  const SndSample* s = v.sample;
  if (!FrequencyPlays(v.frequency) || s == nullptr || s->address == SndSample::kDumped ||
      (s->resident == 0 && v.streamed == 0)) {
    SND_LoseChannel(voice);
    return;
  }
  if (s->address == 0) return;
  v.playing = 1;
  v.started = 0;
  v.releaseCount = 0;
  v.age = 0;
  SND_QueueCommand(kSndBatchAddr, Entry(iop::kSdVoiceStart, voice), s->address);
  SND_QueueCommand(kSndBatchAddr, Entry(iop::kSdVoiceLoop, voice), kSndSilentLoop);
  QueueVolumes(voice);
  QueuePitch(voice, SND_PitchRegister(v.frequency));
  SND_QueueCommand(kSndBatchParam, Entry(iop::kSdVoiceAdsr1, voice), kSndEnvelope1);
  SND_QueueCommand(kSndBatchParam, Entry(iop::kSdVoiceAdsr2, voice), kSndEnvelope2);
  SND_VoiceMasks().keyOn[CoreOf(voice)] |= BitOf(voice);
}

void SND_SetVoiceFreq(int voice, float hz) {
  if (!Valid(voice)) return;
  SndVoice& v = g_voices[voice];
  v.frequency = hz;
  if (v.playing == 0) return;
  if (!FrequencyPlays(hz)) SND_StopVoice(voice);
  else QueuePitch(voice, SND_PitchRegister(hz));
}

void SND_PauseVoice(int voice) {
  if (Valid(voice) && g_voices[voice].playing != 0) QueuePitch(voice, 0);
}

void SND_ResumeVoice(int voice) {
  if (Valid(voice) && g_voices[voice].playing != 0) QueuePitch(voice, SND_PitchRegister(g_voices[voice].frequency));
}

void SND_SetVoiceVolume(int voice, int left, int right) {
  if (!Valid(voice)) return;
  SndVoice& v = g_voices[voice];
  v.gainLeft = static_cast<float>(left) / 32768.0f;
  v.gainRight = static_cast<float>(right) / 32768.0f;
  if (v.playing != 0) QueueVolumes(voice);
}

void SND_GetVoiceVolume(int voice, float& left, float& right) {
  const SndVoice& v = SND_GetVoice(voice);
  left = v.gainLeft;
  right = v.gainRight;
}

void SND_SetVoiceReverb(int voice, int level) {
  if (!Valid(voice)) return;
  if (level > 128) SND_VoiceMasks().effectSend[CoreOf(voice)] |= BitOf(voice);
  else ClearEffectSend(voice);
}

void SND_SetVoicePriority(int voice, int priority) {
  if (Valid(voice)) g_voices[voice].priority = priority;
}
void SND_SetVoiceOwner(int voice, void* owner) {
  if (Valid(voice)) g_voices[voice].owner = owner;
}
void* SND_GetVoiceOwner(int voice) { return Valid(voice) ? g_voices[voice].owner : nullptr; }
void SND_SetVoiceSample(int voice, SndSample* sample) {
  if (Valid(voice)) g_voices[voice].sample = sample;
}
void SND_SetVoiceStreamed(int voice, int flag) {
  if (Valid(voice)) g_voices[voice].streamed = flag;
}

void SND_ProcessVoiceStatus() {
  for (int voice = 0; voice < kSndVoices; ++voice) {
    SndVoice& v = g_voices[voice];
    const uint32_t a = SND_VoiceAddress(voice);
    if (v.playing != 0 && v.started == 0) {
      if (!InSilentLoop(a)) {
        v.started = 1;
      } else if (v.age > kSndStartTimeout) {
        v.playing = 0;
        ClearEffectSend(voice);
        SND_LoseChannel(voice);
      }
      ++v.age;
    } else if (v.playing != 0) {
      if (InSilentLoop(a)) {
        v.playing = 0;
        ClearEffectSend(voice);
        SND_LoseChannel(voice);
      }
      ++v.age;
    }
    if (v.releaseCount == 0) continue;
    if (InSilentLoop(a)) {
      ClearEffectSend(voice);
      v.releaseCount = 0;
    } else {
      ++v.releaseCount;
    }
    if (v.releaseCount % kReKeyOffPeriod != 0) {
      SND_VoiceMasks().keyOff[CoreOf(voice)] |= BitOf(voice);
      SND_QueueCommand(kSndBatchAddr, Entry(iop::kSdVoiceLoop, voice), kSndSilentLoop);
      SND_QueueCommand(kSndBatchAddr, Entry(iop::kSdVoiceNext, voice), kSndSilentLoop);
    }
  }
}

void SND_StopAllVoices() {
  for (int voice = 0; voice < kSndVoices; ++voice) SND_StopVoice(voice);
}

void SND_HoldVoices() {
  for (int voice = 0; voice < kSndVoices; ++voice) {
    g_held[voice] = g_voices[voice].playing != 0;
    g_voices[voice].releaseCount = 0;
  }
}

void SND_RestoreVoices() {
  for (int voice = 0; voice < kSndVoices; ++voice) {
    if (!g_held[voice]) continue;
    g_held[voice] = false;
    SndVoice& v = g_voices[voice];
    if (v.playing == 0) continue;  // stopped since
    const bool paused = v.paused != 0;
    v.playing = 0;
    SND_PlayVoice(voice);  // loses the voice when its sample cannot play any more
    if (paused && v.playing != 0) SND_PauseVoice(voice);
  }
}

uint32_t SND_PitchRegister(float hz) {
  const float scaled = hz * kPitchScale;
  return scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
}

int32_t SND_VolumeRegister(float gain) {
  const int32_t level = static_cast<int32_t>(gain * kVolumeScale);
  return gain < 0.0f ? level + 0x7FFF : level;
}

}  // namespace vrk
