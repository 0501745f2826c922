#include "game/weapons/Pistol.h"

#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/weapons/ClassShots.h"
#include "game/weapons/WeaponActions.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;

namespace {

// The charge sub-record's fields.
constexpr uint32_t kChargeEffectName = 4;
constexpr uint32_t kChargeTime = 36;
constexpr uint32_t kChargeSound = 40;

}  // namespace

Pistol::~Pistol() { vrk::EffectHandle::Release(&chargeEffect); }

void Pistol::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (o == nullptr) return;
  const ShotAim aim = ComputeShotAim(*o, pd, false, rec.F(R::kYawSpread), rec.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*o, this, aim, pd, false, true);
  if (chargeDelay > 0.0f) {
    if (CountDown(chargeDelay, pd.frameTime)) {
      Fire(pd, o, tune, rec);
      vrk::EffectHandle::Release(&chargeEffect);
      SwitchWeaponLight(pd, rec, false);
    }
  } else if (IsPrimaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionShot)) {
    FirePrimary(pd, o, tune, rec, aim, muzzle);
  } else if (IsSecondaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionDetonate) && secondaryLatched == 0) {
    StartCharge(pd, o, tune, rec, muzzle);
  }
  if (pd.buttonReleased[kButtonAlternateAttack] != 0 || CurrentAction(pd) != nullptr) secondaryLatched = 0;
}

void Pistol::FirePrimary(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec,
                         const ShotAim& aim, const vrk::Vector4& muzzle) {
  if (!TakeClipRound(pd)) {
    ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
    return;
  }
  CancelActions(pd, kActionAny);
  AppendAction(pd, QueueRefire(o, &pd, tune, triggerHoldLimit));
  PlayClassShotAnimations(o, pd);
  PlayShotRumble(rec.Name(R::kPrimaryRumble));
  vrk::PlaySound(rec.Name(R::kClassShotSound), &muzzle);
  FireCountedInstantHit(o, pd, *this, rec, aim);
  ReportClassShot(pd, tune, id);
}

void Pistol::StartCharge(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec,
                         const vrk::Vector4& muzzle) {
  secondaryLatched = 1;
  pd.weaponBusyTime = rec.F(R::kRefireDelay);
  if (!CanFire(rec)) {
    ReloadOrDryFire(o, pd, tune, rec);
    return;
  }
  const WeaponRecordView charge = rec.Sub(R::kPistolCharge, WeaponSubRecordSize::kPistolCharge);
  if (!charge) return;
  chargeDelay = charge.F(kChargeTime);
  vrk::PlaySound(charge.Name(kChargeSound), &muzzle);
  StartShotPulse(pd, tune);
  const char* effect = charge.Name(kChargeEffectName);
  if (effect == nullptr || pd.viewModel == nullptr) return;
  vrk::EffectHandle::Release(&chargeEffect);
  chargeEffect = vrk::StartCreatureEffectHandle(vrk::Symbol(effect), pd.viewModel, rec.I(R::kShotEffectNode));
  SwitchWeaponLight(pd, rec, true);
}

void Pistol::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  if (pd.buttonDown[kButtonAlternateAttack] != 0) secondaryLatched = 0;
}

void Pistol::OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  chargeDelay = 0.0f;
  vrk::EffectHandle::Release(&chargeEffect);
}

}  // namespace game
