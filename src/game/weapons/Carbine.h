// The carbine (weapon id 1): the attack button fires an automatic stream
// of instant hits, one on the press and one each time the fire action's
// interval runs out while the button is held; the alternate attack fires
// one record-driven shot per press through Weapon::Fire, with a muzzle
// light flash.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace game {

class Carbine : public Weapon {
 public:
  static constexpr int32_t kId = 1;
  using Weapon::Weapon;

  void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune) override;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                 PlayerData& pd, const PlayerTune* tune) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) override {}

  // Set once an attack press was acted on (a burst, a reload or a click);
  // cleared when the button goes up or while an action runs.
  uint8_t primaryLatched = 0;
  // Set once an alternate shot was fired; cleared likewise.
  uint8_t secondaryLatched = 0;

 private:
  // The attack press: a reload or a click on an empty clip, else a burst.
  void StartPrimary(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
};

// One burst of the carbine (type 1): fires while the attack input is held
// and the clip lasts, a shot each time the interval (record 16) runs out.
class CarbineFireAction : public WeaponAction {
 public:
  CarbineFireAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune);
  void Update() override;
  bool Allows(int32_t type) override;
  // One automatic shot; false (and the action done) when the clip is
  // empty or there is no carbine.
  bool FireShot();

  float timeLeft = 0.0f;
  uint8_t released = 0;
  WeaponRecord record;
  Weapon* weapon = nullptr;
};

}  // namespace game
