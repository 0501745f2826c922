#include "vrkSound/SoundEffect.h"

#include <cmath>

#include "foundation/KeywordSet.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "vrkSound/MusicTables.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {
namespace {

EffectSoundType* g_effectType = nullptr;

constexpr int32_t kPitchCentre = 15360;  // index of pitch 0: 60 semitones of 256 steps
constexpr int32_t kPitchTop = 30720;

}  // namespace

// ---- SoundEffect ----

SoundEffect::SoundEffect(const Symbol& name) : Sound(name) {}

bool SoundEffect::Load(const KeywordSet& d) {
  keys_.Load(d, flags_, kDistanceCull, kCellDistance);
  auto setBit = [this](uint32_t bit, bool on) { flags_ = on ? flags_ | bit : flags_ & ~bit; };
  static const char* const kAttackKeys[4] = {"attacktime0", "attacktime1", "attacktime2", "attacktime3"};
  static const char* const kReleaseKeys[4] = {"releasetime0", "releasetime1", "releasetime2", "releasetime3"};
  for (int i = 0; i < 4; ++i) {
    setBit(1u << (kAttackShift + i), d.GetBool(Symbol(kAttackKeys[i])));
    setBit(1u << (kReleaseShift + i), d.GetBool(Symbol(kReleaseKeys[i])));
  }
  SampleType* samples = SampleType::Get();
  sample_ = samples ? samples->FindSample(keys_.waveName) : nullptr;
  if (!sample_) return false;
  return Sound::Load(d);
}

uint32_t SoundEffect::GetDataSize() { return sample_ ? sample_->GetDataSize() : 0; }

float SoundEffect::SelectedTime(int shift) const {
  for (int i = 0; i < 4; ++i)
    if ((flags_ & (1u << (shift + i))) != 0) return kTimes[i];
  return 0.0f;
}

SoundInst* SoundEffect::NewInstance() {
  if (sample_) sample_->MarkUsedByEffect();
  return new SoundEffectInst(this);
}

// ---- SoundEffectInst ----

SoundEffectInst::SoundEffectInst(SoundEffect* effect) : effect_(effect) {
  // The asset's volume and pitch are applied on top of the instance's own
  // (see Apply2D and ComputeFrequency), so those start neutral: copying them
  // too would count them twice.
  SetPan(effect->GetPan());
  SetMaxDistance(effect->GetMaxDistance());
  SetReverb(effect->GetReverbSend());
  if ((effect->GetFlags() & SoundEffect::kCellDistance) != 0) flags_ |= kCellDistance;
}

SoundEffectInst::~SoundEffectInst() {
  if (s_updating == this) s_updating = nullptr;
  StopNow();
}

void SoundEffectInst::Release() {
  StopNow();
  delete this;
}

bool SoundEffectInst::Culls() const {
  return (effect_->GetFlags() & SoundEffect::kDistanceCull) != 0 && (flags_ & kNoDistanceCull) == 0;
}

float SoundEffectInst::ComputeFrequency(const SoundParams& parent) const {
  const Sample* sample = effect_->GetSample();
  if (sample == nullptr) return 0.0f;
  const float semitones = parent.pitch + GetPitch() + effect_->GetPitch();
  const float steps = semitones * 256.0f;
  // Beyond the table either way (and NaN): no frequency.
  if (!(steps > -65536.0f && steps < 65536.0f)) return 0.0f;
  int32_t index = static_cast<int32_t>(steps) + kPitchCentre;
  if (index == kPitchTop) index = kPitchTop - 1;
  if (index > kPitchTop || index < 0) return 0.0f;
  return static_cast<float>(sample->GetRate()) * CoarsePitch(index >> 8) * FinePitch(index & 255);
}

void SoundEffectInst::SetGains(float left, float right) {
  lastLeft_ = left;
  lastRight_ = right;
  if (voice_ < 0) return;
  const float level = GetEnvelope() ? GetEnvelope()->GetLevel() : 1.0f;
  const float l = SafeSoundGain(left * level);
  const float r = SafeSoundGain(right * level);
  SND_SetVoiceVolume(voice_, static_cast<int>(l * 32767.0f), static_cast<int>(r * 32767.0f));
}

void SoundEffectInst::Apply2D(const SoundParams& parent) {
  const Gains g = Gains2D(parent, effect_->GetVolume());
  SetGains(g.left, g.right);
}

bool SoundEffectInst::Update3D(const SoundParams& parent) {
  const Gains g = Gains3D(parent, effect_->GetVolume(), Culls());
  SetGains(g.left, g.right);
  return g.culled;
}

void SoundEffectInst::SendReverb(const SoundParams& parent) {
  const float level = parent.reverb * GetReverb() * 255.0f;
  SND_SetVoiceReverb(voice_, level > 0.0f && level < 65536.0f ? static_cast<int>(level) : 0);
}

void SoundEffectInst::Start() {
  const SoundManager* manager = GetSoundManager();
  if (manager != nullptr && manager->AreSoundEffectsDisabled()) return;
  StopNow();
  const SoundParams& parent = GetParentParams();
  Sample* sample = effect_->GetSample();
  if (sample != nullptr && IsAudible(parent, Culls())) {
    const int voice = SND_AllocChannel(-1, effect_->GetPriority(), &SoundEffectInst::OnVoiceLost);
    if (voice >= 0) {
      voice_ = voice;
      SND_SetVoiceOwner(voice, this);
      SND_SetVoiceSample(voice, sample->GetSpuSample());
      SND_SetVoiceFreq(voice, ComputeFrequency(parent));
      if (voice_ < 0) return;
    }
  }
  if (IsPositioned()) {
    flags_ |= k3D;
    Update3D(parent);
  } else {
    flags_ &= ~k3D;
    Apply2D(parent);
  }
  if (voice_ >= 0) {
    SendReverb(parent);
    SND_PlayVoice(voice_);
    if (voice_ < 0) return;
    if (GetParent() != nullptr && GetParent()->IsPaused()) Pause(true);
    if (g_effectType) g_effectType->lists_.Link(this, false);
  } else if (sample != nullptr && sample->GetLoop() != 0 && g_effectType) {
    g_effectType->lists_.Link(this, true);
  }
  const float attack = effect_->GetAttackTime();
  const float release = effect_->GetReleaseTime();
  if (attack != 0.0f || release != 0.0f) CreateEnvelope(attack, 1.0f, 0.0f, release);
}

void SoundEffectInst::Stop() {
  if (GetEnvelope() != nullptr) ReleaseEnvelope();
  else StopNow();
}

void SoundEffectInst::StopNow() {
  if (g_effectType) g_effectType->lists_.Unlink(this);
  if (voice_ >= 0) {
    const int voice = voice_;
    voice_ = -1;
    // The owner goes first, so the lost callback finds nothing of ours; a
    // voice that was allocated but never keyed on is given back as well.
    SND_SetVoiceOwner(voice, nullptr);
    SND_LoseChannel(voice);
  }
  DeleteEnvelope();
}

void SoundEffectInst::Pause(bool paused) {
  if (voice_ >= 0) {
    if (paused) {
      SND_PauseVoice(voice_);
    } else {
      SND_SetVoiceFreq(voice_, ComputeFrequency(GetParentParams()));
      SND_ResumeVoice(voice_);
    }
  }
  SoundInst::Pause(paused);
}

void SoundEffectInst::OnParamChanged(int32_t kind, const SoundParams& parent) {
  if (IsPositioned() && (flags_ & k3D) == 0) ClearPosition();
  switch (kind) {
    case kSoundParamParent:
    case kSoundParamVolume:
    case kSoundParamPan:
      if (!IsPositioned() && voice_ >= 0) Apply2D(parent);
      if (kind != kSoundParamParent) break;
      [[fallthrough]];
    case kSoundParamPitch:
      if (voice_ >= 0 && !IsPaused()) SND_SetVoiceFreq(voice_, ComputeFrequency(parent));
      break;
    case kSoundParamReverb:
      if (voice_ >= 0) SendReverb(parent);
      break;
    default:
      break;
  }
}

void SoundEffectInst::OnVoiceLost(int voice) {
  auto* instance = static_cast<SoundEffectInst*>(SND_GetVoiceOwner(voice));
  if (instance == nullptr) return;
  if (instance->voice_ == voice) {
    instance->voice_ = -1;
    SND_SetVoiceOwner(voice, nullptr);
  }
  if (g_effectType) g_effectType->lists_.Unlink(instance);
}

// ---- EffectSoundType ----

EffectSoundType::EffectSoundType() : SoundType(Symbol("effect")) { g_effectType = this; }

EffectSoundType::~EffectSoundType() {
  StopAll();
  if (g_effectType == this) g_effectType = nullptr;
}

EffectSoundType* EffectSoundType::Get() { return g_effectType; }

void EffectSoundType::Update(float) {
  lists_.Walk(false, kPlayingVisits, [this](SoundEffectInst* instance) {
    if (!instance->IsPositioned()) return;
    if ((instance->flags_ & SoundEffectInst::kCellDistance) != 0 && !instance->CountVisit()) return;
    if (!instance->Update3D(instance->GetParentParams())) return;
    instance->StopNow();
    const Sample* sample = instance->effect_->GetSample();
    if (sample != nullptr && sample->GetLoop() != 0) lists_.Link(instance, true);
  });
  lists_.Walk(true, kWaitingVisits, [](SoundEffectInst* instance) {
    if ((instance->flags_ & SoundEffectInst::kCellDistance) != 0 && !instance->CountVisit()) return;
    if (instance->IsAudible(instance->GetParentParams(), instance->Culls())) instance->Start();
  });
}

void EffectSoundType::PauseGroup(bool paused, SoundGroup* group) { lists_.PauseGroup(paused, group); }

void EffectSoundType::StopAll() { lists_.StopAll(); }

}  // namespace vrk
