#include "game/weapons/Carbine.h"

#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/weapons/ClassShots.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponFactory.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;

namespace {

// The sound slot the trigger-press sound plays in.
constexpr int kPressSoundSlot = 0;

}  // namespace

void Carbine::UpdateOwned(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune) {
  Weapon::UpdateOwned(pd, o, tune);
  if (pd.buttonPressed[kButtonAttack] != 0 && clip != 0) pd.weaponReady = 1;
}

void Carbine::StartPrimary(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  primaryLatched = 1;
  if (clip == 0) {
    if (IsActionBlocked(pd, kActionReload)) return;
    if (!CanReload(pd.inventory, kReloadClipEmpty, this)) {
      DryFire(rec, o, tune);
    } else if (StartReload(o, pd, tune, this)) {
      PlayReloadSound(o, pd, tune, id, rec);
    }
    return;
  }
  CancelActions(pd, kActionAny);
  auto* action = new CarbineFireAction(o, &pd, tune);
  action->FireShot();
  AppendAction(pd, action);
}

void Carbine::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (pd.buttonDown[kButtonAttack] != 0 && primaryLatched == 0 && !IsActionBlocked(pd, kActionShot)) {
    StartPrimary(pd, o, tune, rec);
  } else if (IsSecondaryTriggerActive(*this, pd) && secondaryLatched == 0 && !IsActionBlocked(pd, kActionDetonate)) {
    secondaryLatched = 1;
    Fire(pd, o, tune, rec);
  }
  const bool actionRuns = CurrentAction(pd) != nullptr;
  if (pd.buttonReleased[kButtonAttack] != 0 || actionRuns) primaryLatched = 0;
  if (pd.buttonReleased[kButtonAlternateAttack] != 0 || actionRuns) secondaryLatched = 0;
}

void Carbine::Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* o,
                        PlayerData& pd, const PlayerTune* tune) {
  Weapon::Discharge(rec, muzzle, aim, o, pd, tune);
  StartWeaponLightFlash(rec, muzzle, aim);
}

void Carbine::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  if (pd.buttonDown[kButtonAttack] != 0) {
    primaryLatched = 0;
  } else if (pd.buttonDown[kButtonAlternateAttack] != 0) {
    secondaryLatched = 0;
  }
}

CarbineFireAction::CarbineFireAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune)
    : WeaponAction(o, pd, tune), record(GetWeaponData(Carbine::kId)) {
  type = kActionShot;
  weapon = dynamic_cast<Weapon*>(FindWeapon(pd->inventory.primary, Carbine::kId));
}

void CarbineFireAction::Update() {
  // The attack input as the player read it this frame.
  if (playerData->buttonDown[kButtonAttack] == 0 || weapon == nullptr) released = 1;
  CountDown(timeLeft, playerData->frameTime);
  if (timeLeft > 0.0f) return;
  if (released != 0) {
    done = 1;
  } else {
    FireShot();
  }
}

bool CarbineFireAction::Allows(int32_t t) {
  return (t >= kActionThrow && t <= kActionCarry) || t == kActionSwitch || t == kActionZoom;
}

bool CarbineFireAction::FireShot() {
  PlayerData& pd = *playerData;
  if (weapon == nullptr || !weapon->TakeClipRound(pd)) {
    done = 1;
    return false;
  }
  timeLeft = record.F(R::kTriggerHoldLimit);
  PlayClassShotAnimations(owner, pd);
  pd.weaponSway[0] = vrk::Vector4(0, 0, 0, 1);
  pd.weaponSway[1] = vrk::Vector4(0, 0, 0, 1);
  PlayShotRumble(record.Name(R::kPrimaryRumble));
  if (owner != nullptr) {
    const ShotAim aim = ComputeShotAim(*owner, pd, false, record.F(R::kYawSpread), record.F(R::kPitchSpread));
    const vrk::Vector4 muzzle = ComputeMuzzlePosition(*owner, weapon, aim, pd, false, true);
    const char* pressSound = record.Name(R::kTriggerPressSound);
    if (pd.buttonPressed[kButtonAttack] != 0 && pressSound != nullptr) {
      vrk::ReleaseSoundHandle(&pd.soundSlots[kPressSoundSlot]);
      vrk::PlaySoundWithHandle(pressSound, &pd.soundSlots[kPressSoundSlot], &muzzle);
    } else {
      vrk::PlaySound(record.Name(R::kClassShotSound), &muzzle);
    }
    FireCountedInstantHit(owner, pd, *weapon, record, aim);
  }
  ReportClassShot(pd, playerTune, Carbine::kId);
  return true;
}

}  // namespace game
