#include "game/objects/CtfFlag.h"

#include "game/objects/GameMessages.h"
#include "game/objects/TeamBase.h"
#include "game/objects/TeamGame.h"
#include "collision/CollisionRegistration.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

vrk::String CtfFlag::GetTypeName() const { return vrk::String("ctfflag"); }

void CtfFlag::Initialise(const void* parameters) {
  record_ = CheckTeamBaseRecord(GetClassData(), GetClassDataExtent());
  // Only a birth by the flag's object carries the record.
  if (parameters != nullptr && !GetParametersExtent().IsKnown()) {
    const auto* p = dynamic_cast<const Parameters*>(static_cast<const vrk::BehaviorParameters*>(parameters));
    if (p != nullptr) team_ = p->team;
  }
  if (vrk::Creature* owner = GetOwner()) vrk::RemoveObjectCollision(owner);
}

bool CtfFlag::InReach(const vrk::Vector4& point) const {
  const vrk::Vector4& c = GetOwner()->GetPosition();
  const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
  const float radius = record_ != nullptr ? record_->radius : 0.0f;
  return dx * dx + dy * dy + dz * dz < radius * radius;
}

void CtfFlag::Update() {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player == nullptr || player == GetOwner() || !InReach(player->GetPosition())) return;
  FlagPickupRequest request;
  request.flagIndex = team_;
  SendGameMessage(player, request);
}

bool CtfFlag::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  if (IsNetworkGame()) Update();
  return true;
}

vrk::Behavior* CtfFlagFactory(vrk::Creature*) { return new CtfFlag; }

}  // namespace game
