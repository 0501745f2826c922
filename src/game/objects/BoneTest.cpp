#include "game/objects/BoneTest.h"

#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "foundation/Quaternion.h"
#include "game/objects/BroadcastGroups.h"
#include "world/creatures/Creature.h"

namespace game {

void BoneTest::Initialise(const void*) {
  driver_ = nullptr;
  vrk::AnimationInst* model = GetOwner()->GetSkeletonInstance();
  if (model == nullptr) return;
  const uint16_t bones[] = {kBone};
  driver_ = vrk::AnimLayerDriver::Create(*model, kLayer, kPriority, kKind, bones, 1);
  if (driver_ == nullptr) return;
  driver_->SetBoneLimits(kBone, 1.0f, vrk::Vector3(-kLimit, -kLimit, -kLimit), vrk::Vector3(kLimit, kLimit, kLimit));
  vrk::Quaternion target;
  vrk::Quaternion::FromEuler(target, vrk::Vector3(0.0f, 0.0f, -90.0f * 0.0174533f));
  driver_->SetTarget(target);
  driver_->SetBlendRate(kBlendRate);
  driver_->SetOffset(vrk::Vector3(0.0f, 0.0f, 0.0f));
}

// The driver belongs to the model's layer table, which deletes it with the
// model.
void BoneTest::Shutdown() { BroadcastGroups::LeaveAll(GetOwner()); }

bool BoneTest::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  float remaining = message.GetStep();
  while (remaining > 0.0f) {
    const float before = remaining;
    GetOwner()->AdvanceAnimation(&remaining);
    if (!(remaining < before)) break;  // nothing consumed: stop rather than spin
  }
  return true;
}

vrk::Behavior* BoneTestFactory(vrk::Creature*) { return new BoneTest; }

}  // namespace game
