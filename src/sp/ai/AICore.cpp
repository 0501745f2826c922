#include "sp/ai/AICore.h"

#include <cmath>

#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "collision/CollisionRegistration.h"
#include "collision/ProbeAccelerator.h"
#include "console/core/Wire.h"
#include "foundation/Random.h"
#include "game/objects/GameMessages.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanRegion.h"
#include "render/effects/EffectInstance.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/BodyDrivers.h"
#include "sp/ai/CombatBases.h"
#include "sp/ai/TargetWatch.h"
#include "sp/objects/AlertCues.h"
#include "sp/variants/AnimAdditions.h"
#include "sp/variants/SenseQuery.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kLeashCacheDistanceSquared = 100.0f;
constexpr float kStandingInterval = 0.5f;
constexpr float kStandingKeep = 6.0f;
constexpr float kStandingStill = 3.0f;
constexpr float kTrailFar = 1600.0f;  // 40 squared
constexpr float kTrailNear = 16.0f;   // 4 squared
constexpr float kTrailSpeed = 50.0f;
constexpr float kRouteMaxCost = 1800.0f;
constexpr uint16_t kNodeReserved = 0x10;

// The traversal behaviours: a chain that holds one may not be interrupted.
// Known by their classes' type names, which the catalogue gives one factory
// each, so the classes need not announce themselves.
constexpr const char* kTraversalNames[] = {"jumpdown", "highvault", "ambleover", "tankwall"};

float RouteLength(const PathRequest& route) {
  float length = 0.0f;
  const PathPoint* previous = nullptr;
  for (const PathPoint& p : route.GetPoints()) {
    if (previous != nullptr) length += std::sqrt(SquaredDistance(previous->position, p.position));
    previous = &p;
  }
  return length;
}

// Walking the route's stretches in order: the crossing point of the first
// stretch whose start lies distance or farther from point and whose end
// lies nearer; a route of fewer than two points gives its end.
bool RoutePointNear(const PathRequest& route, const vrk::Vector3& point, float distance, vrk::Vector3& out) {
  const PathPointList& points = route.GetPoints();
  if (points.empty()) return false;
  if (points.size() < 2) {
    out = points.back().position;
    return true;
  }
  const float d2 = distance * distance;
  const PathPoint* previous = nullptr;
  for (const PathPoint& p : points) {
    if (previous != nullptr) {
      const vrk::Vector3& a = previous->position;
      const vrk::Vector3& b = p.position;
      const float fa = SquaredDistance(a, point), fb = SquaredDistance(b, point);
      if (fa >= d2 && fb < d2) {
        // Bisect the stretch for the point at the distance.
        float lo = 0.0f, hi = 1.0f;
        for (int i = 0; i < 24; ++i) {
          const float mid = (lo + hi) * 0.5f;
          const vrk::Vector3 m(a.x + (b.x - a.x) * mid, a.y + (b.y - a.y) * mid, a.z + (b.z - a.z) * mid);
          if (SquaredDistance(m, point) >= d2) lo = mid;
          else hi = mid;
        }
        out = vrk::Vector3(a.x + (b.x - a.x) * lo, a.y + (b.y - a.y) * lo, a.z + (b.z - a.z) * lo);
        return true;
      }
    }
    previous = &p;
  }
  return false;
}

}  // namespace

AIRoutePlanner::AIRoutePlanner(const AITune& tune)
    : blocked_(tune.U(AITuneOffset::kRouteSection)),
      avoided_(tune.U(AITuneOffset::kRouteSection + 4)),
      sizes_(tune.U(AITuneOffset::kRouteSection + 8)),
      penalty_(tune.Bounded(AITuneOffset::kRouteCosts, 0.0f, 100000.0f)) {
  if (sizes_ == 0) sizes_ = 15;
}

float AIRoutePlanner::CostLimit(const vrk::Vector3& start, const vrk::Vector3& goal) const {
  return RouteCostLimit(start, goal, kRouteMaxCost);
}

float AIRandom() { return static_cast<float>(vrk::GetRandom().Next()) * 2.3283064e-10f; }

float WrapAngle(float a) {
  float t = a / kTwoPi;
  t = (t - std::floor(t)) * kTwoPi;
  return t > kPi ? t - kTwoPi : t;
}

// ---------------------------------------------------------------------------
// Construction

AICore::AICore() = default;

AICore::~AICore() {
  DeleteAimController();
  if (aimLayerDriver != nullptr) aimLayerDriver = nullptr;  // the layer table owns it
  delete weaponSet.get();
  weaponSet = nullptr;
  DeleteDummyTarget();
  if (auto* effect = attachedEffect.Get<vrk::EffectInstance>()) effect->Stop();
  attachedEffect.Reset();
  if (AlertCues* cues = alertCues.get()) {
    cues->Shutdown();
    delete cues;
    alertCues = nullptr;
  }
  delete combatState.get();
  combatState = nullptr;
  target.Reset();
  killer.Reset();
  delete groundProbe.get();
  groundProbe = nullptr;
  DeleteBodyDriver();
  delete timeScale.get();
  timeScale = nullptr;
  ReleaseAuxiliary();
  if (vrk::ProbeAccelerator* p = probe.get()) vrk::DestroyProbeAccelerator(p);
  probe = nullptr;
  RemoveStandingVolume();
  DeleteMachineGun();
  delete modelSlot;
  modelSlot = nullptr;
  if (vrk::SoundInst* sound = coreSound.get()) {
    vrk::SoundInst* slot = sound;
    vrk::StopSoundHandle(&slot);
    coreSound = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Attaching

void AICore::AttachBehaviour(AIBehavior* behaviour, AICore* core) {
  if (behaviour == nullptr) return;
  behaviour->brain_[0] = core;
  behaviour->brain_[1] = core;
}

bool AICore::IsInterruptible(const vrk::Behavior* behaviour) {
  if (behaviour == nullptr) return true;
  const vrk::String name = behaviour->GetTypeName();
  for (const char* traversal : kTraversalNames)
    if (name.Compare(traversal) == 0) return false;
  return true;
}

bool AICore::CanInterruptChildren(const vrk::Behavior* behaviour) {
  for (const vrk::Behavior* b = behaviour != nullptr ? behaviour->GetNext() : nullptr; b != nullptr; b = b->GetNext())
    if (!IsInterruptible(b)) return false;
  return true;
}

vrk::AnimationInst* AICore::GetAnimation() const {
  vrk::Creature* c = owner.get();
  return c != nullptr ? c->GetSkeletonInstance() : nullptr;
}

void AICore::SetTarget(vrk::Creature* creature) {
  if (target.Get<vrk::Creature>() == creature) return;
  target = creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef();
}

float AICore::GetTurnRate() const {
  const uint8_t* range = Section(2);
  if (range == nullptr) return kPi;
  const float rate = console::wire::GetF32(range + AIRangeOffset::kTurnRate);
  return std::isfinite(rate) && rate > 0.0f ? std::fmin(rate, 100.0f) : kPi;
}

// ---------------------------------------------------------------------------
// Movement

void AICore::EnsureGroundProbe() {
  vrk::Creature* c = owner.get();
  if (c == nullptr) return;
  if (groundProbe.get() == nullptr) {
    auto* created = new SenseResult;
    if (created == nullptr) return;
    groundProbe = created;
  }
  vrk::Vector3 at = PositionOf(c);
  FindStandingSpot(*groundProbe, c, probe.get(), at, movementClass);
  groundProbe->position = at;
}

void AICore::Step(float dt, vrk::Vector3* translation, float* yaw) {
  vrk::Creature* c = owner.get();
  vrk::AnimationInst* animation = GetAnimation();
  vrk::Vector3 moved;
  float turned = 0.0f;
  stepResult = 0;
  if (animation != nullptr && dt > 0.0f) {
    // As the skeleton advances on its own: until the step is used or layer
    // 0's animation comes to its end.
    float left = dt;
    for (int pass = 0; pass < 8 && left > 0.0f && (stepResult & 0x4) == 0; ++pass) {
      const float before = left;
      vrk::BoneTransform motion;
      animation->Update(left, translation != nullptr ? &motion : nullptr, c);
      stepResult |= animation->GetLayerResult(0);
      moved = vrk::Vector3(moved.x + motion.translation.x, moved.y + motion.translation.y,
                           moved.z + motion.translation.z);
      turned += motion.rotation.z;
      if (!(left < before)) break;
    }
  }
  if (translation != nullptr) {
    *translation = moved;
    if (TimeScaleController* scale = timeScale.get()) {
      const float f = scale->GetFactor();
      *translation = vrk::Vector3(moved.x * f, moved.y * f, moved.z * f);
    }
  }
  if (yaw != nullptr) *yaw = turned;
  if (modelSlot != nullptr) modelSlot->Update(probe.get());
}

bool AICore::MoveStep(float dt, bool* blocked) {
  if (blocked != nullptr) *blocked = false;
  vrk::Creature* c = owner.get();
  if (c == nullptr) return false;
  vrk::Vector3 translation;
  float yaw = 0.0f;
  Step(dt, &translation, &yaw);
  vrk::Vector4 orientation = c->GetOrientation();
  vrk::Vector3::RotateZ(translation, orientation.z);
  vrk::Vector4 position = c->GetPosition();
  SenseResult* ground = groundProbe.get();
  const float length = std::sqrt(translation.x * translation.x + translation.y * translation.y +
                                 translation.z * translation.z);
  if (ground == nullptr) {
    position.x += translation.x;
    position.y += translation.y;
    position.z += translation.z;
  } else if (length > 0.0f) {
    const vrk::Vector3 before(position.x, position.y, position.z);
    ground->ignore = c;
    ground->probe = probe.get();
    ground->shapeKind = movementClass;
    const vrk::Vector3 reached = ground->Slide(length, translation);
    position = vrk::Vector4(reached.x, reached.y, reached.z, position.w);
    const float dx = reached.x - before.x, dy = reached.y - before.y;
    const float horizontal = std::sqrt(translation.x * translation.x + translation.y * translation.y);
    if (blocked != nullptr && horizontal > 0.0f && std::sqrt(dx * dx + dy * dy) / horizontal < 0.5f) *blocked = true;
  }
  orientation.z += yaw;
  c->SetPositionOrientation(position, orientation);
  return (stepResult & 0x4) != 0;
}

void AICore::TurnTowards(float dt, const vrk::Vector3& point) {
  TurnTowardsPoint(owner.get(), point, dt, GetTurnRate());
}

uint32_t AICore::LineOfFireKind() const {
  const CombatActorStateData* state = combatState.get();
  if (state == nullptr) return 1;
  uint32_t kind = 1;
  const uint8_t* body = Section(0);
  if (body != nullptr && console::wire::GetI32(body + AIBodyOffset::kLineOfFireWord) == 1) kind |= 2;
  if (state->weaponData != nullptr &&
      console::wire::GetI32(state->weaponData + AIWeaponDataOffset::kLineOfFireWord) == 1) {
    kind |= 4;
  }
  return kind;
}

// ---------------------------------------------------------------------------
// Routes and positions

PathRequest* AICore::RequestRoute(const vrk::Vector3& from, const vrk::Vector3& to, const PlannerInterface* planner) {
  vrk::Creature* c = owner.get();
  PlanNodeDatabase* database = GetCreaturePlanRegion(c);
  if (database == nullptr) return nullptr;
  const AIRoutePlanner fallback(tune);
  return PlanPathTo(from, to, database, movementClass, 0, c, nullptr, planner != nullptr ? planner : &fallback);
}

bool AICore::IsWithinLeash(const vrk::Vector3& point) {
  if (leashRadius < 0.0f) return true;
  if (SquaredDistance(home, point) >= leashRadius * leashRadius) return false;
  PathRequest* route = RequestRoute(home, point, nullptr);
  if (route == nullptr) return false;
  const bool within = RouteLength(*route) <= leashRadius;
  delete route;
  return within;
}

bool AICore::IsOwnerWithinLeash() {
  vrk::Creature* c = owner.get();
  if (c == nullptr) return leashCacheResult != 0;
  const vrk::Vector3 at = PositionOf(c);
  if (SquaredDistance(at, leashCachePosition) > kLeashCacheDistanceSquared) {
    leashCacheResult = IsWithinLeash(at) ? 1 : 0;
    leashCachePosition = at;
  }
  return leashCacheResult != 0;
}

bool AICore::FindPositionNear(float radius, int16_t& node, vrk::Vector3& position, const vrk::Vector3& targetPoint) {
  RemoveStandingVolume();
  vrk::Creature* c = owner.get();
  if (c == nullptr) return false;
  PathRequest* route = RequestRoute(PositionOf(c), targetPoint, nullptr);
  if (route == nullptr) return false;
  vrk::Vector3 point;
  if (RoutePointNear(*route, targetPoint, radius, point)) {
    PlanNodeDatabase* database = route->GetDatabase();
    int16_t best = -1;
    float bestDistance = 0.0f;
    const float r2 = radius * radius;
    for (int16_t n = database->GetFirstNode(); n >= 0 && n < database->GetNodeCount(); n = database->Node(n).next) {
      const PlanNode& candidate = database->Node(n);
      if (!candidate.UsableBy(movementClass) || (candidate.flags & kNodeReserved) != 0) continue;
      const vrk::Vector3 at = candidate.Position();
      if (!(SquaredDistance(at, targetPoint) < r2)) continue;
      const float d = SquaredDistance(at, point);
      if (best < 0 || d < bestDistance) {
        best = n;
        bestDistance = d;
      }
    }
    node = best;
    position = point;
  }
  delete route;
  return true;
}

void AICore::UpdateStandingVolume(float dt) {
  vrk::Creature* c = owner.get();
  if (c == nullptr) return;
  standingTimer += dt;
  if (!(standingTimer > kStandingInterval)) return;
  const vrk::Vector3 at = PositionOf(c);
  const float d = std::sqrt(SquaredDistance(standingPosition, at));
  if (CreatureBlockingVolume* volume = standingVolume.get()) {
    if (d > kStandingKeep) {
      delete volume;  // the creature walks
      standingVolume = nullptr;
    }
    standingTimer = 0.0f;
    return;
  }
  if (d < kStandingStill) {
    const int32_t word = tune.I(AITuneOffset::kStandingVolumeKind);
    const uint32_t kind = word == 1 ? 1u : (word == 2 ? 2u : 0u);
    BlockingVolumeManager* manager = GetBlockingVolumeManager();
    if (kind != 0 && manager != nullptr) standingVolume = manager->AddVolume(c, kind, nullptr, true);
  }
  standingPosition = at;
  standingTimer = 0.0f;
}

void AICore::RemoveStandingVolume() {
  if (CreatureBlockingVolume* volume = standingVolume.get()) delete volume;
  standingVolume = nullptr;
  standingTimer = -1.0f;
}

// ---------------------------------------------------------------------------
// Owned sub-objects

void AICore::CreateBodyDriver() {
  if (bodyDriver.get() != nullptr || owner.get() == nullptr) return;
  const int32_t kind = tune.I(AITuneOffset::kBodyDriverKind);
  if (kind == 3) {
    bodyDriver = new TrackedBodyDriver(owner.get(), 1);
  } else if (kind == 2) {
    const uint8_t* record = tune.Record(AITuneOffset::kWobbleSettings, sizeof(WobbleSettings), "wobble body");
    if (record == nullptr) return;
    const auto& settings = *reinterpret_cast<const WobbleSettings*>(record);
    const char* effect = settings.effectName != 0
                             ? vrk::CheckedText(console::Ptr32<const char>::FromRaw(settings.effectName),
                                                tune.Extent(), "wobble body")
                             : nullptr;
    bodyDriver = new WobbleBodyDriver(owner.get(), 1, settings, effect);
  }
}

void AICore::DeleteBodyDriver() {
  delete bodyDriver.get();
  bodyDriver = nullptr;
}

void AICore::ReleaseAuxiliary() {
  delete auxiliary.get();
  auxiliary = nullptr;
}

void AICore::CreateMachineGun() {
  vrk::Creature* c = owner.get();
  if (c == nullptr || machineGun.Get<vrk::Creature>() != nullptr) return;
  const char* className = tune.Name(AITuneOffset::kMachineGunClass);
  if (className == nullptr) return;
  const vrk::Vector4& o = c->GetOrientation();
  vrk::Creature* gun = vrk::CreateCreature(className, PositionOf(c), vrk::Vector3(o.x, o.y, o.z),
                                           vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr, vrk::String("tankmachinegun"),
                                           nullptr, c);
  if (gun == nullptr) return;
  machineGun = gun->GetWeakRef();
  vrk::DisableObjectCollision(gun);
}

void AICore::UpdateMachineGun() {
  auto* gun = machineGun.Get<vrk::Creature>();
  vrk::AnimationInst* skeleton = GetAnimation();
  if (gun == nullptr || skeleton == nullptr) return;
  const int32_t node = tune.I(AITuneOffset::kMachineGunBone);
  if (node < 0 || node > 0xFFFF) return;
  const vrk::BoneRef bone = skeleton->GetBoneRef(static_cast<uint16_t>(node));
  const vrk::Matrix& m = skeleton->GetBoneMatrix(bone);
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, m);
  gun->SetPositionOrientation(vrk::Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f),
                              vrk::Vector4(angles.x, angles.y, angles.z, 0.0f));
  gun->UpdateTransform();
}

void AICore::DeleteMachineGun() {
  if (auto* gun = machineGun.Get<vrk::Creature>()) vrk::QueueCreatureDeletion(gun);
  machineGun.Reset();
}

void AICore::CreateDummyTarget() {
  DeleteDummyTarget();
  const uint8_t* range = Section(2);
  if (range == nullptr) return;
  const char* className = tune.Name(AITuneOffset::kSections[2] + AIRangeOffset::kDummyTargetClass);
  if (className == nullptr) return;
  vrk::Creature* dummy = vrk::CreateCreature(className, aimPoint, vrk::Vector3(), vrk::Vector3(1.0f, 1.0f, 1.0f),
                                             nullptr, vrk::String("dummy target"), nullptr, nullptr);
  if (dummy == nullptr) return;
  if (vrk::IsPlayerCreature(GetTarget())) dummy->SetSecondFlagBits(vrk::kSecondFlagFrequentSight);
  dummyTarget = dummy->GetWeakRef();
}

void AICore::UpdateDummyTarget(float dt) {
  auto* dummy = dummyTarget.Get<vrk::Creature>();
  if (dummy == nullptr) return;
  vrk::Creature* t = GetTarget();
  vrk::Vector3 place = trailingAimPoint;
  if (t != nullptr && targetVisible != 0 && lineOfFireClear != 0) {
    vrk::Vector3 p;
    vrk::GetCreatureMotionVector(p, t);
    aimPoint = p;
    const float d2 = SquaredDistance(trailingAimPoint, p);
    if (d2 > kTrailFar) {
      const float s = 0.9f * std::sqrt(kTrailFar / d2);
      trailingAimPoint = vrk::Vector3(p.x + (trailingAimPoint.x - p.x) * s, p.y + (trailingAimPoint.y - p.y) * s,
                                      p.z + (trailingAimPoint.z - p.z) * s);
    } else if (d2 > kTrailNear) {
      const float d = std::sqrt(d2);
      const float step = std::fmin(kTrailSpeed * dt, d);
      trailingAimPoint = vrk::Vector3(trailingAimPoint.x + (p.x - trailingAimPoint.x) / d * step,
                                      trailingAimPoint.y + (p.y - trailingAimPoint.y) / d * step,
                                      trailingAimPoint.z + (p.z - trailingAimPoint.z) / d * step);
    } else {
      trailingAimPoint = p;
    }
    place = p;
  }
  dummy->SetPosition(vrk::Vector4(place.x, place.y, place.z, 1.0f));
  dummy->UpdateTransform();
}

void AICore::DeleteDummyTarget() {
  if (auto* dummy = dummyTarget.Get<vrk::Creature>()) vrk::QueueCreatureDeletion(dummy);
  dummyTarget.Reset();
}

void AICore::StartCreatureEffect() {
  // The creature's effect record: an effect name at 0x64, a node at 0x68,
  // both words of the eighth section.
  const uint8_t* section = Section(7);
  if (section == nullptr || owner.get() == nullptr) return;
  const char* name = tune.Name(AITuneOffset::kSections[7] + AIEffectOffset::kEffectName);
  if (name != nullptr) vrk::StartCreatureEffect(vrk::Symbol(name), owner.get(), 0);
}

AimController* AICore::GetAimController() {
  if (AimController* aim = aimController.get()) return aim;
  const uint8_t* range = Section(2);
  if (range == nullptr || owner.get() == nullptr) return nullptr;
  auto* aim = new AimController;
  if (aim == nullptr) return nullptr;
  aim->Init(owner.get(), reinterpret_cast<const AimTune*>(range + AIRangeOffset::kAimBlock), tune.Extent());
  aimController = aim;
  return aim;
}

void AICore::DeleteAimController() {
  delete aimController.get();
  aimController = nullptr;
}

// ---------------------------------------------------------------------------
// Alert cues

void AICore::CreateAlertCues() {
  if (alertCues.get() != nullptr) return;
  const char* sounds[AlertCues::kLevels] = {};
  for (int i = 0; i < AlertCues::kLevels; ++i) {
    sounds[i] = tune.Name(AITuneOffset::kSections[0] + AIBodyOffset::kCueSounds + 4 * static_cast<uint32_t>(i));
  }
  alertCues = new AlertCues(owner.get(), Section(0), sounds);
}

bool AICore::TryAlertCue(int level, float value) {
  AlertCues* cues = alertCues.get();
  return cues != nullptr && cues->TryLevel(level, value);
}

void AICore::SetAlertCue(int level, bool on, bool force) {
  if (AlertCues* cues = alertCues.get()) cues->SetLevel(level, on, force);
}

void AICore::PlaySoundAt(vrk::SoundInst** slot, vrk::Symbol* slotName, const char* name,
                         const vrk::Vector3& position) {
  if (slot == nullptr || slotName == nullptr) return;
  const vrk::Symbol wanted(name != nullptr ? name : "");
  if (*slot != nullptr && *slotName == wanted) return;
  if (*slot != nullptr) vrk::StopSoundHandle(slot);
  *slotName = vrk::Symbol();
  if (wanted.IsEmpty()) return;
  vrk::SoundManager* manager = vrk::GetSoundManager();
  vrk::Sound* sound = manager != nullptr ? manager->FindSound(wanted) : nullptr;
  if (sound == nullptr) return;
  const vrk::Vector4 at(position.x, position.y, position.z, 1.0f);
  vrk::StartSoundInstance(sound, slot, &at);
  if (*slot != nullptr) *slotName = wanted;
}

// ---------------------------------------------------------------------------
// Per tick

void AICore::Tick(float dt) {
  vrk::Creature* c = owner.get();
  if (c == nullptr) return;
  const bool wanted = attachedEffectWanted != 0 && aiState == kAIActive && (aiFlags & kAIFlagNoAttachedEffect) == 0;
  auto* effect = attachedEffect.Get<vrk::EffectInstance>();
  if (wanted) {
    const char* name = tune.Name(AITuneOffset::kSections[7] + AIEffectOffset::kEffectName);
    if (effect == nullptr && name != nullptr) {
      if (vrk::EffectInstance* started = vrk::StartEffect(vrk::Symbol(name), c->GetCell())) {
        attachedEffect = vrk::WeakRef(started);
        effect = started;
      }
    }
    if (effect != nullptr) effect->SetPosition(PositionOf(c), 0);
  } else if (effect != nullptr) {
    effect->Stop();
    attachedEffect.Reset();
  }
  empClock += dt;
  if (vrk::SoundInst* sound = coreSound.get()) sound->SetPosition(c->GetPosition());
  if ((aiFlags & kAIFlagStorm) == 0) stormCooldown -= dt;
  hitAccumulator += dt;
  if (AlertCues* cues = alertCues.get()) cues->Update(dt);
}

// ---------------------------------------------------------------------------
// The combat state

void CombatActorStateData::SetWeapon(vrk::Creature* weapon) {
  if (weapon == nullptr) return;
  game::WeaponRecordQuery query;
  if (!game::SendGameMessage(weapon, query)) return;
  const uint32_t record = query.weaponRecord.raw();
  if (record == 0 || !console::InEeRange(record, AIWeaponDataOffset::kSize)) return;
  burstLeft = 0;
  shotsFired = 0;
  weaponData = console::FromAddr<const uint8_t>(record);
  const int32_t clip = ClipSize(weaponData);
  rounds = clip < 0 ? kNoClip : clip;
}

void CombatActorStateData::UpdateForWeapon(AICore& core, vrk::Creature* weapon) {
  if (CombatActorStateData* state = core.combatState.get()) state->SetWeapon(weapon);
  const AIWeaponSet* set = core.weaponSet.get();
  vrk::Creature* owner = core.owner.get();
  const WeaponDescriptor* descriptor = set != nullptr ? set->CurrentDescriptor() : nullptr;
  if (owner != nullptr && descriptor != nullptr) {
    if (vrk::MotionParams* motion = owner->GetMotionParams()) {
      // The weapon's sense point: its word names the node, its vector the
      // offset from it.
      if (motion->points.GetCount() < 4) motion->points.Resize(4);
      motion->points[3].node = descriptor->motionWord;
      motion->points[3].offset =
          vrk::Vector3(descriptor->motionVector[0], descriptor->motionVector[1], descriptor->motionVector[2]);
    }
  }
  if (core.aimLayerDriver == nullptr && owner != nullptr) {
    const CombatActorStateData* state = core.combatState.get();
    const uint8_t* data = state != nullptr ? state->weaponData : nullptr;
    const bool wanted = data != nullptr && console::wire::GetI32(data + AIWeaponDataOffset::kAimLayerWanted) == 1;
    EnsureAimLayerDriver(&core.aimLayerDriver, owner, &core, wanted,
                         data != nullptr ? data + AIWeaponDataOffset::kAimLayerTune : nullptr);
  }
}

}  // namespace sp
