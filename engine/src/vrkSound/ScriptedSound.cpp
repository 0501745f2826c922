#include "vrkSound/ScriptedSound.h"

#include "foundation/GarbageCollector.h"
#include "script/NativeType.h"
#include "vrkSound/SoundScriptObject.h"

namespace vrk {

bool SoundScript::AddOverride(const SoundScriptOverride& preset) {
  if (overrides_.GetCount() >= kMaxOverrides) return false;
  overrides_.Add(preset);
  return true;
}

SoundInst* SoundScript::NewInstance() {
  if (class_.Get() == nullptr) return nullptr;
  return new ScriptedSoundInst(this);
}

ScriptedSoundInst::ScriptedSoundInst(SoundScript* sound) : sound_(sound) {
  ScriptClass* cls = sound ? sound->GetScriptClass() : nullptr;
  NativeType* type = cls ? cls->GetNativeType() : nullptr;
  ScriptObject* created = type ? type->CreateObject(cls) : nullptr;
  object_ = dynamic_cast<SoundScriptObject*>(created);
  if (object_ == nullptr) {
    // Not a sound script: nothing to run.
    if (created != nullptr && GarbageCollector::Get() != nullptr) {
      GarbageCollector::Get()->FreeObject(created);
    } else {
      delete created;
    }
    return;
  }
  GarbageCollector::Pin(object_);
  object_->SetOwner(this);
  object_->Start();
}

ScriptedSoundInst::~ScriptedSoundInst() {
  if (object_ == nullptr) return;
  object_->StopExec();
  object_->FreeData();
  object_->SetOwner(nullptr);
  GarbageCollector::Unpin(object_);
  object_ = nullptr;
}

void ScriptedSoundInst::OnParamChanged(int32_t kind, const SoundParams&) {
  if (object_ == nullptr) return;
  switch (kind) {
    case kSoundParamVolume:
      object_->UpdateVolume(GetVolume());
      break;
    case kSoundParamPitch:
      object_->UpdatePitch(GetPitch());
      break;
    case kSoundParamPosition:
      object_->SetLayerPosition(GetPosition());
      break;
    case kSoundParamMaxDistance:
      object_->ApplyLayerParam(GetParams().maxDistance);
      break;
    case kSoundParamReverb:
      object_->ApplyLayerParam2(GetReverb());
      break;
    default:
      break;
  }
}

void ScriptedSoundInst::Start() {
  if (object_ != nullptr) object_->RestartLayers();
}

void ScriptedSoundInst::StopNow() {
  if (object_ != nullptr) object_->Stop();
}

bool ScriptedSoundInst::IsPlaying() { return object_ != nullptr && object_->IsScriptRunning(); }

SoundInst* ScriptedSoundInst::AsLipStreamInst() { return object_ ? object_->QueryLayers() : nullptr; }

}  // namespace vrk
