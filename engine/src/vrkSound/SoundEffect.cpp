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
constexpr float kHalfPi = 1.5707964f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A gain as the driver takes it: NaN is silence, anything else within -1 ... 1.
float SafeGain(float g) { return std::isnan(g) ? 0.0f : Clamp(g, -1.0f, 1.0f); }

// The wave key as a resource name: lower case, '/' separators.
Symbol WaveName(const String& text) {
  String name(text);
  name.MakeLower();
  name.ReplaceChar('\\', '/');
  return Symbol(name);
}

}  // namespace

// ---- SoundEffect ----

SoundEffect::SoundEffect(const Symbol& name) : Sound(name) {}

bool SoundEffect::Load(const KeywordSet& d) {
  String wave;
  if (d.GetString(Symbol("wave"), wave, 0)) waveName_ = WaveName(wave);
  int8_t byte = 0;
  if (d.GetInt8(Symbol("priority"), byte, 0)) priority_ = static_cast<uint8_t>(byte);
  byte = 1;
  const bool cullGiven = d.GetInt8(Symbol("distcull"), byte, 0);
  if (cullGiven && byte == 0) flags_ &= ~kDistanceCull;
  else flags_ |= kDistanceCull;
  auto setBit = [this](uint32_t bit, bool on) { flags_ = on ? flags_ | bit : flags_ & ~bit; };
  setBit(kCellDistance, d.GetBool(Symbol("celldist")));
  static const char* const kAttackKeys[4] = {"attacktime0", "attacktime1", "attacktime2", "attacktime3"};
  static const char* const kReleaseKeys[4] = {"releasetime0", "releasetime1", "releasetime2", "releasetime3"};
  for (int i = 0; i < 4; ++i) {
    setBit(1u << (kAttackShift + i), d.GetBool(Symbol(kAttackKeys[i])));
    setBit(1u << (kReleaseShift + i), d.GetBool(Symbol(kReleaseKeys[i])));
  }
  float f = 0.0f;
  // NaN and infinities would reach the voice registers: a value that is not
  // finite leaves the field as it was.
  if (d.GetFloat(Symbol("volume"), f, 0) && std::isfinite(f)) volume_ = Clamp(f, 0.0f, 1.0f);
  if (d.GetFloat(Symbol("pitch"), f, 0) && std::isfinite(f)) pitch_ = f;
  if (d.GetFloat(Symbol("pan"), f, 0) && std::isfinite(f)) pan_ = f;
  if (d.GetFloat(Symbol("maxdist"), f, 0) && std::isfinite(f)) maxDistance_ = f;
  if (d.GetFloat(Symbol("reverb"), f, 0) && std::isfinite(f)) reverbSend_ = f;
  SampleType* samples = SampleType::Get();
  sample_ = samples ? samples->FindSample(waveName_) : nullptr;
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

SoundEffectInst::ListenerData SoundEffectInst::ComputeListenerData(const SoundParams& parent) const {
  ListenerData d;
  const Vector4& own = GetPosition();
  const Vector3 world(parent.position.x + own.x, parent.position.y + own.y, parent.position.z + own.z);
  d.maxDistance = parent.maxDistance + GetParams().maxDistance;
  if (!(d.maxDistance >= 0.0f)) d.maxDistance = 0.0f;
  const SoundManager* manager = GetSoundManager();
  const SoundListener* listener = manager ? manager->GetListener() : nullptr;
  if (listener == nullptr) return d;
  d.hasListener = true;
  const Vector4 at = listener->GetPosition();
  d.listener = Vector3(at.x, at.y, at.z);
  const Vector3 v(world.x - at.x, world.y - at.y, world.z - at.z);
  d.distanceSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (d.distanceSquared > 0.0f) {
    const float inverse = 1.0f / std::sqrt(d.distanceSquared);
    d.direction = Vector3(v.x * inverse, v.y * inverse, v.z * inverse);
  }
  // NaN positions count as out of range.
  d.outOfRange = !(d.maxDistance * d.maxDistance >= d.distanceSquared);
  return d;
}

bool SoundEffectInst::IsAudible(const SoundParams& parent) const {
  if (!IsPositioned()) return true;
  const ListenerData d = ComputeListenerData(parent);
  return !(d.hasListener && d.outOfRange && Culls());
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
  const float l = SafeGain(left * level);
  const float r = SafeGain(right * level);
  SND_SetVoiceVolume(voice_, static_cast<int>(l * 32767.0f), static_cast<int>(r * 32767.0f));
}

void SoundEffectInst::Apply2D(const SoundParams& parent) {
  const float volume = parent.volume * GetVolume() * effect_->GetVolume();
  const float pan = Clamp(parent.pan + GetPan(), -1.0f, 1.0f);
  if (pan < 0.0f) SetGains(volume, volume * (1.0f + pan));
  else if (pan > 0.0f) SetGains(volume * (1.0f - pan), volume);
  else SetGains(volume, volume);
}

bool SoundEffectInst::Update3D(const SoundParams& parent) {
  const ListenerData d = ComputeListenerData(parent);
  if (!d.hasListener) {
    SetGains(0.0f, 0.0f);
    return false;
  }
  if (d.outOfRange) {
    SetGains(0.0f, 0.0f);
    return Culls();
  }
  const float volume = parent.volume * GetVolume() * effect_->GetVolume();
  float left = volume;
  float right = volume;
  if (d.distanceSquared > 0.0f) {
    const float distance = std::sqrt(d.distanceSquared);
    const Vector3 point(d.listener.x + d.direction.x * distance, d.listener.y + d.direction.y * distance,
                        d.listener.z + d.direction.z * distance);
    Vector3 local;
    Matrix::TransformPoint(local, GetSoundManager()->GetListener()->GetInverse(), point);
    const float attenuated = volume * (d.maxDistance - distance) / d.maxDistance;
    const float a = kHalfPi / 2.0f - std::atan2(local.y, local.x) / 2.0f;
    left = attenuated * std::cos(a);
    right = attenuated * std::sin(a);
  }
  const SoundManager* manager = GetSoundManager();
  if (manager != nullptr && manager->IsSurround()) {
    if (lastLeft_ * left + lastRight_ * right < 0.0f) {
      left = -left;
      right = -right;
    }
  } else {
    left = std::fabs(left);
    right = std::fabs(right);
  }
  SetGains(left, right);
  return false;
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
  if (sample != nullptr && IsAudible(parent)) {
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
    if (g_effectType) g_effectType->Link(this, false);
  } else if (sample != nullptr && sample->GetLoop() != 0 && g_effectType) {
    g_effectType->Link(this, true);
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
  if (g_effectType) g_effectType->Unlink(this);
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

bool SoundEffectInst::CountVisit() {
  const bool due = visits_ % 8 == 0;
  ++visits_;
  return due;
}

void SoundEffectInst::OnVoiceLost(int voice) {
  auto* instance = static_cast<SoundEffectInst*>(SND_GetVoiceOwner(voice));
  if (instance == nullptr) return;
  if (instance->voice_ == voice) {
    instance->voice_ = -1;
    SND_SetVoiceOwner(voice, nullptr);
  }
  if (g_effectType) g_effectType->Unlink(instance);
}

// ---- EffectSoundType ----

EffectSoundType::EffectSoundType() : SoundType(Symbol("effect")) { g_effectType = this; }

EffectSoundType::~EffectSoundType() {
  StopAll();
  if (g_effectType == this) g_effectType = nullptr;
}

EffectSoundType* EffectSoundType::Get() { return g_effectType; }

void EffectSoundType::Link(SoundEffectInst* instance, bool waiting) {
  Unlink(instance);
  List& list = waiting ? waiting_ : playing_;
  instance->previous_ = nullptr;
  instance->next_ = list.head;
  if (list.head) list.head->previous_ = instance;
  list.head = instance;
  ++list.count;
  instance->flags_ |= waiting ? SoundEffectInst::kInWaiting : SoundEffectInst::kInPlaying;
}

void EffectSoundType::Unlink(SoundEffectInst* instance) {
  for (bool waiting : {false, true}) {
    const uint32_t bit = waiting ? SoundEffectInst::kInWaiting : SoundEffectInst::kInPlaying;
    if ((instance->flags_ & bit) == 0) continue;
    List& list = waiting ? waiting_ : playing_;
    if (list.cursor == instance) list.cursor = instance->next_;
    if (instance->previous_) instance->previous_->next_ = instance->next_;
    else list.head = instance->next_;
    if (instance->next_) instance->next_->previous_ = instance->previous_;
    instance->previous_ = instance->next_ = nullptr;
    --list.count;
    instance->flags_ &= ~bit;
  }
}

template <class Visit>
void EffectSoundType::Walk(List& list, uint32_t most, Visit visit) {
  const uint32_t visits = list.count < most ? list.count : most;
  SoundEffectInst* const began = list.cursor;
  SoundEffectInst* instance = began ? began : list.head;
  for (uint32_t i = 0; i < visits && instance != nullptr; ++i) {
    SoundEffectInst* next = instance->next_;
    list.cursor = next;
    visit(instance);
    if (next == began) break;
    // Removals during the visit moved the cursor on past anything unlinked.
    instance = list.cursor;
  }
}

void EffectSoundType::Update(float) {
  Walk(playing_, kPlayingVisits, [this](SoundEffectInst* instance) {
    if (!instance->IsPositioned()) return;
    if ((instance->flags_ & SoundEffectInst::kCellDistance) != 0 && !instance->CountVisit()) return;
    if (!instance->Update3D(instance->GetParentParams())) return;
    instance->StopNow();
    const Sample* sample = instance->effect_->GetSample();
    if (sample != nullptr && sample->GetLoop() != 0) Link(instance, true);
  });
  Walk(waiting_, kWaitingVisits, [](SoundEffectInst* instance) {
    if ((instance->flags_ & SoundEffectInst::kCellDistance) != 0 && !instance->CountVisit()) return;
    if (instance->IsAudible(instance->GetParentParams())) instance->Start();
  });
}

void EffectSoundType::PauseGroup(bool paused, SoundGroup* group) {
  for (List* list : {&playing_, &waiting_}) {
    // Resuming may lose a voice (and unlink the instance): the successor is
    // read first.
    for (SoundEffectInst* instance = list->head, *next; instance != nullptr; instance = next) {
      next = instance->next_;
      if (SoundNode::IsWithin(group, instance)) instance->Pause(paused);
    }
  }
}

void EffectSoundType::StopAll() {
  while (playing_.head != nullptr) playing_.head->StopNow();
  while (waiting_.head != nullptr) waiting_.head->StopNow();
}

}  // namespace vrk
