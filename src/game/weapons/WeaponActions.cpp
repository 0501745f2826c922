#include "game/weapons/WeaponActions.h"

#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerHUDLink.h"
#include "game/weapons/SniperRifle.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponFactory.h"
#include "game/weapons/WeaponSwitch.h"
#include "game/weapons/WeaponZoom.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

constexpr int32_t kRocketLauncherId = 2;
constexpr int32_t kShotgunId = 6;
constexpr int32_t kIcePickId = 9;
constexpr int32_t kDetpackId = 105;
constexpr int32_t kBodyLayer = 1;
constexpr int32_t kModelLayer = 0;

Weapon* SelectedPrimary(const PlayerData& pd) { return dynamic_cast<Weapon*>(GetSelectedPrimary(pd.inventory)); }

// Kinds that may run beside a reload: throw, biomod, melee, ladder, carry,
// switch.
bool IsSideAction(int32_t type) { return (type >= kActionThrow && type <= kActionCarry) || type == kActionSwitch; }

void PlayOnModel(PlayerData& pd, const char* name) { PlayPlayerAnimation(pd.viewModel, name, kModelLayer); }

}  // namespace

RefireAction::RefireAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, float seconds)
    : WeaponAction(o, pd, tune), timeLeft(seconds) {
  type = kActionShot;
}

void RefireAction::Update() {
  // An emptied clip reloads once the delay has passed.
  if (CountDown(timeLeft, playerData->frameTime) && CanReload(playerData->inventory, kReloadClipEmpty))
    StartReload(owner, *playerData, playerTune, SelectedPrimary(*playerData));
  if (timeLeft <= 0.0f) done = 1;
}

bool RefireAction::Allows(int32_t t) { return (t >= kActionThrow && t <= kActionCarry) || t == kActionSwitch || t == kActionZoom; }

ReloadAction::ReloadAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, float seconds)
    : WeaponAction(o, pd, tune), timeLeft(seconds) {
  type = kActionReload;
}

ReloadAction::~ReloadAction() { StopReloadAnimation(owner, *playerData); }

void ReloadAction::Update() {
  PlayerData& pd = *playerData;
  if (!started) {
    started = 1;
    LeaveScope(pd);
    // The local player's HUD says so.
    if (PlayerHUDLink* hud = GetPlayerHUDLink(); hud != nullptr && owner == vrk::GetPlayerCreature()) {
      hud->ShowMessage(vrk::Symbol("player_reloading"));
    }
  }
  if (!layerDone && (PlayerLayerFinished(owner, kBodyLayer) || PlayerLayerName(owner, kBodyLayer).IsEmpty())) {
    layerDone = 1;
    ReturnPlayerLayerToIdle(owner, kBodyLayer);
  }
  CountDown(timeLeft, pd.frameTime);
  if (timeLeft <= 0.0f && !roundsLoaded) {
    roundsLoaded = 1;
    if (CanReload(pd.inventory, kReloadClipNotFull)) {
      ReloadFromReserve(pd.inventory);
      const vrk::Symbol model = PlayerLayerName(pd.viewModel, kModelLayer);
      if (model == vrk::Symbol("idle") || model == vrk::Symbol("idle2")) RefreshViewModelIdle(owner, pd);
    }
  }
  if (layerDone && roundsLoaded) done = 1;
}

bool ReloadAction::Allows(int32_t t) {
  if (t == kActionShot || t == kActionDetonate) return false;
  if (IsSideAction(t)) return true;
  return roundsLoaded != 0;
}

void ReloadAction::Interrupt(int32_t reason) {
  // Taken up again later.
  if (reason >= kActionThrow && reason <= kActionCarry && !done) playerData->reloadRequested = 1;
}

ReloadLoopAction::ReloadLoopAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune)
    : WeaponAction(o, pd, tune) {
  type = kActionReload;
}

ReloadLoopAction::~ReloadLoopAction() { StopReloadAnimation(owner, *playerData); }

void ReloadLoopAction::Update() {
  PlayerData& pd = *playerData;
  if (!started) {
    started = 1;
    LeaveScope(pd);
  }
  const vrk::Symbol name = PlayerLayerName(owner, kBodyLayer);
  if (!PlayerHasAnimation(owner) || name.IsEmpty()) {
    done = 1;
    return;
  }
  if (!PlayerLayerFinished(owner, kBodyLayer)) return;
  if (!(name == vrk::Symbol("reload_loop::fpweapon"))) {
    PlayOnModel(pd, "special1");
    return;
  }
  // One round per cycle; the next cycle is queued behind this one.
  ReloadFromReserve(pd.inventory);
  Weapon* weapon = SelectedPrimary(pd);
  if (CanReload(pd.inventory, kReloadClipNotFull) && StartReload(owner, pd, playerTune, weapon)) {
    PlayOnModel(pd, "special1");
    PlayReloadSound(owner, pd, playerTune, weapon->id, GetWeaponData(weapon->id));
    return;
  }
  ReturnPlayerLayerToIdle(owner, kBodyLayer);
  done = 1;
}

bool ReloadLoopAction::Allows(int32_t t) {
  if (t == kActionShot || t == kActionDetonate) {
    const Weapon* weapon = SelectedPrimary(*playerData);
    if (weapon == nullptr) return false;
    if (playerData->buttonDown[kButtonAttack] != 0) return weapon->clip != 0;
    return weapon->clip >= GetWeaponData(weapon->id).AmmoPerShot();
  }
  return IsSideAction(t);
}

void ReloadLoopAction::Interrupt(int32_t reason) {
  if (reason >= kActionThrow && reason <= kActionCarry && !done) playerData->reloadRequested = 1;
}

UseItemAction::UseItemAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, float seconds)
    : WeaponAction(o, pd, tune), timeLeft(seconds) {
  type = kActionUseItem;
}

void UseItemAction::Update() {
  CountDown(timeLeft, playerData->frameTime);
  if (timeLeft <= 0.0f) done = 1;
}

SwitchOutAction::SwitchOutAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, int32_t target)
    : WeaponAction(o, pd, tune), targetId(target) {
  type = kActionSwitch;
  LeaveScope(*pd);
  pd->itemSwitchTime = 0.0f;
  pd->pendingPrimaryId = target;
  accepted = PlayPlayerAnimation(o, "switch_out", kBodyLayer) ? 1 : 0;
}

void SwitchOutAction::Complete() { SelectPrimaryWeaponNow(targetId, owner, *playerData, playerTune); }

void SwitchOutAction::Update() {
  const vrk::Symbol name = PlayerLayerName(owner, kBodyLayer);
  if (!accepted || !PlayerHasAnimation(owner) || name.IsEmpty() || PlayerLayerFinished(owner, kBodyLayer)) {
    done = 1;
    Complete();
  }
}

bool SwitchOutAction::Allows(int32_t t) { return t == kActionSwitch; }
int32_t SwitchOutAction::PendingWeaponId() { return targetId; }

void SwitchOutAction::Interrupt(int32_t reason) {
  // A new switch request cuts the animation short; a switch that already
  // completed is not completed twice.
  if (reason != kActionSwitch || done) return;
  done = 1;
  Complete();
}

SwitchInAction::SwitchInAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, int32_t id)
    : WeaponAction(o, pd, tune), weaponId(id) {
  type = kActionSwitch;
  LeaveScope(*pd);
  pd->itemSwitchTime = 0.0f;
}

void SwitchInAction::Start() {
  PlayerData& pd = *playerData;
  started = 1;
  const WeaponRecord rec = GetWeaponData(weaponId);
  if (owner != nullptr) vrk::PlaySound(rec.Name(WeaponRecordOffset::kSwitchInSound), &owner->GetPosition());
  const InventoryWeapon* weapon = FindWeapon(pd.inventory.primary, weaponId);
  // An empty ice pick or detonation pack is brought up ready to use.
  const bool prep = (weaponId == kIcePickId || weaponId == kDetpackId) && weapon != nullptr && weapon->clip == 0;
  if (!PlayPlayerAnimation(owner, prep ? "shoot_prep" : "switch_in", kBodyLayer)) {
    ReturnPlayerLayerToIdle(owner, kBodyLayer);
    done = 1;
    return;
  }
  if (pd.viewModel != nullptr) {
    if (prep) {
      RefreshViewModelIdle(owner, pd);
    } else {
      PlayOnModel(pd, "switch_in");
    }
  }
  const vrk::Symbol base = PlayerLayerBaseName(owner, 0);
  if (!base.IsEmpty()) PlayPlayerAnimation(owner, base.GetText(), 0);
}

void SwitchInAction::Update() {
  if (!started) return Start();
  // A layer that plays nothing any more has nothing left to wait for.
  const vrk::Symbol name = PlayerLayerName(owner, kBodyLayer);
  if (name.IsEmpty() || PlayerLayerFinished(owner, kBodyLayer)) done = 1;
}

bool SwitchInAction::Allows(int32_t t) { return t == kActionSwitch; }

bool StartReload(vrk::Creature* o, PlayerData& pd, const PlayerTune* tune, Weapon* weapon) {
  if (pd.health <= 0.0f) return false;
  if (weapon == nullptr) weapon = SelectedPrimary(pd);
  if (weapon == nullptr) return false;
  if (weapon->clip >= weapon->clipSize || weapon->kind != kWeaponKindOrdinary) return false;
  const AmmoEntry* entry = FindAmmoEntry(pd.inventory, weapon->ammoType);
  if (entry == nullptr || entry->current <= 0) return false;
  if (weapon->id == kShotgunId) {
    AppendAction(pd, new ReloadLoopAction(o, &pd, tune));
  } else {
    AppendAction(pd, new ReloadAction(o, &pd, tune, weapon->reloadTime));
  }
  PlayPlayerAnimation(o, "reload", kBodyLayer);
  if (pd.viewModel != nullptr) {
    const char* name = "reload";
    if (weapon->id == kRocketLauncherId && !(PlayerLayerName(pd.viewModel, kModelLayer) == vrk::Symbol("special1")))
      name = "special2";
    PlayOnModel(pd, name);
  }
  return true;
}

bool RequestReload(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  if (IsActionBlocked(pd, kActionReload)) return false;
  CancelActions(pd, kActionReload);
  return StartReload(player.GetOwner(), pd, &player.Tune(), SelectedPrimary(pd));
}

RefireAction* QueueRefire(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, float seconds) {
  return new RefireAction(o, pd, tune, seconds);
}

// Leaving the scope view resets the zoom to the default view at once (the
// camera too, so the next weapon does not inherit the zoomed view), and
// stops the scope's loop and screen effect.
void LeaveScope(PlayerData& pd) {
  SetScoped(false, pd, nullptr, true);
  ResetZoom(pd);
}

void RefreshViewModelIdle(vrk::Creature*, PlayerData& pd) {
  if (pd.viewModel == nullptr) return;
  // The model's two animation-hold flags.
  pd.viewModel->ClearSecondFlagBits((1u << 7) | (1u << 8));
  const InventoryWeapon* weapon = GetSelectedPrimary(pd.inventory);
  PlayOnModel(pd, weapon != nullptr && weapon->clip != 0 ? "idle" : "idle2");
}

void StopReloadAnimation(vrk::Creature* o, PlayerData& pd) {
  if (!(PlayerLayerBaseName(o, kBodyLayer) == vrk::Symbol("reload"))) return;
  ReturnPlayerLayerToIdle(o, kBodyLayer);
  ReturnPlayerLayerToIdle(o, 2);
  RefreshViewModelIdle(o, pd);
}

}  // namespace game
