// The pistol (weapon id 3): single instant hits on the attack button, one
// per refire delay of triggerHoldLimit seconds; the alternate attack starts
// a charge-up (sound, an effect on the first-person model) and fires one
// Weapon::Fire when the charge time has passed.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"
#include "game/weapons/Weapon.h"

namespace game {

class Pistol : public Weapon {
 public:
  static constexpr int32_t kId = 3;
  using Weapon::Weapon;
  ~Pistol() override;

  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnDeselect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;

  // Seconds until the pending charged shot goes off; 0 when none pends.
  float chargeDelay = 0.0f;
  // The charge effect on the first-person model.
  vrk::WeakRef chargeEffect;
  // Set once a charge was started; cleared when the alternate button goes
  // up or while an action runs.
  uint8_t secondaryLatched = 0;

 private:
  void FirePrimary(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec,
                   const ShotAim& aim, const vrk::Vector4& muzzle);
  void StartCharge(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec,
                   const vrk::Vector4& muzzle);
};

}  // namespace game
