#include "game/weapons/SniperRifle.h"

#include "cinematics/CameraManager.h"
#include "foundation/Symbol.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponFactory.h"
#include "game/weapons/WeaponZoom.h"
#include "render/screen/FullScreenEffect.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;

namespace {

constexpr int32_t kBodyLayer = 1;
constexpr int kScopeSoundSlot = 2;
// Pass-through values of the instant hit: outside and inside the scope.
constexpr int32_t kPassThrough = 3;
constexpr int32_t kScopedPassThrough = 2;
constexpr int32_t kSecondPassThrough = 2;

// The scope sub-record: entry and exit sounds, the two kicks in the view.
namespace Scope {
constexpr uint32_t kEnterSound = 0;
constexpr uint32_t kExitSound = 4;
constexpr uint32_t kPrimaryKick = 8;
constexpr uint32_t kAlternateKick = 12;
}  // namespace Scope

WeaponRecordView ScopeRecord(const WeaponRecord& rec) {
  return rec.Sub(R::kScopeRecord, WeaponSubRecordSize::kScope);
}

void PlayAtOwner(const char* name, vrk::Creature* owner) {
  if (name != nullptr && owner != nullptr) vrk::PlaySound(name, &owner->GetPosition());
}

// The field of view of a 1-based zoom level; -1 when the table lacks it.
float LevelFov(const WeaponRecord& rec, int32_t level) {
  const WeaponRecordView levels = rec.ZoomLevels();
  if (!levels || level < 1 || static_cast<uint32_t>(level) * WeaponSubRecordSize::kZoomLevel > levels.Size())
    return -1.0f;
  return levels.F(static_cast<uint32_t>(level - 1) * WeaponSubRecordSize::kZoomLevel);
}

ShotAim FreshAim(vrk::Creature& owner, const PlayerData& pd, const WeaponRecord& rec) {
  return ComputeShotAim(owner, pd, false, rec.F(R::kYawSpread), rec.F(R::kPitchSpread));
}

}  // namespace

void SniperRifle::UpdateOwned(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune) {
  Weapon::UpdateOwned(pd, o, tune);
  // The scope's screen effect shows in every frame the view is on.
  if (pd.scoped == 0 || tune == nullptr) return;
  if (const char* name = tune->Name(PlayerTuneOffset::kScopeEffect)) {
    if (vrk::FullScreenEffect* effect = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(name)))
      vrk::FullScreenEffectManager::AddActive(effect, 1.0f);
  }
}

void SniperRifle::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (o == nullptr) return;
  if (altShotTimer > 0.0f) {
    altShotTimer -= pd.frameTime;
    if (altShotTimer <= 0.0f) {
      const bool fired = TryShot(pd, o, tune, FreshAim(*o, pd, rec), rec, true);
      altShotTimer = fired ? rec.F(R::kRefireDelay) : 0.0f;
    }
  }
  if (pd.buttonPressed[kButtonScopeZoom] != 0 && !IsActionBlocked(pd, kActionZoom)) PressScope(pd, o, tune, rec);
  const ShotAim aim = FreshAim(*o, pd, rec);
  if (IsPrimaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionShot)) {
    if (!TryShot(pd, o, tune, aim, rec, false)) ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
  } else if (IsSecondaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionDetonate) && altLatch == 0) {
    altLatch = 1;
    Fire(pd, o, tune, rec);
  }
  if (pd.buttonReleased[kButtonAlternateAttack] != 0 || CurrentAction(pd) != nullptr) altLatch = 0;
}

// Off: the zoom-in animation, the view follows when it ends. On: the next
// level, or past the last one back to the normal view.
void SniperRifle::PressScope(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  const WeaponRecordView scope = ScopeRecord(rec);
  if (pd.scoped == 0) {
    PlayAtOwner(scope.Name(Scope::kEnterSound), o);
    const bool animated = PlayPlayerAnimation(o, "sniper_zoomin", kBodyLayer);
    PlayOnViewModel(pd, "special1");
    CancelActions(pd, kActionAny);
    // A body without the zoom-in animation never finishes it: the view
    // goes through the scope at once instead of waiting for good (and
    // blocking every other action).
    if (!animated) return SetScoped(true, pd, tune, true);
    AppendAction(pd, new ZoomAction(true, o, &pd, tune));
    return;
  }
  if (pd.zoomLevel < rec.I(R::kZoomLevelCount)) {
    ++pd.zoomLevel;
    SetZoom(pd, LevelFov(rec, pd.zoomLevel), rec.F(R::kZoomTime));
    return;
  }
  pd.zoomLevel = 0;
  SetZoom(pd, -1.0f, rec.F(R::kZoomTime));
  PlayAtOwner(scope.Name(Scope::kExitSound), o);
  SetScoped(false, pd, tune, false);
  const bool animated = PlayPlayerAnimation(o, "sniper_zoomout", kBodyLayer);
  CancelActions(pd, kActionAny);
  // The view is already back; without the animation there is nothing to wait for.
  if (animated) AppendAction(pd, new ZoomAction(false, o, &pd, tune));
}

void SniperRifle::Discharge(const WeaponRecord& rec, const vrk::Vector4&, const ShotAim& aim, vrk::Creature* o,
                            PlayerData& pd, const PlayerTune* tune) {
  if (TryShot(pd, o, tune, aim, rec, true)) altShotTimer = rec.F(R::kRefireDelay);
}

void SniperRifle::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  altShotTimer = 0.0f;
  if (pd.buttonDown[kButtonAlternateAttack] != 0) altLatch = 0;
}

void SniperRifle::OnDeselect(PlayerData& pd, vrk::Creature*, const PlayerTune* tune, const WeaponRecord&) {
  if (pd.scoped != 0) SetScoped(false, pd, tune, true);
}

bool SniperRifle::ConsumeAmmo(const WeaponRecord& rec) { return CanFire(rec); }

bool SniperRifle::TryShot(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const ShotAim& aim,
                          const WeaponRecord& rec, bool alternate) {
  if (o == nullptr || !TakeClipRound(pd)) return false;
  CancelActions(pd, kActionAny);
  AppendAction(pd, QueueRefire(o, &pd, tune, triggerHoldLimit));
  Shot(pd, o, aim, ComputeMuzzlePosition(*o, this, aim, pd, false, true), rec, alternate);
  return true;
}

void SniperRifle::Shot(PlayerData& pd, vrk::Creature* o, const ShotAim& aim, const vrk::Vector4& muzzle,
                       const WeaponRecord& rec, bool alternate) {
  PlayPlayerAnimation(o, "shoot", kBodyLayer);
  PlayOnViewModel(pd, "fire");
  const WeaponRecordView scope = pd.scoped != 0 ? ScopeRecord(rec) : WeaponRecordView();
  float kick;
  if (scope) {
    kick = scope.F(alternate ? Scope::kAlternateKick : Scope::kPrimaryKick);
  } else {
    kick = rec.F(alternate ? R::kAlternateKick : R::kPrimaryKick);
  }
  pd.viewKick = -kick;
  PlayShotRumble(rec.Name(alternate ? R::kShotRumble : R::kPrimaryRumble));
  vrk::PlaySound(rec.Name(R::kClassShotSound), &muzzle);
  // FireInstantHit releases the callback's reference.
  FireInstantHit(o, pd, *this, rec, aim, pd.scoped != 0 ? kScopedPassThrough : kPassThrough, pd.viewModel,
                 kSecondPassThrough, NewShotCallback(id, 0));
  ++GetPlayerStats().shotsFired;
  NotifyWeaponFired(pd, playerTune);
  SendWeaponsFire(pd, id, alternate, false, false);
}

ZoomAction::ZoomAction(bool allow, vrk::Creature* o, PlayerData* pd, const PlayerTune* tune)
    : WeaponAction(o, pd, tune), allowOthers(allow ? 1 : 0) {
  type = kActionZoom;
}

bool ZoomAction::Allows(int32_t t) {
  const bool sideAction = t == kActionThrow || t == kActionBiomod || t == kActionReload || t == kActionSwitch;
  return sideAction && allowOthers != 0;
}

bool ZoomAction::OnLayerFinished(const vrk::Symbol& name, int32_t) {
  const bool zoomOut = name == vrk::Symbol("sniper_zoomout");
  const bool zoomIn = name == vrk::Symbol("sniper_zoomin");
  if (!zoomOut && !zoomIn) return false;
  done = 1;
  if (zoomIn) SetScoped(true, *playerData, playerTune, true);
  ReturnPlayerLayerToIdle(owner, kBodyLayer);
  return true;
}

void SetScoped(bool enable, PlayerData& pd, const PlayerTune* tune, bool reset) {
  if (enable) {
    if (pd.scoped != 0) return;
    const WeaponRecord rec = GetWeaponData(pd.inventory.primary.selected);
    if (!rec || rec.I(R::kZoomLevelCount) < 1) return;
    ++pd.zoomLevel;
    SetZoom(pd, LevelFov(rec, pd.zoomLevel), rec.F(R::kZoomTime));
    pd.scoped = 1;
    vrk::PlaySoundWithHandle(tune != nullptr ? tune->Name(PlayerTuneOffset::kScopeLoopSound) : nullptr,
                             &pd.soundSlots[kScopeSoundSlot], nullptr);
    return;
  }
  if (pd.scoped != 0) {
    if (reset) {
      pd.zoomLevel = 0;
      SetZoom(pd, -1.0f, 0.0f);
    }
    // Drops the camera's field-of-view override.
    if (vrk::Creature* camera = pd.playerCamera.Get<vrk::Creature>()) {
      vrk::CameraFieldOfViewPayload payload;
      payload.degrees = -1.0f;
      camera->SendMessage(
          vrk::CreatureMessage(vrk::kMsgCameraSetFieldOfView, vrk::CreatureMessage::kModeTargeted, &payload));
    }
    pd.scoped = 0;
  }
  vrk::StopSoundHandle(&pd.soundSlots[kScopeSoundSlot]);
}

}  // namespace game
