// The rocket launcher (weapon id 2): one rocket a clip round, refused while
// too many of its rockets are alive; and a lock-on salvo: hostile targets
// held under the crosshair while the alternate button is down are locked,
// and releasing the button after the minimum hold fires a ring of homing
// missiles at them for one shot's ammunition.
#pragma once
#include <cstdint>

#include "game/weapons/Weapon.h"

namespace vrk {
class ModelSetInst;
}

namespace game {

class RocketLauncher : public Weapon {
 public:
  using Weapon::Weapon;

  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // Drops every lock at once.
  void OnDeselect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;

  // The lock light (record 300) is on: set while locks are held.
  uint8_t lockLightOn = 0;

 private:
  // Switches the weapon's light on when locks appear, off when they go.
  void UpdateLockLight(PlayerData& pd, const WeaponRecord& rec);
  void AcquireLock(PlayerData& pd, vrk::Creature* owner, const WeaponRecordView& lock);
  void PruneLocks(PlayerData& pd, vrk::Creature* owner, const WeaponRecordView& lock);
  void ShowReticle(PlayerData& pd, const WeaponRecord& rec, const WeaponRecordView& lock);
  void FireRocket(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec,
                  const ShotAim& aim, const vrk::Vector4& muzzle);
  void ReleaseSalvo(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec,
                    const WeaponRecordView& lock, const ShotAim& aim, const vrk::Vector4& muzzle);
  void LaunchSalvo(PlayerData& pd, vrk::Creature* owner, const WeaponRecordView& lock, const ShotAim& aim,
                   const vrk::Vector4& muzzle);
};

// Drops the player's locks: the tracked list, the lock time and the HUD's
// lock markers.
void DropWeaponLocks(PlayerData& pd);

}  // namespace game
