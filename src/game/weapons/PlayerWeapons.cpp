// The weapons' per-frame driver (declared with the factory).
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponFactory.h"
#include "game/weapons/WeaponSwitch.h"
#include "game/weapons/WeaponZoom.h"

namespace game {

namespace {

constexpr int32_t kSniperRifleId = 4;

Weapon* AsWeapon(InventoryWeapon* w) { return dynamic_cast<Weapon*>(w); }

// Selects the first weapon of a list without a selection; gives the
// selected weapon on demand when the list lacks it and its record allows.
void KeepSelection(PlayerBehavior& player, WeaponList& list) {
  if (list.selected == 0 && !list.weapons.empty() && list.weapons.front() != nullptr)
    list.selected = list.weapons.front()->id;
  if (list.selected == 0 || FindWeapon(list, list.selected) != nullptr) return;
  const WeaponRecord rec = GetWeaponData(list.selected);
  if (rec && rec.Kind() == kWeaponKindOnDemand) GiveWeapon(player, list, list.selected, false, false);
}

void UpdateOwnedWeapons(PlayerBehavior& player, WeaponList& list) {
  for (size_t i = 0; i < list.weapons.size(); ++i) {
    if (Weapon* w = AsWeapon(list.weapons[i].get())) w->UpdateOwned(player.Data(), player.GetOwner(), &player.Tune());
  }
}

// The scope button steps through the zoom levels and back to none.
void StepZoom(PlayerData& pd, const WeaponRecord& rec) {
  if (rec.Id() == kSniperRifleId || rec.I(WeaponRecordOffset::kHasZoom) == 0) return;
  if (pd.buttonPressed[kButtonScopeZoom] == 0) return;
  if (pd.zoomLevel < rec.I(WeaponRecordOffset::kZoomLevelCount)) {
    ++pd.zoomLevel;
  } else {
    pd.zoomLevel = 0;
  }
}

void TellOwnerDied(WeaponList& list) {
  for (const std::unique_ptr<InventoryWeapon>& w : list.weapons) {
    if (Weapon* weapon = AsWeapon(w.get())) weapon->OnOwnerDied();
  }
}

}  // namespace

void WeaponsOwnerDied(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  if (Weapon* primary = AsWeapon(GetSelectedPrimary(pd.inventory))) {
    const WeaponRecord rec = GetWeaponData(primary->id);
    if (rec) primary->OnDeselect(pd, player.GetOwner(), &player.Tune(), rec);
  }
  TellOwnerDied(pd.inventory.primary);
  TellOwnerDied(pd.inventory.items);
}

bool SelectedWeaponCanFireNow(PlayerBehavior& player) {
  Weapon* primary = AsWeapon(GetSelectedPrimary(player.Data().inventory));
  if (primary == nullptr) return false;
  const WeaponRecord rec = GetWeaponData(primary->id);
  return rec && primary->CanFire(rec);
}

void UpdatePlayerWeapons(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  vrk::Creature* owner = player.GetOwner();
  const PlayerTune* tune = &player.Tune();
  CycleWeaponInput(player);
  UpdateCurrentAction(pd);
  KeepSelection(player, pd.inventory.primary);
  KeepSelection(player, pd.inventory.items);
  UpdateOwnedWeapons(player, pd.inventory.primary);
  UpdateOwnedWeapons(player, pd.inventory.items);
  if (Weapon* item = AsWeapon(GetSelectedItem(pd.inventory)))
    item->UpdateSelected(pd, owner, tune, GetWeaponData(item->id));
  Weapon* primary = AsWeapon(GetSelectedPrimary(pd.inventory));
  if (primary != nullptr) {
    const WeaponRecord rec = GetWeaponData(primary->id);
    if (rec) {
      StepZoom(pd, rec);
      primary->UpdateSelected(pd, owner, tune, rec);
    }
  }
  primary = AsWeapon(GetSelectedPrimary(pd.inventory));
  if (CurrentAction(pd) == nullptr && primary != nullptr && primary->AllowsAutoReload() &&
      CanReload(pd.inventory, kReloadClipEmpty)) {
    pd.reloadRequested = 0;
    StartReload(owner, pd, tune, primary);
  }
  UpdateZoom(pd);
  UpdateWeaponModel(player);
}

}  // namespace game
