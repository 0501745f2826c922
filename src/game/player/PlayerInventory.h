// The player's inventory: ammunition by type and two weapon lists (primary
// weapons, and items: throwables, tools and packs), each with its selected
// id. The weapon objects come from the weapon family through the factory
// it installs; the inventory owns them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Array.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
struct CreatureMessage;
}  // namespace vrk

class PlayerLoadout;

namespace game {

struct PlayerData;
class PlayerBehavior;
class PlayerTune;

// What the inventory keeps of a weapon object.
class InventoryWeapon {
 public:
  virtual ~InventoryWeapon() = default;
  // Every message to the player goes to the primary weapons first.
  virtual bool HandleMessage(const vrk::CreatureMessage& message);

  int32_t id = 0;
  int32_t ammoType = 0;
  int32_t clipSize = 0;
  int32_t clip = 0;
  int32_t kind = 0;  // the record's weapon kind (WeaponKind)
  // The pickup cue of this weapon has been given.
  uint8_t announced = 0;
};

struct AmmoEntry {
  int32_t type = 0;
  int32_t maximum = 0;
  int32_t current = 0;
  uint8_t seen = 0;
};

struct WeaponList {
  std::vector<std::unique_ptr<InventoryWeapon>> weapons;
  int32_t selected = 0;  // 0: none
};

struct PlayerInventory {
  // The player creature, which announces pickups.
  vrk::Creature* owner = nullptr;
  // While not 0, CanReload answers false.
  int32_t reloadLock = 0;
  // The maximum-health upgrade has been announced.
  uint8_t healthUpgradeSeen = 0;
  uint8_t bioCapacityUpgradeSeen = 0;
  // The detonation packs the player has placed (the player data's list).
  const std::vector<vrk::WeakRef>* plantedCharges = nullptr;
  std::vector<AmmoEntry> ammo;
  WeaponList primary;
  WeaponList items;
};

// What the weapon family offers the inventory (installed at start-up;
// without it no weapon can be made and nothing runs).
struct WeaponFamilyHooks {
  // The weapon object of an id for a player; null when the weapon list has
  // no record of it.
  InventoryWeapon* (*create)(int32_t id, PlayerData* data, const PlayerTune* tune, vrk::Creature* owner) = nullptr;
  // The weapons' per-frame upkeep, run at the player's end of tick.
  void (*upkeep)(PlayerBehavior& player) = nullptr;
  // Starts a reload of the selected primary weapon; whether it started.
  bool (*startReload)(PlayerBehavior& player) = nullptr;
  // Switches the primary weapon to the id.
  void (*switchTo)(PlayerBehavior& player, int32_t id) = nullptr;
  // The inventory button's quick switch to the id (the HUD shows its icon).
  void (*quickSwitch)(PlayerBehavior& player, int32_t id) = nullptr;
  // The player died: the selected primary weapon is put away and every
  // weapon of both lists hears of the death.
  void (*ownerDied)(PlayerBehavior& player) = nullptr;
  // The selected primary weapon exists and can fire now.
  bool (*selectedCanFire)(PlayerBehavior& player) = nullptr;
  // Leaves the scope view.
  void (*leaveScope)(PlayerData& data) = nullptr;
  // Enters the scope view at the first zoom level of the selected weapon.
  void (*enterScope)(PlayerData& data, const PlayerTune* tune) = nullptr;
  // Puts the selected primary weapon's first-person model in the view.
  void (*equipViewModel)(PlayerBehavior& player) = nullptr;
  // The items' timers of the end of tick (the kicker's hold, the
  // nano-boost), run even while the weapons wait.
  void (*endOfTick)(PlayerBehavior& player) = nullptr;
};
void SetWeaponFamilyHooks(const WeaponFamilyHooks& hooks);
const WeaponFamilyHooks& GetWeaponFamilyHooks();
void RunWeaponUpkeep(PlayerBehavior& player);
void RunWeaponEndOfTick(PlayerBehavior& player);
void NotifyWeaponsOwnerDied(PlayerBehavior& player);
// Through the hooks: false and nothing without the weapon family.
bool SelectedWeaponCanFire(PlayerBehavior& player);
void LeaveWeaponScope(PlayerData& data);
void EnterWeaponScope(PlayerData& data, const PlayerTune* tune);
// Through the hooks: a reload of the selected primary weapon (whether it
// started), a switch of the primary weapon, the first-person model of the
// selected weapon put in the view.
bool StartWeaponReload(PlayerBehavior& player);
void SwitchPrimaryWeapon(PlayerBehavior& player, int32_t id);
void EquipSelectedViewModel(PlayerBehavior& player);

// Reload test modes of CanReload.
enum ReloadTest : int32_t {
  kReloadClipNotFull = 0,
  kReloadClipEmpty = 1,
};

// Ammunition types without a listed maximum hold at most this.
inline constexpr int32_t kDefaultAmmoMaximum = 666;

// The fixed cycle orders of the two lists.
bool IsItemId(int32_t id);
bool IsPrimaryId(int32_t id);

InventoryWeapon* FindWeapon(const WeaponList& list, int32_t id);
AmmoEntry* FindAmmoEntry(PlayerInventory& inventory, int32_t type);
WeaponList& GetListFor(PlayerInventory& inventory, bool itemList);
InventoryWeapon* GetSelectedPrimary(const PlayerInventory& inventory);
InventoryWeapon* GetSelectedItem(const PlayerInventory& inventory);

// The list's weapon of that id, made by the factory and appended when the
// list lacks it (null when no weapon can be made for the id).
InventoryWeapon* GiveWeapon(PlayerBehavior& player, WeaponList& list, int32_t id, bool announce, bool markSeen);
// Adds to (or, negative, takes from) the reserve of a type, within 0 and
// its maximum; true when the count changed.
bool AddAmmo(PlayerInventory& inventory, int32_t type, int32_t amount, bool announce, bool markSeen);
// The record's pickup amount of its ammunition type.
bool AddAmmoForWeapon(PlayerInventory& inventory, int32_t id);
// Mode 0: reserve and clip; 1: clip only; 2: reserve only. Id 0: the
// selected primary weapon. Weapons needing no ammunition count 1.
int32_t GetAmmoCount(PlayerInventory& inventory, int32_t id, int32_t mode);
bool IsSelectable(PlayerInventory& inventory, const WeaponList& list, int32_t id, bool hasAmmo);
// The next id of the list's cycle after its selected one; 0 for none.
int32_t NextInCycle(PlayerInventory& inventory, const WeaponList& list, bool itemList, bool reverse, bool ownedOnly);

// Whether the weapon (null: the selected primary) can be reloaded from its
// reserve: with the clip not full (mode 0) or empty (mode 1).
bool CanReload(PlayerInventory& inventory, int32_t mode, const InventoryWeapon* weapon = nullptr);
// Moves rounds from the entry into the clip of the list's weapon of that id
// (0: the selected one); the shotgun takes one round per call.
bool TransferToClip(PlayerInventory& inventory, WeaponList& list, int32_t id, AmmoEntry* entry);
bool ReloadFromReserve(PlayerInventory& inventory);

// The pickup messages of the player (ammunition, weapons, health and its
// upgrade); false for any other message.
bool HandleInventoryMessage(PlayerBehavior& player, const vrk::CreatureMessage& message);
// The announcement cue of picked-up ammunition or of a weapon; 0 for none.
int32_t AmmoPickupCue(int32_t type);
int32_t WeaponPickupCue(int32_t id);

// Selects the first selectable weapon of each list that has none.
void SelectInitialWeapons(PlayerBehavior& player);

// The loadout's weapons and ammunition (marked seen, not announced), full
// clips for the primary weapons not selected, and the health level raised
// to the loadout's.
void ApplyLoadoutRecord(PlayerBehavior& player, const PlayerLoadout& loadout);
// The loadout the player's tune names, when one is loaded: applied, and
// health and the maximum made equal. False when there is none.
bool ApplySpawnLoadout(PlayerBehavior& player);

// The inventory button, every process step (nothing before the first
// weapon): on a ladder it is refused; held past the tune's threshold it
// opens the inventory screen (closed again when let go); tapped it
// switches to the last weapon (or the next in the cycle).
void UpdateInventoryButton(PlayerBehavior& player);
// The HUD's highlights of the health (slot 0), bio-energy (1) and
// ammunition (4) slots: on for half a second after a pickup; the end of
// tick counts them down.
void FlashHealthSlot(PlayerBehavior& player);
void FlashBioEnergySlot(PlayerBehavior& player);
void FlashAmmoSlot(PlayerBehavior& player);
void UpdateSlotHighlights(PlayerBehavior& player, float dt);
// A key, keycode or login from a give-key-item message (0x70008, 0x70007,
// 0x70006): it enters its inventory only when the mission defines it; a
// new nanokey is the HUD's pickup notice, a new keycode or login shows its
// HUD message. Whether it was new.
bool GiveKeyItemTo(PlayerBehavior& player, uint32_t messageId, const vrk::Symbol& key);

// A copy of the ammunition table.
void CopyAmmoTable(const PlayerInventory& inventory, std::vector<AmmoEntry>& out);
// The ammunition types a player creature carries (none for anything that is
// not a player): what an ammunition station offers to refill.
void CopyPlayerAmmoTypes(vrk::Creature* user, vrk::Array<int32_t>& types);

void ClearWeaponList(WeaponList& list);
void ClearInventory(PlayerInventory& inventory);

}  // namespace game
