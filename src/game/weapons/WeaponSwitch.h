// Changing weapons and items: the cycle buttons, the switch request that
// queues the switch-out and switch-in actions, the moment the new weapon
// becomes current (with the quick-switch memory), items selected at once,
// and the first-person weapon model rebuilt for the new primary weapon.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace vrk {
class Creature;
}

namespace game {

class PlayerBehavior;
class PlayerTune;
struct PlayerData;

// What weapon changes show on the HUD. The HUD installs it; without one
// nothing is shown.
class WeaponHudLink {
 public:
  virtual ~WeaponHudLink() = default;
  // The icon message of a weapon (its HUD icon symbol).
  virtual void ShowWeaponIcon(const vrk::Symbol& icon) = 0;
  // A text message by its text id, in opaque white.
  virtual void ShowText(const char* textId) = 0;
};
void SetWeaponHudLink(WeaponHudLink* link);
WeaponHudLink* GetWeaponHudLink();

// The cycle buttons: cycle up/down steps the primary weapon (continuing
// from a switch under way), category-right steps the item.
void CycleWeaponInput(PlayerBehavior& player);
// The switch request: a dead player's selection changes at once; a live
// player's running switch is cut short and a new one queued.
void SwitchPrimary(PlayerBehavior& player, int32_t id);
// Switches unless the id is already current or cannot be selected with
// ammunition; whether a switch was asked for.
bool SwitchToPrimaryIfSelectable(PlayerBehavior& player, int32_t id);
// The inventory button's quick switch: the target's icon on the HUD, then
// the switch.
void QuickSwitchTo(PlayerBehavior& player, int32_t id);
// Switches unless the id is 0 or a switch may not start now.
bool SwitchToPrimaryUnlessBusy(PlayerBehavior& player, int32_t id);
// Completes a switch: the old weapon is deselected, the id selected (given
// when the list lacks it), the quick-switch memory kept, the model rebuilt.
void SelectPrimaryWeaponNow(int32_t id, vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune);
// Items have no switch animation: selected at once.
void SelectItem(int32_t id, PlayerData& pd);
// Replaces the first-person model (and its animation queues) with the
// selected primary weapon's and tells the weapon it is selected.
void EquipViewModel(vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune);
void EquipViewModelForPlayer(PlayerBehavior& player);
// The per-frame upkeep of the weapon model: its animation queues, the
// quick-switch clock and the shot clock.
void UpdateWeaponModel(PlayerBehavior& player);

}  // namespace game
