#include "game/weapons/RocketLauncher.h"

#include <cmath>
#include <numbers>

#include "collision/WorldSweep.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/WeaponActions.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;

namespace {

constexpr int32_t kBodyLayer = 1;
// The segment behind the muzzle a rocket's launch point is tested along,
// and how far before a wall it then starts.
constexpr float kLaunchBackoff = 36.0f;
constexpr uint32_t kLaunchMask = 0x80040;
constexpr uint32_t kLaunchFlags = 2;
// Identity answers of creatures that cannot be locked.
constexpr int32_t kUnlockableFirst = 16;
constexpr int32_t kUnlockableLast = 19;
// State word bits: gone from the world (flagged dead), culled or
// suspended.
constexpr uint32_t kDeadBit = vrk::Creature::kUnbirthed;
constexpr uint32_t kUnavailableBits =
    vrk::Creature::kCulledByDistance | vrk::Creature::kCulledByVolume | vrk::Creature::kSuspended;
// Cap on the missiles of one salvo, whatever the record says.
constexpr int32_t kMaxSalvo = 64;

// The lock-on sub-record.
namespace Lock {
constexpr uint32_t kMissileClass = 4;
constexpr uint32_t kMaxLocks = 8;
constexpr uint32_t kMinHold = 12;
constexpr uint32_t kLockDelay = 16;
constexpr uint32_t kRange = 20;
constexpr uint32_t kLockSound = 24;
constexpr uint32_t kRefusalSound = 28;
constexpr uint32_t kRingRadius = 32;
constexpr uint32_t kBaseAngle = 36;
constexpr uint32_t kNotReadyColour = 60;
}  // namespace Lock

float RandomIn(float low, float high) {
  const float u = static_cast<float>(vrk::GetRandom().Next()) * 0x1p-32f;
  return low + u * (high - low);
}

vrk::Vector3 Add(const vrk::Vector4& p, const vrk::Vector3& v) { return vrk::Vector3(p.x + v.x, p.y + v.y, p.z + v.z); }

bool WithinRange(const vrk::Creature& owner, const vrk::Creature& target, float range) {
  const vrk::Vector4& a = owner.GetPosition();
  const vrk::Vector4& b = target.GetPosition();
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz <= range * range;
}

// The identify query; true when the answer says the creature cannot be
// locked.
bool RefusesLock(vrk::Creature* target) {
  IdentifyQuery query;
  SendGameMessage(target, query);
  query.creature.Reset();
  return query.identity >= kUnlockableFirst && query.identity <= kUnlockableLast;
}

bool IsTracked(const PlayerData& pd, const vrk::Creature* target) {
  for (const vrk::WeakRef& h : pd.trackedCreatures) {
    if (HandleCreature(h) == target) return true;
  }
  return false;
}

void PlayRefusal(const char* sound, const PlayerTune* tune, const vrk::Vector4& at) {
  if (sound == nullptr && tune != nullptr) sound = tune->Name(PlayerTuneOffset::kDeniedSound);
  vrk::PlaySound(sound, &at);
}

}  // namespace

void DropWeaponLocks(PlayerData& pd) {
  pd.trackedCreatures.clear();
  pd.lockTime = 0.0f;
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->ClearLockMarkers();
}

void RocketLauncher::OnDeselect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  DropWeaponLocks(pd);
}

void RocketLauncher::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune,
                                    const WeaponRecord& rec) {
  if (o == nullptr) return;
  const ShotAim aim = ComputeShotAim(*o, pd, false, rec.F(R::kYawSpread), rec.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*o, this, aim, pd, false, true);
  const WeaponRecordView lock = rec.Sub(R::kLockOnRecord, WeaponSubRecordSize::kLockOn);
  if (pd.buttonDown[kButtonAlternateAttack] != 0 && lock) {
    AcquireLock(pd, o, lock);
    PruneLocks(pd, o, lock);
  }
  if (!pd.trackedCreatures.empty()) ShowReticle(pd, rec, lock);
  if (IsPrimaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionShot)) {
    FireRocket(pd, o, tune, rec, aim, muzzle);
  } else if (pd.buttonReleased[kButtonAlternateAttack] != 0 && LocksOn()) {
    ReleaseSalvo(pd, o, tune, rec, lock, aim, muzzle);
  }
  UpdateLockLight(pd, rec);
  if (!pd.trackedCreatures.empty()) {
    pd.lockTime += pd.frameTime;
  } else {
    pd.lockTime = 0.0f;
  }
}

void RocketLauncher::UpdateLockLight(PlayerData& pd, const WeaponRecord& rec) {
  const bool locked = !pd.trackedCreatures.empty();
  if (locked != (lockLightOn != 0)) SwitchWeaponLight(pd, rec, locked);
  lockLightOn = locked ? 1 : 0;
}

// The crosshair target becomes a lock once it has been there long enough,
// is hostile, alive, in range, not yet locked and answers as lockable.
void RocketLauncher::AcquireLock(PlayerData& pd, vrk::Creature* o, const WeaponRecordView& lock) {
  vrk::Creature* target = HandleCreature(pd.crosshairCreature);
  if (target == nullptr || static_cast<int32_t>(pd.trackedCreatures.size()) >= lock.I(Lock::kMaxLocks)) return;
  if (pd.crosshairTime < lock.F(Lock::kLockDelay) || (target->GetStateWord() & kDeadBit) != 0) return;
  if (!WithinRange(*o, *target, lock.F(Lock::kRange)) || pd.crosshairKind != 0 || IsTracked(pd, target)) return;
  if (RefusesLock(target)) return;
  vrk::PlaySound(lock.Name(Lock::kLockSound), nullptr);
  pd.trackedCreatures.push_back(CountedHandle(target));
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->AddLockMarker(target);
}

// Drops locks on creatures that are gone, dead, culled or suspended, out of
// range or no longer lockable; last entry first.
void RocketLauncher::PruneLocks(PlayerData& pd, vrk::Creature* o, const WeaponRecordView& lock) {
  for (size_t i = pd.trackedCreatures.size(); i-- > 0;) {
    vrk::Creature* target = HandleCreature(pd.trackedCreatures[i]);
    const bool drop = target == nullptr || (target->GetStateWord() & (kDeadBit | kUnavailableBits)) != 0 ||
                      !WithinRange(*o, *target, lock.F(Lock::kRange)) || RefusesLock(target);
    if (!drop) continue;
    if (PlayerHUDLink* hud = GetPlayerHUDLink(); hud != nullptr && target != nullptr) hud->RemoveLockMarker(target);
    pd.trackedCreatures.erase(pd.trackedCreatures.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void RocketLauncher::ShowReticle(PlayerData& pd, const WeaponRecord& rec, const WeaponRecordView& lock) {
  PlayerHUDLink* hud = GetPlayerHUDLink();
  if (hud == nullptr) return;
  const bool notReady = IsActionBlocked(pd, kActionDetonate) ||
                        pd.timeSincePressed[kButtonAlternateAttack] < lock.F(Lock::kMinHold) ||
                        static_cast<int32_t>(clip) < rec.AmmoPerShot();
  if (!notReady) {
    hud->SetReticleColour(vrk::Vector4(1, 1, 1, 1));
  } else if (lock) {
    const uint32_t c = Lock::kNotReadyColour;
    hud->SetReticleColour(vrk::Vector4(lock.F(c), lock.F(c + 4), lock.F(c + 8), lock.F(c + 12)));
  } else {
    hud->SetReticleColour(vrk::Vector4(1, 1, 1, 0.3f));
  }
}

void RocketLauncher::FireRocket(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec,
                                const ShotAim& aim, const vrk::Vector4& muzzle) {
  const int32_t limit = rec.I(R::kMaxLiveShots);
  if (limit >= 0 && effectObjects.size() >= static_cast<size_t>(limit)) {
    // Too many rockets alive: the refusal, at the first-person model when
    // there is one.
    const vrk::Creature* at = pd.viewModel != nullptr ? pd.viewModel : o;
    PlayRefusal(nullptr, tune, at->GetPosition());
    return;
  }
  if (!TakeClipRound(pd)) {
    ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
    return;
  }
  CancelActions(pd, kActionAny);
  AppendAction(pd, QueueRefire(o, &pd, tune, triggerHoldLimit));
  PlayPlayerAnimation(o, "shoot", kBodyLayer);
  vrk::PlaySound(rec.Name(R::kClassShotSound), &muzzle);
  PlayOnViewModel(pd, "fire");
  pd.viewKick = -rec.F(R::kPrimaryKick);
  PlayShotRumble(rec.Name(R::kPrimaryRumble));
  if (const char* rocketClass = rec.Name(R::kRocketClass)) {
    const vrk::Vector3 direction = AimDirection(aim);
    const vrk::Vector3 inherited(pd.velocity.x + pd.externalVelocity.x, pd.velocity.y + pd.externalVelocity.y,
                                 pd.velocity.z + pd.externalVelocity.z);
    GameCallback* context = NewShotCallback(id, 0);
    ++GetPlayerStats().shotsFired;
    // A wall just before the muzzle: the rocket starts well before it.
    const vrk::Vector3 end(muzzle.x, muzzle.y, muzzle.z);
    vrk::Vector3 hitAt = end;
    const vrk::Vector3 start(end.x - kLaunchBackoff * direction.x, end.y - kLaunchBackoff * direction.y,
                             end.z - kLaunchBackoff * direction.z);
    vrk::CollisionSummary hit;
    vrk::Vector3 launch = end;
    if (vrk::CollideLineSegmentAndWorld(start, hitAt, o, nullptr, &hit, kLaunchMask, kLaunchFlags)) {
      launch = vrk::Vector3(hitAt.x - kLaunchBackoff * direction.x, hitAt.y - kLaunchBackoff * direction.y,
                            hitAt.z - kLaunchBackoff * direction.z);
    }
    // SpawnProjectile takes the context reference.
    vrk::Creature* rocket = SpawnProjectile(o, rocketClass, launch, direction, inherited, vrk::Vector3(), nullptr,
                                            context, LocalLaunchMode());
    if (rocket != nullptr) effectObjects.push_back(CountedHandle(rocket));
  }
  if (pd.viewModel != nullptr) PlayOnViewModel(pd, "fire");
  PlayMuzzleEffects(pd, rec);
  NotifyWeaponFired(pd, tune);
  SendWeaponsFire(pd, id, false, false, false);
}

void RocketLauncher::ReleaseSalvo(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec,
                                  const WeaponRecordView& lock, const ShotAim& aim, const vrk::Vector4& muzzle) {
  if (pd.trackedCreatures.empty() || IsActionBlocked(pd, kActionDetonate) ||
      pd.timeSincePressed[kButtonAlternateAttack] < lock.F(Lock::kMinHold)) {
    PlayRefusal(lock.Name(Lock::kRefusalSound), lock ? nullptr : tune, muzzle);
    return;
  }
  if (!ConsumeAmmo(rec)) {
    ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
    return;
  }
  CancelActions(pd, kActionAny);
  AppendAction(pd, QueueRefire(o, &pd, tune, rec.F(R::kRefireDelay)));
  PlayShotRumble(rec.Name(R::kShotRumble));
  PlayPlayerAnimation(o, "shoot", kBodyLayer);
  vrk::PlaySound(rec.Name(R::kFireSound), &muzzle);
  PlayOnViewModel(pd, "special1");
  pd.viewKick = -rec.F(R::kAlternateKick);
  StartShotPulse(pd, tune);
  if (lock) LaunchSalvo(pd, o, lock, aim, muzzle);
  NotifyWeaponFired(pd, tune);
  SendWeaponsFire(pd, id, true, false, false);
}

// A ring of missiles around the aim axis, each turned off the aim by a
// random pitch (scaled by 1 - 2 floor(i / 2)) and a random yaw (left and
// right alternately), homing on the locked targets in turn.
void RocketLauncher::LaunchSalvo(PlayerData& pd, vrk::Creature* o, const WeaponRecordView& lock, const ShotAim& aim,
                                 const vrk::Vector4& muzzle) {
  const vrk::Vector3 direction = AimDirection(aim);
  ++GetPlayerStats().shotsFired;
  GameCallback* context = NewShotCallback(id, 1);
  const int32_t count = std::min(lock.I(Lock::kMaxLocks), kMaxSalvo);
  const float radius = lock.F(Lock::kRingRadius);
  const float base = lock.F(Lock::kBaseAngle);
  const char* missileClass = lock.Name(Lock::kMissileClass);
  for (int32_t i = 0; i < count; ++i) {
    vrk::Creature* target = pd.trackedCreatures.empty()
                                ? nullptr
                                : HandleCreature(pd.trackedCreatures[static_cast<size_t>(i) % pd.trackedCreatures.size()]);
    const float roll = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(count);
    const vrk::Vector3 ring = TurnByAim(vrk::Vector3(0.0f, -radius * std::sin(roll), radius * std::cos(roll)), aim);
    ShotAim turn;
    turn.angles[1] = RandomIn(0.25f * base, 0.75f * base) * (1.0f - 2.0f * static_cast<float>(i / 2));
    turn.angles[2] = RandomIn(0.5f * base, 1.5f * base) * (2.0f * static_cast<float>(i % 2) - 1.0f);
    const vrk::Vector3 heading = TurnByAim(direction, turn);
    context->AddRef();  // SpawnProjectile takes one reference
    SpawnProjectile(o, missileClass, Add(muzzle, ring), heading, vrk::Vector3(), vrk::Vector3(), target, context,
                    LocalLaunchMode());
  }
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->ClearLockMarkers();
  context->Release();
}

}  // namespace game
