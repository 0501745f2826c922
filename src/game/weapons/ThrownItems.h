// Thrown items (grenades, walls, bombs, flash bangs): the grenade button
// winds a throw up while it is held and throws on release, when the throw
// animation reaches its release point. A second press while the item thrown
// last still exists sets that item off instead of throwing another.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace game {

class ThrownWeapon : public Weapon {
 public:
  using Weapon::Weapon;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
};

// The throw: wind-up, release, the item leaving on the throw animation's
// event, then the follow-through.
class ThrowAction : public WeaponAction {
 public:
  ThrowAction(int32_t itemId, ThrownWeapon* weapon, const WeaponRecord& record, vrk::Creature* owner,
              PlayerData* pd, const PlayerTune* tune);
  void Update() override;
  bool Allows(int32_t type) override;
  void OnAnimationEvent(const vrk::CreatureMessage& message) override;
  bool HasReleased() override;
  bool OnLayerFinished(const vrk::Symbol& name, int32_t layer) override;

  int32_t itemId = 0;
  ThrownWeapon* weapon = nullptr;
  WeaponRecord record;
  uint8_t released = 0;
  uint8_t thrown = 0;
  float timeLeft = 0.0f;
  uint8_t windupPlaying = 0;

 private:
  bool HasAmmo() const;
  void Release();
  void LaunchItem();
};

}  // namespace game
