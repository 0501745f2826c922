#include "vrkSound/SoundFades.h"

#include "vrkSound/Sound.h"
#include "vrkSound/SoundScriptObject.h"

namespace vrk {

void FadeList::KillAll() {
  ScriptVM* vm = ScriptVM::Get();
  while (!empty()) {
    // The list holds no references: keep the fade alive while it is removed.
    RefPtr<ValueFade> fade(front());
    pop_front();
    fade->DetachOwner();
    fade->Stop();
    if (vm) vm->RemoveUpdater(fade.Get());
  }
}

ValueFade::ValueFade(FadeList* ownerList, float duration, float start, float target)
    : ownerList_(ownerList),
      remaining_(duration),
      rate_((target - start) / duration),
      current_(start),
      target_(target) {
  if (ownerList_) ownerList_->push_front(this);
}

ValueFade::~ValueFade() {
  if (ownerList_) ownerList_->remove(this);
}

void ValueFade::Stop() {
  if (ownerList_) {
    ownerList_->remove(this);
    ownerList_ = nullptr;
  }
  remaining_ = 0.0f;
}

void ValueFade::Step(float dt) {
  const float old = remaining_;
  remaining_ = old - dt;
  if (old - dt < 0.001f) {
    current_ = target_;
  } else {
    current_ += rate_ * dt;
  }
}

void ValueFade::Update(float dt) {
  // A stopped fade (its owner may be gone) applies nothing.
  if (remaining_ <= 0.0f) return;
  Step(dt);
  Apply();
}

ObjectFade::ObjectFade(FadeList* ownerList, SoundNode* node, float duration, float start, float target)
    : ValueFade(ownerList, duration, start, target),
      node_(node ? WeakRef::To(node, node->HandleField()) : WeakRef()) {}

void SoundVolumeFade::Apply() {
  if (SoundNode* node = GetNode()) node->SetVolume(GetCurrent());
}

void SoundPanFade::Apply() {
  if (SoundNode* node = GetNode()) node->SetPan(GetCurrent());
}

void SoundPitchFade::Apply() {
  if (SoundNode* node = GetNode()) node->SetPitch(GetCurrent());
}

void SoundReverbFade::Apply() {
  if (SoundNode* node = GetNode()) node->SetReverb(GetCurrent());
}

void ScriptSoundVolumeFade::Apply() {
  if (object_) object_->SetVolume(GetCurrent());
}

void ScriptSoundPitchFade::Apply() {
  if (object_) object_->SetPitch(GetCurrent());
}

void ScriptLayerVolumeFade::Apply() {
  if (object_) object_->SetLayerVolume(layer_, GetCurrent());
}

void ScriptLayerPitchFade::Apply() {
  if (object_) object_->SetLayerPitch(layer_, GetCurrent());
}

}  // namespace vrk
