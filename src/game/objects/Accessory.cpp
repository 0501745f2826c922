#include "game/objects/Accessory.h"

#include "anim/AnimationInst.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"

namespace game {

bool Accessory::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case FreeQuery::kId:
      if (auto* query = message.Payload<FreeQuery>()) query->free = holder_ == nullptr ? 1 : 0;
      return true;
    case vrk::kMsgProcess:
      Animate(message);
      return true;
    case vrk::kMsgDestroyingAll:
      if (vrk::Creature* owner = GetOwner(); owner != nullptr && owner->GetSkeletonInstance() != nullptr)
        owner->GetSkeletonInstance()->ClearBoneConstraint();
      Release();
      return true;
    case ItemKindQuery::kId:
      if (auto* query = message.Payload<ItemKindQuery>()) query->kind = kItemKind;
      return true;
    case Hold::kId:
      if (const auto* hold = message.Payload<Hold>(); hold != nullptr && hold->held != 0) {
        holder_ = hold->holder.get();
        if (vrk::Creature* owner = GetOwner()) vrk::DisableObjectCollision(owner);
      } else {
        Release();
      }
      return true;
    default:
      return false;
  }
}

void Accessory::Release() {
  holder_ = nullptr;
  if (vrk::Creature* owner = GetOwner()) vrk::EnableObjectCollision(owner);
}

// The step's time is taken from the payload (later receivers of the same
// message see none) and spent on the accessory's animation.
void Accessory::Animate(const vrk::CreatureMessage& message) {
  auto* step = message.Payload<float>();
  if (step == nullptr) return;
  float remaining = *step;
  *step = 0.0f;
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr && remaining > 0.0f) owner->AdvanceAnimation(&remaining);
}

vrk::Behavior* AccessoryFactory(vrk::Creature*) { return new Accessory; }

}  // namespace game
