#include "game/objects/TeamBase.h"

#include <cmath>

#include "foundation/Symbol.h"
#include "game/core/GameDatabases.h"
#include "game/core/GameSounds.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TeamGame.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kReader = "team base";
// The record before the prompt was added.
constexpr uint32_t kCoreBytes = 36;

}  // namespace

// A record whose lists or effect names do not lie in its data is refused.
const TeamBaseRecord* CheckTeamBaseRecord(const void* p, const vrk::RecordExtent& extent, const char** promptText) {
  if (promptText != nullptr) *promptText = nullptr;
  if (p == nullptr) return nullptr;
  if (extent.IsKnown() && !extent.Holds(console::ToAddr(p), kCoreBytes)) {
    vrk::ReportError("%s: its record of %u bytes runs past the end of its data\n", kReader,
                     static_cast<unsigned>(kCoreBytes));
    return nullptr;
  }
  const auto* record = static_cast<const TeamBaseRecord*>(p);
  // A radius of 0 or less would let a carried objective be picked up from
  // anywhere, and a team other than 0 or 1 has no base slot: the other
  // team would silently play without one.
  if (!(record->radius > 0.0f) || !std::isfinite(record->radius)) {
    vrk::ReportError("%s: its radius %g is not a positive number\n", kReader, static_cast<double>(record->radius));
    return nullptr;
  }
  if (record->team != 0 && record->team != 1) {
    vrk::ReportError("%s: its team %d is neither 0 nor 1\n", kReader, static_cast<int>(record->team));
    return nullptr;
  }
  if (!vrk::ListFits(record->appearanceParts, record->appearancePartCount, extent, kReader, "appearance parts") ||
      !vrk::ListFits(record->appearanceNodes, record->appearanceNodeCount, extent, kReader, "appearance nodes"))
    return nullptr;
  for (const auto& name : record->effects) {
    if (!vrk::NameFits(name, extent, kReader)) return nullptr;
  }
  const char* prompt = nullptr;
  if (!ReadPromptSlot(p, kCoreBytes, extent,
                      {record->appearanceParts.raw(), record->appearanceNodes.raw(), record->effects[0].raw(),
                       record->effects[1].raw(), record->effects[2].raw()},
                      kReader, prompt))
    return nullptr;
  if (promptText != nullptr) *promptText = prompt;
  return record;
}

TeamBase::~TeamBase() { vrk::EffectHandle::Destroy(&effect_); }

void TeamBase::Initialise(const void*) {
  record_ = CheckTeamBaseRecord(GetClassData(), GetClassDataExtent());
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  // A refused record names no team: standing in for team 0 would take
  // that team's base slot.
  if (record_ == nullptr) {
    vrk::KillCreature(owner);
    return;
  }
  team_ = record_->team;
  if (!IsNetworkGame()) {
    owner->DisableMessageHook(vrk::Symbol("process_msg"));
    StartEffect(team_);
    if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIcon);
    return;
  }
  const TeamGame* game = GetTeamGame();
  if (game->registerTeamBase == nullptr || !game->registerTeamBase(team_, owner)) {
    vrk::KillCreature(owner);
    return;
  }
  StartEffect(game->teamClan != nullptr ? game->teamClan(team_) : team_);
}

// Looks 0 to 2 have an effect; any other index starts nothing.
void TeamBase::StartEffect(int32_t look) {
  if (record_ == nullptr || look < 0 || look > 2 || record_->effects[look].raw() == 0) return;
  const vrk::Vector4& p = GetOwner()->GetPosition();
  const vrk::Vector4& o = GetOwner()->GetOrientation();
  effect_ = vrk::StartEffectWithParams(vrk::Symbol(record_->effects[look].get()), vrk::Vector3(p.x, p.y, p.z),
                                       vrk::Vector3(o.x, o.y, o.z), nullptr);
}

bool TeamBase::InCaptureRange(const vrk::Vector4& point) const {
  const vrk::Vector4& c = GetOwner()->GetPosition();
  const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
  const float radius = record_ != nullptr ? record_->radius : 0.0f;
  return dx * dx + dy * dy + dz * dz < radius * radius;
}

// The own base shows on the local map (marked while the local player
// carries the enemy flag); standing inside it asks for the capture.
void TeamBase::Update() {
  const TeamGame* game = GetTeamGame();
  vrk::Creature* owner = GetOwner();
  const int32_t local = LocalTeam();
  MapManager* map = MapManager::Get();
  if (team_ != local) {
    if (map != nullptr) map->RemoveMapIcon(owner);
    return;
  }
  const int32_t carried = CarriedFlagTeam();
  const bool carrying = carried != -1 && carried == (team_ ^ 1);
  if (map != nullptr) map->AddMapIcon(owner, carrying ? kMapIconCarrying : kMapIcon);
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player == nullptr || !InCaptureRange(player->GetPosition()) || game->attemptCapture == nullptr) return;
  for (int32_t t = 0; t < 2; ++t) {
    if (t != local) game->attemptCapture(t);
  }
}

bool TeamBase::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (IsNetworkGame()) Update();
      return true;
    case AllegianceQuery::kId:
      return AnswerAllegiance(message, team_);
    default:
      return false;
  }
}

void TeamBase::Shutdown() {
  vrk::EffectHandle::Destroy(&effect_);
  if (const TeamGame* game = GetTeamGame(); IsNetworkGame() && game->unregisterTeamBase != nullptr)
    game->unregisterTeamBase(team_, GetOwner());
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
}

vrk::Behavior* TeamBaseFactory(vrk::Creature*) { return new TeamBase; }

}  // namespace game
