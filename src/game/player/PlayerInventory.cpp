#include "game/player/PlayerInventory.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameTuneRecords.h"
#include "game/core/MissionKeySet.h"
#include "game/core/PlayerLoadout.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStates.h"
#include "ui/HUDManager.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

constexpr int32_t kPrimaryCycle[] = {1, 7, 6, 4, 8, 2, 105, 9, 303, 5, 3, 301};
constexpr int32_t kItemCycle[] = {102, 104, 103, 106, 111, 107, 101, 110, 305};
constexpr int32_t kShotgunId = 6;
constexpr int32_t kKickerId = 303;
constexpr int32_t kDetpackId = 105;

WeaponFamilyHooks s_hooks;

template <size_t N>
bool InTable(const int32_t (&table)[N], int32_t id) {
  return std::find(std::begin(table), std::end(table), id) != std::end(table);
}

// The cycle table of a list and its length.
const int32_t* CycleTable(bool itemList, int32_t& count) {
  count = itemList ? static_cast<int32_t>(std::size(kItemCycle)) : static_cast<int32_t>(std::size(kPrimaryCycle));
  return itemList ? kItemCycle : kPrimaryCycle;
}

// A placed detonation pack that still exists.
bool HasPlantedCharge(const PlayerInventory& inventory) {
  if (inventory.plantedCharges == nullptr) return false;
  for (const vrk::WeakRef& h : *inventory.plantedCharges) {
    if (HandleCreature(h) != nullptr) return true;
  }
  return false;
}

// Broadcasts the pickup cue from the player (no cue: nothing).
void Announce(vrk::Creature* player, int32_t cue) {
  if (cue == 0 || player == nullptr) return;
  PickupAnnouncementCue notice;
  notice.cue = cue;
  vrk::BroadcastMessage(vrk::CreatureMessage(PickupAnnouncementCue::kId, PickupAnnouncementCue::kMode, &notice),
                        player);
}

}  // namespace

bool InventoryWeapon::HandleMessage(const vrk::CreatureMessage&) { return false; }

void SetWeaponFamilyHooks(const WeaponFamilyHooks& hooks) { s_hooks = hooks; }
const WeaponFamilyHooks& GetWeaponFamilyHooks() { return s_hooks; }

void RunWeaponUpkeep(PlayerBehavior& player) {
  if (s_hooks.upkeep != nullptr) s_hooks.upkeep(player);
}

void RunWeaponEndOfTick(PlayerBehavior& player) {
  if (s_hooks.endOfTick != nullptr) s_hooks.endOfTick(player);
}

void NotifyWeaponsOwnerDied(PlayerBehavior& player) {
  if (s_hooks.ownerDied != nullptr) s_hooks.ownerDied(player);
}

bool SelectedWeaponCanFire(PlayerBehavior& player) {
  return s_hooks.selectedCanFire != nullptr && s_hooks.selectedCanFire(player);
}

void LeaveWeaponScope(PlayerData& data) {
  if (s_hooks.leaveScope != nullptr) s_hooks.leaveScope(data);
}

void EnterWeaponScope(PlayerData& data, const PlayerTune* tune) {
  if (s_hooks.enterScope != nullptr) s_hooks.enterScope(data, tune);
}

bool StartWeaponReload(PlayerBehavior& player) {
  return s_hooks.startReload != nullptr && s_hooks.startReload(player);
}

void SwitchPrimaryWeapon(PlayerBehavior& player, int32_t id) {
  if (s_hooks.switchTo != nullptr) s_hooks.switchTo(player, id);
}

void EquipSelectedViewModel(PlayerBehavior& player) {
  if (s_hooks.equipViewModel != nullptr) s_hooks.equipViewModel(player);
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

InventoryWeapon* GiveWeapon(PlayerBehavior& player, WeaponList& list, int32_t id, bool announce, bool markSeen) {
  if (InventoryWeapon* owned = FindWeapon(list, id)) return owned;
  if (s_hooks.create == nullptr) return nullptr;
  InventoryWeapon* weapon = s_hooks.create(id, &player.Data(), &player.Tune(), player.GetOwner());
  if (weapon == nullptr) return nullptr;
  list.weapons.emplace_back(weapon);
  player.Data().hasInventory = 1;
  if (announce && !weapon->announced) Announce(player.GetOwner(), WeaponPickupCue(id));
  if (markSeen) weapon->announced = 1;
  return weapon;
}

bool AddAmmo(PlayerInventory& inventory, int32_t type, int32_t amount, bool announce, bool markSeen) {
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
  if (announce && !entry->seen) Announce(inventory.owner, AmmoPickupCue(type));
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

bool IsSelectable(PlayerInventory& inventory, const WeaponList& list, int32_t id, bool hasAmmo) {
  const WeaponRecord record = GunAmmoList::FindWeapon(id);
  if (record && record.Kind() == kWeaponKindNoAmmo) return true;
  if (FindWeapon(list, id) == nullptr) return false;
  if (!record || record.Kind() != kWeaponKindOnDemand) return true;
  return hasAmmo || id == kKickerId || (id == kDetpackId && HasPlantedCharge(inventory));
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

int32_t AmmoPickupCue(int32_t type) {
  if (type >= 2 && type <= 8) return type - 1;
  if (type >= 102 && type <= 108) return type - 93;
  switch (type) {
    case 301: return 16;
    case 303: return 17;
    case 351: return 19;
    case 352: return 20;
    default: return 0;
  }
}

int32_t WeaponPickupCue(int32_t id) {
  if (id >= 1 && id <= 9) return id + 21;
  switch (id) {
    case 105: return 31;
    case 201: return 32;
    case 301: return 33;
    case 303: return 34;
    case 305: return 36;
    default: return 0;
  }
}

namespace {

constexpr int32_t kMaxHealthUpgradeCue = 47;
constexpr int32_t kBioCapacityUpgradeCue = 48;

enum PickupKind : int32_t {
  kPickupHealth = 2,
  kPickupBioEnergy = 3,
  kPickupMaxHealth = 4,
  kPickupBioCapacity = 5,
};

// Thrown items' ammunition never selects a primary weapon.
bool IsThrownAmmo(int32_t type) { return (type >= 102 && type <= 104) || (type >= 106 && type <= 108); }

void SwitchTo(PlayerBehavior& player, int32_t id) { SwitchPrimaryWeapon(player, id); }

bool StartReload(PlayerBehavior& player) { return StartWeaponReload(player); }

void OnGiveAmmunition(PlayerBehavior& player, GiveAmmunition& m) {
  PlayerData& d = player.Data();
  m.taken = 0;
  if (d.health <= 0.0f) return;
  m.taken = AddAmmo(d.inventory, m.ammunitionType, m.amount, m.announce != 0, m.markSeen != 0) ? 1 : 0;
  const WeaponRecord rec = GunAmmoList::GetTable().FindByAmmoType(m.ammunitionType);
  if (rec && rec.Kind() == kWeaponKindOnDemand)
    GiveWeapon(player, GetListFor(d.inventory, IsItemId(rec.Id())), rec.Id(), false, false);
  if (CanReload(d.inventory, kReloadClipEmpty)) {
    StartReload(player);
  } else if (d.inventory.primary.selected == 0 && !IsThrownAmmo(m.ammunitionType) && rec) {
    SwitchTo(player, rec.Id());
  }
  FlashAmmoSlot(player);
}

void OnGiveWeapon(PlayerBehavior& player, struct GiveWeapon& m) {
  PlayerData& d = player.Data();
  m.taken = 0;
  if (d.health <= 0.0f) return;
  WeaponList& list = GetListFor(d.inventory, IsItemId(m.weaponId));
  if (InventoryWeapon* owned = FindWeapon(list, m.weaponId)) {
    if (AddAmmoForWeapon(d.inventory, m.weaponId)) {
      m.taken = 1;
      d.pickupNotice[0] = 1;
      d.pickupNotice[1] = owned->ammoType;
      if (owned->clip == 0) StartReload(player);
    } else {
      // A weapon that brings no ammunition is still taken.
      m.taken = GunAmmoList::FindWeapon(m.weaponId).I(WeaponRecordOffset::kPickupAmmo) == 0 ? 1 : 0;
    }
    return;
  }
  InventoryWeapon* weapon = GiveWeapon(player, list, m.weaponId, m.announce != 0, m.markSeen != 0);
  if (weapon == nullptr) return;
  if (weapon->clipSize != 0) {
    weapon->clip = weapon->clipSize;
  } else {
    AddAmmoForWeapon(d.inventory, m.weaponId);
  }
  d.pickupNotice[0] = 2;
  d.pickupNotice[1] = m.weaponId;
  m.taken = 1;
  if (!IsItemId(m.weaponId)) SwitchTo(player, m.weaponId);
}

// Bio-energy up to its maximum; taken when it was below the maximum or the
// amount is negative.
bool RaiseBioEnergy(PlayerData& d, float amount) {
  PlayerBiomods& set = d.biomods;
  const float maximum = set.GetEnergyMax();
  if (!std::isfinite(amount)) return false;
  const bool taken = maximum - set.energy > 1.1920929e-7f || amount < 0.0f;
  set.energy = std::max(0.0f, std::min(set.energy + amount, maximum));
  return taken;
}

// Health within 0 and the maximum; a negative amount hurts even at full
// health.
bool HealBy(PlayerData& d, float amount) {
  const float maximum = d.GetMaxHealth();
  if (!(d.health < maximum || amount < 0.0f)) return false;
  d.health = std::clamp(d.health + amount, 0.0f, maximum);
  return true;
}

void OnPickupByKind(PlayerBehavior& player, PickupByKind& m) {
  PlayerData& d = player.Data();
  m.taken = 0;
  if (!player.IsAlive()) return;
  switch (m.kind) {
    case kPickupHealth:
      m.taken = HealBy(d, m.amount) ? 1 : 0;
      return;
    case kPickupMaxHealth: {
      UpgradableStat& stat = d.maxHealthStat;
      if (stat.level >= stat.maxLevel) return;
      stat.level += 1.0f;
      d.health = d.GetMaxHealth();
      m.taken = 1;
      if (m.announce && !d.inventory.healthUpgradeSeen) Announce(player.GetOwner(), kMaxHealthUpgradeCue);
      if (m.markSeen) d.inventory.healthUpgradeSeen = 1;
      if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->FlashUpgrade(true);
      return;
    }
    case kPickupBioEnergy:
      m.taken = RaiseBioEnergy(d, m.amount) ? 1 : 0;
      return;
    case kPickupBioCapacity: {
      PlayerBiomods& set = d.biomods;
      if (set.energyMax.level >= set.energyMax.maxLevel) return;
      set.energyMax.level += 1.0f;
      set.energy = set.GetEnergyMax();
      m.taken = 1;
      if (m.announce && !d.inventory.bioCapacityUpgradeSeen) Announce(player.GetOwner(), kBioCapacityUpgradeCue);
      if (m.markSeen) d.inventory.bioCapacityUpgradeSeen = 1;
      if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->FlashUpgrade(false);
      return;
    }
    default:
      m.taken = 1;
      return;
  }
}

}  // namespace

bool HandleInventoryMessage(PlayerBehavior& player, const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case GiveAmmunition::kId:
      OnGiveAmmunition(player, *message.Payload<GiveAmmunition>());
      return true;
    case GiveWeapon::kId:
      OnGiveWeapon(player, *message.Payload<struct GiveWeapon>());
      return true;
    case GiveBiomod::kId: {
      GiveBiomod* m = message.Payload<GiveBiomod>();
      if (!IsBiomodPowerType(m->biomodType)) return true;
      PlayerData& d = player.Data();
      d.biomods.Add(m->biomodType, &player.Tune(), &d);
      d.pickupNotice[0] = 3;
      d.pickupNotice[1] = m->biomodType;
      m->given = 1;
      return true;
    }
    case game::AddBioEnergy::kId: {
      game::AddBioEnergy* m = message.Payload<game::AddBioEnergy>();
      m->raised = RaiseBioEnergy(player.Data(), m->amount) ? 1 : 0;
      FlashBioEnergySlot(player);
      return true;
    }
    case game::Heal::kId: {
      struct Heal* m = message.Payload<struct Heal>();
      m->healed = player.IsAlive() && HealBy(player.Data(), m->amount) ? 1 : 0;
      FlashHealthSlot(player);
      return true;
    }
    case GiveKeyItem::kFirstId:
    case GiveKeyItem::kSecondId:
    case GiveKeyItem::kThirdId:
      GiveKeyItemTo(player, message.GetId(), message.Payload<GiveKeyItem>()->item);
      return true;
    case PickupByKind::kId:
      OnPickupByKind(player, *message.Payload<PickupByKind>());
      return true;
    default:
      return false;
  }
}

void SelectInitialWeapons(PlayerBehavior& player) {
  PlayerInventory& inv = player.Data().inventory;
  if (!inv.primary.weapons.empty() && inv.primary.selected == 0) {
    int32_t id = NextInCycle(inv, inv.primary, false, false, false);
    if (id == 0) id = NextInCycle(inv, inv.primary, false, true, true);
    inv.primary.selected = id;
  }
  if (!inv.items.weapons.empty() && inv.items.selected == 0) inv.items.selected = NextInCycle(inv, inv.items, true, false, false);
  if (!inv.primary.weapons.empty()) inv.reloadLock = 0;
}

namespace {

// A networked player always carries the multitool.
constexpr int32_t kMultitoolId = 301;

// Ammunition of a type, and the weapon that uses it when the weapon is
// handed out with its ammunition.
void GiveLoadoutAmmo(PlayerBehavior& player, int32_t type, int32_t amount) {
  PlayerInventory& inv = player.Data().inventory;
  AddAmmo(inv, type, amount, false, true);
  const WeaponRecord rec = GunAmmoList::GetTable().FindByAmmoType(type);
  if (rec && rec.Kind() == kWeaponKindOnDemand) GiveWeapon(player, GetListFor(inv, IsItemId(rec.Id())), rec.Id(), false, true);
}

}  // namespace

void ApplyLoadoutRecord(PlayerBehavior& player, const PlayerLoadout& loadout) {
  PlayerData& d = player.Data();
  PlayerInventory& inv = d.inventory;
  for (int i = 0; i < PlayerLoadout::kBiomodSlots; ++i) {
    if (loadout.biomods[i].enabled == 0) continue;
    const int32_t type = PlayerLoadout::s_biomodTranslation[i];
    d.biomods.Add(type, &player.Tune(), &d);
    d.biomods.SetLevel(type, loadout.biomods[i].level);
  }
  for (int i = 0; i < PlayerLoadout::kWeaponSlots; ++i) {
    if (loadout.weapons[i].enabled == 0) continue;
    const int32_t id = PlayerLoadout::s_weaponTranslation[i];
    GiveWeapon(player, GetListFor(inv, IsItemId(id)), id, false, true);
  }
  for (int j = 0; j < PlayerLoadout::kAmmoSlots; ++j) {
    if (loadout.ammo[j] != 0) GiveLoadoutAmmo(player, PlayerLoadout::s_ammoTranslation[j], loadout.ammo[j]);
  }
  if (d.doPlayer != nullptr) GiveWeapon(player, inv.primary, kMultitoolId, false, true);
  for (const std::unique_ptr<InventoryWeapon>& weapon : inv.primary.weapons) {
    if (weapon->id != inv.primary.selected && FindAmmoEntry(inv, weapon->ammoType) != nullptr)
      weapon->clip = weapon->clipSize;
  }
  d.maxHealthStat.level = std::max(d.maxHealthStat.level, static_cast<float>(loadout.minUpgradeLevels[0]));
  d.biomods.energyMax.level = std::max(d.biomods.energyMax.level, static_cast<float>(loadout.minUpgradeLevels[1]));
}

// In a session the spawn loadout is the session's, and its bit counts as
// applied; otherwise the one the tune names.
static const PlayerLoadout* SpawnLoadoutOf(PlayerBehavior& player) {
  if (NetSession* session = GetNetSession()) {
    const int32_t index = session->LocalSpawnLoadoutIndex();
    if (index >= 0 && index < 8) player.Data().loadoutsApplied |= static_cast<uint8_t>(1u << index);
    return session->SpawnLoadout(index);
  }
  const char* name = player.Tune().IsValid() ? player.Tune().Name(PlayerTuneOffset::kLoadoutName) : nullptr;
  return name != nullptr ? FindLoadout(vrk::Symbol(name)) : nullptr;
}

bool ApplySpawnLoadout(PlayerBehavior& player) {
  const PlayerLoadout* loadout = SpawnLoadoutOf(player);
  if (loadout == nullptr) return false;
  ApplyLoadoutRecord(player, *loadout);
  player.Data().health = player.Data().GetMaxHealth();
  player.Data().biomods.energy = player.Data().biomods.GetEnergyMax();
  return true;
}

void CopyAmmoTable(const PlayerInventory& inventory, std::vector<AmmoEntry>& out) { out = inventory.ammo; }

void CopyPlayerAmmoTypes(vrk::Creature* user, vrk::Array<int32_t>& types) {
  const PlayerData* data = user != nullptr ? GetPlayerData(user->GetMainBehavior()) : nullptr;
  if (data == nullptr) return;
  std::vector<AmmoEntry> table;
  CopyAmmoTable(data->inventory, table);
  for (const AmmoEntry& entry : table) types.Add(entry.type);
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

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// The HUD's weapon slots the pickups light, and how long.
constexpr int32_t kHealthSlot = 0;
constexpr int32_t kBioEnergySlot = 1;
constexpr int32_t kAmmoSlot = 4;
constexpr float kSlotHighlightTime = 0.5f;
// The inventory screen's cool-down after it opened.
constexpr float kInventoryCooldown = 0.5f;
// The HUD messages of a new keycode and login.
constexpr const char* kAcquiredKeycode = "acquired_keycode";
constexpr const char* kAcquiredLogin = "acquired_login";

void PlayDenied(PlayerBehavior& player) {
  vrk::PlaySound(player.Tune().Name(T::kDeniedSound), &player.GetOwner()->GetPosition());
}

// A highlight whose timer has run out is lit again for its half second.
void LightSlot(PlayerBehavior& player, int timer, int32_t slot) {
  float& left = player.Data().slotHighlightTimers[timer];
  if (left <= 0.0f) {
    if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->SetWeaponSlotState(slot, true);
  }
  left = kSlotHighlightTime;
}

void SwitchHUDScreen(PlayerData& d, const char* screen) {
  HUDManager* hud = HUDManager::Get();
  if (hud != nullptr && hud->GetGameLayer() != nullptr) hud->SwitchToScreen(vrk::Symbol(screen), &d);
}

// The tap: the weapon remembered as the last, or the next in the cycle.
void QuickSwitch(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  PlayerInventory& inv = d.inventory;
  int32_t target = d.lastWeaponId;
  if (target == 0) {
    target = NextInCycle(inv, inv.primary, false, false, false);
    d.lastWeaponId = target;
  }
  if (target == 0) return;
  if (!player.IsAlive()) {
    std::swap(inv.primary.selected, d.lastWeaponId);
    inv.reloadLock = 0;
    return;
  }
  if (IsActionBlocked(d, kActionSwitch)) {
    WeaponAction* action = CurrentAction(d);
    PlayerHUDLink* hud = GetPlayerHUDLink();
    if (hud != nullptr && action != nullptr && action->type == kActionCarry) hud->ShowMessage(vrk::Symbol("player_hands_full"));
    PlayDenied(player);
    return;
  }
  if (s_hooks.quickSwitch != nullptr) s_hooks.quickSwitch(player, target);
}

}  // namespace

void FlashHealthSlot(PlayerBehavior& player) { LightSlot(player, 0, kHealthSlot); }
void FlashBioEnergySlot(PlayerBehavior& player) { LightSlot(player, 1, kBioEnergySlot); }
void FlashAmmoSlot(PlayerBehavior& player) { LightSlot(player, 2, kAmmoSlot); }

void UpdateSlotHighlights(PlayerBehavior& player, float dt) {
  constexpr int32_t kSlots[3] = {kHealthSlot, kBioEnergySlot, kAmmoSlot};
  for (int i = 0; i < 3; ++i) {
    if (!CountDown(player.Data().slotHighlightTimers[i], dt)) continue;
    if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->SetWeaponSlotState(kSlots[i], false);
  }
}

void UpdateInventoryButton(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  if (!d.hasInventory) return;
  if (player.GetStateFactory() == &CreateLadderState) {
    bool pressed = d.inventoryButtonPressed != 0;
    for (int b : {kInvCategoryLeft, kInvCategoryRight, kInvCycleUp, kInvCycleDown}) pressed = pressed || d.inventoryPressed[b];
    if (pressed) PlayDenied(player);
    return;
  }
  CountDown(d.inventoryCooldown, d.realFrameTime);
  if (d.inventoryButtonPressed && d.inventoryHoldArmed) d.inventoryHoldTime = 0.0f;
  if (d.inventoryHoldTime < 0.0f) {
    // A hold that opened the screen ends with the button.
    if (!d.inventoryButtonDown && d.inventoryScreenOpen) {
      d.inventoryScreenOpen = 0;
      SwitchHUDScreen(d, "hudfoot");
    }
    return;
  }
  if (d.inventoryButtonDown) {
    d.inventoryHoldTime += d.realFrameTime;
    if (d.inventoryHoldTime <= player.Tune().F(T::kInventoryHoldThreshold)) return;
    d.inventoryHoldTime = -1.0f;
    if (d.inventoryCooldown <= 0.0f) {
      SwitchHUDScreen(d, "hudinventory");
      d.inventoryScreenOpen = 1;
      d.inventoryCooldown = kInventoryCooldown;
    }
    return;
  }
  // Let go before the threshold: a tap.
  d.inventoryHoldTime = -1.0f;
  QuickSwitch(player);
}

bool GiveKeyItemTo(PlayerBehavior& player, uint32_t messageId, const vrk::Symbol& key) {
  PlayerData& d = player.Data();
  const char* notice = nullptr;
  int32_t added = 0;
  if (messageId == GiveKeyItem::kFirstId) {
    added = NanokeyInventory::AddKey(d.nanokeys, key);
    if (added) {
      d.pickupNotice[0] = 4;
      d.pickupNotice[1] = static_cast<int32_t>(key.GetIndex());
    }
  } else if (messageId == GiveKeyItem::kSecondId) {
    added = KeycodeInventory::AddKey(d.keycodes, key);
    notice = kAcquiredKeycode;
  } else {
    added = LoginInventory::AddKey(d.logins, key);
    notice = kAcquiredLogin;
  }
  if (added && notice != nullptr) {
    if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->ShowMessage(vrk::Symbol(notice));
  }
  return added != 0;
}

}  // namespace game
