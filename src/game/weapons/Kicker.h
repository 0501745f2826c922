#pragma once
#include "game/weapons/Weapon.h"

namespace game {

class KickerWeapon : public Weapon {
 public:
  using Weapon::Weapon;
  void Discharge(const WeaponRecord&, const vrk::Vector4&, const ShotAim&, vrk::Creature*, PlayerData&,
                 const PlayerTune*) override {}
  void OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) override {}
};

}  // namespace game
