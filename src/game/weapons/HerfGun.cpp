#include "game/weapons/HerfGun.h"

#include <algorithm>
#include <cmath>

#include "collision/ProbeAccelerator.h"
#include "collision/WorldSweep.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponActions.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/LineOfSight.h"

namespace game {

namespace {

namespace R = WeaponRecordOffset;

constexpr const char* kReader = "gunammolist_net HERF record";
constexpr int32_t kRumbleController = 0;
constexpr uint32_t kSweepMask = 0x80000;
constexpr uint32_t kSweepFlags = 6;
constexpr int32_t kCreatureCollideable = 3;  // Collideable::GetKind of a creature
// Engine state flags 34 to 36 (bits 2 to 4 of the state word): the
// creature is leaving the world.
constexpr uint32_t kGoneStateBits = (1u << 2) | (1u << 3) | (1u << 4);
constexpr int32_t kIdentityNotATarget = 18;
constexpr int32_t kNoTeamGroup = 18;
constexpr int32_t kViewModelArcNode = 5;
constexpr int32_t kOwnerArcNode = 20;
constexpr int32_t kElectroMagnetic = 7;
constexpr int32_t kHazard = 5;
constexpr int32_t kMaxCandidates = 64;
constexpr uint32_t kViewModelHoldFlags = (1u << 7) | (1u << 8);
// The gun's own use of record 24 and 28: the damage of a pulse.
constexpr uint32_t kHazardDamage = 24;
constexpr uint32_t kEmDamage = 28;

const HerfNetwork* s_network = nullptr;

uint32_t NetReference(vrk::Creature* c) {
  return s_network != nullptr && s_network->referenceOf != nullptr ? s_network->referenceOf(c) : 0;
}

int32_t ChainGroup() {
  return s_network != nullptr && s_network->chainGroup != nullptr ? s_network->chainGroup() : kNoTeamGroup;
}

bool Unusable(const vrk::Creature* c) {
  return c == nullptr || (c->GetStateWord() & (vrk::Creature::kStatic | kGoneStateBits)) != 0;
}

vrk::Vector3 Position3(const vrk::Creature& c) {
  const vrk::Vector4& p = c.GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

float DistanceSquared(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

const char* SubName(const WeaponRecordView& sub, uint32_t offset) { return sub.Name(offset); }


void StartEffectOnModel(vrk::Creature* model, const char* name, vrk::WeakRef* handle) {
  if (model == nullptr || name == nullptr) return;
  vrk::WeakRef started = vrk::StartCreatureEffectHandle(vrk::Symbol(name), model, 0);
  if (handle != nullptr) *handle = started;
}

}  // namespace

void SetHerfNetwork(const HerfNetwork* network) { s_network = network; }
const HerfNetwork* GetHerfNetwork() { return s_network; }

const BehaviorFxDesc* ReadHerfArcs(const WeaponRecord& rec, int32_t& count) {
  const WeaponRecordView sub = rec.Sub(R::kHerfRecord, WeaponSubRecordSize::kHerf);
  count = sub.I(40);
  const auto at = console::Ptr32<const BehaviorFxDesc>::FromRaw(static_cast<uint32_t>(sub.I(36)));
  const BehaviorFxDesc* descs =
      count != 0 ? CheckBehaviorFxDescs(at, count, vrk::RecordExtent(sub.List()), kReader) : nullptr;
  if (descs == nullptr) count = 0;
  return descs;
}

bool ReadHerfParams(const WeaponRecord& rec, HerfParams& out) {
  const WeaponRecordView sub = rec.Sub(R::kHerfRecord, WeaponSubRecordSize::kHerf);
  if (!sub) return false;
  out.projectileClass = SubName(sub, 0);
  out.lockRange = sub.F(4);
  out.lockRadius = sub.F(8);
  out.coneHalfAngle = sub.F(16);
  out.linkInterval = sub.F(20);
  out.linkSearchRadius = sub.F(24);
  out.linkMaxDistance = sub.F(28);
  out.maxTargets = static_cast<uint32_t>(sub.I(32));
  out.reacquireDelay = sub.F(44);
  out.searchEffect = SubName(sub, 48);
  out.endEffect = SubName(sub, 52);
  return true;
}

HerfGun::HerfGun(const WeaponRecord& rec, PlayerData* pd, const PlayerTune* tune, vrk::Creature* o)
    : Weapon(rec, pd, tune, o) {
  int32_t count = 0;
  const BehaviorFxDesc* arcs = ReadHerfArcs(rec, count);
  if (arcs != nullptr && count > 0) arcEffects = std::make_unique<BehaviorFxSet>(o, arcs, count);
  static const vrk::Symbol* probeName = new vrk::Symbol("player_herf_probe");
  probe = vrk::CreateProbeAccelerator(*probeName);
}

HerfGun::~HerfGun() {
  if (probe != nullptr) vrk::DestroyProbeAccelerator(probe);
}

void HerfGun::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (pd.buttonPressed[kButtonAttack] != 0 && clip != 0) {
    lightOn = 1;
    SwitchWeaponLight(pd, rec, true);
  } else if (pd.buttonReleased[kButtonAttack] != 0 && lightOn != 0) {
    SwitchWeaponLight(pd, rec, false);
  }
  bool primaryTaken = false;
  if (pd.buttonDown[kButtonAttack] != 0 && primaryLatched == 0 && !IsActionBlocked(pd, kActionShot)) {
    primaryTaken = true;
    primaryLatched = 1;
    if (clip != 0) {
      CancelActions(pd, kActionAny);
      AppendAction(pd, new HerfFireAction(this, rec, o, &pd, tune));
    } else if (!IsActionBlocked(pd, kActionReload)) {
      if (!CanReload(pd.inventory, kReloadClipEmpty, this)) {
        DryFire(rec, o, tune);
      } else if (StartReload(o, pd, tune, this)) {
        PlayReloadSound(o, pd, tune, id, rec);
      }
    }
  }
  if (!primaryTaken && IsSecondaryTriggerActive(*this, pd) && secondaryLatched == 0 &&
      !IsActionBlocked(pd, kActionDetonate)) {
    secondaryLatched = 1;
    Fire(pd, o, tune, rec);
  }
  const WeaponAction* current = CurrentAction(pd);
  if (pd.buttonReleased[kButtonAttack] != 0 || current != nullptr) primaryLatched = 0;
  if (pd.buttonReleased[kButtonAlternateAttack] != 0 || current != nullptr) secondaryLatched = 0;
}

void HerfGun::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  if (pd.buttonDown[kButtonAttack] != 0) {
    primaryLatched = 0;
  } else if (pd.buttonDown[kButtonAlternateAttack] != 0) {
    secondaryLatched = 0;
  }
}

void HerfGun::Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* o,
                        PlayerData& pd, const PlayerTune* tune) {
  GetPlayerStats().shotsFired += 1;
  PlayPlayerAnimation(o, "shoot_secondary", 1);
  if (pd.viewModel != nullptr) {
    pd.viewModel->ClearSecondFlagBits(kViewModelHoldFlags);
    PlayPlayerAnimation(pd.viewModel, "special1", 0);
  }
  if (const char* rumble = rec.Name(R::kShotRumble)) {
    if (RumbleManager* manager = GetRumbleManager()) manager->Play(rumble, kRumbleController);
  }
  HerfParams params;
  if (!ReadHerfParams(rec, params)) return;
  StartShotPulse(pd, tune);
  if (params.projectileClass == nullptr) return;
  const vrk::Vector3 velocity(pd.velocity.x + pd.externalVelocity.x, pd.velocity.y + pd.externalVelocity.y,
                              pd.velocity.z + pd.externalVelocity.z);
  SpawnProjectile(o, params.projectileClass, vrk::Vector3(muzzle.x, muzzle.y, muzzle.z), AimDirection(aim), velocity,
                  vrk::Vector3(), nullptr, nullptr, LaunchMode::kPooled);
}

HerfFireAction::HerfFireAction(HerfGun* w, const WeaponRecord& rec, vrk::Creature* o, PlayerData* pd,
                               const PlayerTune* tune)
    : WeaponAction(o, pd, tune), weapon(w), record(rec) {
  type = kActionShot;
  hasParams = ReadHerfParams(rec, params);
  if (owner != nullptr) vrk::PlaySoundWithHandle(rec.Name(R::kClassLoopSound), &burstSound, &owner->GetPosition());
  if (const char* rumble = rec.Name(R::kPrimaryRumble)) {
    if (RumbleManager* manager = GetRumbleManager()) rumbling = manager->Play(rumble, kRumbleController) ? 1 : 0;
  }
  pd->herfActive = 1;
  pd->herfTargets.clear();
}

HerfFireAction::~HerfFireAction() {
  vrk::EffectHandle::Release(&searchEffect);
  vrk::StopSoundHandle(&burstSound);
  StopArcs();
  if (rumbling != 0) {
    if (RumbleManager* manager = GetRumbleManager()) manager->Stop(record.Name(R::kPrimaryRumble), kRumbleController);
  }
  playerData->herfActive = 0;
  playerData->herfTargets.clear();
}

bool HerfFireAction::Allows(int32_t t) {
  switch (t) {
    case kActionThrow:
    case kActionBiomod:
    case kActionMelee:
    case kActionLadder:
    case kActionCarry:
    case kActionSwitch:
    case kActionZoom:
      return true;
    default:
      return false;
  }
}

void HerfFireAction::Update() {
  PlayerData& pd = *playerData;
  if (pd.buttonDown[kButtonAttack] == 0 || weapon == nullptr || owner == nullptr) {
    done = 1;
    if (searchEffect.GetRaw() != nullptr) {
      vrk::EffectHandle::Release(&searchEffect);
      StartEffectOnModel(pd.viewModel, hasParams ? params.endEffect : nullptr, nullptr);
    }
    return;
  }
  if (targets.empty()) {
    Acquire();
  } else {
    MaintainChain();
  }
  timeLeft = std::max(timeLeft - pd.frameTime, 0.0f);
  if (timeLeft == 0.0f) Pulse();
  if (done != 0) return;
  UpdateSearchEffect();
  if (!targets.empty() && weapon->arcEffects) weapon->arcEffects->Update(pd.frameTime);
  if (burstSound != nullptr) {
    const ShotAim aim = ComputeShotAim(*owner, pd, false, 0.0f, 0.0f);
    burstSound->SetPosition(ComputeMuzzlePosition(*owner, weapon, aim, pd, false, true));
  }
  Publish();
}

bool HerfFireAction::IsHerfTarget(vrk::Creature* c) const {
  if (c == owner || Unusable(c) || NetReference(c) == 0) return false;
  return std::none_of(targets.begin(), targets.end(), [c](const vrk::WeakRef& t) { return HandleCreature(t) == c; });
}

void HerfFireAction::Acquire() {
  reacquireTimer = std::max(reacquireTimer - playerData->frameTime, 0.0f);
  if (reacquireTimer != 0.0f || !hasParams || owner == nullptr) return;
  const vrk::Matrix& view = playerData->viewMatrix;
  const vrk::Vector3 eye(view.m[3][0], view.m[3][1], view.m[3][2]);
  const float range = params.lockRange;
  vrk::Vector3 end(eye.x + view.m[0][0] * range, eye.y + view.m[0][1] * range, eye.z + view.m[0][2] * range);
  vrk::CollisionSummary hit;
  if (!vrk::CollideSphereAndWorld(eye, end, params.lockRadius, owner, nullptr, &hit, kSweepMask, kSweepFlags)) return;
  vrk::Collideable* what = hit.owner.get();
  if (what == nullptr || what->GetKind() != kCreatureCollideable) return;
  auto* target = static_cast<vrk::Creature*>(what);
  if (!IsHerfTarget(target)) return;
  targets.push_back(CountedHandle(target));
  if (playerData->viewModel != nullptr) {
    StartArc(playerData->viewModel, kViewModelArcNode, target, true);
  } else {
    StartArc(owner, kOwnerArcNode, target, false);
  }
  linkTimer = params.linkInterval;
}

void HerfFireAction::MaintainChain() {
  if (ChainBroken()) {
    ResetChain();
    return;
  }
  linkTimer = std::max(linkTimer - playerData->frameTime, 0.0f);
  if (linkTimer == 0.0f && targets.size() < params.maxTargets) GrowChain();
}

// Any target that is gone, answers as no target, leaves the cone (the first
// one), strays too far from its neighbour or loses sight of it breaks the
// whole chain.
bool HerfFireAction::ChainBroken() const {
  vrk::Creature* previous = owner;
  const float maxSquared = params.linkMaxDistance * params.linkMaxDistance;
  for (size_t i = 0; i < targets.size(); ++i) {
    vrk::Creature* t = HandleCreature(targets[i]);
    if (Unusable(t) || previous == nullptr) return true;
    IdentifyQuery identify;
    if (SendGameMessage(t, identify) && identify.identity == kIdentityNotATarget) return true;
    const vrk::Vector3 from = Position3(*previous), to = Position3(*t);
    if (i == 0) {
      vrk::Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const float yaw = owner->GetOrientation().z;
      const float dot = length > 0.0f ? (d.x * std::cos(yaw) + d.y * std::sin(yaw)) / length : 1.0f;
      if (dot < std::cos(params.coneHalfAngle)) return true;
    }
    if (DistanceSquared(from, to) > maxSquared) return true;
    if (!vrk::CheckLineOfSightNow(t, previous, weapon->probe, true)) return true;
    previous = t;
  }
  return false;
}

void HerfFireAction::ResetChain() {
  targets.clear();
  linkTimer = 0.0f;
  reacquireTimer = params.reacquireDelay;
  StopArcs();
}

// The nearest creature of the chain's group near the last target that may
// join and that the last target sees.
void HerfFireAction::GrowChain() {
  vrk::Creature* last = HandleCreature(targets.back());
  if (last == nullptr) return;
  vrk::Creature* found[kMaxCandidates];
  const vrk::Vector3 at = Position3(*last);
  const int n = BroadcastGroups::CollectInRange(ChainGroup(), at, params.linkSearchRadius, found, kMaxCandidates);
  vrk::Creature* best = nullptr;
  float bestSquared = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (!IsHerfTarget(found[i]) || !vrk::CheckLineOfSightNow(last, found[i], weapon->probe, true)) continue;
    const float d = DistanceSquared(at, Position3(*found[i]));
    if (best == nullptr || d < bestSquared) {
      best = found[i];
      bestSquared = d;
    }
  }
  if (best == nullptr) return;
  targets.push_back(CountedHandle(best));
  linkTimer = params.linkInterval;
  const vrk::MotionParams* motion = last->GetMotionParams();
  const int32_t node = motion != nullptr && motion->points.GetCount() > 1 ? motion->points[1].node : 0;
  StartArc(last, node, best, false);
}

// A pulse takes a round and hurts every target, twice: electromagnetic,
// then hazard. It reports a shot even with an empty chain.
void HerfFireAction::Pulse() {
  PlayerData& pd = *playerData;
  if (!weapon->TakeClipRound(pd)) {
    done = 1;
    return;
  }
  timeLeft = record.F(R::kTriggerHoldLimit);
  PlayPlayerAnimation(owner, "shoot", 1);
  if (pd.viewModel != nullptr) {
    pd.viewModel->ClearSecondFlagBits(kViewModelHoldFlags);
    PlayPlayerAnimation(pd.viewModel, "fire", 0);
  }
  const ShotAim aim = ComputeShotAim(*owner, pd, false, 0.0f, 0.0f);
  StartWeaponLightFlash(record, ComputeMuzzlePosition(*owner, weapon, aim, pd, false, true), aim);
  GameCallback* callback = NewShotCallback(kHazard, 0);
  for (const vrk::WeakRef& handle : targets) {
    vrk::Creature* t = HandleCreature(handle);
    if (t == nullptr) continue;
    for (const auto& [kind, offset] : {std::pair{kElectroMagnetic, kEmDamage}, std::pair{kHazard, kHazardDamage}}) {
      DamageRequest request;
      request.target = t;
      request.type = kind;
      request.position = Position3(*t);
      request.attacker = owner;
      request.networkIdentity = static_cast<uint32_t>(pd.persona);
      callback->AddRef();
      request.source = callback;
      request.amount = record.F(offset);
      request.senderFlag = 1;
      SendDamage(request);
    }
  }
  callback->Release();
  GetPlayerStats().shotsFired += 1;
  NotifyWeaponFired(pd, playerTune);
  SendWeaponsFire(pd, weapon->id, false, false, false);
}

void HerfFireAction::UpdateSearchEffect() {
  if (targets.empty()) {
    if (searchEffect.GetRaw() == nullptr && playerData->buttonDown[kButtonAttack] != 0 && hasParams)
      StartEffectOnModel(playerData->viewModel, params.searchEffect, &searchEffect);
  } else if (searchEffect.GetRaw() != nullptr) {
    vrk::EffectHandle::Release(&searchEffect);
  }
}

// The chain as the rest of the game sees it: the network references of its
// targets, in order, up to the first without one.
void HerfFireAction::Publish() {
  PlayerData& pd = *playerData;
  pd.herfActive = 1;
  pd.herfTargets.clear();
  pd.herfTargets.reserve(targets.size());
  for (const vrk::WeakRef& handle : targets) {
    const uint32_t reference = NetReference(HandleCreature(handle));
    if (reference == 0) break;
    pd.herfTargets.push_back(reference);
  }
}

void HerfFireAction::StartArc(vrk::Creature* from, int32_t node, vrk::Creature* to, bool alternate) {
  if (weapon != nullptr && weapon->arcEffects) weapon->arcEffects->FireFromNode(from, node, to, alternate);
}

void HerfFireAction::StopArcs() {
  if (weapon != nullptr && weapon->arcEffects) weapon->arcEffects->StopAll();
}

}  // namespace game
