#include "game/objects/CarriedObjectiveAvatars.h"

#include "collision/CollisionRegistration.h"
#include "game/core/GameDatabases.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TeamBase.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

void CarriedObjectiveAvatar::Initialise(const void*) {
  record_ = CheckTeamBaseRecord(GetClassData(), GetClassDataExtent(), &promptText_);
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

void BombAvatar::Initialise(const void* parameters) {
  CarriedObjectiveAvatar::Initialise(parameters);
  prompt_.Reset();
  prompt_.LoadText(PromptText());
}

bool BombAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  const TeamGame* game = GetTeamGame();
  int32_t team = -1;
  const int32_t state = IsNetworkGame() && game->bombState != nullptr ? game->bombState(team) : -1;
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (MapManager* map = MapManager::Get(); map != nullptr && IsNetworkGame())
        map->AddMapIcon(GetOwner(), state == 2 || state == 4 ? kMapIconHeld : kMapIconFree);
      return CarriedObjectiveAvatar::HandleMessage(message);
    case AllegianceQuery::kId:
      if (team != 0 && team != 1) return false;
      if (auto* query = message.Payload<AllegianceQuery>()) query->allegiance = team == LocalTeam() ? 1 : 0;
      return true;
    case UseInformationQuery::kId:
      // At home or dropped: waiting to be taken.
      return (state == 1 || state == 3) && AnswerUseInformation(prompt_, message);
    default:
      return CarriedObjectiveAvatar::HandleMessage(message);
  }
}

void BombAvatar::Shutdown() {
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
}

void BombAvatar::AskPickup(vrk::Creature& player) {
  player.SendMessage(vrk::CreatureMessage(kBombPickupRequestId, 0, nullptr));
}

vrk::Behavior* CtfFlagFactory(vrk::Creature*) { return new CtfFlag; }
vrk::Behavior* HunterTokenFactory(vrk::Creature*) { return new HunterToken; }
vrk::Behavior* BombAvatarFactory(vrk::Creature*) { return new BombAvatar; }

}  // namespace game
