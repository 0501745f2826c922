#include "sp/ai/WalkWaypoints.h"

#include <cfloat>
#include <cmath>
#include <iterator>

#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/planner/PathRequest.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GunReload.h"
#include "sp/ai/GunRunShoot.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "sp/variants/SightTests.h"
#include "anim/AnimLayerDriver.h"
#include "console/core/Wire.h"
#include "foundation/Matrix.h"
#include "foundation/Quaternion.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr float kDegrees = 0.01745329f;
constexpr float kPauseFacingLimit = 0.1f;

}  // namespace

float WalkWaypoints::PauseOf(const vrk::NamedPoint& point) {
  const float pause = point.valueB;
  if (pause > 0.0f) return pause;
  return pause < -0.9f ? -1.0f : 0.0f;
}

// ---- the behaviour beside the walk ----

bool WalkWaypoints::OfferToParallel(const vrk::CreatureMessage& message, bool& handled) {
  vrk::Behavior* beside = parallel_.get();
  handled = beside != nullptr && !beside->IsInactive() && !beside->IsDying() &&
            vrk::DispatchMessageToBehaviors(beside, message);
  return handled && message.mode != vrk::CreatureMessage::kModeAll;
}

vrk::Behavior* WalkWaypoints::StartParallel(vrk::BehaviorFactory factory, const void* parameters) {
  DestroyParallel();
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return nullptr;
  // Not the creature's main behaviour (the AI brain is), and no script's:
  // the walk owns it and hands it its messages.
  parallel_ = owner->AddBehavior(factory, parameters, GetClassData(), nullptr, nullptr, vrk::RecordExtent(),
                                 GetClassDataExtent());
  return parallel_.get();
}

void WalkWaypoints::DestroyParallel() {
  if (parallel_.get() != nullptr) vrk::DestroyBehaviorChain(parallel_);
}

WalkWaypoints::~WalkWaypoints() {
  if (AICore* core = GetCore()) core->SetLookMode(0);
}

vrk::String WalkWaypoints::GetTypeName() const { return vrk::String("walkwaypoints"); }

void WalkWaypoints::Initialise(const void* parameters) {
  const auto* p = static_cast<const WalkWaypointsParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || GetCore() == nullptr || owner == nullptr || p->waypoints == nullptr) {
    SetInactive();
    return;
  }
  waypoints_ = *p->waypoints;
  waypoints_.count = waypoints_.points.GetCount();
  gait_ = p->gait;
  retryLast_ = p->retryLast;
  mode_ = p->mode;
  closedLoop_ = p->closedLoop;
  rejoinAnywhere_ = p->rejoinAnywhere;
  index_ = 0;
  const vrk::Vector3 here = PositionOf(owner);
  startHint_ = here;
  bool anywhere = false;
  for (const vrk::NamedPoint& w : waypoints_.points) {
    if (Distance(w.position, here) >= GotoPos::kNearEnough || std::fabs(w.valueB) > 0.001f) anywhere = true;
  }
  if (waypoints_.count == 0 || !anywhere) {
    SetInactive();
    return;
  }
  if (closedLoop_ == 0) {
    // An open route starts from where the creature stands.
    vrk::Array<vrk::NamedPoint> points;
    points.Add(vrk::NamedPoint(here));
    for (const vrk::NamedPoint& w : waypoints_.points) points.Add(w);
    waypoints_.points = points;
    waypoints_.count = points.GetCount();
    index_ = 1;
  }
  WalkToCurrent();
}

void WalkWaypoints::WalkToCurrent() {
  AICore* core = GetCore();
  const vrk::NamedPoint& w = waypoints_.points[index_];
  int32_t next = index_ + 1;
  if (next > LastIndex()) next = closedLoop_ != 0 ? 0 : LastIndex();
  GotoPosParams go;
  go.core = core;
  go.target = w.position;
  go.gait = !w.nameA.IsEmpty() ? w.nameA : gait_;
  go.partialAccept = FLT_MAX;
  go.settleAtEnd = 1;
  go.startHint = &startHint_;
  if (!(w.valueB > kPauseFacingLimit) && next != index_) {
    const vrk::Vector3& to = waypoints_.points[next].position;
    const float dx = to.x - w.position.x, dy = to.y - w.position.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    if (l > 0.0f) go.finalFacing = vrk::Vector3(dx / l, dy / l, 0.0f);
  }
  vrk::Behavior* walk = SetState(&GotoPosFactory, &go);
  startHint_ = w.position;
  if ((walk == nullptr || walk->IsInactive()) && w.valueB == 0.0f) {
    ActorPlayanimParams idle;
    idle.core = core;
    idle.name = vrk::Symbol(core->alertState == 0 ? "idle" : "ready");
    idle.loops = 1;
    SetState(&ActorPlayanimFactory, &idle);
  }
  state_ = kWalking;
  core->SetLookMode(3);
}

void WalkWaypoints::StartAction() {
  AICore* core = GetCore();
  const vrk::NamedPoint& w = waypoints_.points[index_];
  const float pause = PauseOf(w);
  if (pause != 0.0f) {
    const vrk::Symbol animation = !w.nameC.IsEmpty() ? w.nameC : vrk::Symbol("idle");
    const float duration = pause > 0.0f ? pause : FLT_MAX;
    if (w.valueC > 0.0f) {
      core->PlayNamed(vrk::String(animation.GetText()), 0);
      vrk::Creature* owner = GetOwner();
      const float yaw = owner->GetOrientation().z + w.valueC * kDegrees;
      ActorFaceParams face;
      face.core = core;
      face.heading = yaw;
      face.turnRate = core->GetTurnRate();
      face.minimumTime = duration;
      SetState(&ActorFaceFactory, &face);
    } else {
      ActorPlayanimParams play;
      play.core = core;
      play.name = animation;
      play.maxDuration = duration;
      SetState(&ActorPlayanimFactory, &play);
    }
  } else {
    SetState(nullptr, nullptr);
  }
  state_ = kActing;
}

void WalkWaypoints::Update(float dt) {
  AICore* core = GetCore();
  if (index_ < 0) {
    SetInactive();
    return;
  }
  vrk::Behavior* child = GetNext();
  const bool done = child == nullptr || child->IsInactive();
  if (done) {
    switch (state_) {
      case kWalking: {
        const int32_t status = GotoPos::GetStatus(child);
        const bool arrived = status == GotoPos::kUnderWay || status == GotoPos::kApproaching;
        if (status == GotoPos::kFailed) startHint_ = PositionOf(GetOwner());
        if (arrived) {
          vrk::GetDebugStream().Printf("AI %s: patrol reaches waypoint %d\n", GetOwner()->GetName().GetText(),
                                       closedLoop_ != 0 ? index_ : index_ - 1);
        }
        if (arrived || retryLast_ == 0 || index_ < LastIndex()) StartAction();
        else WalkToCurrent();
        break;
      }
      case kActing:
        if (index_ < LastIndex()) {
          ++index_;
          WalkToCurrent();
        } else if (closedLoop_ != 0) {
          index_ = 0;
          WalkToCurrent();
        } else {
          SetInactive();
        }
        break;
      case kStartAction:
        StartAction();
        break;
      default:
        break;
    }
  }
  if (state_ == kWalkAgain) WalkToCurrent();
  if (vrk::Behavior* beside = parallel_.get(); beside != nullptr && beside->IsInactive()) DestroyParallel();
  if (done && !IsInactive()) core->Step(dt, nullptr, nullptr);
}

bool WalkWaypoints::HandleWalkMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Update(message.GetStep());
      return true;
    case aimsg::kHit: {
      // Hit while walking: the reaction plays beside the walk. Standing at
      // a waypoint, the hit is left to the creature's other behaviours.
      auto* hit = message.Payload<game::DamageInfo>();
      if (hit == nullptr || GetCore() == nullptr || AIClassOf(GetNext()) != &GotoPosFactory) return false;
      GetHitParams react;
      react.core = GetCore();
      react.hit = hit;
      react.upperBody = 1;
      StartParallel(&GetHitFactory, &react);
      vrk::GetDebugStream().Printf("AI %s: takes a hit and walks on\n", GetOwner()->GetName().GetText());
      return true;
    }
    case aimsg::kGaitChange:
      if (const auto* gait = message.Payload<GaitChange>()) gait_ = gait->gait;
      return true;
    case aimsg::kScriptReleases:
      if (AICore* core = GetCore()) core->PlayUnlessCurrent(vrk::String(gait_.GetText()), false);
      return true;
    case aimsg::kGoToWaypoint:
      if (const auto* index = message.Payload<int32_t>()) {
        index_ = *index < waypoints_.count ? *index : LastIndex();
        if (index_ >= 0) state_ = kWalkAgain;
      }
      return true;
    case aimsg::kScriptTakesOver:
      DestroyParallel();
      return true;
    default:
      return false;
  }
}

bool WalkWaypoints::HandleMessage(const vrk::CreatureMessage& message) {
  bool beside = false;
  if (OfferToParallel(message, beside)) return true;
  return HandleWalkMessage(message) || beside;
}

void WalkWaypoints::Shutdown() {
  DestroyParallel();
  SetState(nullptr, nullptr);
}

vrk::Behavior* WalkWaypointsFactory(vrk::Creature*) { return new WalkWaypoints; }

// ---------------------------------------------------------------------------
// walkwaypoints_with_shooting

namespace {

constexpr float kDefaultRetarget = 0.5f;
constexpr int32_t kUpperBodyLayer = 3;

}  // namespace

WalkWaypointsWithShooting::~WalkWaypointsWithShooting() { delete range_; }

vrk::String WalkWaypointsWithShooting::GetTypeName() const { return vrk::String("walkwaypoints_with_shooting"); }

bool WalkWaypointsWithShooting::ClassShootsWhileWalking(const AICore& core) {
  const AIWeaponSet* weapons = core.weaponSet.get();
  return core.tune.I(AITuneOffset::kSections[2] + AIRangeOffset::kShootWhileWalking) == 1 && weapons != nullptr &&
         weapons->FindWeapon(kRangedKind) != nullptr;
}

void WalkWaypointsWithShooting::Initialise(const void* parameters) {
  WalkWaypoints::Initialise(parameters);
  AICore* core = GetCore();
  if (core == nullptr || IsInactive()) return;
  sensor_ = static_cast<const WalkWaypointsParams*>(parameters)->sensor;
  range_ = new SharedRangeData(SharedRangeData::Read(core->tune));
  BuildTracker();
  core->hitAccumulator = 0.0f;
  core->SetTarget(nullptr);
  core->targetVisible = 0;
}

// The tracker: the combat state that paces the bursts (the weapon's clip
// and attack pattern) and the aim controller, from the class's data.
void WalkWaypointsWithShooting::BuildTracker() {
  AICore& core = *GetCore();
  if (core.combatState.get() == nullptr) {
    combat_ = new CombatActorStateData;
    core.combatState = combat_;
  }
  const AIWeaponSet* weapons = core.weaponSet.get();
  vrk::Creature* gun = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  CombatActorStateData::UpdateForWeapon(core, gun);
  if (CombatActorStateData* state = core.combatState.get()) {
    state->attackPattern = SharedRangeData::AttackPattern(core.tune);
    state->burstsFired = 0;
  }
  if (AimController* aim = core.GetAimController()) aim->Reset();
  trackerTimer_ = kTrackerPeriod;
  tracker_ = true;
}

bool WalkWaypointsWithShooting::TargetSeen(vrk::Creature* target) const {
  if (sensor_ == nullptr || !Live(target)) return false;
  const PerceptionSensor::Entry* entry = sensor_->FindEntry(target->GetName());
  return entry != nullptr && entry->visible != 0;
}

// The target stays while it lives and is seen; every retarget interval the
// creatures the sensor knows (and the side each answered) are looked over
// for the nearest hostile one in sight.
void WalkWaypointsWithShooting::KeepTarget(float dt) {
  AICore& core = *GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = core.GetTarget();
  if (target != nullptr && !TargetSeen(target)) {
    vrk::GetDebugStream().Printf("AI %s: patrol loses %s\n", owner->GetName().GetText(), target->GetName().GetText());
    core.SetTarget(nullptr);
    target = nullptr;
  }
  retargetTimer_ -= dt;
  if (target == nullptr && retargetTimer_ <= 0.0f && sensor_ != nullptr) {
    retargetTimer_ = range_->retargetInterval > 0.0f ? range_->retargetInterval : kDefaultRetarget;
    const vrk::Vector3 here = PositionOf(owner);
    float best = FLT_MAX;
    for (const auto& [name, entry] : sensor_->Known()) {
      auto* seen = entry.creature.Get<vrk::Creature>();
      if (entry.visible == 0 || !Live(seen) || !IsHostileSide(core.side, entry.side)) continue;
      const float d = Distance(here, PositionOf(seen));
      if (d < best) {
        best = d;
        target = seen;
      }
    }
    if (target != nullptr) {
      core.SetTarget(target);
      reported_ = 0;
      vrk::GetDebugStream().Printf("AI %s: patrol targets %s\n", owner->GetName().GetText(),
                                   target->GetName().GetText());
    }
  }
  core.targetVisible = target != nullptr ? 1 : 0;
  targetDistance_ = target != nullptr ? Distance(PositionOf(owner), PositionOf(target)) : FLT_MAX;
}

void WalkWaypointsWithShooting::ReportSighting() {
  AICore& core = *GetCore();
  vrk::Creature* target = core.GetTarget();
  if (mode_ != 2 || reported_ != 0 || target == nullptr || core.targetVisible == 0) return;
  if (!AICore::CanInterruptChildren(this)) return;
  const float sight = console::wire::GetF32(core.Section(0) + AIBodyOffset::kSight);
  if (!(targetDistance_ <= sight)) return;
  AIScriptEvent event;
  event.code = AIScriptEvent::kTargetSighted;
  event.subject = target->GetWeakRef();
  event.point = PositionOf(target);
  event.value = kSightingRange;
  if (PostScriptEvent(GetOwner(), event)) {
    reported_ = 1;
    vrk::GetDebugStream().Printf("AI %s: reports %s (event %d)\n", GetOwner()->GetName().GetText(),
                                 target->GetName().GetText(), event.code);
  }
}

void WalkWaypointsWithShooting::StartShooting() {
  AICore& core = *GetCore();
  AIWeaponSet* weapons = core.weaponSet.get();
  if (weapons == nullptr) return;
  // The clip carries over from burst to burst; only a weapon drawn now
  // starts the combat state afresh.
  if (weapons->DrawnSlot() != kRangedSlot) {
    weapons->Draw(kRangedSlot);
    CombatActorStateData::UpdateForWeapon(core, weapons->CurrentWeapon());
    if (CombatActorStateData* state = core.combatState.get())
      state->attackPattern = SharedRangeData::AttackPattern(core.tune);
  }
  const CombatActorStateData* state = core.combatState.get();
  if (state != nullptr && state->rounds <= 0 && state->burstLeft < 1) {
    GunRunReloadParams reload;
    reload.core = &core;
    reload.settings = range_;
    reload.parent = this;
    if (StartParallel(&GunRunReloadFactory, &reload) != nullptr)
      vrk::GetDebugStream().Printf("AI %s: reloads on the move\n", GetOwner()->GetName().GetText());
    return;
  }
  GunRunShootParams fire;
  fire.core = &core;
  fire.settings = range_;
  if (StartParallel(&GunRunShootFactory, &fire) != nullptr)
    vrk::GetDebugStream().Printf("AI %s: opens fire on %s on the move\n", GetOwner()->GetName().GetText(),
                                 core.GetTarget()->GetName().GetText());
}

void WalkWaypointsWithShooting::StopShooting() {
  const vrk::BehaviorFactory beside = AIClassOf(parallel_.get());
  if (beside == &GunRunShootFactory || beside == &GunRunReloadFactory) DestroyParallel();
  AICore* core = GetCore();
  if (core == nullptr) return;
  if (core->aimLayerDriver != nullptr) core->aimLayerDriver->ClearDirection();
  if (combat_ != nullptr && core->combatState.get() == combat_) core->combatState = nullptr;
  delete combat_;
  combat_ = nullptr;
  core->DeleteAimController();
  tracker_ = false;
}

void WalkWaypointsWithShooting::UpdateShooting(float dt) {
  AICore& core = *GetCore();
  ReportSighting();
  if (!tracker_) BuildTracker();
  // The pause between trigger pulls and bursts runs down here: the walk
  // paces the fight.
  if (CombatActorStateData* state = core.combatState.get()) state->cooldown -= dt;
  KeepTarget(dt);
  vrk::Creature* target = core.GetTarget();
  const bool inReach = target != nullptr && core.targetVisible != 0 && targetDistance_ < kShootRange;
  if (inReach) {
    trackerTimer_ -= dt;
    if (trackerTimer_ <= 0.0f) {
      trackerTimer_ = kTrackerPeriod;
      if (parallel_.get() == nullptr && ClassShootsWhileWalking(core)) StartShooting();
    }
  }
  // The upper body turns to the target while the burst lasts.
  if (AIClassOf(parallel_.get()) == &GunRunShootFactory && target != nullptr) {
    if (AimController* aim = core.GetAimController()) {
      vrk::Vector3 point;
      vrk::GetCreatureMotionVector(point, target);
      vrk::Matrix matrix;
      aim->Update(matrix, point, nullptr, dt);
      if (core.aimLayerDriver != nullptr) {
        vrk::Quaternion orientation;
        aim->GetOrientation(orientation);
        core.aimLayerDriver->SetTarget(orientation);
      }
    }
  } else if (parallel_.get() == nullptr && core.aimLayerDriver != nullptr) {
    core.aimLayerDriver->ClearDirection();
  }
}

bool WalkWaypointsWithShooting::HandleMessage(const vrk::CreatureMessage& message) {
  bool beside = false;
  if (OfferToParallel(message, beside)) return true;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) {
        Update(message.GetStep());
        if (!IsInactive()) UpdateShooting(message.GetStep());
      }
      return true;
    case aimsg::kDebugStateName:
      return beside;
    case aimsg::kRebuildTracker:
      if (AICore* core = GetCore()) {
        core->PlayUnlessCurrent(vrk::String(gait_.GetText()), false);
        BuildTracker();
      }
      return true;
    case aimsg::kScriptTakesOver:
      StopShooting();
      DestroyParallel();
      return true;
    default:
      return HandleWalkMessage(message) || beside;
  }
}

void WalkWaypointsWithShooting::Shutdown() {
  StopShooting();
  WalkWaypoints::Shutdown();
  AICore* core = GetCore();
  if (core != nullptr && core->GetTarget() != nullptr) core->SetTarget(nullptr);
}

vrk::Behavior* WalkWaypointsWithShootingFactory(vrk::Creature*) { return new WalkWaypointsWithShooting; }

}  // namespace sp

// ---------------------------------------------------------------------------
// go_home

namespace sp {

namespace {

constexpr float kHalfPi = 1.570796f;
constexpr float kCandidateGapSquared = 1600.0f;
constexpr int32_t kCandidatePause = 5;
constexpr float kHomeNear = 6.0f;

vrk::Vector3 Direction(const vrk::Vector3& from, const vrk::Vector3& to) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
  return l > 0.0f ? vrk::Vector3(dx / l, dy / l, dz / l) : vrk::Vector3();
}

}  // namespace

vrk::String GoHome::GetTypeName() const { return vrk::String("go_home"); }

vrk::Symbol GoHome::StandName() const { return vrk::Symbol(GetCore()->alertState == 0 ? "idle" : "ready"); }

void GoHome::SamplePieces(const vrk::Array<PathRequest*>& pieces, vrk::Array<Candidate>& out) {
  const int32_t n = pieces.GetCount();
  bool havePrevious = false;
  vrk::Vector3 previous;
  for (int32_t i = 0; i < n; ++i) {
    const PathRequest* piece = pieces[i];
    if (piece == nullptr || piece->GetPoints().empty()) continue;
    const int32_t following = i + 1 < n ? i + 1 : 0;
    const vrk::Vector3 last = piece->GetPoints().back().position;
    for (auto it = piece->GetPoints().begin(); it != piece->GetPoints().end(); ++it) {
      const vrk::Vector3& at = it->position;
      if (!(SquaredDistance(at, last) > kCandidateGapSquared) ||
          (havePrevious && !(SquaredDistance(at, previous) > kCandidateGapSquared))) {
        continue;
      }
      auto next = std::next(it);
      const vrk::Vector3 along = next != piece->GetPoints().end() ? Direction(at, next->position) : vrk::Vector3();
      out.Add(Candidate{at, following, along});
      previous = at;
      havePrevious = true;
      if (next == piece->GetPoints().end()) continue;
      const float length = std::sqrt(SquaredDistance(at, next->position));
      const int32_t parts = static_cast<int32_t>(length * 0.0025f) + 1;
      for (int32_t k = 1; k < parts; ++k) {
        const float s = static_cast<float>(k) / static_cast<float>(parts);
        const vrk::Vector3 inner(at.x + (next->position.x - at.x) * s, at.y + (next->position.y - at.y) * s,
                                 at.z + (next->position.z - at.z) * s);
        out.Add(Candidate{inner, following, along});
      }
    }
  }
}

void GoHome::GoHomeChoice(const vrk::Behavior* behaviour, int32_t& piece, uint8_t& resumes) {
  piece = -1;
  resumes = 0;
  if (AIClassOf(behaviour) != &GoHomeFactory) return;
  const auto* home = static_cast<const GoHome*>(behaviour);
  if (home->best_ < 0) return;
  piece = home->candidates_[home->best_].nextPiece;
  resumes = home->resumes_;
}

void GoHome::Initialise(const void* parameters) {
  const auto* p = static_cast<const GoHomeParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  target_ = p->home;
  gait_ = p->gait;
  heading_ = p->heading;
  idleLimit_ = p->idleLimit;
  ActorPlayanimParams stand;
  stand.core = core;
  stand.name = StandName();
  SetState(&ActorPlayanimFactory, &stand);

  vrk::Array<PathRequest*> pieces;
  WaypointPiecesQuery query;
  query.pieces = &pieces;
  game::SendGameMessage(owner, query);
  loops_ = query.loops;
  resumes_ = query.resumes;
  SamplePieces(pieces, candidates_);
  for (PathRequest* piece : pieces) delete piece;
  if (candidates_.GetCount() == 0) return;
  const vrk::Vector4& at = owner->GetPosition();
  PathRequest* route =
      core->RequestRoute(vrk::Vector3(at.x, at.y, at.z), candidates_[candidates_.GetCount() - 1].position, nullptr);
  if (route != nullptr) referenceLength_ = route->GetLength();
  delete route;
}

void GoHome::Evaluate() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  const Candidate& c = candidates_[next_];
  const vrk::Vector4& at = owner->GetPosition();
  PathRequest* route = core->RequestRoute(vrk::Vector3(at.x, at.y, at.z), c.position, nullptr);
  if (route != nullptr && route->GetPoints().size() >= 2) {
    const PathPointList& points = route->GetPoints();
    const float length = route->GetLength();
    const vrk::Vector3 first = Direction(points.front().position, std::next(points.begin())->position);
    const vrk::Vector3 arrival = Direction(std::prev(points.end(), 2)->position, points.back().position);
    const float a = WrapAngle(owner->GetOrientation().z - std::atan2(first.y, first.x));
    const float d = arrival.x * c.along.x + arrival.y * c.along.y + arrival.z * c.along.z;
    if (resumes_ != 0 || (std::fabs(a) < kHalfPi && length < 10.0f * referenceLength_)) {
      const float score = length - 1000.0f * std::fmin(d, 0.0f) + 1000.0f * std::fmax(a - kHalfPi, 0.0f);
      if (score < bestScore_) {
        bestScore_ = score;
        best_ = next_;
        bestTurn_ = a;
      }
    }
  }
  delete route;
  ++next_;
  if (next_ == candidates_.GetCount() && best_ >= 0) {
    target_ = candidates_[best_].position;
    heading_ = std::atan2(candidates_[best_].along.y, candidates_[best_].along.x);
  }
}

void GoHome::WalkHome() {
  AICore* core = GetCore();
  const vrk::Vector4& at = GetOwner()->GetPosition();
  if (std::sqrt(SquaredDistance(vrk::Vector3(at.x, at.y, at.z), target_)) <= kHomeNear) {
    Turn();
    return;
  }
  GotoPosParams go;
  go.core = core;
  go.target = target_;
  go.gait = gait_;
  go.partialAccept = 60.0f;
  go.settleAtEnd = 1;
  vrk::Behavior* walk = SetState(&GotoPosFactory, &go);
  state_ = kWalking;
  if (GotoPos::GetPath(walk) == nullptr && walk != nullptr && walk->IsInactive() &&
      GotoPos::GetStatus(walk) == GotoPos::kFailed) {
    const vrk::Vector3 end = GotoPos::GetReachableEnd(walk);
    if (std::sqrt(SquaredDistance(vrk::Vector3(at.x, at.y, at.z), end)) > kHomeNear) {
      go.target = end;
      SetState(&GotoPosFactory, &go);
    } else {
      ActorPlayanimParams stand;
      stand.core = core;
      stand.name = StandName();
      stand.loops = 1;
      SetState(&ActorPlayanimFactory, &stand);
      state_ = kWaiting;
    }
  }
}

void GoHome::Turn() {
  ActorFaceParams face;
  face.core = GetCore();
  face.heading = heading_;
  face.turnRate = GetCore()->GetTurnRate();
  SetState(&ActorFaceFactory, &face);
  state_ = kTurning;
}

void GoHome::StandIdle() {
  ActorPlayanimParams stand;
  stand.core = GetCore();
  stand.name = StandName();
  SetState(&ActorPlayanimFactory, &stand);
  state_ = kIdle;
  idleTime_ = 0.0f;
}

void GoHome::Update(float dt) {
  if (next_ < candidates_.GetCount()) {
    if (--countdown_ <= 0) {
      countdown_ = kCandidatePause;
      Evaluate();
    }
    return;
  }
  if (state_ == kIdle) {
    idleTime_ += dt;
    if (idleTime_ > idleLimit_) SetInactive();
    return;
  }
  if (state_ == kChoosing) {
    if (candidates_.GetCount() == 0 || resumes_ != 0 || (best_ >= 0 && std::fabs(bestTurn_) < kHalfPi)) WalkHome();
    else StandIdle();
    return;
  }
  vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return;
  switch (state_) {
    case kWalking: {
      const vrk::Vector4& at = GetOwner()->GetPosition();
      if (SquaredDistance(vrk::Vector3(at.x, at.y, at.z), target_) < kHomeNear * kHomeNear) Turn();
      else WalkHome();
      break;
    }
    case kWaiting:
      WalkHome();
      break;
    case kTurning:
      if (candidates_.GetCount() == 0) StandIdle();
      else SetInactive();
      break;
    default:
      break;
  }
}

bool GoHome::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && !IsInactive()) Update(message.GetStep());
  return true;
}

vrk::Behavior* GoHomeFactory(vrk::Creature*) { return new GoHome; }

}  // namespace sp
