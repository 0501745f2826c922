#include "vrkSound/MusicVoice.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/MusicTables.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {
namespace {

constexpr const char* kSource = "engine/src/vrkSound/musbank";
constexpr int32_t kUnityPitch = 15360;  // the sample's own pitch, in 1/256 semitone
constexpr int32_t kMaxPitchIndex = 30719;
constexpr float kMinPeak = 40.0f;
constexpr float kReleaseFloor = 50.0f;
constexpr float kDbPerOctave = 6.0206003f;
constexpr float kMaxVolume = 32767.0f;

MusicVoice g_voices[kMusicVoices];
const MusicVoice kNoVoice{};
float g_musicGain = 1.0f;

// Float to int without undefined behaviour: NaN is 0, the rest saturates.
int32_t ToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483520.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

float Clamp01(float f) { return std::isnan(f) || f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// log2 as a straight line between powers of two, from the float's bits.
float ApproxLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
  return static_cast<float>(exponent) + static_cast<float>(bits & 0x7FFFFF) * 1.1920930e-7f;
}

// The pitch factor of an index in 1/256 semitone (15360 is 1.0).
float PitchFactor(int64_t index) {
  if (index < 0 || index > kMaxPitchIndex) {
    MusicAssertFailed(kSource, __LINE__, "0");
    index = index < 0 ? 0 : kMaxPitchIndex;
  }
  const int32_t i = static_cast<int32_t>(index);
  return CoarsePitch(i / 256) * FinePitch(i & 255);
}

void Unlink(MusicVoice& v) {
  if (v.channel == nullptr) return;
  for (MusicVoice** link = &v.channel->voices; *link != nullptr; link = &(*link)->next) {
    if (*link == &v) {
      *link = v.next;
      break;
    }
  }
  v.next = nullptr;
}

void Clear(MusicVoice& v) {
  Unlink(v);
  v.flags = 0;
  v.channel = nullptr;
  v.level = 0.0f;
  v.pitchEnvelope = 0.0f;
}

bool Active(const MusicVoice& v) { return (v.flags & MusicVoice::kActive) != 0; }

// Stops the driver voice, which reports it lost; a voice the driver no
// longer counts as playing is given back, and the record is cleared in any
// case.
void Stop(MusicVoice& v) {
  SND_StopVoice(static_cast<int>(v.voice));
  if (Active(v)) SND_LoseChannel(static_cast<int>(v.voice));
  if (Active(v)) Clear(v);
}

// Key off: the release starts from the present level.
void Release(MusicVoice& v) {
  v.flags &= ~MusicVoice::kKeyHeld;
  v.levelOff = v.level;
  v.timeOff = v.time;
  v.pitchEnvelopeOff = v.pitchEnvelope;
  v.releaseDuration = v.level * v.layer.release * 0.01f;
  v.pitchReleaseDuration = v.pitchEnvelope * v.layer.pitchRelease * 0.01f;
}

// The delay-attack-hold-decay-sustain shape shared by both envelopes.
float Shape(float t, float delay, float attack, float hold, float fall, float peak, float sustain, float before) {
  if (t < delay) return before;
  if (t < delay + attack) {
    const float r = (t - delay) / attack;
    return r < 0.1f ? 0.0f : peak + ApproxLog2(r) * kDbPerOctave;
  }
  if (t < delay + attack + hold) return peak;
  if (sustain < peak && t < delay + attack + hold + fall) return peak + (t - (delay + attack + hold)) * (sustain - peak) / fall;
  return sustain;
}

void VolumeEnvelope(MusicVoice& v) {
  if ((v.flags & MusicVoice::kKeyHeld) != 0) {
    v.level = Shape(v.time, v.layer.delay, v.attackTime, v.holdTime, v.decayDuration, v.peak, v.sustain, v.level);
    return;
  }
  const float dt = v.time - v.timeOff;
  if (dt < v.releaseDuration) {
    const float f = dt / v.releaseDuration;
    v.releaseGain = (1.0f - f) * 0.5f;
    v.level = v.levelOff * (1.0f - f);
    SND_SetVoicePriority(static_cast<int>(v.voice), ToInt(v.layer.priority * v.releaseGain * 256.0f));
    if (v.level < kReleaseFloor) Stop(v);
  } else {
    Stop(v);
  }
}

void PitchEnvelope(MusicVoice& v) {
  const MusicLayer& l = v.layer;
  if ((v.flags & MusicVoice::kKeyHeld) != 0) {
    v.pitchEnvelope = Shape(v.time, l.pitchDelay, l.pitchAttack, l.pitchHold, l.pitchDecay, 100.0f, l.pitchSustain, 0.0f);
    return;
  }
  const float dt = v.time - v.timeOff;
  v.pitchEnvelope = dt < v.pitchReleaseDuration ? v.pitchEnvelopeOff * (1.0f - dt / v.pitchReleaseDuration) : 0.0f;
}

void PitchUpdate(MusicVoice& v) {
  const MusicLayer& l = v.layer;
  if ((v.flags & MusicVoice::kPitchUpdate) != 0) {
    MusicSampleInfo sample;
    ReadMusicSample(*v.slot, v.sample, sample);
    const int64_t root = l.rootKey < 128 ? l.rootKey : (sample.tuning >> 8);
    const int64_t index = (sample.tuning & 255) + kUnityPitch + (v.key - root) * 256 + l.fineTune +
                          static_cast<int64_t>(v.channel->pitchBend) * v.channel->bendRange / 8192;
    v.pitchIndex = static_cast<int32_t>(index < 0 ? 0 : (index > kMaxPitchIndex ? kMaxPitchIndex + 1 : index));
    v.baseFrequency = PitchFactor(index) * static_cast<float>(sample.rate);
    if (!(v.baseFrequency >= kSndMinFrequency && v.baseFrequency <= kSndMaxFrequency))
      MusicAssertFailed(kSource, __LINE__, "0");
  }
  float f = v.baseFrequency;
  if (std::fabs(l.vibratoDepth) > 1.0f && v.time > l.vibratoDelay) {
    const int32_t phase = ToInt((v.time - l.vibratoDelay) * l.vibratoRate * 512.0f) & 511;
    f *= PitchFactor(static_cast<int64_t>(ToInt(l.vibratoDepth * MusicSine(phase))) + kUnityPitch);
    v.flags |= MusicVoice::kPitchUpdate;
  }
  f *= PitchFactor(static_cast<int64_t>(ToInt(l.pitchDepth * v.pitchEnvelope * 0.01f)) + kUnityPitch);
  if (std::fabs(v.pitchEnvelope - v.lastPitchEnvelope) > 0.1f) {
    v.lastPitchEnvelope = v.pitchEnvelope;
    v.flags |= MusicVoice::kPitchUpdate;
  }
  if ((v.flags & MusicVoice::kPitchUpdate) != 0) {
    v.flags &= ~MusicVoice::kPitchUpdate;
    SND_SetVoiceFreq(static_cast<int>(v.voice), f);
  }
}

// Each step keeps the pan inside 0 ... 1.
float PanStep(float base, float offset) { return base + 2.0f * (0.5f - std::fabs(base - 0.5f)) * (offset - 0.5f); }

void LevelUpdate(MusicVoice& v) {
  if ((v.flags & MusicVoice::kLevelUpdate) == 0 && !(std::fabs(v.level - v.lastLevel) > 0.1f)) return;
  const MidiChannel& channel = *v.channel;
  const MidiSong& song = *v.song;
  const float c = Clamp01(static_cast<float>(channel.controllers[10]) * 0.007874016f);
  const float p1 = PanStep(c, Clamp01(v.layer.pan));
  const float p2 = PanStep(Clamp01(song.panFade.level), p1);
  const float pan = PanStep(Clamp01(song.pan), p2);
  const float level = v.level - MusicLevel(channel.controllers[7]);
  if (level < 2.0f) {
    v.left = v.right = 1.0f;
  } else {
    float gain = 0.0f;
    if (channel.volumeType == 0) gain = g_musicGain;
    else if (channel.volumeType == 1) gain = 1.0f;
    else ReportError("MUSBANK: Trying to set an unknown volume type!!\n");
    const float amp = MusicDecibel(ToInt(level * 10.0f)) * 32768.0f * gain * song.volumeFade.level * song.volume;
    const int32_t o = ToInt(pan * 128.0f + 0.5f);
    v.left = std::fmin(std::fmax(amp * MusicSine(128 - o), 0.0f), kMaxVolume);
    v.right = std::fmin(std::fmax(amp * MusicSine(o), 0.0f), kMaxVolume);
  }
  SND_SetVoiceVolume(static_cast<int>(v.voice), ToInt(v.left), ToInt(v.right));
  v.flags &= ~MusicVoice::kLevelUpdate;
  v.lastLevel = v.level;
}

// A voice that has just been filled: its envelope values, then the driver.
void StartVoice(MusicVoice& v) {
  const MusicLayer& l = v.layer;
  const int voice = static_cast<int>(v.voice);
  v.releaseGain = 1.0f;
  v.lastPitchEnvelope = -1.0f;
  v.flags |= MusicVoice::kKeyHeld;
  v.time = 0.0f;
  v.level = 0.0f;
  v.lastLevel = -1.0f;
  v.pitchEnvelope = 0.0f;
  v.attenuation = l.attenuation * 0.375f + MusicLevel(v.velocity);
  v.peak = 100.0f - v.attenuation;
  if (!(v.peak >= kMinPeak)) {
    SND_LoseChannel(voice);
    return;
  }
  v.sustain = l.sustain - v.attenuation;
  if (!(v.sustain >= 0.1f)) v.sustain = 0.0f;
  const float k = static_cast<float>(60 - v.key) * 0.00083333335f;
  v.holdTime = l.keyToHold != 0 ? l.hold * powf(2.0f, k * static_cast<float>(l.keyToHold)) : l.hold;
  v.decayTime = l.keyToDecay != 0 ? l.decay * powf(2.0f, k * static_cast<float>(l.keyToDecay)) : l.decay;
  v.attackTime = l.attack;
  v.decayDuration = (v.peak - v.sustain) * v.decayTime * 0.01f;
  SndSample* handle = v.sample < v.slot->sampleCount ? v.slot->handles[v.sample] : nullptr;
  if (handle == nullptr) {
    SND_LoseChannel(voice);
    return;
  }
  SND_SetVoiceSample(voice, handle);
  if (Active(v)) SND_SetVoiceReverb(voice, ToInt(static_cast<float>(l.reverbSend) * 2.5549998f));
  if (Active(v)) VolumeEnvelope(v);
  if (Active(v)) PitchEnvelope(v);
  if (!Active(v)) return;
  v.flags |= MusicVoice::kLevelUpdate | MusicVoice::kPitchUpdate;
  LevelUpdate(v);
  if (Active(v)) PitchUpdate(v);
  if (Active(v)) SND_PlayVoice(voice);
}

bool InRange(int value, int8_t low, int8_t high) { return value >= low && value <= high; }

// One layer of a matching zone: a driver voice for it, filled and started.
void SoundLayer(MidiSong& song, MidiChannel& channel, const MusicLayer& layer, int key, int velocity) {
  const int voice = SND_AllocChannel(layer.reverbSend >= 50 ? 0 : -1, ToInt(layer.priority * 255.0f), MusicVoiceLost);
  if (voice < 0 || voice >= kMusicVoices) return;
  MusicVoice& v = g_voices[voice];
  if (Active(v)) Clear(v);  // taken over without a lost call
  v.flags = MusicVoice::kActive;
  v.layer = layer;
  v.sample = layer.sample;
  v.channel = &channel;
  v.song = &song;
  v.slot = song.slot;
  v.key = static_cast<uint8_t>(key);
  v.velocity = static_cast<uint8_t>(velocity);
  v.keyPressure = 128;
  v.program = channel.program;
  v.bank = channel.bank;
  v.next = channel.voices;
  channel.voices = &v;
  StartVoice(v);
}

}  // namespace

void ResetMusicVoices() {
  for (int n = 0; n < kMusicVoices; ++n) {
    g_voices[n] = MusicVoice{};
    g_voices[n].voice = static_cast<uint32_t>(n);
  }
}

const MusicVoice& GetMusicVoice(int voice) { return voice >= 0 && voice < kMusicVoices ? g_voices[voice] : kNoVoice; }

void MusicNoteOn(MidiSong* song, int channelIndex, int key, int velocity) {
  if (song == nullptr || song->slot == nullptr || song->slot->taken == 0) return;
  if (channelIndex < 0 || channelIndex >= kMusicChannels) return;
  MusicSlot& slot = *song->slot;
  MidiChannel& channel = song->channels[channelIndex];
  for (uint32_t p = 0; p < slot.programCount; ++p) {
    const uint32_t program = MusicProgramOffset(slot, p);
    if (MusicWord(slot, program + 20) != channel.bank || MusicWord(slot, program + 24) != channel.program) continue;
    const uint32_t zones = MusicWord(slot, program + 28);
    for (uint32_t z = 0; z < zones; ++z) {
      const uint8_t* zone = slot.header + program + kMusicProgramHeaderBytes + kMusicZoneBytes * z;
      if (!InRange(key, static_cast<int8_t>(zone[4]), static_cast<int8_t>(zone[5])) ||
          !InRange(velocity, static_cast<int8_t>(zone[6]), static_cast<int8_t>(zone[7])))
        continue;
      const uint32_t instrument = MusicWord(slot, program + kMusicProgramHeaderBytes + kMusicZoneBytes * z + 8);
      if (instrument >= slot.instrumentCount) continue;
      const uint32_t at = MusicInstrumentOffset(slot, instrument);
      const uint32_t layers = MusicWord(slot, at + 20);
      for (uint32_t n = 0; n < layers; ++n) {
        const MusicLayer layer = ReadMusicLayer(slot, at + kMusicInstrumentHeaderBytes + kMusicLayerBytes * n);
        if (InRange(key, layer.keyLow, layer.keyHigh) && InRange(velocity, layer.velocityLow, layer.velocityHigh))
          SoundLayer(*song, channel, layer, key, velocity);
      }
    }
  }
}

void MusicNoteOff(MidiSong* song, int channelIndex, int key) {
  if (song == nullptr || channelIndex < 0 || channelIndex >= kMusicChannels) return;
  for (MusicVoice* v = song->channels[channelIndex].voices; v != nullptr; v = v->next)
    if (v->key == static_cast<uint8_t>(key) && (v->flags & MusicVoice::kKeyHeld) != 0) Release(*v);
}

void MusicVoiceLost(int voice) {
  if (voice >= 0 && voice < kMusicVoices) Clear(g_voices[voice]);
}

void AdvanceMusicVoiceClocks() {
  for (MusicVoice& v : g_voices)
    if (Active(v) && v.slot != nullptr) v.time += v.slot->timeStep;
}

void UpdateMusicVoices() {
  for (MusicVoice& v : g_voices) {
    if (!Active(v)) continue;
    if (v.slot == nullptr || v.slot->taken == 0) {
      Stop(v);
      continue;
    }
    VolumeEnvelope(v);
    if (!Active(v)) continue;
    PitchEnvelope(v);
    LevelUpdate(v);
    if (Active(v)) PitchUpdate(v);
  }
}

void MarkChannelPitch(MidiChannel& channel) {
  for (MusicVoice* v = channel.voices; v != nullptr; v = v->next) v->flags |= MusicVoice::kPitchUpdate;
}

void MarkChannelLevel(MidiChannel& channel) {
  for (MusicVoice* v = channel.voices; v != nullptr; v = v->next) v->flags |= MusicVoice::kLevelUpdate;
}

void MarkSongLevels(MidiSong& song) {
  for (MidiChannel& channel : song.channels) MarkChannelLevel(channel);
}

void MarkSlotLevels(MusicSlot& slot) {
  if (slot.taken == 0) return;
  for (MidiSong* song : slot.songs)
    if (song != nullptr && song->playing != 0) MarkSongLevels(*song);
}

void MarkAllMusicLevels() {
  for (int i = 0; i < kMusicSlots; ++i) MarkSlotLevels(*GetMusicSlot(i));
}

void StopChannelVoices(MidiChannel& channel) {
  while (channel.voices != nullptr) Stop(*channel.voices);
}

void ReleaseChannelVoices(MidiChannel& channel) {
  for (MusicVoice* v = channel.voices; v != nullptr; v = v->next)
    if ((v->flags & MusicVoice::kKeyHeld) != 0) Release(*v);
}

void StopMusicVoicesOfSlot(MusicSlot* slot) {
  for (MusicVoice& v : g_voices) {
    if (!Active(v) || v.slot != slot) continue;
    Stop(v);
    const uint32_t voice = v.voice;
    v = MusicVoice{};
    v.voice = voice;
  }
}

void PauseMusicVoices() {
  for (const MusicVoice& v : g_voices)
    if (Active(v)) SND_PauseVoice(static_cast<int>(v.voice));
}

void SetMusicVolume(float volume) {
  g_musicGain = volume;
  MarkAllMusicLevels();
}

float GetMusicVolume() { return g_musicGain; }

}  // namespace vrk
