#include "game/objects/BombSites.h"

#include "collision/CollisionRegistration.h"
#include "foundation/Symbol.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TeamBase.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

// The use groups the player's action button reads: a bomb site, and an
// object the multitool works on.
constexpr int kUseGroupBombSite = 21;
constexpr int kUseGroupMultitool = 22;

uint16_t IdOf(vrk::Creature* creature) {
  const TeamGame* game = GetTeamGame();
  return game != nullptr && game->doorId != nullptr ? game->doorId(creature) : 0;
}

float DisarmSeconds(uint16_t id) {
  const TeamGame* game = GetTeamGame();
  if (!IsNetworkGame() || id == 0 || game->disarmSeconds == nullptr) return 0.0f;
  const float seconds = game->disarmSeconds(id);
  return seconds > 0.0f ? seconds : 0.0f;
}

}  // namespace

vrk::String BombSpawn::GetTypeName() const { return vrk::String("bombspawn"); }

void BombSpawn::Initialise(const void*) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  id_ = IdOf(owner);
  if (!IsNetworkGame() || id_ == 0) return;
  const TeamGame* game = GetTeamGame();
  if (game->registerBombSpawn == nullptr || !game->registerBombSpawn(id_, owner)) vrk::KillCreature(owner);
}

void BombSpawn::Shutdown() {
  const TeamGame* game = GetTeamGame();
  if (IsNetworkGame() && id_ != 0 && game->unregisterBombSpawn != nullptr) game->unregisterBombSpawn(id_);
}

vrk::String DemolitionBase::GetTypeName() const { return vrk::String("demolitionbase"); }

float DemolitionBase::GetRadius() const { return record_ != nullptr ? record_->radius : 0.0f; }

void DemolitionBase::Initialise(const void*) {
  const char* promptText = nullptr;
  record_ = CheckTeamBaseRecord(GetClassData(), GetClassDataExtent(), &promptText);
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  // A refused record names no team: no target stands in for team 0's.
  if (record_ == nullptr) {
    vrk::KillCreature(owner);
    return;
  }
  team_ = record_->team;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, kCategory, mask, -1);
  prompt_.Reset();
  prompt_.LoadText(promptText);
  BroadcastGroups::Join(kUseGroupBombSite, owner);
  id_ = IdOf(owner);
  if (!IsNetworkGame() || id_ == 0) return;
  const TeamGame* game = GetTeamGame();
  if (game->registerBombTarget == nullptr || !game->registerBombTarget(id_, owner, team_)) vrk::KillCreature(owner);
}

void DemolitionBase::Shutdown() {
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  const TeamGame* game = GetTeamGame();
  if (IsNetworkGame() && id_ != 0 && game->unregisterBombTarget != nullptr) game->unregisterBombTarget(id_);
  BroadcastGroups::LeaveAll(GetOwner());
}

void DemolitionBase::Explode() {
  if (exploded_) return;
  vrk::DisableObjectCollision(GetOwner());
  exploded_ = true;
}

// While the bomb planted here may be defused by the local team, the base is
// the multitool's. A base the bomb went off on collides again once the
// bomb has left it.
void DemolitionBase::Update() {
  const TeamGame* game = GetTeamGame();
  if (MapManager* map = MapManager::Get()) {
    const bool plant = id_ != 0 && game->mayPlantAt != nullptr && game->mayPlantAt(id_);
    map->AddMapIcon(GetOwner(), plant ? kMapIconPlant : kMapIcon);
  }
  if (exploded_) {
    const int32_t state = game->bombStateAt != nullptr ? game->bombStateAt(id_) : -1;
    if (state != 4 && state != 5) {
      vrk::EnableObjectCollision(GetOwner());
      exploded_ = false;
    }
  }
  const bool disarmable = DisarmSeconds(id_) > 0.0f;
  if (disarmable == disarmable_) return;
  disarmable_ = disarmable;
  if (disarmable)
    BroadcastGroups::Join(kUseGroupMultitool, GetOwner());
  else
    BroadcastGroups::Leave(kUseGroupMultitool, GetOwner());
}

bool DemolitionBase::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (IsNetworkGame()) Update();
      return true;
    case AllegianceQuery::kId:
      return AnswerAllegiance(message, team_);
    case UseInformationQuery::kId:
      return AnswerUseInformation(prompt_, message);
    case HackQuery::kId: {
      const float seconds = DisarmSeconds(id_);
      if (seconds <= 0.0f) return false;
      if (auto* query = message.Payload<HackQuery>()) query->hackTime = seconds;
      return true;
    }
    case kHackCompleteId: {
      const TeamGame* game = GetTeamGame();
      if (DisarmSeconds(id_) > 0.0f && game->attemptDisarm != nullptr) game->attemptDisarm(id_);
      return true;
    }
    default:
      return false;
  }
}

vrk::Behavior* BombSpawnFactory(vrk::Creature*) { return new BombSpawn; }
vrk::Behavior* DemolitionBaseFactory(vrk::Creature*) { return new DemolitionBase; }

}  // namespace game
