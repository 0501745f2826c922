#include "vrkSound/SoundScriptObject.h"

#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "script/ScriptClass.h"
#include "script/UpdaterWaitTask.h"
#include "script/NativeArguments.h"
#include "vrkSound/ScriptedSound.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundSystem.h"

namespace vrk {

// ---- SoundScriptObject ----

SoundScriptObject::SoundScriptObject(ScriptClass* cls) : ScriptObject(cls), layers_(kMemScriptInst) {}

SoundScriptObject::~SoundScriptObject() {
  fades_.KillAll();
  ReleaseLayers();
}

void SoundScriptObject::OnCollect() {
  ScriptObject::OnCollect();
  owner_ = nullptr;
  ReleaseLayers();
}

void SoundScriptObject::StopExec() {
  ScriptObject::StopExec();
  ReleaseLayers();
}

void SoundScriptObject::ReleaseLayers() {
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->Release();
    layer.instance = nullptr;
  }
  layers_.Clear();
}

void SoundScriptObject::Start() {
  const ScriptedSoundInst* owner = owner_;
  const SoundScript* definition = owner ? owner->GetDefinition() : nullptr;
  if (definition != nullptr) {
    // Presets come with the sound's data: each must lie inside the instance
    // data, past the state byte.
    uint8_t* data = GetInstanceData();
    const uint32_t size = GetClass() ? GetClass()->GetInstanceSize() : 0;
    for (int32_t i = 0; i < definition->GetOverrideCount() && data != nullptr; ++i) {
      const SoundScriptOverride& preset = definition->GetOverride(i);
      const bool wide = preset.kind != kOverrideInt8;
      const uint32_t width = wide ? 4 : 1;
      if (preset.offset == 0 || uint32_t{preset.offset} + width > size) {
        ReportError("SoundScript: preset at offset %u lies outside the script's variables\n", preset.offset);
        continue;
      }
      if (wide) {
        std::memcpy(data + preset.offset, &preset.value, sizeof preset.value);
      } else {
        data[preset.offset] = static_cast<uint8_t>(preset.value);
      }
    }
    ReleaseLayers();
    const int32_t count = definition->GetLayerCount();
    if (count > 0 && layers_.Reserve(count)) {
      for (int32_t i = 0; i < count; ++i) {
        SoundScriptLayer layer;
        layer.script = this;
        layer.index = i;
        layers_.Add(layer);
      }
    }
    if (definition->HasMaxDistance()) SetLayerMaxDistance(definition->GetMaxDistance());
  }
  ScriptObject::Start();
}

SoundInst* SoundScriptObject::FindLipStream() {
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance == nullptr) continue;
    if (SoundInst* lip = layer.instance->AsLipStreamInst()) return lip;
  }
  return nullptr;
}

void SoundScriptObject::Play() {
  SetState(kStatePlaying);
  ContinueExec(0.0f);
}

void SoundScriptObject::StopLayers() {
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->Stop();
  }
  SetState(kStateStopped);
}

void SoundScriptObject::Stop() { StopExec(); }

void SoundScriptObject::SetLayerPosition(const Vector4& position) {
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->SetPosition(position);
  }
}

void SoundScriptObject::SetLayerMaxDistance(float value) {
  maxDistanceSet_ = true;
  maxDistance_ = value;
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->SetMaxDistance(value);
  }
}

void SoundScriptObject::SetLayerReverb(float value) {
  reverbSet_ = true;
  reverb_ = value;
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->SetReverb(value);
  }
}

void SoundScriptObject::SetLayerVolume(float ownerVolume) {
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->SetVolume(ownerVolume * volume_ * layer.volume);
  }
}

void SoundScriptObject::SetLayerPitch(float ownerPitch) {
  for (SoundScriptLayer& layer : layers_) {
    if (layer.instance != nullptr) layer.instance->SetPitch(ownerPitch + pitch_ + layer.pitch);
  }
}

float SoundScriptObject::OwnerVolume() const { return owner_ ? owner_->GetBaseVolume() : 1.0f; }

float SoundScriptObject::OwnerPitch() const { return owner_ ? owner_->GetBasePitch() : 0.0f; }

void SoundScriptObject::SetVolume(float value) {
  volume_ = value;
  if (owner_) SetLayerVolume(OwnerVolume());
}

void SoundScriptObject::SetPitch(float value) {
  pitch_ = value;
  if (owner_) SetLayerPitch(OwnerPitch());
}

void SoundScriptObject::SetLayerVolume(int32_t layer, float value) {
  if (!IsLayerIndex(layer)) return;
  SoundScriptLayer& record = layers_[layer];
  record.volume = value;
  if (record.instance != nullptr) record.instance->SetVolume(OwnerVolume() * volume_ * value);
}

void SoundScriptObject::SetLayerPitch(int32_t layer, float value) {
  if (!IsLayerIndex(layer)) return;
  SoundScriptLayer& record = layers_[layer];
  record.pitch = value;
  if (record.instance != nullptr) record.instance->SetPitch(OwnerPitch() + pitch_ + value);
}

void SoundScriptObject::PlayLayer(int32_t layer) {
  if (!IsLayerIndex(layer) || owner_ == nullptr) return;
  SoundScript* definition = owner_->GetDefinition();
  Sound* sound = definition && layer < definition->GetLayerCount() ? definition->GetLayer(layer) : nullptr;
  if (sound == nullptr) return;
  SoundScriptLayer& record = layers_[layer];
  // The record keeps one instance: a layer played again gives up the old one.
  if (record.instance != nullptr) record.instance->Release();
  record.instance = sound->CreateInstance(nullptr);
  SoundInst* instance = record.instance;
  if (instance == nullptr) return;
  if (maxDistanceSet_) instance->SetMaxDistance(maxDistance_);
  if (owner_->Is3D()) instance->SetPosition(owner_->GetPosition());
  if (reverbSet_) instance->SetReverb(reverb_);
  instance->SetVolume(OwnerVolume() * volume_ * record.volume);
  instance->SetPitch(OwnerPitch() + pitch_ + record.pitch);
  instance->Start();
}

bool SoundScriptObject::IsLayerPlaying(int32_t layer) const {
  if (!IsLayerIndex(layer)) return false;
  SoundInst* instance = layers_[layer].instance;
  return instance != nullptr && instance->IsPlaying();
}

bool SoundScriptObject::IsAnyLayerPlaying() const {
  for (int32_t i = 0; i < layers_.GetCount(); ++i) {
    if (IsLayerPlaying(i)) return true;
  }
  return false;
}

bool SoundScriptObject::IsScriptRunning() const { return GetState() == kStatePlaying || GetExec() != nullptr; }

// ---- Waits ----

LayerWait::LayerWait(SoundScriptObject* object, int32_t layer) : object_(object), layer_(layer) {
  GarbageCollector::SetObjectFlags(this, GarbageCollector::kHasReferences);
}

AllLayersWait::AllLayersWait(SoundScriptObject* object) : object_(object) {
  GarbageCollector::SetObjectFlags(this, GarbageCollector::kHasReferences);
}

// ---- The natives of "soundscript" ----

namespace {

namespace args = native_args;

SoundScriptObject* Self(ScriptObject* object) { return dynamic_cast<SoundScriptObject*>(object); }

// The four kinds of value the fade natives change.
enum class FadeKind { kVolume, kPitch, kLayerVolume, kLayerPitch };

float CurrentValue(SoundScriptObject* self, FadeKind kind, int32_t layer) {
  switch (kind) {
    case FadeKind::kVolume:
      return self->GetVolume();
    case FadeKind::kPitch:
      return self->GetPitch();
    case FadeKind::kLayerVolume:
      return self->GetLayer(layer).volume;
    case FadeKind::kLayerPitch:
      return self->GetLayer(layer).pitch;
  }
  return 0.0f;
}

void SetValue(SoundScriptObject* self, FadeKind kind, int32_t layer, float value) {
  switch (kind) {
    case FadeKind::kVolume:
      self->SetVolume(value);
      break;
    case FadeKind::kPitch:
      self->SetPitch(value);
      break;
    case FadeKind::kLayerVolume:
      self->SetLayerVolume(layer, value);
      break;
    case FadeKind::kLayerPitch:
      self->SetLayerPitch(layer, value);
      break;
  }
}

// Sets the value at once (time <= 0 or NaN, null result) or builds the fade
// from the current value: added to the VM's set, or returned for a waiting
// exec when latent.
ScriptUpdater* Fade(SoundScriptObject* self, FadeKind kind, int32_t layer, float target, float time, bool latent) {
  if (!(time > 0.0f)) {
    SetValue(self, kind, layer, target);
    return nullptr;
  }
  const float start = CurrentValue(self, kind, layer);
  FadeList* list = &self->GetFades();
  ValueFade* fade = nullptr;
  switch (kind) {
    case FadeKind::kVolume:
      fade = new ScriptSoundVolumeFade(list, self, layer, time, start, target);
      break;
    case FadeKind::kPitch:
      fade = new ScriptSoundPitchFade(list, self, layer, time, start, target);
      break;
    case FadeKind::kLayerVolume:
      fade = new ScriptLayerVolumeFade(list, self, layer, time, start, target);
      break;
    case FadeKind::kLayerPitch:
      fade = new ScriptLayerPitchFade(list, self, layer, time, start, target);
      break;
  }
  if (fade == nullptr) return nullptr;
  if (latent) return fade;
  RefPtr<ValueFade> hold(fade);
  if (ScriptVM* vm = ScriptVM::Get()) vm->AddUpdater(fade);
  return nullptr;
}

bool IsLayerKind(FadeKind kind) { return kind == FadeKind::kLayerVolume || kind == FadeKind::kLayerPitch; }

// Arguments: (target, time) or (layer, target, time).
ScriptUpdater* FadeFromArguments(ScriptObject* object, int32_t count, const int32_t* arguments, FadeKind kind,
                                 bool latent) {
  SoundScriptObject* self = Self(object);
  const int32_t first = IsLayerKind(kind) ? 1 : 0;
  if (self == nullptr || arguments == nullptr || count < first + 2) return nullptr;
  const int32_t layer = first ? args::Int(arguments, 0) : 0;
  if (first && !self->IsLayerIndex(layer)) return nullptr;
  return Fade(self, kind, layer, args::Float(arguments, first), args::Float(arguments, first + 1), latent);
}

template <FadeKind kKind>
int32_t FadeNative(ScriptObject* object, int32_t count, int32_t* arguments, void*) {
  FadeFromArguments(object, count, arguments, kKind, false);
  return 0;
}

template <FadeKind kKind>
ScriptTask* FadeAndWaitNative(ScriptObject* object, int32_t count, int32_t* arguments) {
  return UpdaterWaitTask::Wrap(FadeFromArguments(object, count, arguments, kKind, true));
}

// The layer index argument of a layer native, or -1.
int32_t LayerArgument(SoundScriptObject* self, int32_t count, const int32_t* arguments) {
  if (self == nullptr || arguments == nullptr || count < 1) return -1;
  const int32_t layer = args::Int(arguments, 0);
  return self->IsLayerIndex(layer) ? layer : -1;
}

int32_t GetLayerCount(ScriptObject* object, int32_t, int32_t*, void* result) {
  SoundScriptObject* self = Self(object);
  args::PutInt(result, self ? self->GetLayerCount() : 0);
  return 0;
}

int32_t IsScriptRunning(ScriptObject* object, int32_t, int32_t*, void* result) {
  SoundScriptObject* self = Self(object);
  args::PutBool(result, self != nullptr && self->IsScriptRunning());
  return 0;
}

int32_t IsLayerPlaying(ScriptObject* object, int32_t count, int32_t* arguments, void* result) {
  SoundScriptObject* self = Self(object);
  const int32_t layer = LayerArgument(self, count, arguments);
  args::PutBool(result, layer >= 0 && self->IsLayerPlaying(layer));
  return 0;
}

ScriptTask* WaitAllLayers(ScriptObject* object, int32_t, int32_t*) {
  SoundScriptObject* self = Self(object);
  return self ? new (kMemScriptType) AllLayersWait(self) : nullptr;
}

ScriptTask* WaitLayer(ScriptObject* object, int32_t count, int32_t* arguments) {
  SoundScriptObject* self = Self(object);
  const int32_t layer = LayerArgument(self, count, arguments);
  return layer >= 0 ? new (kMemScriptType) LayerWait(self, layer) : nullptr;
}

ScriptTask* PlayLayerAndWait(ScriptObject* object, int32_t count, int32_t* arguments) {
  SoundScriptObject* self = Self(object);
  const int32_t layer = LayerArgument(self, count, arguments);
  if (layer < 0) return nullptr;
  self->PlayLayer(layer);
  return new (kMemScriptType) LayerWait(self, layer);
}

int32_t PlayLayer(ScriptObject* object, int32_t count, int32_t* arguments, void*) {
  SoundScriptObject* self = Self(object);
  const int32_t layer = LayerArgument(self, count, arguments);
  if (layer >= 0) self->PlayLayer(layer);
  return 0;
}

int32_t StopLayer(ScriptObject* object, int32_t count, int32_t* arguments, void*) {
  SoundScriptObject* self = Self(object);
  const int32_t layer = LayerArgument(self, count, arguments);
  if (layer >= 0 && self->GetLayer(layer).instance != nullptr) self->GetLayer(layer).instance->Stop();
  return 0;
}

int32_t ReleaseFinishedLayers(ScriptObject* object, int32_t, int32_t*, void*) {
  SoundScriptObject* self = Self(object);
  if (self == nullptr) return 0;
  for (int32_t i = 0; i < self->GetLayerCount(); ++i) {
    SoundScriptLayer& layer = self->GetLayer(i);
    if (layer.instance != nullptr && !layer.instance->IsPlaying()) {
      layer.instance->Release();
      layer.instance = nullptr;
    }
  }
  return 0;
}

int32_t SetSoundVar(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  if (arguments == nullptr || count < 2) return 0;
  const auto variable = static_cast<uint32_t>(args::Int(arguments, 0));
  const auto value = static_cast<uint32_t>(args::Int(arguments, 1));
  if (variable <= 255 && value <= 255) SoundSystem::SetVariable(static_cast<int32_t>(variable), static_cast<int32_t>(value & 0xFF));
  return 0;
}

int32_t GetListenerDistance(ScriptObject* object, int32_t, int32_t*, void* result) {
  SoundScriptObject* self = Self(object);
  const ScriptedSoundInst* owner = self ? self->GetOwner() : nullptr;
  float distance = 0.0f;
  if (owner != nullptr && owner->Is3D()) {
    const Vector4& p = owner->GetPosition();
    if (const SoundListener* listener = FindListener(p)) {
      const Vector4 q = listener->GetPosition();
      const float dx = p.x - q.x;
      const float dy = p.y - q.y;
      const float dz = p.z - q.z;
      distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  args::PutFloat(result, distance);
  return 0;
}

class SoundScriptType : public NativeType {
 public:
  SoundScriptType() : NativeType(SymbolPair(Symbol("native")), SymbolPair(Symbol("soundscript"))) {}

  const char* GetText() const override { return nullptr; }

  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, GetLayerCount);
    BindFunction(1, IsScriptRunning);
    BindFunction(2, IsLayerPlaying);
    BindFunctionB(3, WaitAllLayers);
    BindFunctionB(4, WaitLayer);
    BindFunctionB(5, PlayLayerAndWait);
    BindFunction(6, PlayLayer);
    BindFunction(7, StopLayer);
    BindFunction(8, ReleaseFinishedLayers);
    BindFunction(9, FadeNative<FadeKind::kVolume>);
    BindFunction(10, FadeNative<FadeKind::kPitch>);
    BindFunction(11, FadeNative<FadeKind::kLayerVolume>);
    BindFunction(12, FadeNative<FadeKind::kLayerPitch>);
    BindFunctionB(13, FadeAndWaitNative<FadeKind::kVolume>);
    BindFunctionB(14, FadeAndWaitNative<FadeKind::kPitch>);
    BindFunctionB(15, FadeAndWaitNative<FadeKind::kLayerVolume>);
    BindFunctionB(16, FadeAndWaitNative<FadeKind::kLayerPitch>);
    BindFunction(17, SetSoundVar);
    BindFunction(18, GetListenerDistance);
    return GetBindResult();
  }

  ScriptObject* CreateObject(ScriptClass* cls) override {
    return cls ? new (kMemScriptInst) SoundScriptObject(cls) : nullptr;
  }
};

}  // namespace

NativeType* NewSoundScriptType() { return new (kMemVrkScript) SoundScriptType(); }

}  // namespace vrk
