#include "game/player/PlayerInventory.h"

#include <algorithm>

#include "game/core/GameTuneRecords.h"
#include "game/player/PlayerBehavior.h"

namespace game {

namespace {

constexpr int32_t kPrimaryCycle[] = {1, 7, 6, 4, 8, 2, 105, 9, 303, 5, 3, 301};
constexpr int32_t kItemCycle[] = {102, 104, 103, 106, 111, 107, 101, 110, 305};
constexpr int32_t kShotgunId = 6;
constexpr int32_t kKickerId = 303;

WeaponFactory s_factory = nullptr;
WeaponUpkeep s_upkeep = nullptr;

template <size_t N>
bool InTable(const int32_t (&table)[N], int32_t id) {
  return std::find(std::begin(table), std::end(table), id) != std::end(table);
}

// The cycle table of a list and its length.
const int32_t* CycleTable(bool itemList, int32_t& count) {
  count = itemList ? static_cast<int32_t>(std::size(kItemCycle)) : static_cast<int32_t>(std::size(kPrimaryCycle));
  return itemList ? kItemCycle : kPrimaryCycle;
}

}  // namespace

bool InventoryWeapon::HandleMessage(const vrk::CreatureMessage&) { return false; }

void SetWeaponFactory(WeaponFactory factory) { s_factory = factory; }
void SetWeaponUpkeep(WeaponUpkeep upkeep) { s_upkeep = upkeep; }

void RunWeaponUpkeep(PlayerBehavior& player) {
  if (s_upkeep != nullptr) s_upkeep(player);
}

bool IsItemId(int32_t id) { return InTable(kItemCycle, id); }
bool IsPrimaryId(int32_t id) { return InTable(kPrimaryCycle, id); }

InventoryWeapon* FindWeapon(const WeaponList& list, int32_t id) {
  for (const auto& w : list.weapons) {
    if (w != nullptr && w->id == id) return w.get();
  }
  return nullptr;
}

AmmoEntry* FindAmmoEntry(PlayerInventory& inventory, int32_t type) {
  for (AmmoEntry& e : inventory.ammo) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

WeaponList& GetListFor(PlayerInventory& inventory, bool itemList) {
  return itemList ? inventory.items : inventory.primary;
}

InventoryWeapon* GetSelectedPrimary(const PlayerInventory& inventory) {
  return FindWeapon(inventory.primary, inventory.primary.selected);
}

InventoryWeapon* GetSelectedItem(const PlayerInventory& inventory) {
  return FindWeapon(inventory.items, inventory.items.selected);
}

InventoryWeapon* GiveWeapon(PlayerBehavior& player, WeaponList& list, int32_t id, bool, bool markSeen) {
  if (InventoryWeapon* owned = FindWeapon(list, id)) return owned;
  if (s_factory == nullptr) return nullptr;
  InventoryWeapon* weapon = s_factory(id, &player.Data(), &player.Tune(), player.GetOwner());
  if (weapon == nullptr) return nullptr;
  list.weapons.emplace_back(weapon);
  player.Data().hasInventory = 1;
  if (markSeen) weapon->announced = 1;
  return weapon;
}

bool AddAmmo(PlayerInventory& inventory, int32_t type, int32_t amount, bool, bool markSeen) {
  AmmoEntry* entry = FindAmmoEntry(inventory, type);
  if (entry == nullptr) {
    inventory.ammo.push_back(AmmoEntry{type, kDefaultAmmoMaximum, 0, 0});
    entry = &inventory.ammo.back();
  }
  bool changed = false;
  if (amount != 0 && (entry->current < entry->maximum || amount < 0)) {
    const int64_t sum = int64_t{entry->current} + amount;
    entry->current = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, entry->maximum));
    changed = true;
  }
  if (markSeen) entry->seen = 1;
  return changed;
}

bool AddAmmoForWeapon(PlayerInventory& inventory, int32_t id) {
  const WeaponRecord record = GunAmmoList::FindWeapon(id);
  if (!record) return false;
  return AddAmmo(inventory, record.AmmoType(), record.I(WeaponRecordOffset::kPickupAmmo), false, false);
}

int32_t GetAmmoCount(PlayerInventory& inventory, int32_t id, int32_t mode) {
  if (id == 0) id = inventory.primary.selected;
  const WeaponRecord record = GunAmmoList::FindWeapon(id);
  if (record && record.Kind() == kWeaponKindNoAmmo) return 1;
  const InventoryWeapon* weapon = FindWeapon(GetListFor(inventory, IsItemId(id)), id);
  int32_t count = 0;
  const int32_t type = weapon != nullptr ? weapon->ammoType : record.AmmoType();
  if (mode != 1 && (weapon != nullptr || record)) {
    if (const AmmoEntry* entry = FindAmmoEntry(inventory, type)) count += entry->current;
  }
  if (mode != 2 && weapon != nullptr) count += weapon->clip;
  return count;
}

bool IsSelectable(PlayerInventory&, const WeaponList& list, int32_t id, bool hasAmmo) {
  const WeaponRecord record = GunAmmoList::FindWeapon(id);
  if (record && record.Kind() == kWeaponKindNoAmmo) return true;
  if (FindWeapon(list, id) == nullptr) return false;
  if (!record || record.Kind() != kWeaponKindOnDemand) return true;
  return hasAmmo || id == kKickerId;
}

int32_t NextInCycle(PlayerInventory& inventory, const WeaponList& list, bool itemList, bool reverse, bool ownedOnly) {
  const int32_t b = list.selected;
  if (list.weapons.size() == 1) {
    const int32_t only = list.weapons.front() != nullptr ? list.weapons.front()->id : 0;
    return only == b ? 0 : only;
  }
  int32_t n = 0;
  const int32_t* table = CycleTable(itemList, n);
  const int32_t* at = std::find(table, table + n, b);
  const bool found = at != table + n;
  const int32_t i = found ? static_cast<int32_t>(at - table) : 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t index = reverse ? (i + n - j) % n : ((found ? i + j : j) % n);
    const int32_t id = table[index];
    if (id == b) continue;
    if (ownedOnly ? FindWeapon(list, id) != nullptr
                  : IsSelectable(inventory, list, id, GetAmmoCount(inventory, id, 0) != 0))
      return id;
  }
  return 0;
}

bool CanReload(PlayerInventory& inventory, int32_t mode, const InventoryWeapon* weapon) {
  if (inventory.reloadLock != 0) return false;
  if (weapon == nullptr) weapon = GetSelectedPrimary(inventory);
  if (weapon == nullptr || weapon->kind != kWeaponKindOrdinary || weapon->clipSize == 0) return false;
  const AmmoEntry* entry = FindAmmoEntry(inventory, weapon->ammoType);
  if (entry == nullptr || entry->current <= 0) return false;
  return mode == kReloadClipEmpty ? weapon->clip == 0 : weapon->clip < weapon->clipSize;
}

bool TransferToClip(PlayerInventory& inventory, WeaponList& list, int32_t id, AmmoEntry* entry) {
  InventoryWeapon* weapon = FindWeapon(list, id != 0 ? id : list.selected);
  if (weapon == nullptr || entry == nullptr || !CanReload(inventory, kReloadClipNotFull, weapon)) return false;
  int32_t room = weapon->clipSize - weapon->clip;
  if (weapon->id == kShotgunId) room = std::min(room, 1);
  const int32_t moved = std::min(room, entry->current);
  if (moved <= 0) return false;
  entry->current -= moved;
  weapon->clip += moved;
  return true;
}

bool ReloadFromReserve(PlayerInventory& inventory) {
  InventoryWeapon* weapon = GetSelectedPrimary(inventory);
  if (weapon == nullptr) return false;
  return TransferToClip(inventory, inventory.primary, weapon->id, FindAmmoEntry(inventory, weapon->ammoType));
}

void ClearWeaponList(WeaponList& list) {
  list.weapons.clear();
  list.selected = 0;
}

void ClearInventory(PlayerInventory& inventory) {
  inventory.reloadLock = 0;
  inventory.ammo.clear();
  ClearWeaponList(inventory.primary);
  ClearWeaponList(inventory.items);
}

}  // namespace game
