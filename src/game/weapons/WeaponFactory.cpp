#include "game/weapons/WeaponFactory.h"

#include "game/core/GameTuneRecords.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerAim.h"
#include "game/player/PlayerData.h"
#include "game/weapons/Carbine.h"
#include "game/weapons/Pistol.h"
#include "game/weapons/Shotgun.h"
#include "game/weapons/RailLaser.h"
#include "game/weapons/RocketLauncher.h"
#include "game/weapons/SniperRifle.h"
#include "game/weapons/FlechetteGun.h"
#include "game/weapons/HerfGun.h"
#include "game/weapons/ThrownItems.h"
#include "game/weapons/DetPack.h"
#include "game/weapons/HackTool.h"
#include "game/weapons/Kicker.h"
#include "game/weapons/NanoBoost.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponNetworkHooks.h"
#include "game/weapons/WeaponSwitch.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

constexpr int32_t kNanoBoostId = 305;

struct Icon {
  int32_t id;
  const char* name;
};
constexpr Icon kIcons[] = {
    {0, "wpn_unknown_selected"},     {1, "wpn_carbine_selected"},   {2, "wpn_rcktlnchr_selected"},
    {3, "wpn_pistol_selected"},      {4, "wpn_sniper_selected"},    {5, "wpn_herf_selected"},
    {6, "wpn_shotgun_selected"},     {7, "wpn_flechette_selected"}, {8, "wpn_raillaser_selected"},
    {9, "wpn_icepick_selected"},     {102, "wpn_grenade_selected"}, {103, "wpn_riotwall_selected"},
    {104, "wpn_empgrenade_selected"}, {105, "wpn_detpack_selected"}, {106, "wpn_gasgrenade_selected"},
    {107, "wpn_spiderbomb_selected"}, {111, "wpn_flashbang_selected"}, {301, "wpn_hack_selected"},
    {303, "wpn_kicker_selected"},    {305, "wpn_nanoboost_selected"},
};
constexpr int kIconCount = static_cast<int>(std::size(kIcons));

// Each symbol is interned on first use and kept until the program ends.
const vrk::Symbol& IconSymbol(int index) {
  static const vrk::Symbol* symbols[kIconCount + 1] = {};
  const vrk::Symbol*& slot = symbols[index];
  if (slot == nullptr) slot = new vrk::Symbol(index < kIconCount ? kIcons[index].name : "wpn_missing_selected");
  return *slot;
}

InventoryWeapon* FactoryForInventory(int32_t id, PlayerData* pd, const PlayerTune* tune, vrk::Creature* owner) {
  return CreateWeapon(id, pd, tune, owner);
}

}  // namespace

WeaponRecord GetWeaponData(int32_t id) { return GunAmmoList::FindWeapon(id); }

Weapon* CreateWeapon(int32_t id, PlayerData* pd, const PlayerTune* tune, vrk::Creature* owner) {
  const WeaponRecord rec = GetWeaponData(id);
  if (!rec) return nullptr;
  switch (id) {
    case Carbine::kId:
      return new Carbine(rec, pd, tune, owner);
    case Pistol::kId:
      return new Pistol(rec, pd, tune, owner);
    case Shotgun::kId:
      return new Shotgun(rec, pd, tune, owner);
    case 101:
    case 110:
    case 305:
      return new UseItemWeapon(rec, pd, tune, owner);
    case 102:
    case 103:
    case 104:
    case 106:
    case 107:
    case 111:
      return new ThrownWeapon(rec, pd, tune, owner);
    case 301:
      return new HackToolWeapon(rec, pd, tune, owner);
    case FlechetteGun::kId:
      return new FlechetteGun(rec, pd, tune, owner);
    case HerfGun::kId:
      return new HerfGun(rec, pd, tune, owner);
    case 303:
      return new KickerWeapon(rec, pd, tune, owner);
    case 2:
      return new RocketLauncher(rec, pd, tune, owner);
    case 4:
      return new SniperRifle(rec, pd, tune, owner);
    case 8:
      return new RailLaser(rec, pd, tune, owner);
    case DetPack::kId:
      return new DetPack(rec, pd, tune, owner);
    default:
      // The weapon classes with their own behaviour build on the plain
      // weapon until their classes are installed.
      return new Weapon(rec, pd, tune, owner);
  }
}

const vrk::Symbol& WeaponHudIconName(int32_t id) {
  for (int i = 0; i < kIconCount; ++i) {
    if (kIcons[i].id == id) return IconSymbol(i);
  }
  return IconSymbol(kIconCount);
}

void UseItemWeapon::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (pd.buttonPressed[kButtonGrenade] == 0 || IsActionBlocked(pd, kActionUseItem)) return;
  CancelActions(pd, kActionAny);
  AppendAction(pd, new UseItemAction(o, &pd, tune, triggerHoldLimit));
  if (!UseItem(pd, o, tune, rec)) {
    DryFire(rec, o, tune);
  } else if (o != nullptr) {
    vrk::PlaySound(rec.Name(WeaponRecordOffset::kClassShotSound), &o->GetPosition());
  }
}

bool UseItemWeapon::UseItem(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord&) {
  if (id != kNanoBoostId || GetAmmoCount(pd.inventory, id, 0) == 0) return false;
  return ApplyNanoboost(FindAmmoEntry(pd.inventory, ammoType), o, pd, tune);
}

namespace {

// The crosshair pick asks the selected weapon how it sees the creature.
bool ClassifyForCrosshair(PlayerBehavior& player, vrk::Creature* candidate, int32_t& kind) {
  auto* weapon = dynamic_cast<Weapon*>(GetSelectedPrimary(player.Data().inventory));
  return weapon != nullptr && weapon->ClassifyTarget(candidate, kind);
}

}  // namespace

void InstallWeaponFamily() {
  WeaponFamilyHooks hooks;
  hooks.create = &FactoryForInventory;
  hooks.upkeep = &UpdatePlayerWeapons;
  hooks.startReload = [](PlayerBehavior& player) {
    return StartReload(player.GetOwner(), player.Data(), &player.Tune(), nullptr);
  };
  hooks.switchTo = &SwitchPrimary;
  hooks.quickSwitch = &QuickSwitchTo;
  hooks.ownerDied = &WeaponsOwnerDied;
  hooks.selectedCanFire = &SelectedWeaponCanFireNow;
  hooks.leaveScope = &LeaveScope;
  hooks.enterScope = [](PlayerData& pd, const PlayerTune* tune) { SetScoped(true, pd, tune, true); };
  hooks.equipViewModel = &EquipViewModelForPlayer;
  hooks.endOfTick = [](PlayerBehavior& player) {
    KickerHoldUpdate(player);
    UpdateNanoboost(player);
  };
  SetWeaponFamilyHooks(hooks);
  SetCrosshairClassifier(&ClassifyForCrosshair);
  InstallWeaponNetworkHooks();
}

}  // namespace game
