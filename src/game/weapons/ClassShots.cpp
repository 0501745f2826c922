#include "game/weapons/ClassShots.h"

#include "game/objects/SendDamage.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/player/DOPlayer.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

constexpr int32_t kBodyLayer = 1;
constexpr int32_t kModelLayer = 0;
constexpr uint32_t kModelHoldFlags = (1u << 7) | (1u << 8);
constexpr int32_t kRumbleController = 0;
constexpr int32_t kCountedShotPassThrough1 = 3;
constexpr int32_t kCountedShotPassThrough2 = 2;

void CountHit(GameCallback*& reference, vrk::Creature*) { CountShotHit(reference); }

}  // namespace

void PlayClassShotAnimations(vrk::Creature* owner, PlayerData& pd) {
  PlayPlayerAnimation(owner, "shoot", kBodyLayer);
  if (pd.viewModel == nullptr) return;
  pd.viewModel->ClearSecondFlagBits(kModelHoldFlags);
  PlayPlayerAnimation(pd.viewModel, "fire", kModelLayer);
}

void PlayWeaponRumble(const char* name) {
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Play(name, kRumbleController);
}

GameCallback* NewShotHitCallback(int32_t weaponId) {
  return new GameCallback(&CountHit, static_cast<uint32_t>(weaponId), 0);
}

void FireCountedInstantHit(vrk::Creature* owner, PlayerData& pd, Weapon& weapon, const WeaponRecord& rec,
                           const ShotAim& aim) {
  GameCallback* callback = NewShotHitCallback(weapon.id);
  // The instant hit releases the reference it is handed; ours follows.
  callback->AddRef();
  FireInstantHit(owner, pd, weapon, rec, aim, kCountedShotPassThrough1, pd.viewModel, kCountedShotPassThrough2,
                 callback);
  ++GetPlayerStats().shotsFired;
  callback->Release();
}

void ReportClassShot(PlayerData& pd, const PlayerTune* tune, int32_t weaponId) {
  NotifyWeaponFired(pd, tune);
  SendWeaponsFire(pd, weaponId, false, false, false);
}

}  // namespace game
