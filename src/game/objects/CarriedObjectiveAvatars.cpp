#include "game/objects/CarriedObjectiveAvatars.h"

#include "collision/CollisionRegistration.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TeamBase.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

void CarriedObjectiveAvatar::Initialise(const void*) {
  record_ = CheckTeamBaseRecord(GetClassData(), GetClassDataExtent());
  if (vrk::Creature* owner = GetOwner()) vrk::RemoveObjectCollision(owner);
}

float CarriedObjectiveAvatar::GetRadius() const { return record_ != nullptr ? record_->radius : 0.0f; }

bool CarriedObjectiveAvatar::InReach(const vrk::Vector4& point) const {
  const vrk::Vector4& c = GetOwner()->GetPosition();
  const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
  const float radius = GetRadius();
  return dx * dx + dy * dy + dz * dz < radius * radius;
}

bool CarriedObjectiveAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  if (!IsNetworkGame()) return true;
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player != nullptr && player != GetOwner() && InReach(player->GetPosition())) AskPickup(*player);
  return true;
}

vrk::String CtfFlag::GetTypeName() const { return vrk::String("ctfflag"); }

void CtfFlag::Initialise(const void* parameters) {
  CarriedObjectiveAvatar::Initialise(parameters);
  // Only a birth by the flag's object carries the record.
  if (parameters != nullptr && !GetParametersExtent().IsKnown()) {
    const auto* p = dynamic_cast<const Parameters*>(static_cast<const vrk::BehaviorParameters*>(parameters));
    if (p != nullptr) team_ = p->team;
  }
}

void CtfFlag::AskPickup(vrk::Creature& player) {
  FlagPickupRequest request;
  request.flagIndex = team_;
  SendGameMessage(&player, request);
}

vrk::String HunterToken::GetTypeName() const { return vrk::String("huntertoken"); }

void HunterToken::AskPickup(vrk::Creature& player) {
  player.SendMessage(vrk::CreatureMessage(kHunterTokenPickupRequestId, 0, nullptr));
}

vrk::String BombAvatar::GetTypeName() const { return vrk::String("bomb"); }

void BombAvatar::AskPickup(vrk::Creature& player) {
  player.SendMessage(vrk::CreatureMessage(kBombPickupRequestId, 0, nullptr));
}

vrk::Behavior* CtfFlagFactory(vrk::Creature*) { return new CtfFlag; }
vrk::Behavior* HunterTokenFactory(vrk::Creature*) { return new HunterToken; }
vrk::Behavior* BombAvatarFactory(vrk::Creature*) { return new BombAvatar; }

}  // namespace game
