#include "sp/ai/Emplacements.h"

#include <algorithm>
#include <cmath>

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "game/vehicles/VehicleBehavior.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/ai/SmartPoints.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "sp/variants/SenseQuery.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr uint16_t kSeatClaim = 0x10;
constexpr float kPi = 3.1415927f;

bool Alive(const vrk::Creature* c) {
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                             vrk::Creature::kUnbirthed | 0x1Cu;
  return c != nullptr && (c->GetStateWord() & kGone) == 0;
}

PerceptionSensor* SensorOf(const vrk::Creature* owner) {
  auto* script = owner != nullptr ? dynamic_cast<MonsterScriptObject*>(owner->GetScriptObject()) : nullptr;
  return script != nullptr ? script->GetSensor() : nullptr;
}

const game::VehicleBehavior* VehicleOf(const vrk::Creature* c) {
  return c != nullptr ? dynamic_cast<const game::VehicleBehavior*>(c->GetMainBehavior()) : nullptr;
}

void ClaimNode(const vrk::Creature* owner, int16_t node, bool on) {
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (db == nullptr || node < 0 || node >= db->GetNodeCount()) return;
  const uint16_t flags = db->GetFlags(node);
  db->SetFlags(node, static_cast<uint16_t>(on ? flags | kSeatClaim : flags & ~kSeatClaim));
}

}  // namespace

bool IsEmplacement(const vrk::Creature* creature) {
  const game::VehicleBehavior* vehicle = VehicleOf(creature);
  return vehicle != nullptr && vehicle->GetRecord() != nullptr &&
         vehicle->GetRecord()->kind == game::kEmplacement && !vehicle->IsDestroyed() && Alive(creature);
}

int32_t RegisterRegionEmplacements(const vrk::Creature* creature) {
  if (creature == nullptr) return 0;
  int32_t count = 0;
  for (vrk::Creature* c : vrk::GetActiveCreatures()) {
    if (c->GetRegion() != creature->GetRegion() || !IsEmplacement(c)) continue;
    if (SmartPoint::StandIn(c, kEmplacementPointKind) != nullptr) ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// gotoemplacement

vrk::String GotoEmplacement::GetTypeName() const { return vrk::String("gotoemplacement"); }

float GotoEmplacement::Draw(uint32_t minOffset, uint32_t maxOffset) const {
  const AITune& tune = GetCore()->tune;
  const float lo = tune.Bounded(minOffset, 0.0f, 1.0e4f);
  const float hi = std::fmax(lo, tune.Bounded(maxOffset, 0.0f, 1.0e4f));
  return lo + AIRandom() * (hi - lo);
}

bool GotoEmplacement::Aim(const vrk::Vector3& pivot, const vrk::Vector3& angles, const vrk::Vector3& point,
                          float& yawRate, float& pitchRate) {
  const float dx = point.x - pivot.x, dy = point.y - pivot.y, dz = point.z - pivot.z;
  const float yawError = WrapAngle(angles.z - std::atan2(dy, dx));
  const float pitchError = angles.y + std::atan2(dz, std::sqrt(dx * dx + dy * dy));
  yawRate = kAimGain * yawError;
  pitchRate = kAimGain * pitchError;
  return std::fabs(yawError) < kOnTarget && std::fabs(pitchError) < kOnTarget;
}

void GotoEmplacement::Burst(float dt, uint8_t& bursting, float& timer, float onTime, float offTime) {
  timer -= dt;
  if (timer > 0.0f) return;
  bursting = bursting != 0 ? 0 : 1;
  timer = bursting != 0 ? onTime : offTime;
}

void GotoEmplacement::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoEmplacementParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  if (p->emplacement != nullptr) emplacement_ = p->emplacement->GetWeakRef();
  idleTime_ = 0.0f;
  bursting_ = 1;
  burstTimer_ = Draw(AIEmplacementOffset::kBurstOnMin, AIEmplacementOffset::kBurstOnMax);
  holdTimer_ = 0.0f;
  mode_ = kApproaching;
  if (!IsEmplacement(p->emplacement)) {
    SetInactive();
    return;
  }
  for (int level : {2, 3, 1}) core->SetAlertCue(level, true, true);
  SmartPoint::StandIn(p->emplacement, kEmplacementPointKind);
  GotoSmartPtParams go;
  go.core = core;
  go.point = p->emplacement;
  SetState(&GotoSmartPtFactory, &go);
  watch_ = std::make_unique<TargetWatch>();
  watch_->Init(GetOwner(), core->side, SensorOf(GetOwner()), nullptr);
  vrk::GetDebugStream().Printf("AI %s: goes to man %s\n", NameOf(GetOwner(), "nobody"),
                               NameOf(p->emplacement, "nobody"));
}

// An emplacement stands in its own blocking volume: the walk to it ends
// beside it, which counts as arriving when it ends within the walk's
// partial-accept reach of the gun.
bool GotoEmplacement::Arrived(const vrk::Behavior* walk, const vrk::Creature* emplacement) const {
  if (GotoSmartPt::GetReachedPoint(walk) == emplacement) return true;
  const vrk::Vector3 at = PositionOf(GetOwner());
  const vrk::Vector3 gun = PositionOf(emplacement);
  const float dx = at.x - gun.x, dy = at.y - gun.y;
  return dx * dx + dy * dy < kBesideReach * kBesideReach;
}

void GotoEmplacement::Mount() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* emplacement = Emplacement();
  if (core->weaponSet.get() != nullptr) core->weaponSet->HideAll();
  controller_.yawRate = 0.0f;
  controller_.pitchRate = 0.0f;
  controller_.fire = 0;
  controller_.controller = owner;
  controller_.pivot = PositionOf(emplacement);
  controller_.angles = vrk::Vector3(0.0f, 0.0f, emplacement->GetOrientation().z);
  emplacement->SendMessage(vrk::CreatureMessage(aimsg::kEmplacementNotice, 0, &controller_));
  mounted_ = 1;
  SetState(nullptr, nullptr);
  core->PlayNamed(vrk::String("turret_idle"), 0);
  DisableCreatureCollision(owner);
  mode_ = kManningIdle;
  // The manning gunner keeps its post: another creature looking for an
  // emplacement passes this one by.
  if (SmartPoint* point = SmartPoint::StandIn(emplacement, kEmplacementPointKind)) point->Reserve(owner);
  if (PerceptionSensor* sensor = SensorOf(owner); sensor != nullptr && core->tune.IsValid()) {
    savedSight_ = sensor->GetSightParameterB();
    sightSaved_ = 1;
    sensor->SetSightParameterB(console::ToAddr(core->tune.Block() + AIEmplacementOffset::kSight));
  }
  seatNode_ = -1;
  if (PlanNodeDatabase* db = GetCreaturePlanRegion(owner)) {
    vrk::Array<int16_t> nearest(vrk::kMemAI);
    FindCandidateNodes(*db, nearest, PositionOf(owner), 1, core->movementClass, false, kSeatRadius);
    if (nearest.GetCount() > 0) {
      seatNode_ = nearest[0];
      ClaimNode(owner, seatNode_, true);
    }
  }
  vrk::GetDebugStream().Printf("AI %s: mans %s\n", NameOf(owner, "nobody"), NameOf(emplacement, "nobody"));
}

// The gun carries its gunner: beside the pivot, on the gun's left, facing
// where the gun points, so that the gun does not stand in its line of
// sight.
void GotoEmplacement::Carry() {
  vrk::Creature* owner = GetOwner();
  const float yaw = controller_.angles.z;
  const vrk::Vector4& at = owner->GetPosition();
  const vrk::Vector3& pivot = controller_.pivot;
  owner->SetPositionOrientation(
      vrk::Vector4(pivot.x - std::sin(yaw) * kGunnerSide, pivot.y + std::cos(yaw) * kGunnerSide, at.z, at.w),
      vrk::Vector4(owner->GetOrientation().x, owner->GetOrientation().y, yaw, owner->GetOrientation().w));
}

bool GotoEmplacement::EnemyNear() const {
  const PerceptionSensor* sensor = SensorOf(GetOwner());
  if (sensor == nullptr) return false;
  const vrk::Vector3 here = PositionOf(GetOwner());
  for (const auto& [name, entry] : sensor->Known()) {
    const auto* c = entry.creature.Get<vrk::Creature>();
    if (!Alive(c) || (entry.kind >= 16 && entry.kind <= 19)) continue;
    if (IsHostileSide(GetCore()->side, entry.side) && Distance(PositionOf(c), here) < kEnemyNear) return true;
  }
  return false;
}

void GotoEmplacement::Man(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  core->MoveStep(dt, nullptr);
  Carry();
  watch_->Update(dt);
  bool onTarget = false;
  vrk::Creature* target = watch_->GetTarget();
  if (target == nullptr) {
    controller_.yawRate = 0.0f;
    controller_.pitchRate = 0.0f;
    holdTimer_ -= dt;
    onTarget = holdTimer_ > 0.0f;
  } else {
    vrk::Vector3 aimAt = PositionOf(target);
    vrk::GetCreatureMotionVector(aimAt, target);
    onTarget = Aim(controller_.pivot, controller_.angles, aimAt, controller_.yawRate, controller_.pitchRate);
    holdTimer_ = core->tune.Bounded(AIEmplacementOffset::kHoldFire, 0.0f, 1.0e4f);
  }
  Burst(dt, bursting_, burstTimer_, Draw(AIEmplacementOffset::kBurstOnMin, AIEmplacementOffset::kBurstOnMax),
        Draw(AIEmplacementOffset::kBurstOffMin, AIEmplacementOffset::kBurstOffMax));
  controller_.fire = 0;
  if (onTarget) {
    if (bursting_ != 0) {
      controller_.fire = 1;
      for (int level : {2, 3}) core->SetAlertCue(level, false, true);
    }
    idleTime_ = 0.0f;
  } else {
    idleTime_ += dt;
  }
  if (onTarget && mode_ == kManningIdle) {
    core->PlayNamed(vrk::String("turret_shoot"), 0);
    mode_ = kManningShooting;
    vrk::GetDebugStream().Printf("AI %s: fires %s at %s, the gun at yaw %.2f\n", NameOf(owner, "nobody"),
                                 NameOf(Emplacement(), "nobody"), NameOf(target, "nobody"), controller_.angles.z);
  } else if (!onTarget && mode_ == kManningShooting) {
    core->PlayNamed(vrk::String("turret_idle"), 0);
    mode_ = kManningIdle;
    vrk::GetDebugStream().Printf("AI %s: holds fire, the gun at yaw %.2f\n", NameOf(owner, "nobody"),
                                 controller_.angles.z);
  }
  if (idleTime_ > kLeaveIdle && EnemyNear()) {
    vrk::GetDebugStream().Printf("AI %s: leaves %s, an enemy is near\n", NameOf(owner, "nobody"),
                                 NameOf(Emplacement(), "nobody"));
    SetInactive();
  } else if (idleTime_ > core->tune.Bounded(AIEmplacementOffset::kGiveUp, 0.0f, 1.0e6f)) {
    vrk::GetDebugStream().Printf("AI %s: gives up %s\n", NameOf(owner, "nobody"), NameOf(Emplacement(), "nobody"));
    SetInactive();
  }
}

void GotoEmplacement::Process(float dt) {
  AICore* core = GetCore();
  vrk::Behavior* child = GetNext();
  if (mode_ == kApproaching) {
    if (child != nullptr && !child->IsInactive()) return;
    vrk::Creature* emplacement = Emplacement();
    if (child == nullptr || !IsEmplacement(emplacement) || !Arrived(child, emplacement)) {
      vrk::GetDebugStream().Printf("AI %s: does not reach %s\n", NameOf(GetOwner(), "nobody"),
                                   NameOf(emplacement, "nobody"));
      SetInactive();
      return;
    }
    core->PlayNamedWithVariant(vrk::String("idle"), 0, true);
    ActorFaceParams face;
    face.core = core;
    face.heading = emplacement->GetOrientation().z;
    face.turnRate = kTurnRate;
    face.usePoint = 0;
    face.minimumTime = 0.0f;
    SetState(&ActorFaceFactory, &face);
    mode_ = kTurning;
    return;
  }
  if (mode_ == kTurning) {
    if (child != nullptr && !child->IsInactive()) return;
    if (!IsEmplacement(Emplacement())) {
      SetInactive();
      return;
    }
    Mount();
  }
  if (!IsEmplacement(Emplacement())) {
    SetInactive();
    return;
  }
  Man(dt);
}

void GotoEmplacement::Leave() {
  if (left_ != 0) return;
  left_ = 1;
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) return;
  vrk::Creature* emplacement = Emplacement();
  if (mounted_ != 0) {
    if (core->weaponSet.get() != nullptr) core->weaponSet->ShowDrawn();
    if (emplacement != nullptr && (emplacement->GetStateWord() & vrk::Creature::kQueuedForDeletion) == 0) {
      emplacement->SendMessage(vrk::CreatureMessage(aimsg::kEmplacementNotice, 0, nullptr));
    }
    if (SmartPoint* point = SmartPoint::Of(emplacement)) point->Release(owner);
  }
  if (watch_ != nullptr) watch_->SetTarget(nullptr);
  watch_.reset();
  if (seatNode_ >= 0) ClaimNode(owner, seatNode_, false);
  if (sightSaved_ != 0) {
    if (PerceptionSensor* sensor = SensorOf(owner)) sensor->SetSightParameterB(savedSight_);
    sightSaved_ = 0;
  }
  if (seatNode_ >= 0) {
    // Off the gun: a step away from it, or back to the node it stood on
    // when there is no room there.
    vrk::Vector3 at = PositionOf(owner);
    const vrk::Vector3 from = emplacement != nullptr ? PositionOf(emplacement) : at;
    float dx = at.x - from.x, dy = at.y - from.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f) dx /= len, dy /= len;
    vrk::Vector3 off(at.x + dx * kStandOff, at.y + dy * kStandOff, at.z);
    bool room = true;
    if (SenseResult* probe = core->groundProbe.get()) {
      room = SenseQuery::Run(*probe, owner, core->probe.get(), off, 0x1040, core->movementClass);
    }
    const uint32_t walking = core->tune.IsValid() ? core->tune.Block()[AIEmplacementOffset::kWalkingFlags] : 0u;
    if (room) {
      if (BlockingVolumeManager* volumes = GetBlockingVolumeManager()) {
        room = !volumes->IsShapeBlocked(off, core->movementClass, walking);
      }
    }
    if (!room) {
      PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
      off = db != nullptr && seatNode_ < db->GetNodeCount() ? db->Node(seatNode_).Position() : at;
      if (SenseResult* probe = core->groundProbe.get()) {
        SenseQuery::Run(*probe, owner, core->probe.get(), off, 0x1040, core->movementClass);
      }
    }
    owner->SetPosition(vrk::Vector4(off.x, off.y, off.z, owner->GetPosition().w));
    seatNode_ = -1;
  }
  if (mounted_ != 0) {
    EnableCreatureCollision(owner);
    const vrk::Vector4& at = owner->GetPosition();
    vrk::GetDebugStream().Printf("AI %s: steps off %s to %.1f,%.1f,%.1f\n", NameOf(owner, "nobody"),
                                 NameOf(emplacement, "nobody"), at.x, at.y, at.z);
  }
  mounted_ = 0;
}

void GotoEmplacement::Shutdown() { Leave(); }

bool GotoEmplacement::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kAllegianceChanged:
      if (watch_ != nullptr) {
        watch_->SetSide(core->side);
        watch_->SetTarget(nullptr);
      }
      return true;
    case aimsg::kHit:
      if (auto* hit = message.Payload<game::DamageInfo>()) core->ApplyHit(*hit);
      return true;
    case aimsg::kStun:
      if (const auto* stun = message.Payload<game::StunMessage>(); stun != nullptr && stun->seconds > 0.0f) {
        SetInactive();
      }
      return true;
    case aimsg::kAbort:
      SetInactive();
      return true;
    case aimsg::kScriptTakesOver:
      SetInactive();
      Leave();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// gotovehicle

vrk::String GotoVehicle::GetTypeName() const { return vrk::String("gotovehicle"); }

void GotoVehicle::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoVehicleParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr || !Alive(p->point)) {
    SetInactive();
    return;
  }
  // A point that something carried off is no longer where the vehicle
  // belongs.
  const vrk::Matrix& world = p->point->GetMatrixOrDefault();
  if (Distance(vrk::Vector3(world.m[3][0], world.m[3][1], world.m[3][2]), PositionOf(p->point)) > kMovedAway) {
    SetInactive();
    return;
  }
  point_ = p->point->GetWeakRef();
  hasThreat_ = p->threat != nullptr ? 1 : 0;
  if (p->threat != nullptr) {
    threat_ = p->threat->GetWeakRef();
    threatPosition_ = PositionOf(p->threat);
  }
  for (int level : {2, 3, 1}) core->SetAlertCue(level, true, true);
  GotoSmartPtParams go;
  go.core = core;
  go.point = p->point;
  SetState(&GotoSmartPtFactory, &go);
  vrk::GetDebugStream().Printf("AI %s: runs to board at %s\n", NameOf(GetOwner(), "nobody"),
                               NameOf(p->point, "nobody"));
}

void GotoVehicle::Board(vrk::Creature* point) {
  AICore* core = GetCore();
  VehicleNameQuery query;
  point->SendMessage(vrk::CreatureMessage(VehicleNameQuery::kId, VehicleNameQuery::kMode, &query));
  // Without a vehicle to become, the creature waits at the point.
  if (query.name.IsEmpty()) return;
  for (int level : {2, 3, 1}) core->SetAlertCue(level, false, true);
  const vrk::Vector3 at = PositionOf(point);
  const vrk::Vector4& o = point->GetOrientation();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* threat = threat_.Get<vrk::Creature>();
  SetInactive();
  // Made before the two go, while the creature still names its region.
  vrk::Creature* vehicle = vrk::CreateCreature(query.name.CStr(), at, vrk::Vector3(o.x, o.y, o.z),
                                               vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr, vrk::String(), nullptr, owner);
  vrk::KillCreature(owner);
  vrk::KillCreature(point);
  vrk::GetDebugStream().Printf("AI %s: boards %s at %s%s\n", NameOf(owner, "nobody"), query.name.CStr(),
                               NameOf(point, "nobody"), vehicle != nullptr ? "" : ", which is not made");
  if (!Alive(vehicle) || !Alive(threat)) return;
  AIScriptEvent event;
  event.code = AIScriptEvent::kTargetLost;
  event.subject = threat->GetWeakRef();
  event.point = threatPosition_;
  event.integer = static_cast<int32_t>(kHandOverValue);
  event.value = kHandOverValue;
  PostScriptEvent(vehicle, event);
}

void GotoVehicle::Process() {
  vrk::Creature* threat = threat_.Get<vrk::Creature>();
  if (hasThreat_ != 0 && !Alive(threat)) {
    SetInactive();
    return;
  }
  if (Alive(threat) && vrk::CanSeeCreature(GetOwner(), threat, nullptr, GetCore()->probe.get(), nullptr)) {
    threatPosition_ = PositionOf(threat);
  }
  vrk::Behavior* child = GetNext();
  if (child == nullptr || !child->IsInactive()) return;
  vrk::Creature* point = point_.Get<vrk::Creature>();
  if (point == nullptr || GotoSmartPt::GetReachedPoint(child) != point) {
    SetInactive();
    return;
  }
  Board(point);
}

bool GotoVehicle::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process();
      return true;
    case aimsg::kHit:
      if (auto* hit = message.Payload<game::DamageInfo>()) core->ApplyHit(*hit);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The boarding point: a smart point whose class tune names, in its first
// word, the vehicle it gives way to.

namespace {

class VehiclePoint : public SmartPoint {
 public:
  VehiclePoint() : SmartPoint(kVehiclePointKind) {}
  vrk::String GetTypeName() const override { return vrk::String("vehiclepoint"); }
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != VehicleNameQuery::kId) return SmartPoint::HandleMessage(message);
    if (auto* query = message.Payload<VehicleNameQuery>()) {
      const AITune tune = AITune::Of(GetOwner());
      const char* name = tune.IsValid() ? tune.Name(0) : nullptr;
      query->name = vrk::String(name != nullptr ? name : "");
    }
    return true;
  }
};

vrk::Behavior* NewVehiclePoint(vrk::Creature*) { return new VehiclePoint; }

}  // namespace

// ---------------------------------------------------------------------------
// The search-point tracker

SearchPointTracker::SearchPointTracker(vrk::Creature* owner, vrk::Creature* target, int32_t queryKind)
    : owner_(owner), queryKind_(queryKind) {
  if (target != nullptr) {
    target_ = target->GetWeakRef();
    targetAtVisit_ = PositionOf(target);
  }
}

SearchPointTracker::~SearchPointTracker() = default;

bool SearchPointTracker::ForgetVisits(float sinceVisit, float targetMoved) {
  return (targetMoved > kTargetMoved && sinceVisit > kShortForget) || sinceVisit > kLongForget;
}

vrk::Creature* SearchPointTracker::Update(float dt) {
  clock_ += dt;
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (!Alive(target) || owner_ == nullptr) return nullptr;
  if (clock_ - lastQuery_ > kSearchInterval) {
    lastQuery_ = clock_;
    if (visited_.GetCount() > 0 && ForgetVisits(clock_ - lastVisit_, Distance(PositionOf(target), targetAtVisit_))) {
      visited_.Clear();
    }
    RegisterRegionEmplacements(owner_);
    vrk::Array<vrk::Creature*> exclude(vrk::kMemAI);
    for (const vrk::WeakRef& ref : visited_)
      if (vrk::Creature* c = ref.Get<vrk::Creature>()) exclude.Add(c);
    vrk::Creature* found = FindSmartPoint(owner_, target, kEmplacementPointKind, queryKind_, &exclude, 0.0f);
    result_ = found != nullptr ? found->GetWeakRef() : vrk::WeakRef();
  }
  vrk::Creature* result = result_.Get<vrk::Creature>();
  return IsEmplacement(result) ? result : nullptr;
}

void SearchPointTracker::MarkVisited(vrk::Creature* point) {
  if (point == nullptr) return;
  if (result_.Get<vrk::Creature>() == point) result_.Reset();
  lastVisit_ = clock_;
  if (vrk::Creature* target = target_.Get<vrk::Creature>()) targetAtVisit_ = PositionOf(target);
  visited_.Add(point->GetWeakRef());
}

vrk::Behavior* GotoEmplacementFactory(vrk::Creature*) { return new GotoEmplacement; }
vrk::Behavior* GotoVehicleFactory(vrk::Creature*) { return new GotoVehicle; }

int RegisterVehiclePoints() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  if (registry == nullptr) return 0;
  return vrk::RegisterBehaviorFactory(registry, vrk::Symbol("vehiclepoint"), &NewVehiclePoint);
}

}  // namespace sp
