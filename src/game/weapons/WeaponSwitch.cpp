#include "game/weapons/WeaponSwitch.h"

#include "anim/AnimController.h"
#include "anim/ModelAnimQueue.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponFactory.h"
#include "game/weapons/WeaponZoom.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

WeaponHudLink* s_hud = nullptr;

constexpr const char* kNoItemsText = "player_no_items_in_that_category";
constexpr int kModelSoundSlot = 3;
constexpr int kItemSoundSlot = 0;

void ShowIcon(int32_t id) {
  if (s_hud != nullptr) s_hud->ShowWeaponIcon(WeaponHudIconName(id));
}

void PlayTuneSound(PlayerBehavior& player, uint32_t offset) {
  vrk::Creature* owner = player.GetOwner();
  if (owner != nullptr) vrk::PlaySound(player.Tune().Name(offset), &owner->GetPosition());
}

void Denied(PlayerBehavior& player) {
  PlayTuneSound(player, T::kDeniedSound);
  if (s_hud != nullptr) s_hud->ShowText(kNoItemsText);
}

// The next primary weapon in the cycle, searched from the weapon a running
// switch is heading for, so that repeated presses keep stepping.
int32_t NextPrimary(PlayerData& pd, bool reverse) {
  WeaponList& list = pd.inventory.primary;
  const int32_t selected = list.selected;
  if (WeaponAction* action = CurrentAction(pd); action != nullptr && action->PendingWeaponId() >= 0)
    list.selected = action->PendingWeaponId();
  const int32_t next = NextInCycle(pd.inventory, list, false, reverse, false);
  list.selected = selected;
  return next;
}

// The quick-switch memory on a change from the list's selection to id: a
// weapon held long enough is remembered; switching back to the remembered
// weapon remembers the one left.
void RememberWeapon(PlayerData& pd, const PlayerTune* tune, int32_t old, int32_t id) {
  const int32_t prev = pd.lastWeaponId;
  if (tune != nullptr && tune->IsValid() && pd.timeSinceSwitch > tune->F(T::kQuickSwitchHoldTime))
    pd.lastWeaponId = old;
  if (pd.lastWeaponId != id) return;
  if (old == id) {
    pd.lastWeaponId = prev == id ? 0 : id;
  } else {
    pd.lastWeaponId = old;
  }
}

// The model's own queues (the first four records) go with it.
constexpr int kWeaponModelQueues = 4;

void DropViewModel(PlayerData& pd) {
  if (pd.viewModel != nullptr) vrk::QueueCreatureDeletion(pd.viewModel);
  pd.viewModel = nullptr;
  for (int i = 0; i < kWeaponModelQueues; ++i) {
    pd.modelQueues[i].queue.reset();
    pd.modelQueues[i].active = 0;
  }
  vrk::StopSoundHandle(&pd.soundSlots[kModelSoundSlot]);
}

void BuildModelQueue(PlayerData& pd, int index) {
  ModelQueueRecord& record = pd.modelQueues[index];
  record.queue = std::make_unique<vrk::ModelAnimQueue>(vrk::GetModelSetInst(pd.viewModel));
  record.active = 1;
}

// A clip weapon's model gets the queues its record selects.
void BuildModelQueues(PlayerData& pd, const Weapon& weapon, const WeaponRecord& rec) {
  namespace R = WeaponRecordOffset;
  if (weapon.clipSize == 0 || pd.viewModel == nullptr || vrk::GetModelSetInst(pd.viewModel) == nullptr) return;
  if (rec.I(R::kModelQueueSelect0) != 0) {
    BuildModelQueue(pd, 0);
    if (rec.I(R::kModelQueueSelect3) >= 0) BuildModelQueue(pd, 3);
  }
  if (rec.I(R::kModelQueueSelect1) != 0) BuildModelQueue(pd, 1);
}

// A model creature of the record's class; null (and the creature queued
// for deletion) when its class has no animation class to play the weapon's
// animations.
vrk::Creature* CreateViewModel(const WeaponRecord& rec) {
  const char* className = rec.Name(WeaponRecordOffset::kViewModelClass);
  if (className == nullptr) return nullptr;
  vrk::Creature* model = vrk::CreateCreatureUnitScale(className, nullptr, nullptr);
  if (model == nullptr) return nullptr;
  // A model with a skeleton got none at birth; the weapon's animations play
  // through a controller of its class.
  if (model->GetFactory() != nullptr) vrk::GiveAnimController(*model, model->GetFactory()->GetAnimClass());
  if (vrk::GetAnimController(model) == nullptr) {
    vrk::QueueCreatureDeletion(model);
    return nullptr;
  }
  model->ForceProcessFrameDt();
  return model;
}

}  // namespace

void SetWeaponHudLink(WeaponHudLink* link) { s_hud = link; }
WeaponHudLink* GetWeaponHudLink() { return s_hud; }

void CycleWeaponInput(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  if (IsActionBlocked(pd, kActionSwitch)) return;
  const bool up = pd.inventoryPressed[kInvCycleUp] != 0;
  if (up || pd.inventoryPressed[kInvCycleDown] != 0) {
    pd.idleTime = 0.0f;
    const int32_t next = NextPrimary(pd, up);
    if (next == 0) return Denied(player);
    ShowIcon(next);
    SwitchPrimary(player, next);
  } else if (pd.inventoryPressed[kInvCategoryRight] != 0) {
    const int32_t next = NextInCycle(pd.inventory, pd.inventory.items, true, false, false);
    if (next == 0) return Denied(player);
    SelectItem(next, pd);
    PlayTuneSound(player, T::kItemSelectSound);
  }
}

void SwitchPrimary(PlayerBehavior& player, int32_t id) {
  PlayerData& pd = player.Data();
  if (!player.IsAlive()) {
    pd.lastWeaponId = pd.inventory.primary.selected;
    pd.inventory.primary.selected = id;
    pd.inventory.reloadLock = 0;
    return;
  }
  CancelActions(pd, kActionSwitch);
  AppendAction(pd, new SwitchOutAction(player.GetOwner(), &pd, &player.Tune(), id));
  AppendAction(pd, new SwitchInAction(player.GetOwner(), &pd, &player.Tune(), id));
}

void QuickSwitchTo(PlayerBehavior& player, int32_t id) {
  ShowIcon(id);
  SwitchPrimary(player, id);
}

bool SwitchToPrimaryIfSelectable(PlayerBehavior& player, int32_t id) {
  PlayerInventory& inventory = player.Data().inventory;
  if (inventory.reloadLock == 0 && id == inventory.primary.selected) return false;
  if (!IsSelectable(inventory, inventory.primary, id, true)) return false;
  ShowIcon(id);
  SwitchPrimary(player, id);
  return true;
}

bool SwitchToPrimaryUnlessBusy(PlayerBehavior& player, int32_t id) {
  if (id == 0 || IsActionBlocked(player.Data(), kActionSwitch)) return false;
  ShowIcon(id);
  SwitchPrimary(player, id);
  return true;
}

void SelectPrimaryWeaponNow(int32_t id, vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune) {
  if (auto* old = dynamic_cast<Weapon*>(GetSelectedPrimary(pd.inventory))) {
    ResetZoom(pd);
    old->OnDeselect(pd, owner, tune, GetWeaponData(old->id));
  }
  pd.reloadRequested = 0;
  pd.pendingPrimaryId = 0;
  if (id != 0) {
    const bool item = IsItemId(id);
    WeaponList& list = GetListFor(pd.inventory, item);
    PlayerBehavior* player = owner != nullptr ? GetPlayerBehavior(owner->GetMainBehavior()) : nullptr;
    if (FindWeapon(list, id) == nullptr && player != nullptr) GiveWeapon(*player, list, id, false, true);
    RememberWeapon(pd, tune, list.selected, id);
    pd.inventory.reloadLock = item ? 1 : 0;
    list.selected = id;
    pd.timeSinceSwitch = 0.0f;
  }
  EquipViewModel(owner, pd, tune);
}

void SelectItem(int32_t id, PlayerData& pd) {
  ShowIcon(id);
  pd.itemSwitchTime = 0.0f;
  pd.lastThrown.Reset();
  vrk::StopSoundHandle(&pd.soundSlots[kItemSoundSlot]);
  pd.inventory.items.selected = id;
}

void EquipViewModel(vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune) {
  DropViewModel(pd);
  if (pd.inventory.reloadLock != 0) return;
  auto* weapon = dynamic_cast<Weapon*>(GetSelectedPrimary(pd.inventory));
  const WeaponRecord rec = weapon != nullptr ? GetWeaponData(weapon->id) : WeaponRecord();
  if (rec) pd.viewModel = CreateViewModel(rec);
  if (pd.viewModel != nullptr) {
    pd.clipIndicatorValue = -1;
    pd.weaponSway[0] = vrk::Vector4(0, 0, 0, 1);
    pd.weaponSway[1] = vrk::Vector4(0, 0, 0, 1);
    ViewEffectDescriptor light;
    const bool hasLight = ReadViewEffectDescriptor(rec, WeaponRecordOffset::kLockEffectBlock, light);
    CreateEffectSlot(pd.weaponEffectSlot, pd.viewModel, hasLight ? &light : nullptr);
  }
  if (weapon == nullptr) return;
  weapon->OnSelect(pd, owner, tune, rec);
  BuildModelQueues(pd, *weapon, rec);
}

void EquipViewModelForPlayer(PlayerBehavior& player) { EquipViewModel(player.GetOwner(), player.Data(), &player.Tune()); }

void UpdateWeaponModel(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  for (ModelQueueRecord& record : pd.modelQueues) {
    if (record.queue != nullptr) record.queue->Update(pd.frameTime);
  }
  pd.timeSinceSwitch += pd.frameTime;
  GetPlayerStats().timeSinceLastShot += pd.frameTime;
}

}  // namespace game
