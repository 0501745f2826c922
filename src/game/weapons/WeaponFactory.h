// The weapon factory: weapon records by id, the weapon object of an id, the
// HUD icon of an id, and the generic weapon classes (use items, thrown
// items) that differ from the plain weapon only in some operations.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "game/core/WeaponRecord.h"
#include "game/weapons/Weapon.h"

namespace game {

// The record of a weapon id in the loaded weapon list; empty for id 0 or
// an id the list lacks.
WeaponRecord GetWeaponData(int32_t id);
// A new weapon object for the id, or null when the list has no record.
Weapon* CreateWeapon(int32_t id, PlayerData* pd, const PlayerTune* tune, vrk::Creature* owner);
// The interned HUD icon symbol of an id ("wpn_missing_selected" for ids
// without an icon, "wpn_unknown_selected" for 0).
const vrk::Symbol& WeaponHudIconName(int32_t id);

// Health, bio-energy and nano-boost packs: used with the grenade input.
class UseItemWeapon : public Weapon {
 public:
  using Weapon::Weapon;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // Only the nano-boost with ammunition can be used: it applies the boost.
  bool UseItem(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
};

// The weapons' per-frame driver: the cycle buttons, the current action,
// each list's selection, owned and selected weapon updates, the scope zoom
// step, the automatic reload of an empty clip, the zoom transition and the
// weapon model's upkeep.
void UpdatePlayerWeapons(PlayerBehavior& player);

// The owner died: the selected primary weapon's OnDeselect, then
// OnOwnerDied of every weapon of both lists.
void WeaponsOwnerDied(PlayerBehavior& player);
// The selected primary weapon exists and Weapon::CanFire holds for it.
bool SelectedWeaponCanFireNow(PlayerBehavior& player);

// Installs the factory, the per-frame driver, the reload and the switch
// with the player's inventory.
void InstallWeaponFamily();

}  // namespace game
