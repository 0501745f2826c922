// The sniper rifle (weapon id 4): instant-hit shots, a scope view stepped
// through the record's zoom levels by the scope button, and an alternate
// fire that keeps firing single shots at the refire interval while the
// clip holds rounds. The scope view itself (SetScoped) and the zoom action
// covering its animations live here too.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace game {

class SniperRifle : public Weapon {
 public:
  using Weapon::Weapon;

  // The base upkeep, and the scope's screen effect while the view is on.
  void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune) override;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // The alternate trigger's shot: one at once, the rest from the update.
  void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                 PlayerData& pd, const PlayerTune* tune) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnDeselect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // Whether a shot is possible; the rounds come out of the clip per shot.
  bool ConsumeAmmo(const WeaponRecord& rec) override;

  // One clip round and one shot; false with an empty clip.
  bool TryShot(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const ShotAim& aim,
               const WeaponRecord& rec, bool alternate);

  float altShotTimer = 0.0f;
  uint8_t altLatch = 0;

 private:
  void Shot(PlayerData& pd, vrk::Creature* owner, const ShotAim& aim, const vrk::Vector4& muzzle,
            const WeaponRecord& rec, bool alternate);
  void PressScope(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
};

// Covers a scope animation on body layer 1: "sniper_zoomin" ends in the
// scope view, "sniper_zoomout" just ends.
class ZoomAction : public WeaponAction {
 public:
  ZoomAction(bool allowOthers, vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune);
  // Zooming in lets a throw, a biomod, a reload or a switch start;
  // zooming out lets nothing start.
  bool Allows(int32_t type) override;
  bool OnLayerFinished(const vrk::Symbol& name, int32_t layer) override;

  uint8_t allowOthers = 0;
};

// Enters the scope view at the first zoom level of the selected primary
// weapon (which must have levels), or leaves it; reset also drops the zoom
// level and returns the view at once. Leaving always stops the scope loop.
void SetScoped(bool enable, PlayerData& pd, const PlayerTune* tune, bool reset);

}  // namespace game
