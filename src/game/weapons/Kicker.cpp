#include "game/weapons/Kicker.h"

#include <cmath>
#include <algorithm>

#include "collision/WorldSweep.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStates.h"
#include "game/weapons/ChargedShotAction.h"
#include "game/weapons/WeaponActions.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;
namespace K = KickerRecordOffset;

namespace {

constexpr uint32_t kChargeFreeFlag = 28;
constexpr uint32_t kSearchRange = 40;
constexpr uint32_t kExactMuzzle = 124;
constexpr uint32_t kPushEffects = 172;  // pointer to names
constexpr uint32_t kPushEffectCount = 176;
constexpr uint32_t kPullRumble = 368;
constexpr uint32_t kPullEffect = 372;
constexpr uint32_t kEffectNode = 376;
constexpr uint32_t kPushSound = 388;
constexpr uint32_t kPullSound = 392;
constexpr int32_t kKickerNode = 201;
constexpr int32_t kBodyLayer = 1;
constexpr int32_t kRumbleController = 0;
constexpr float kSweepRadius = 2.0f;
constexpr uint32_t kSweepMask = 0x880000;
constexpr uint32_t kSweepFlags = 6;
constexpr float kConeCheckRise = 2.0f;
constexpr float kConeCheckSlack = 6.0f;
constexpr float kKickDamage = 0.01f;
constexpr float kHoldRise = 50.0f;
constexpr float kHoldReach = 30.0f;
constexpr float kPushExemptSeconds = 5.0f;
constexpr float kPulledSeconds = 2.0f;
constexpr int32_t kCreatureCollideable = 3;
// The last-processed frame of a creature never processed.
constexpr uint32_t kNeverProcessed = 0xFFFFFFFFu;
// Engine state flags that make a grabbed object invalid: culled by
// distance, culled by volume, suspended.
constexpr uint32_t kHoldBreakingStates =
    vrk::Creature::kCulledByDistance | vrk::Creature::kCulledByVolume | vrk::Creature::kSuspended;

WeaponRecordView KickerSub(const WeaponRecord& rec) { return rec.Sub(R::kKickerRecord, WeaponSubRecordSize::kKicker); }

bool FreeCharging(const WeaponRecord& rec) {
  return rec.Sub(R::kChargeRecord, WeaponSubRecordSize::kCharge).I(kChargeFreeFlag) != 0;
}

vrk::Vector3 V3(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

float Distance(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Rumble(const char* name) {
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Play(name, kRumbleController);
}

void StartOnModel(const PlayerData& pd, const char* effect, int32_t node) {
  if (effect == nullptr || node < 0 || pd.viewModel == nullptr) return;
  vrk::StartCreatureEffect(vrk::Symbol(effect), pd.viewModel, node);
}

// The first name of the record's push effect list, when it has one.
const char* FirstPushEffect(const WeaponRecord& rec) {
  if (rec.I(kPushEffectCount) == 0) return nullptr;
  const WeaponRecordView list = rec.Sub(kPushEffects, 4);
  return list ? list.Name(0) : nullptr;
}

vrk::Creature* CreatureOf(const vrk::CollisionSummary& hit) {
  vrk::Collideable* owner = hit.owner.get();
  if (owner == nullptr || owner->GetKind() != kCreatureCollideable) return nullptr;
  return static_cast<vrk::Creature*>(owner);
}

bool InGroups(const uint8_t (&mask)[BroadcastGroups::kGroupCount], const vrk::Creature* c) {
  for (int g = 0; g < BroadcastGroups::kGroupCount; ++g) {
    if (mask[g] && BroadcastGroups::IsMember(g, c)) return true;
  }
  return false;
}

vrk::Vector4 KickMuzzle(PlayerBehavior& player, const ShotAim& aim, const WeaponRecord& rec) {
  PlayerData& pd = player.Data();
  const Weapon* weapon = dynamic_cast<const Weapon*>(GetSelectedPrimary(pd.inventory));
  return ComputeMuzzlePosition(*player.GetOwner(), weapon, aim, pd, rec.I(kExactMuzzle) != 0, true);
}

// The first creature the sweep met that was processed during the previous
// frame or later.
vrk::Creature* FirstRecentCreature(const vrk::Array<vrk::CollisionSummary>& hits) {
  const uint32_t frame = vrk::GetCreatureFrame();
  for (const vrk::CollisionSummary& hit : hits) {
    vrk::Creature* c = CreatureOf(hit);
    if (c == nullptr || c->GetLastProcessedFrame() == kNeverProcessed) continue;
    if (c->GetLastProcessedFrame() + 1 >= frame) return c;
  }
  return nullptr;
}

// The cone's candidate is refused when something else stops the sweep to it
// well short of it.
bool ConeCandidateVisible(vrk::Creature* owner, const vrk::Vector3& muzzle, vrk::Creature* candidate) {
  const vrk::Vector3 at = V3(candidate->GetPosition());
  vrk::Vector3 end(at.x, at.y, at.z + kConeCheckRise);
  vrk::CollisionSummary hit;
  if (!vrk::CollideSphereAndWorld(muzzle, end, kSweepRadius, owner, nullptr, &hit, kSweepMask, kSweepFlags))
    return true;
  if (CreatureOf(hit) == candidate) return true;
  return Distance(muzzle, end) + kConeCheckSlack >= Distance(muzzle, at);
}

void ClearHandle(vrk::WeakRef& handle) { handle = vrk::WeakRef(); }

// Counts the timer down while the handle holds a creature; the handle is
// cleared when it runs out.
void ExpireHandle(vrk::WeakRef& handle, float& seconds, float dt) {
  if (HandleCreature(handle) == nullptr) return;
  seconds -= dt;
  if (seconds <= 0.0f) ClearHandle(handle);
}

void LeaveKickerWait(PlayerBehavior& player) {
  if (player.GetStateFactory() == &CreateKickerWaitState) player.EnterState(&CreateIdleState);
}

}  // namespace

// ---------------------------------------------------------------------------
// The weapon

void KickerWeapon::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (!IsPrimaryTriggerActive(*this, pd) && !IsSecondaryTriggerActive(*this, pd)) return;
  if (IsActionBlocked(pd, kActionShot)) return;
  if (!FreeCharging(rec)) {
    const AmmoEntry* entry = FindAmmoEntry(pd.inventory, ammoType);
    if (entry == nullptr || entry->current <= 0) {
      ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
      return;
    }
  }
  CancelActions(pd, kActionAny);
  auto* fire = new KickerFireAction(o, &pd, tune, rec, this);
  if (ChargedShotAction* charged = CreateChargedShotAction(fire, this, rec, o, &pd, tune)) AppendAction(pd, charged);
}

// ---------------------------------------------------------------------------
// The kick

KickerFireAction::KickerFireAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, const WeaponRecord& rec,
                                   Weapon* w)
    : WeaponAction(o, pd, tune), record(rec), weapon(w) {
  type = kActionShot;
  timeLeft = w != nullptr ? w->triggerHoldLimit : 0.0f;
}

bool KickerFireAction::Allows(int32_t t) { return fired && t == kActionCarry; }

void KickerFireAction::SetCharge(float amount) { charge = amount; }

void KickerFireAction::Update() {
  if (fired) {
    CountDown(timeLeft, playerData->frameTime);
    if (timeLeft <= 0.0f) done = 1;
    return;
  }
  fired = 1;
  PlayerBehavior* player = owner != nullptr ? GetPlayerBehavior(owner->GetMainBehavior()) : nullptr;
  if (player == nullptr) return;
  const ShotAim aim = ComputeShotAim(*owner, *playerData, false, record.F(R::kYawSpread), record.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*owner, weapon, aim, *playerData, record.I(kExactMuzzle) != 0, true);
  if (KickerSub(record)) Kick(*player, aim, muzzle);
  NotifyWeaponFired(*playerData, playerTune);
  SendWeaponsFire(*playerData, weapon != nullptr ? weapon->id : KickerWeapon::kId, false, false, false);
}

void KickerFireAction::Kick(PlayerBehavior& player, const ShotAim& aim, const vrk::Vector4& muzzle) {
  PlayerData& pd = *playerData;
  float strength = KickerStrength(KickerSub(record), charge);
  if (charge < 0.0f) {
    strength = -strength;
    Rumble(record.Name(kPullRumble));
    vrk::PlaySound(record.Name(kPullSound), &muzzle);
    StartOnModel(pd, record.Name(kPullEffect), record.I(kEffectNode));
  } else {
    Rumble(record.Name(R::kPrimaryRumble));
    vrk::PlaySound(record.Name(kPushSound), &muzzle);
    StartOnModel(pd, FirstPushEffect(record), record.I(kEffectNode));
  }
  if (!FreeCharging(record) && weapon != nullptr) {
    // Whole units, never more than the entry holds.
    const float units = std::trunc(std::fabs(charge));
    if (AmmoEntry* entry = FindAmmoEntry(pd.inventory, weapon->ammoType)) {
      const int32_t take = units >= static_cast<float>(entry->current) ? entry->current : static_cast<int32_t>(units);
      entry->current -= std::max(take, 0);
    }
  }
  KickerUse(player, HandleCreature(pd.useTarget), aim, record, strength);
  PlayPlayerAnimation(owner, "shoot", kBodyLayer);
}

float KickerStrength(const WeaponRecordView& kicker, float charge) {
  // Charges are paced by whole rounds; anything beyond an int's range is
  // not a charge a record can ask for.
  const float units = std::trunc(std::fabs(charge));
  const float n = std::isfinite(units) ? units : 0.0f;
  return kicker.F(K::kBaseStrength) + (n - 1.0f) * kicker.F(K::kStrengthPerUnit);
}

// ---------------------------------------------------------------------------
// Using the kick

void KickerUse(PlayerBehavior& player, vrk::Creature* target, const ShotAim& aim, const WeaponRecord& rec,
               float strength) {
  const WeaponRecordView kicker = KickerSub(rec);
  if (!kicker) return;
  vrk::Creature* owner = player.GetOwner();
  const vrk::Vector3 from = owner->GetNodePosition(kKickerNode, nullptr);
  StartWeaponLightFlash(rec, vrk::Vector4(from.x, from.y, from.z, 1.0f), aim);
  if (target == nullptr) target = KickerFindTarget(player, strength, aim, rec);
  if (target == nullptr) return;
  if (BroadcastGroups::IsMember(kGrabbableGroup, target)) {
    if (strength < 0.0f) KickerGrab(player, kicker.F(K::kHoldTime), target);
  } else {
    KickerPush(player, strength, target, from, V3(target->GetPosition()));
  }
  KickedNotice notice;
  notice.kickerOwner = owner;
  SendGameMessage(target, notice);
}

vrk::Creature* KickerFindTarget(PlayerBehavior& player, float strength, const ShotAim& aim, const WeaponRecord& rec) {
  uint8_t allowed[BroadcastGroups::kGroupCount] = {};
  for (int g : {0, 1, 3, 8, 23}) allowed[g] = 1;
  if (strength < 0.0f) allowed[kGrabbableGroup] = 1;
  vrk::Creature* owner = player.GetOwner();
  const vrk::Vector3 muzzle = V3(KickMuzzle(player, aim, rec));
  const float range = rec.F(kSearchRange);
  const vrk::Vector3 d = AimDirection(aim);
  vrk::Vector3 end(muzzle.x + d.x * range, muzzle.y + d.y * range, muzzle.z + d.z * range);
  vrk::Array<vrk::CollisionSummary> hits{vrk::kMemGame};
  vrk::CollideSphereAndWorld(muzzle, end, kSweepRadius, owner, nullptr, hits, kSweepMask, kSweepFlags);
  vrk::Creature* hit = FirstRecentCreature(hits);
  if (hit != nullptr && InGroups(allowed, hit)) return hit;
  const float minCosine = std::cos(KickerSub(rec).F(K::kConeHalfAngle));
  vrk::Creature* candidate = BroadcastGroups::FindNearestInCone(owner, allowed, range, minCosine);
  if (candidate == nullptr || !ConeCandidateVisible(owner, muzzle, candidate)) return nullptr;
  return candidate;
}

bool KickerPush(PlayerBehavior& player, float strength, vrk::Creature* target, const vrk::Vector3& from,
                const vrk::Vector3& to) {
  PlayerData& pd = player.Data();
  vrk::Vector3 dir(to.x - from.x, to.y - from.y, to.z - from.z);
  const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (length > 0.0f) dir = vrk::Vector3(dir.x / length, dir.y / length, dir.z / length);
  // A push lifts what lies below the kicker node rather than driving it
  // into the ground.
  if (strength > 0.0f) dir.z = -dir.z;
  AllowPush allow;
  allow.allowed = 1;
  SendGameMessage(target, allow);
  DamageRequest damage;
  damage.target = target;
  damage.type = kDamageKicker;
  damage.amount = kKickDamage;
  damage.position = from;
  damage.attacker = player.GetOwner();
  damage.networkIdentity = static_cast<uint32_t>(pd.persona);
  damage.secondSenderFlag = 1;
  SendDamage(damage);
  ImpulseMessage impulse;
  impulse.impulse = vrk::Vector4(dir.x * strength, dir.y * strength, dir.z * strength, 0.0f);
  impulse.point = target->GetPosition();
  impulse.source = player.GetOwner();
  const bool handled = SendGameMessage(target, impulse);
  if (handled) {
    pd.pushExemptObject = CountedHandle(target);
    pd.pushExemptTime = kPushExemptSeconds;
    if (strength < 0.0f) {
      pd.pulledTarget = CountedHandle(target);
      pd.pulledTime = kPulledSeconds;
      return true;
    }
  }
  ClearHandle(pd.pulledTarget);
  return handled;
}

void KickerGrab(PlayerBehavior& player, float holdTime, vrk::Creature* target) {
  PlayerData& pd = player.Data();
  pd.kickerHoldTime = holdTime;
  pd.kickerHoldElapsed = 0.0f;
  pd.kickerTarget = CountedHandle(target);
  pd.kickerHoldStart = V3(target->GetPosition());
  // A target on its way out is not held.
  if ((target->GetStateWord() & vrk::Creature::kQueuedForDeletion) == 0) player.EnterState(&CreateKickerWaitState);
}

void KickerHoldUpdate(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  vrk::Creature* target = HandleCreature(pd.kickerTarget);
  const bool valid = target != nullptr && (target->GetStateWord() & (vrk::Creature::kStatic | kHoldBreakingStates)) == 0;
  if (!valid) {
    // A grabbed object that died or became static is dropped silently.
    ClearHandle(pd.kickerTarget);
    LeaveKickerWait(player);
  } else if (valid) {
    pd.kickerHoldElapsed += pd.frameTime;
    const vrk::Vector4& base = player.GetOwner()->GetPosition();
    const vrk::Vector3 hold(base.x, base.y, base.z + kHoldRise);
    const vrk::Vector3 at = V3(target->GetPosition());
    if (pd.kickerHoldElapsed < pd.kickerHoldTime && Distance(at, hold) >= kHoldReach) {
      const float t = pd.kickerHoldElapsed / pd.kickerHoldTime;
      const vrk::Vector3& s = pd.kickerHoldStart;
      MotionSet move;
      move.set = 1;
      move.position = vrk::Vector4(s.x + (hold.x - s.x) * t, s.y + (hold.y - s.y) * t, s.z + (hold.z - s.z) * t, 1.0f);
      move.rotation = target->GetOrientation();
      SendGameMessage(target, move);
    } else {
      target->SendMessage(vrk::CreatureMessage(kKickReleaseNoticeId, 0, nullptr));
      ClearHandle(pd.kickerTarget);
      LeaveKickerWait(player);
    }
  }
  ExpireHandle(pd.pulledTarget, pd.pulledTime, pd.frameTime);
  ExpireHandle(pd.pushExemptObject, pd.pushExemptTime, pd.frameTime);
}

}  // namespace game
