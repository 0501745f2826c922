#include "game/player/PlayerDamage.h"

#include <algorithm>
#include <cmath>

#include "game/objects/DamageMessages.h"
#include "game/objects/ImpactEffects.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerView.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

// The pad rumble of a hit.
constexpr const char* kHitRumble = "CM_hit_normal";
constexpr int32_t kHitRumbleController = 0;
// The reply word of a hit the player took.
constexpr uint32_t kReplyTaken = 16;

// Horizontal unit vector from `from` to the player (0 when they coincide).
vrk::Vector3 HorizontalDirection(const vrk::Vector4& from, const vrk::Vector4& to) {
  const float x = to.x - from.x, y = to.y - from.y;
  const float length = std::sqrt(x * x + y * y);
  return length > 0.0f ? vrk::Vector3(x / length, y / length, 0.0f) : vrk::Vector3();
}

}  // namespace

bool HandlePlayerDamage(PlayerBehavior& player, DamageInfo& info) {
  PlayerData& d = player.Data();
  vrk::Creature& creature = *player.GetOwner();
  info.result = 0;
  d.idleTime = 0.0f;
  // A closed vehicle seat shields its rider.
  const bool sheltered = player.GetStateFactory() == &CreateVehicleState && !d.seatExposed;
  if (sheltered || IsPlayerDead(&player) || d.invulnerableTime > 0.0f) return true;
  // An amount that is no number deals nothing (a NaN would otherwise kill).
  float amount = std::isfinite(info.amount) ? info.amount : 0.0f;
  if (d.nanoboostDamageScale != 1.0f && info.type != kDamageElectroMagnetic) amount *= d.nanoboostDamageScale;
  // Electromagnetic damage works on the biomods, never on health.
  if (info.type == kDamageElectroMagnetic) {
    EmpReaction(player);
    return true;
  }
  vrk::Creature* attacker = HandleCreature(info.attacker);
  const vrk::Vector4 source = info.type == kDamageBash && attacker != nullptr ? attacker->GetPosition() : info.hitPosition;
  d.lastHitDirection = HorizontalDirection(source, creature.GetPosition());
  d.lastDamage = amount;
  ++GetPlayerStats().hitsTaken;
  info.result = DamageInfo::kResultTaken;
  info.reply = kReplyTaken;
  d.lastAttacker = info.attacker;
  d.killerId = static_cast<int32_t>(info.networkIdentity);
  d.killerWeapon = info.sourceId;
  d.health = std::max(0.0f, d.health - amount);
  if (d.health <= 0.0f) {
    CountDeath(info.sourceId);
    player.EnterState(&CreateDeathState);
    info.result = DamageInfo::kResultKilledTarget;
  } else if (IsPlayerAtKicker(&player)) {
    player.EnterState(&CreateIdleState);  // the hit knocks the player off the kicker
  }
  const DamageTypeTable* table = player.Tune().GetDamageTypeTable();
  const vrk::Vector3 hit(info.hitPosition.x, info.hitPosition.y, info.hitPosition.z);
  ImpactEffects::PlayForDamageType(&creature, info.type, table, amount * 100.0f, d.health);
  ImpactEffects::PlayForDamageTypeAt(&creature, info.type, -1, hit, info.origin.get(), table, amount * 100.0f, d.health);
  if (RumbleManager* rumble = GetRumbleManager()) rumble->Play(kHitRumble, kHitRumbleController);
  return true;
}

}  // namespace game
