#include "sp/ai/ActorPlayanim.h"

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "world/creatures/Creature.h"

namespace sp {

vrk::String ActorPlayanim::GetTypeName() const { return vrk::String("ActorPlayanim"); }

bool ActorPlayanim::IsWaiting() const { return wait_ != nullptr && GetNext() == wait_; }

void ActorPlayanim::Initialise(const void* parameters) {
  const auto* p = static_cast<const ActorPlayanimParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p != nullptr) {
    name_ = vrk::String(p->name);
    loopsLeft_ = p->loops;
    animation_ = p->animation;
    animationOwner_ = p->animationOwner;
    maxDuration_ = p->maxDuration;
    noVariant_ = p->noVariant;
  }
  elapsed_ = 0.0f;
  if (!Start(true)) {
    const float wait = kMissingWait;
    wait_ = SetState(&vrk::WaitBehaviorFactory, &wait);
  }
}

bool ActorPlayanim::Start(bool withOwner) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) return false;
  if (animation_) {
    vrk::AnimationInst* instance = owner->GetSkeletonInstance();
    return instance != nullptr && instance->PlayAnimationRef(animation_, owner, 0) != 0;
  }
  if (withOwner && animationOwner_ != nullptr) return core->PlayFromOwner(name_, animationOwner_, 0);
  return core->PlayNamedWithVariant(name_, 0, withOwner && noVariant_ != 0);
}

void ActorPlayanim::Process(float dt) {
  elapsed_ += dt;
  if (maxDuration_ <= elapsed_) SetInactive();
  if (IsWaiting()) {
    if (GetNext()->IsInactive()) SetInactive();
    return;
  }
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->MoveStep(dt, nullptr);
  if ((core->stepResult & 0x4) != 0 && loopsLeft_ >= 1) {
    if (--loopsLeft_ == 0) SetInactive();
  }
}

bool ActorPlayanim::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      Process(message.GetStep());
      return true;
    case aimsg::kScriptTakesOver: {
      vrk::AnimationInst* instance = GetOwner() != nullptr ? GetOwner()->GetSkeletonInstance() : nullptr;
      for (int32_t layer = 0; layer < kLayers; ++layer) {
        const vrk::AnimLayerPlayer* player = instance != nullptr ? instance->GetLayerPlayer(layer) : nullptr;
        if (player != nullptr) remembered_[layer] = player->GetTime();
      }
      return true;
    }
    case aimsg::kScriptReleases: {
      if (!Start(false)) {
        SetInactive();
        return true;
      }
      AICore* core = GetCore();
      vrk::AnimationInst* instance = GetOwner()->GetSkeletonInstance();
      if (core != nullptr && core->resumeAnimationTime != 0 && instance != nullptr) {
        for (int32_t layer = 0; layer < kLayers; ++layer)
          if (instance->GetLayerPlayer(layer) != nullptr) instance->SetLayerTime(layer, remembered_[layer]);
      }
      return true;
    }
    default:
      return false;
  }
}

vrk::Behavior* ActorPlayanimFactory(vrk::Creature*) { return new ActorPlayanim; }

}  // namespace sp
