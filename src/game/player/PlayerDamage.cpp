#include "game/player/PlayerDamage.h"

#include <algorithm>
#include <cmath>

#include "foundation/Math.h"

#include "game/objects/DamageMessages.h"
#include "game/objects/ImpactEffects.h"
#include "game/player/BiomodRules.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerView.h"
#include "platform/RumbleManager.h"
#include "render/screen/FullScreenEffect.h"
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

// Gas shows its effect at full weight; a blast between the low and high
// amounts weighs in proportion (full when high is not above low).
void StartDamageScreenEffects(PlayerData& d, const PlayerTune& t, int32_t type, float amount) {
  const float time = t.F(PlayerTuneOffset::kDamageEffectTime);
  if (type == kDamageGasHazard) {
    d.gasEffect = ScreenEffectSlot{1.0f, time};
    return;
  }
  const float low = t.F(PlayerTuneOffset::kBlastEffectLow), high = t.F(PlayerTuneOffset::kBlastEffectHigh);
  if (type != kDamageFrag || !(amount > low)) return;
  const float weight = high > low ? std::clamp((amount - low) / (high - low), 0.0f, 1.0f) : 1.0f;
  d.blastEffect = ScreenEffectSlot{weight, time};
}

// The HUD's damage indicator: the hit's direction in the player's frame.
void ShowHitDirection(const PlayerData& d, vrk::Creature& creature, vrk::Creature* attacker) {
  PlayerHUDLink* hud = GetPlayerHUDLink();
  if (hud == nullptr) return;
  float s = 0.0f, c = 1.0f;
  vrk::SinCos(-creature.GetOrientation().z, s, c);
  const vrk::Vector3& v = d.lastHitDirection;
  hud->ShowDamageDirection(attacker, vrk::Vector3(v.x * c - v.y * s, v.x * s + v.y * c, 0.0f));
}

void RequestScreenEffect(ScreenEffectSlot& slot, const char* name, float dt) {
  if (slot.timeLeft <= 0.0f) return;
  if (name != nullptr) {
    if (vrk::FullScreenEffect* effect = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(name))) {
      vrk::FullScreenEffectManager::AddActive(effect, slot.weight);
    }
  }
  CountDown(slot.timeLeft, dt);
}

}  // namespace

void UpdateDamageScreenEffects(PlayerBehavior& player, float dt) {
  PlayerData& d = player.Data();
  RequestScreenEffect(d.gasEffect, player.Tune().Name(PlayerTuneOffset::kGasEffectName), dt);
  RequestScreenEffect(d.blastEffect, player.Tune().Name(PlayerTuneOffset::kBlastEffectName), dt);
}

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
    ApplyElectromagneticDamage(player, amount);
    return true;
  }
  if (ApplyForceField(player, info, amount)) return true;
  const Biomod* selected = d.biomods.GetSelected();
  if (selected == nullptr || !selected->active) StartDamageScreenEffects(d, player.Tune(), info.type, amount);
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
  ShowHitDirection(d, creature, attacker);
  return true;
}

}  // namespace game
