#include "game/objects/AssaultBase.h"

#include <cmath>

#include "collision/CollisionRegistration.h"
#include "foundation/Symbol.h"
#include "game/core/ArmorDatabase.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

constexpr const char* kReader = "assault base";
// The group every base and player joins.
constexpr int kBroadcastGroup = 0;

const TeamGame* Networked() { return IsNetworkGame() ? GetTeamGame() : nullptr; }

}  // namespace

const AssaultBaseRecord* CheckAssaultBaseRecord(const void* p, const vrk::RecordExtent& extent) {
  const auto* record = vrk::CheckedRecord<AssaultBaseRecord>(p, extent, kReader);
  if (record == nullptr) return nullptr;
  if (!std::isfinite(record->maxHealth) || !(record->maxHealth > 0.0f) || (record->team != 0 && record->team != 1)) {
    vrk::ReportError("%s: its record holds a health that is not above 0 or a team that is not 0 or 1\n", kReader);
    return nullptr;
  }
  return record;
}

vrk::String AssaultBase::GetTypeName() const { return vrk::String("assaultbase"); }

int32_t AssaultBase::HealthPct() const {
  // In double, scaled first: 60 of 100 is 60, not the float quotient's 60.000004.
  const double pct = std::ceil(static_cast<double>(health_) * 100.0 / static_cast<double>(maxHealth_));
  if (!(pct > 0.0)) return 0;
  return pct >= 100.0 ? 100 : static_cast<int32_t>(pct);
}

void AssaultBase::Initialise(const void*) {
  const AssaultBaseRecord* record = CheckAssaultBaseRecord(GetClassData(), GetClassDataExtent());
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (record == nullptr) {
    vrk::KillCreature(owner);
    return;
  }
  team_ = record->team;
  armourClass_ = record->armourClass;
  maxHealth_ = health_ = record->maxHealth;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, category | kCategory, mask, -1);
  owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  BroadcastGroups::Join(kBroadcastGroup, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIcon);
  const TeamGame* game = Networked();
  if (game == nullptr) return;
  if (game->registerAssaultBase == nullptr || !game->registerAssaultBase(team_, owner)) {
    vrk::KillCreature(owner);
    return;
  }
  registered_ = true;
  const int32_t pct = game->assaultBaseHealth != nullptr ? game->assaultBaseHealth(team_) : -1;
  if (pct >= 0 && pct <= 100) health_ = maxHealth_ * 0.01f * static_cast<float>(pct);
}

void AssaultBase::Shutdown() {
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  const TeamGame* game = GetTeamGame();
  if (registered_ && game != nullptr && game->unregisterAssaultBase != nullptr)
    game->unregisterAssaultBase(team_, GetOwner());
  registered_ = false;
  BroadcastGroups::LeaveAll(GetOwner());
}

void AssaultBase::Lose(float amount) {
  if (!std::isfinite(amount) || !(amount > 0.0f)) return;
  health_ = health_ > amount ? health_ - amount : 0.0f;
}

void AssaultBase::Follow() {
  const TeamGame* game = Networked();
  if (game == nullptr || game->assaultBaseHealth == nullptr) return;
  if (game->assaultBaseMastered != nullptr && game->assaultBaseMastered(team_)) return;
  const int32_t pct = game->assaultBaseHealth(team_);
  if (pct >= 0 && pct <= 100) health_ = maxHealth_ * 0.01f * static_cast<float>(pct);
}

// The master's base takes a hit it may take; elsewhere the local player's
// hit goes to the master.
bool AssaultBase::TakeDamage(const vrk::CreatureMessage& message) {
  auto* info = message.Payload<DamageInfo>();
  if (info == nullptr || info->type == kIgnoredDamageType) return true;
  const float amount = ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), armourClass_, info->type) * info->amount;
  if (!std::isfinite(amount) || !(amount > 0.0f)) return true;
  const TeamGame* game = Networked();
  if (game == nullptr || game->assaultBaseHit == nullptr) return true;
  switch (game->assaultBaseHit(team_, HandleCreature(info->attacker), info->networkIdentity, amount)) {
    case 1:
      Lose(amount);
      info->result = health_ <= 0.0f ? DamageInfo::kResultKilledTarget : DamageInfo::kResultTaken;
      break;
    case 2:
      info->result = DamageInfo::kResultTaken;
      break;
    default:
      break;
  }
  return true;
}

bool AssaultBase::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case DamageInfo::kId:
      return TakeDamage(message);
    case AssaultBaseHit::kId:
      if (const auto* hit = message.Payload<AssaultBaseHit>()) Lose(hit->amount);
      return true;
    case vrk::kMsgProcess:
      Follow();
      return true;
    case vrk::kMsgEndOfTick: {
      const TeamGame* game = Networked();
      if (game != nullptr && game->assaultBaseMastered != nullptr && game->assaultBaseMastered(team_) &&
          game->setAssaultBaseHealth != nullptr)
        game->setAssaultBaseHealth(team_, HealthPct());
      return true;
    }
    case AllegianceQuery::kId:
      return AnswerAllegiance(message, team_);
    default:
      return false;
  }
}

vrk::Behavior* AssaultBaseFactory(vrk::Creature*) { return new AssaultBase; }

}  // namespace game
