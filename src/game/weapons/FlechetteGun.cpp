#include "game/weapons/FlechetteGun.h"

#include <algorithm>

#include "game/objects/AttackDrones.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponFactory.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/regions/Region.h"

namespace game {

namespace {

namespace R = WeaponRecordOffset;

constexpr int32_t kRumbleController = 0;
constexpr uint32_t kViewModelHoldFlags = (1u << 7) | (1u << 8);

void Rumble(const char* name) {
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Play(name, kRumbleController);
}

bool IsStatic(const vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kStatic) != 0; }

void SelfDestruct(const vrk::WeakRef& handle) {
  vrk::Creature* drone = HandleCreature(handle);
  if (drone != nullptr && !IsStatic(drone))
    drone->SendMessage(vrk::CreatureMessage(kSelfDestructId, vrk::CreatureMessage::kModeTargeted));
}

}  // namespace

bool ReadFlechettePause(const WeaponRecord& rec, FlechettePause& out) {
  const WeaponRecordView sub = rec.Sub(R::kFlechettePause, WeaponSubRecordSize::kFlechettePause);
  if (!sub) return false;
  out.releaseThreshold = sub.I(0);
  out.burstLength = sub.I(4);
  out.releasePause = sub.F(8);
  out.burstPause = sub.F(12);
  return true;
}

void FlechetteGun::UpdateOwned(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune) {
  Weapon::UpdateOwned(pd, o, tune);
  if (pd.buttonPressed[kButtonAttack] != 0 && clip != 0) pd.weaponReady = 1;
  if (cooldown > 0.0f) cooldown = std::max(cooldown - pd.frameTime, 0.0f);
}

void FlechetteGun::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  bool primaryTaken = false;
  if (pd.buttonDown[kButtonAttack] != 0 && primaryLatched == 0 && !IsActionBlocked(pd, kActionShot)) {
    primaryTaken = true;
    primaryLatched = 1;
    // A press during a pause is latched and ignored.
    if (cooldown == 0.0f) {
      if (clip != 0) {
        StartBurst(pd, o, tune, rec);
      } else if (!IsActionBlocked(pd, kActionReload)) {
        if (!CanReload(pd.inventory, kReloadClipEmpty, this)) {
          DryFire(rec, o, tune);
        } else if (StartReload(o, pd, tune, this)) {
          PlayReloadSound(o, pd, tune, id, rec);
        }
      }
    }
  }
  if (!primaryTaken && IsSecondaryTriggerActive(*this, pd) && secondaryLatched == 0 &&
      !IsActionBlocked(pd, kActionDetonate)) {
    secondaryLatched = 1;
    Fire(pd, o, tune, rec);
  }
  const WeaponAction* current = CurrentAction(pd);
  if (pd.buttonReleased[kButtonAttack] != 0 || current != nullptr || cooldown != 0.0f) primaryLatched = 0;
  if (pd.buttonReleased[kButtonAlternateAttack] != 0 || current != nullptr) secondaryLatched = 0;
}

void FlechetteGun::StartBurst(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord&) {
  CancelActions(pd, kActionAny);
  auto* gun = dynamic_cast<FlechetteGun*>(FindWeapon(pd.inventory.primary, kId));
  auto* action = new FlechetteFireAction(o, &pd, tune, gun);
  action->FireShot();
  AppendAction(pd, action);
}

void FlechetteGun::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  if (pd.buttonDown[kButtonAttack] != 0) {
    primaryLatched = 0;
  } else if (pd.buttonDown[kButtonAlternateAttack] != 0) {
    secondaryLatched = 0;
  }
}

void FlechetteGun::Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim,
                             vrk::Creature* o, PlayerData& pd, const PlayerTune* tune) {
  const char* droneClass = rec.Name(R::kProjectileClass);
  // A drone lives as a networked swarm; without one to take none is made.
  // The class is looked at first so that no pooled entry is taken in vain.
  if (droneClass == nullptr || o == nullptr) return;
  const uint32_t entry = TakePooledDroneSwarm();
  if (entry == 0) return;
  auto* record = new AttackDroneCreationRecord();
  record->fields.deployer = o;
  record->fields.networkObject = entry;
  record->fields.launchPoint = vrk::Vector3(muzzle.x, muzzle.y, muzzle.z);
  const vrk::Vector4& p = o->GetPosition();
  const vrk::Vector3 position(p.x, p.y, p.z + pd.headHeight);
  vrk::Creature* drone = vrk::CreateCreature(droneClass, position, vrk::Vector3(0.0f, 0.0f, aim.Yaw()),
                                             vrk::Vector3::kOne, record, vrk::String("birthed attack drone"), nullptr, o);
  if (drone != nullptr) {
    if (vrk::Region* region = drone->GetLookupRegion()) region->AddObject(drone);
    spawnedObjects.push_back(CountedHandle(drone));
  } else if (const AttackDroneNetwork* network = GetAttackDroneNetwork(); network != nullptr && network->release) {
    network->release(entry);  // no swarm was born to give it back
  }
  KeepDrones(rec);
  StartShotPulse(pd, tune);
  Rumble(rec.Name(R::kShotRumble));
  const char* effect = rec.Name(R::kShotEffect);
  const int32_t node = rec.I(R::kShotEffectNode);
  if (effect != nullptr && node >= 0 && pd.viewModel != nullptr)
    vrk::StartCreatureEffect(vrk::Symbol(effect), pd.viewModel, node);
  StartWeaponLightFlash(rec, vrk::Vector4(position.x, position.y, position.z, 1.0f), aim);
}

// Too many drones out: the oldest destroy themselves (the limit is
// compared unsigned, so a negative one keeps every drone).
void FlechetteGun::KeepDrones(const WeaponRecord& rec) {
  const uint32_t keep = static_cast<uint32_t>(rec.I(R::kMaxSpawned));
  while (spawnedObjects.size() > keep) {
    SelfDestruct(spawnedObjects.front());
    spawnedObjects.erase(spawnedObjects.begin());
  }
}

void FlechetteGun::OnOwnerDied() {
  for (const vrk::WeakRef& handle : spawnedObjects) SelfDestruct(handle);
}

FlechetteFireAction::FlechetteFireAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, FlechetteGun* w)
    : WeaponAction(o, pd, tune), record(GetWeaponData(FlechetteGun::kId)), weapon(w) {
  type = kActionShot;
}

bool FlechetteFireAction::Allows(int32_t t) {
  switch (t) {
    case kActionThrow:
    case kActionBiomod:
    case kActionMelee:
    case kActionLadder:
    case kActionCarry:
    case kActionSwitch:
    case kActionZoom:
      return true;
    default:
      return false;
  }
}

void FlechetteFireAction::Update() {
  if (playerData->buttonDown[kButtonAttack] == 0 || weapon == nullptr) {
    done = 1;
    FlechettePause pause;
    if (ReadFlechettePause(record, pause) && shotCount >= pause.releaseThreshold) StartPause(pause.releasePause);
    return;
  }
  timeLeft = std::max(timeLeft - playerData->frameTime, 0.0f);
  if (timeLeft == 0.0f) FireShot();
}

void FlechetteFireAction::FireShot() {
  PlayerData& pd = *playerData;
  if (weapon == nullptr || owner == nullptr || !weapon->TakeClipRound(pd)) {
    done = 1;
    return;
  }
  timeLeft = record.F(R::kTriggerHoldLimit);
  const bool exact = record.I(R::kClassExactAim) != 0;
  const ShotAim aim = ComputeShotAim(*owner, pd, exact, record.F(R::kYawSpread), record.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*owner, weapon, aim, pd, exact, true);
  if (pd.buttonPressed[kButtonAttack] != 0) shotCount = 0;
  ++shotCount;
  FlechettePause pause;
  if (ReadFlechettePause(record, pause) && pause.burstLength > 0 && shotCount % pause.burstLength == 0)
    StartPause(pause.burstPause);
  PlayPlayerAnimation(owner, "shoot", 1);
  pd.weaponSway[0] = pd.weaponSway[1] = vrk::Vector4(0, 0, 0, 1);
  Rumble(record.Name(R::kPrimaryRumble));
  if (const char* projectile = record.Name(R::kClassSpawnClass)) {
    GameCallback* callback = NewShotCallback(weapon->id, 0);
    GetPlayerStats().shotsFired += 1;
    // The projectile's record takes the callback's reference.
    SpawnProjectile(owner, projectile, vrk::Vector3(muzzle.x, muzzle.y, muzzle.z), AimDirection(aim), vrk::Vector3(),
                    vrk::Vector3(), nullptr, callback, LaunchMode::kIndependent);
  }
  PlayMuzzleEffects(pd, record);
  NotifyWeaponFired(pd, playerTune);
  SendWeaponsFire(pd, weapon->id, false, false, false);
}

void FlechetteFireAction::StartPause(float seconds) {
  timeLeft = seconds;
  if (weapon != nullptr) weapon->cooldown = seconds;
  vrk::Creature* model = playerData->viewModel;
  if (model == nullptr) return;
  model->ClearSecondFlagBits(kViewModelHoldFlags);
  PlayPlayerAnimation(model, "special1", 0);
}

}  // namespace game
