// The flechette gun (weapon id 7): held, its trigger fires a stream of
// projectiles, pausing after every fixed number of shots and, after a long
// enough burst, when the trigger is let go. Its alternate attack deploys an
// attack drone; the gun keeps its drones and makes the oldest destroy
// themselves when too many are out, and all of them when its owner dies.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace game {

// The pause sub-record (record 420, 16 bytes; may be absent).
struct FlechettePause {
  int32_t releaseThreshold = 0;  // a burst of at least this many shots pauses on release
  int32_t burstLength = 0;       // a pause after every this many shots (0 or less: never)
  float releasePause = 0.0f;
  float burstPause = 0.0f;
};
// The record's pause, or false when it has none.
bool ReadFlechettePause(const WeaponRecord& rec, FlechettePause& out);

class FlechetteGun : public Weapon {
 public:
  static constexpr int32_t kId = 7;
  using Weapon::Weapon;

  void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune) override;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // The alternate shot deploys a drone.
  void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                 PlayerData& pd, const PlayerTune* tune) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnOwnerDied() override;

  uint8_t primaryLatched = 0;
  uint8_t secondaryLatched = 0;
  // Seconds before a new burst may start.
  float cooldown = 0.0f;

 private:
  void StartBurst(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
  void KeepDrones(const WeaponRecord& rec);
};

// One burst: a shot every record-16 seconds while the trigger is held.
class FlechetteFireAction : public WeaponAction {
 public:
  FlechetteFireAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, FlechetteGun* weapon);
  void Update() override;
  bool Allows(int32_t type) override;
  void FireShot();
  void StartPause(float seconds);

  float timeLeft = 0.0f;
  int32_t shotCount = 0;
  WeaponRecord record;
  FlechetteGun* weapon = nullptr;
};

}  // namespace game
