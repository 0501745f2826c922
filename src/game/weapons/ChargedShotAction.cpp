#include "game/weapons/ChargedShotAction.h"

#include <algorithm>
#include <cmath>

#include "game/player/PlayerData.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerView.h"
#include "game/weapons/Weapon.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;

namespace {

// Fields of the charge sub-record.
namespace C {
constexpr uint32_t kDelay = 0;
constexpr uint32_t kOvercharge = 4;
constexpr uint32_t kRate = 8;
constexpr uint32_t kAcceleration = 12;
constexpr uint32_t kMaxRate = 16;
constexpr uint32_t kInitial = 20;
constexpr uint32_t kMax = 24;
constexpr uint32_t kFree = 28;
constexpr uint32_t kEffect = 32;  // primary, alternate at +4
constexpr uint32_t kStage1Time = 40;
constexpr uint32_t kStage1Effect = 44;
constexpr uint32_t kStage2Time = 52;
constexpr uint32_t kStage2Effect = 56;
constexpr uint32_t kFizzleEffect = 64;
constexpr uint32_t kSound = 68;
constexpr uint32_t kFullSound = 76;
constexpr uint32_t kFizzleSound = 80;
constexpr uint32_t kRumble = 84;
}  // namespace C

constexpr int kChargeSoundSlot = 3;
constexpr int32_t kRumbleController = 0;

void PlayRumble(const char* name) {
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Play(name, kRumbleController);
}

void StopRumble(const char* name) {
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Stop(name, kRumbleController);
}

// The whole part of a charge, toward zero, in range of an ammunition count.
double WholePart(float value) { return std::trunc(static_cast<double>(value)); }

}  // namespace

ChargedShotAction::ChargedShotAction(WeaponAction* fire, Weapon* w, const WeaponRecord& rec, vrk::Creature* o,
                                     PlayerData* pd, const PlayerTune* tune)
    : WeaponAction(o, pd, tune), weapon(w), record(rec), fireAction(fire) {
  type = kActionCharge;
  sub_ = rec.Sub(R::kChargeRecord, WeaponSubRecordSize::kCharge);
  if (!sub_ || !(sub_.F(C::kMax) > 0.0f) || weapon == nullptr) {
    done = 1;
    return;
  }
  if (!FreeCharging()) {
    const AmmoEntry* ammo = Ammo();
    if (ammo == nullptr || static_cast<float>(ammo->current) < sub_.F(C::kInitial)) {
      done = 1;
      weapon->DryFire(record, owner, playerTune);
      return;
    }
  }
  Start();
}

ChargedShotAction::~ChargedShotAction() {
  if (weapon != nullptr) weapon->chargeMax = 0.0f;
  fireAction.reset();
  if (playerData == nullptr) return;
  if (owner != nullptr) StopChargeArmBlend(*owner, *playerData, armBlend);
  vrk::EffectHandle::Release(&playerData->chargeEffect);
  if (rumbleOn != 0) StopRumble(sub_.Name(C::kRumble));
  if (altRumbleOn != 0) StopRumble(sub_.Name(C::kRumble + 4));
  vrk::StopSoundHandle(&playerData->soundSlots[kChargeSoundSlot]);
  SwitchLight(false);
}

void ChargedShotAction::SwitchLight(bool on) {
  ViewEffectDescriptor light;
  const uint32_t at = alternate != 0 ? WeaponRecordOffset::kAltChargeLight : WeaponRecordOffset::kLockEffectBlock;
  if (ReadViewEffectDescriptor(record, at, light)) SetEffectSlot(playerData->weaponEffectSlot, &light, on, false);
}

void ChargedShotAction::BlendLight() {
  ViewEffectDescriptor light;
  const bool alt = alternate != 0;
  if (!ReadViewEffectDescriptor(record, alt ? WeaponRecordOffset::kAltChargeLight : WeaponRecordOffset::kLockEffectBlock,
                                light))
    return;
  vrk::Vector4 full;
  const bool hasFull =
      ReadViewEffectColour(record, alt ? WeaponRecordOffset::kAltChargeLightColour : WeaponRecordOffset::kChargeLightColour,
                           full);
  BlendEffectSlot(playerData->weaponEffectSlot, &light, hasFull ? &full : nullptr, ChargeFraction());
}

bool ChargedShotAction::FreeCharging() const { return sub_.I(C::kFree) != 0; }

AmmoEntry* ChargedShotAction::Ammo() const { return FindAmmoEntry(playerData->inventory, weapon->ammoType); }

void ChargedShotAction::Start() {
  PlayerData& pd = *playerData;
  elapsed = 0.0f;
  rate = sub_.F(C::kRate);
  charge = sub_.F(C::kInitial);
  maxCharge = sub_.F(C::kMax);
  weapon->chargeMax = maxCharge;
  vrk::EffectHandle::Release(&pd.chargeEffect);
  alternate = pd.buttonDown[kButtonAttack] == 0 ? 1 : 0;
  const uint32_t side = alternate != 0 ? 4 : 0;
  if (const char* effect = sub_.Name(C::kEffect + side); effect != nullptr && pd.viewModel != nullptr)
    pd.chargeEffect = vrk::StartCreatureEffectHandle(vrk::Symbol(effect), pd.viewModel, 0);
  if (const char* rumble = sub_.Name(C::kRumble + side)) {
    PlayRumble(rumble);
    (alternate != 0 ? altRumbleOn : rumbleOn) = 1;
  }
  vrk::StopSoundHandle(&pd.soundSlots[kChargeSoundSlot]);
  if (const char* sound = sub_.Name(C::kSound + side))
    vrk::PlaySoundWithHandle(sound, &pd.soundSlots[kChargeSoundSlot], &pd.frameStartPosition);
  SwitchLight(true);
  if (pd.viewModel != nullptr && owner != nullptr &&
      StartChargeArmBlend(pd, owner->GetSkeletonInstance(), armBlend, ChargeFraction())) {
    pd.pulledTarget.Reset();
    pd.pulledTime = 0.0f;
  }
}

float ChargedShotAction::ChargeFraction() const { return maxCharge != 0.0f ? charge / maxCharge : 0.0f; }

void ChargedShotAction::Update() {
  PlayerData& pd = *playerData;
  if (done != 0) return;
  const float overcharge = sub_.F(C::kOvercharge);
  if (overcharge > 0.0f && elapsed > overcharge) {
    Fizzle();
    return;
  }
  if (!FreeCharging()) {
    const AmmoEntry* ammo = Ammo();
    if (ammo == nullptr) {
      charge = 0.0f;
      done = 1;
      weapon->chargeLevel = charge;
      return;
    }
    charge = std::min(charge, static_cast<float>(ammo->current));
  }
  if (pd.buttonDown[kButtonAttack] == 0 && pd.buttonDown[kButtonAlternateAttack] == 0) {
    Release();
  } else {
    const float before = elapsed;
    elapsed += pd.frameTime;
    if (elapsed >= sub_.F(C::kDelay) && Grow(pd.frameTime)) {
      // An alternate charge whose button is up changes no effect.
      const bool stages = alternate == 0 || pd.buttonDown[kButtonAlternateAttack] != 0;
      if (stages) BlendLight();
      const float stage1 = sub_.F(C::kStage1Time), stage2 = sub_.F(C::kStage2Time);
      if (stages && before < stage1 && elapsed >= stage1) {
        RestartEffect(C::kStage1Effect, C::kStage1Effect + 4);
      } else if (stages && before < stage2 && elapsed >= stage2) {
        RestartEffect(C::kStage2Effect, C::kStage2Effect + 4);
      }
    }
  }
  if (pd.viewModel != nullptr && owner != nullptr)
    UpdateChargeArmBlend(owner->GetSkeletonInstance(), armBlend, ChargeFraction());
  weapon->chargeLevel = charge;
}

bool ChargedShotAction::Grow(float dt) {
  const float previous = charge;
  const float next = charge + dt * rate;
  const AmmoEntry* ammo = FreeCharging() ? nullptr : Ammo();
  if (ammo != nullptr && WholePart(next) > static_cast<double>(ammo->current)) {
    // More charge than ammunition: the shot is lost.
    done = 1;
    return false;
  }
  charge = next;
  rate = std::min(rate + dt * sub_.F(C::kAcceleration), sub_.F(C::kMaxRate));
  charge = std::min(charge, maxCharge);
  const bool full = charge >= maxCharge && previous < maxCharge;
  const bool allAmmo = ammo != nullptr && WholePart(charge) == static_cast<double>(ammo->current) &&
                       static_cast<double>(previous) < WholePart(charge);
  if (full || allAmmo) vrk::PlaySound(sub_.Name(C::kFullSound), &playerData->frameStartPosition);
  return true;
}

void ChargedShotAction::RestartEffect(uint32_t primaryName, uint32_t alternateName) {
  PlayerData& pd = *playerData;
  vrk::EffectHandle::Release(&pd.chargeEffect);
  const char* effect = sub_.Name(alternate != 0 ? alternateName : primaryName);
  if (effect != nullptr && pd.viewModel != nullptr)
    pd.chargeEffect = vrk::StartCreatureEffectHandle(vrk::Symbol(effect), pd.viewModel, 0);
}

void ChargedShotAction::Fizzle() {
  PlayerData& pd = *playerData;
  done = 1;
  if (owner == nullptr) return;
  const Weapon* selected = dynamic_cast<const Weapon*>(GetSelectedPrimary(pd.inventory));
  const ShotAim aim = ComputeShotAim(*owner, pd, false, record.F(R::kYawSpread), record.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*owner, selected, aim, pd, false, true);
  vrk::PlaySound(sub_.Name(C::kFizzleSound), &muzzle);
  if (const char* effect = sub_.Name(C::kFizzleEffect)) {
    vrk::StartEffectWithParams(vrk::Symbol(effect), vrk::Vector3(muzzle.x, muzzle.y, muzzle.z),
                               vrk::Vector3(aim.angles[0], aim.angles[1], aim.angles[2]), nullptr);
  }
}

void ChargedShotAction::Release() {
  done = 1;
  if (fireAction == nullptr) return;
  fireAction->SetCharge(alternate != 0 ? -charge : charge);
  AppendAction(*playerData, fireAction.release());
}

bool ChargedShotAction::Allows(int32_t t) {
  const PlayerData& pd = *playerData;
  if (t == kActionShot || t == kActionDetonate) {
    return alternate != 0 ? pd.buttonDown[kButtonAttack] == 0 : pd.buttonDown[kButtonAlternateAttack] == 0;
  }
  return (t >= kActionThrow && t <= kActionMelee) || t == kActionSwitch;
}

ChargedShotAction* CreateChargedShotAction(WeaponAction* fireAction, Weapon* weapon, const WeaponRecord& record,
                                           vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune) {
  return new ChargedShotAction(fireAction, weapon, record, owner, pd, tune);
}

}  // namespace game
