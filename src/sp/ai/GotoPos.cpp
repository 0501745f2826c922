#include "sp/ai/GotoPos.h"

#include <cmath>
#include <iterator>

#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanPath.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/variants/SenseQuery.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/Traversal.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTurnFirstAngle = 2.094395f;
constexpr float kDisplacedSlack = 12.0f;
constexpr float kZoneAskDistanceSquared = 32400.0f;
constexpr float kPartialGain = 12.0f;
constexpr float kLookAhead = 24.0f;
constexpr float kTakenNear = 30.0f;
constexpr float kTakenRadius = 12.0f;
constexpr float kApproachStraightness = 1.15f;
constexpr float kZoneBisectLength = 32.0f;
constexpr float kWalkLogInterval = 0.25f;
constexpr float kStepBackRadius = 100.0f;

vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
vrk::Vector3 Add(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
vrk::Vector3 Mul(const vrk::Vector3& a, float k) { return vrk::Vector3(a.x * k, a.y * k, a.z * k); }
float Dot(const vrk::Vector3& a, const vrk::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const vrk::Vector3& a) { return std::sqrt(Dot(a, a)); }
vrk::Vector3 Unit(const vrk::Vector3& a) {
  const float l = Length(a);
  return l > 0.0f ? Mul(a, 1.0f / l) : vrk::Vector3();
}

bool IsLinkPoint(const PathPoint& p) { return p.mode.Type() == PathPointMode::kPinned; }

// The collision radius the planner gives the creature's body kind.
float BodyRadius(const AICore& core) {
  const float r = PresetBodyRadius(core.movementClass);
  return r > 0.0f ? r : 1.0f;
}

// The AI creatures other than the core's own (its neighbours).
template <typename Visit>
void ForEachNeighbour(const vrk::Creature* self, Visit&& visit) {
  for (vrk::Creature* c : vrk::GetActiveCreatures()) {
    if (c == self || !IsAICreature(c)) continue;
    visit(c);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// gotopos_lowlevel

GotoPosLowLevel::~GotoPosLowLevel() {
  if (AICore* core = GetCore()) core->SetLookLimit(savedLookLimit_);
  faceTarget_.Reset();
}

vrk::String GotoPosLowLevel::GetTypeName() const { return vrk::String("gotopos_lowlevel"); }

float GotoPosLowLevel::AvoidancePush(float moved, float d) {
  if (!(d < kAvoidRadius)) return 0.0f;
  const float push = 2.0f * moved * (kAvoidRadius - d) / kAvoidRadius;
  return push < 0.0f ? 0.0f : (push > moved ? moved : push);
}

void GotoPosLowLevel::StartGait() {
  if (AICore* core = GetCore()) core->PlayNamedWithVariant(vrk::String(gait_.GetText()), 0, noVariant_ != 0);
}

void GotoPosLowLevel::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoPosLowLevelParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr || p->route == nullptr || p->route->GetPoints().empty()) {
    arrived_ = 1;
    SetInactive();
    return;
  }
  route_ = p->route;
  gait_ = p->gait;
  headingOffset_ = p->headingOffset;
  noVariant_ = p->noVariant;
  radius_ = BodyRadius(*core);
  turnRate_ = core->GetTurnRate();

  // The stretch ends at the first link point from the cursor, or the last.
  const PathPointList& points = route_->GetPoints();
  auto last = route_->GetCursor();
  if (last == points.end()) last = std::prev(points.end());
  while (std::next(last) != points.end() && !IsLinkPoint(*last)) ++last;
  const vrk::Vector3 before = last == points.begin() ? PositionOf(owner) : std::prev(last)->position;
  lastStretchNode_ = last->position;
  const float finalLength = Length(p->finalFacing);
  const vrk::Vector3 along = finalLength > 0.0f ? Unit(p->finalFacing) : Unit(Sub(last->position, before));
  endPoint_ = Add(last->position, Mul(along, radius_));

  speedFactor_ = 1.0f + static_cast<float>(vrk::GetRandom().Next() % 100u) * 0.002f - 0.1f;
  savedLookLimit_ = core->headLook.limit;
  core->SetLookLimit(kLookLimit);

  routePoint_ = route_->GetPreviousPoint().position;
  bodyPoint_ = PositionOf(owner);
  AdvanceRoutePoint(radius_);
  if (p->faceTarget != nullptr) faceTarget_ = p->faceTarget->GetWeakRef();
  StartGait();

  // A sharp turn first happens in place.
  const vrk::Vector3 to = Sub(route_->GetCurrentPoint().position, bodyPoint_);
  if (p->faceTarget == nullptr && Length(to) > 1.0f) {
    const float heading = std::atan2(to.y, to.x);
    const float off = std::fabs(WrapAngle(heading - owner->GetOrientation().z));
    float limit = turnRate_ / kPi;
    limit = limit < -1.0f ? -1.0f : (limit > 1.0f ? 1.0f : limit);
    if (off > kTurnFirstAngle * limit) {
      const float yaw = std::fabs(headingOffset_) > 0.001f ? heading + headingOffset_ : heading;
      ActorFaceParams face;
      face.core = core;
      face.point = Add(bodyPoint_, vrk::Vector3(std::cos(yaw), std::sin(yaw), 0.0f));
      face.turnRate = turnRate_;
      face.usePoint = 1;
      if (core->HasAnimation(vrk::String("turn"))) core->PlayNamed(vrk::String("turn"), 0);
      turn_ = SetState(&ActorFaceFactory, &face);
    }
  }
}

bool GotoPosLowLevel::AdvanceRoutePoint(float budget) {
  if (stretchDone_ == 0) {
    PlanPath::Advance(routePoint_, budget, *route_, true);
    if (budget > 0.0f) {
      const PathPoint reached = route_->GetCurrentPoint();
      if (route_->IsAtLastPoint() || reached.mode.Type() >= PathPointMode::kPinned) stretchDone_ = 1;
    }
  }
  if (stretchDone_ != 0 && budget > 0.0f) MoveTowards(routePoint_, endPoint_, budget);
  return !(budget > 0.0f);
}

bool GotoPosLowLevel::Step(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Vector3 translation;
  core->Step(dt, &translation, nullptr);
  float moved = displaced_ != 0 ? 0.0f : Length(translation);

  // Aside from the neighbours, across the direction of travel.
  vrk::Vector3 travel = Sub(routePoint_, bodyPoint_);
  travel.z = 0.0f;
  if (faceTarget_.Get<vrk::Creature>() != nullptr) {
    const float yaw = owner->GetOrientation().z;
    travel = vrk::Vector3(std::cos(yaw), std::sin(yaw), 0.0f);
  }
  const vrk::Vector3 forward = Unit(travel);
  vrk::Vector3 push;
  ForEachNeighbour(owner, [&](vrk::Creature* other) {
    vrk::Vector3 offset = Sub(PositionOf(other), bodyPoint_);
    offset.z = 0.0f;
    const float d = Length(offset);
    const float amount = AvoidancePush(moved, d);
    if (!(amount > 0.0f)) return;
    vrk::Vector3 side = Sub(offset, Mul(forward, Dot(offset, forward)));
    if (Length(side) < 0.001f) side = vrk::Vector3(-forward.y, forward.x, 0.0f);
    push = Sub(push, Mul(Unit(side), amount));
  });
  const vrk::Vector3 before = bodyPoint_;
  bodyPoint_ = Add(bodyPoint_, push);
  speed_ = dt > 0.0f ? moved / dt : 0.0f;

  bool ended = !AdvanceRoutePoint(moved);
  for (int i = 0; i < 15 && !ended; ++i) {
    vrk::Vector3 ahead = Sub(routePoint_, bodyPoint_);
    if (!(Length(ahead) < radius_ + 0.8f * moved - 0.01f)) break;
    ended = !AdvanceRoutePoint(0.2f * moved);
  }

  // The body trails the route point by one radius at most.
  const vrk::Vector3 lag = Sub(bodyPoint_, routePoint_);
  const float lagLength = Length(lag);
  if (lagLength > radius_) bodyPoint_ = Add(routePoint_, Mul(lag, radius_ / lagLength));
  const vrk::Vector4& o = owner->GetPosition();
  owner->SetPosition(vrk::Vector4(bodyPoint_.x, bodyPoint_.y, bodyPoint_.z, o.w));
  Turn(dt, dt > 0.0f ? Mul(Sub(bodyPoint_, before), 1.0f / dt) : vrk::Vector3());
  return ended;
}

void GotoPosLowLevel::Turn(float dt, const vrk::Vector3& velocity) {
  vrk::Creature* owner = GetOwner();
  vrk::Vector4 o = owner->GetOrientation();
  if (auto* target = faceTarget_.Get<vrk::Creature>()) {
    const vrk::Vector3 to = Sub(PositionOf(target), bodyPoint_);
    o.z = std::atan2(to.y, to.x);
    owner->SetOrientation(o);
    return;
  }
  if (!(dt > 0.0f)) return;
  vrk::Vector3 heading(velocity.x, velocity.y, 0.0f);
  if (Length(heading) < 0.01f) {
    const vrk::Vector3 to = Sub(routePoint_, bodyPoint_);
    if (!(Length(vrk::Vector3(to.x, to.y, 0.0f)) > 1.0f)) return;
    heading = to;
  }
  const float wanted = std::atan2(heading.y, heading.x) + headingOffset_;
  float turn = WrapAngle(wanted - o.z);
  const float most = turnRate_ * dt;
  turn = turn > most ? most : (turn < -most ? -most : turn);
  o.z += turn;
  owner->SetOrientation(o);
}

void GotoPosLowLevel::Update(float dt) {
  if (turn_ != nullptr) {
    if (!turn_->IsInactive()) return;
    SetState(nullptr, nullptr);
    turn_ = nullptr;
    StartGait();
    return;
  }
  const bool ended = Step(dt * speedFactor_);
  logClock_ -= dt;
  if (logClock_ <= 0.0f || ended) {
    logClock_ = kWalkLogInterval;
    vrk::GetDebugStream().Printf("AI %s: walks at %.1f,%.1f,%.1f\n", GetOwner()->GetName().GetText(), bodyPoint_.x,
                                 bodyPoint_.y, bodyPoint_.z);
  }
  if (ended) {
    arrived_ = 1;
    SetInactive();
  }
  displaced_ = 0;
}

bool GotoPosLowLevel::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && route_ != nullptr) Update(message.GetStep());
      return true;
    case aimsg::kTransformSet: {
      // Moved by something else: the body follows from where it was put.
      vrk::Creature* owner = GetOwner();
      if (owner != nullptr && Length(Sub(PositionOf(owner), routePoint_)) > radius_ + kDisplacedSlack) displaced_ = 1;
      return false;
    }
    case aimsg::kGaitChange:
      if (const auto* gait = message.Payload<GaitChange>(); gait != nullptr && gait->gait != gait_) {
        gait_ = gait->gait;
        StartGait();
      }
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// gotopos

GotoPos::~GotoPos() { delete path_; }

vrk::String GotoPos::GetTypeName() const { return vrk::String("gotopos"); }

int32_t GotoPos::GetStatus(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &GotoPosFactory ? static_cast<const GotoPos*>(behaviour)->status_ : kNotGotoPos;
}

PathRequest* GotoPos::GetPath(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &GotoPosFactory ? static_cast<const GotoPos*>(behaviour)->path_ : nullptr;
}

vrk::Vector3 GotoPos::GetReachableEnd(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &GotoPosFactory ? static_cast<const GotoPos*>(behaviour)->reachableEnd_
                                                 : vrk::Vector3();
}

void GotoPos::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoPosParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    status_ = kFailed;
    Finish();
    return;
  }
  params_ = *p;
  if (p->startHint != nullptr) startHint_ = *p->startHint;
  target_ = p->target;
  if (p->keepTarget == 0) DropToGround(target_, owner, core->probe.get());
  reachableEnd_ = PositionOf(owner);
  const vrk::Vector3 here = PositionOf(owner);
  if (p->stayInZones != 0 && Dot(Sub(target_, here), Sub(target_, here)) > kZoneAskDistanceSquared) {
    GuardZoneQuery query;
    game::SendGameMessage(owner, query);
    hasZones_ = query.answer;
  }
  startPoint_ = here;
  if (p->startHint != nullptr && Length(Sub(startHint_, here)) < 1.2f * BodyRadius(*core)) startPoint_ = startHint_;
  directOnce_ = (p->planFlags & 4u) != 0 ? 1 : 0;
  core->RemoveStandingVolume();
  if (Length(Sub(target_, here)) < kNearEnough) {
    Finish();
    return;
  }
  core->PlayUnlessCurrent(vrk::String(p->gait.GetText()), p->noVariant != 0);
  if (!PlanRoute(target_, 5, startPoint_)) {
    vrk::GetDebugStream().Printf("AI %s: finds no route from %.1f,%.1f,%.1f to %.1f,%.1f,%.1f\n",
                                 owner->GetName().GetText(), startPoint_.x, startPoint_.y, startPoint_.z, target_.x,
                                 target_.y, target_.z);
    status_ = kFailed;
    Finish();
    return;
  }
  if (path_->GetPoints().size() < 2) {
    Finish();
    return;
  }
  if (!p->approachGait.IsEmpty()) approachPending_ = CutForApproach(*path_, p->approachDistance) ? 1 : 0;
  StartMover();
  delete core->groundProbe.get();
  core->groundProbe = nullptr;
  DisableCreatureCollision(owner);
  started_ = 1;
}

bool GotoPos::PlanRoute(const vrk::Vector3& target, int32_t mode, const vrk::Vector3& start) {
  (void)mode;  // the planner plans every kind of request alike
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  PathRequest* route = nullptr;
  if (directOnce_ != 0) {
    route = MakeDirectPath(owner, start, target);
    directOnce_ = 0;
  } else {
    const PlannerInterface* planner = hasZones_ != 0 ? nullptr : params_.planner;
    route = core->RequestRoute(start, target, planner);
    if (route == nullptr) {
      // Pushed aside against a wall the body may stand where no route
      // starts: it steps back onto the nearest plan node first.
      PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
      vrk::Array<int16_t> nearest(vrk::kMemAI);
      if (db != nullptr) FindCandidateNodes(*db, nearest, start, 1, core->movementClass, false, kStepBackRadius);
      if (nearest.GetCount() > 0) route = core->RequestRoute(db->Node(nearest[0]).Position(), target, planner);
    }
  }
  if (route == nullptr) return false;
  if (params_.stayInZones != 0) ClipToZones(*route);
  if (params_.stopShort > 0.0f) {
    // The route ends stop_short before the target.
    PathPointList& points = route->GetPoints();
    float left = params_.stopShort;
    while (points.size() >= 2 && left > 0.0f) {
      PathPoint& lastPoint = points.back();
      const vrk::Vector3 previous = std::prev(points.end(), 2)->position;
      const float d = Length(Sub(lastPoint.position, previous));
      if (d > left) {
        lastPoint.position = Add(lastPoint.position, Mul(Sub(previous, lastPoint.position), left / d));
        break;
      }
      left -= d;
      const PathPointMode endMode = lastPoint.mode;
      points.pop_back();
      points.back().mode = endMode;
    }
  }
  bool accept = false;
  const int32_t code = route->GetStatus();
  if (code == PathRequest::kComplete || code == PathRequest::kDirect) {
    accept = true;
  } else if (code == PathRequest::kPartial && !route->GetPoints().empty()) {
    const vrk::Vector3 end = route->GetPoints().back().position;
    const float fromEnd = Length(Sub(target, end));
    const float fromHere = Length(Sub(target, PositionOf(owner)));
    if (fromHere - fromEnd > kPartialGain && fromEnd < params_.partialAccept) {
      accept = true;
      reachableEnd_ = end;
    }
  }
  if (!accept || route->GetPoints().size() < 2) {
    delete route;
    return false;
  }
  delete path_;
  path_ = route;
  path_->Rewind();
  path_->Advance();
  return true;
}

void GotoPos::ClipToZones(PathRequest& route) {
  vrk::Creature* owner = GetOwner();
  PathPointList& points = route.GetPoints();
  auto inside = [owner](const vrk::Vector3& at) {
    PointInGuardZonesQuery query;
    query.point = vrk::Vector4(at.x, at.y, at.z, 1.0f);
    query.inside = 1;
    game::SendGameMessage(owner, query);
    return query.inside != 0;
  };
  auto rejected = points.begin();
  while (rejected != points.end() && inside(rejected->position)) ++rejected;
  if (rejected == points.end()) return;
  status_ = kFailed;
  if (rejected == points.begin()) {
    points.erase(std::next(points.begin()), points.end());
  } else {
    // Bisect the last stretch down to 32 units for the zone's edge.
    const vrk::Vector3 a = std::prev(rejected)->position;
    vrk::Vector3 b = rejected->position;
    vrk::Vector3 good = a;
    float span = Length(Sub(b, a));
    while (span > kZoneBisectLength) {
      const vrk::Vector3 mid = Mul(Add(good, b), 0.5f);
      if (inside(mid)) good = mid;
      else b = mid;
      span *= 0.5f;
    }
    rejected->position = good;
    points.erase(std::next(rejected), points.end());
    rejected->mode = PathPointMode::Make(PathPointMode::kEnd);
  }
  reachableEnd_ = points.back().position;
  route.Rewind();
}

bool GotoPos::CutForApproach(PathRequest& route, float radius) {
  PathPointList& points = route.GetPoints();
  if (points.size() < 2 || !(radius > 0.0f)) return false;
  const vrk::Vector3 centre = points.back().position;
  float summed = 0.0f;
  for (auto end = std::prev(points.end()); end != points.begin(); --end) {
    if (IsLinkPoint(*end) && end != std::prev(points.end())) return false;
    const auto start = std::prev(end);
    if (IsLinkPoint(*start)) return false;
    // Where the stretch start->end enters the sphere: |s + t d - c| = r.
    const vrk::Vector3 d = Sub(end->position, start->position);
    const vrk::Vector3 f = Sub(start->position, centre);
    const float a = Dot(d, d), b = 2.0f * Dot(f, d), c = Dot(f, f) - radius * radius;
    const float disc = b * b - 4.0f * a * c;
    if (a > 0.0f && disc >= 0.0f) {
      const float t = (-b - std::sqrt(disc)) / (2.0f * a);
      if (t >= 0.0f && t <= 1.0f) {
        const float total = summed + (1.0f - t) * std::sqrt(a);
        if (total / radius < kApproachStraightness) {
          const vrk::Vector3 cut = Add(start->position, Mul(d, t));
          points.erase(end, points.end());
          points.push_back(PathPoint{cut, PathPointMode::Make(PathPointMode::kEnd)});
          route.Rewind();
          route.Advance();
          return true;
        }
        return false;
      }
    }
    summed += std::sqrt(a);
  }
  return false;
}

void GotoPos::StartMover() {
  bool linkAhead = false;
  for (auto it = path_->GetCursor(); it != path_->GetPoints().end(); ++it) {
    if (std::next(it) != path_->GetPoints().end() && IsLinkPoint(*it)) linkAhead = true;
  }
  GotoPosLowLevelParams mover;
  mover.core = GetCore();
  mover.route = path_;
  mover.gait = params_.gait;
  mover.faceTarget = params_.faceTarget;
  if (!linkAhead) mover.finalFacing = params_.finalFacing;
  mover.headingOffset = params_.headingOffset;
  mover.noVariant = params_.noVariant;
  SetState(&GotoPosLowLevelFactory, &mover);
}

void GotoPos::OnNodeReached() {
  const PathPoint node = path_->GetPreviousPoint();
  if (!IsLinkPoint(node)) {
    StartMover();
    return;
  }
  vrk::Creature* helper = FindCreature(node.mode.action);
  TraversalQuery query;
  if (helper != nullptr) game::SendGameMessage(helper, query);
  if (query.factory == nullptr || !IsTraversalFactory(query.factory)) {
    SetState(nullptr, nullptr);
    Finish();
    return;
  }
  TraversalParams traversal;
  traversal.core = GetCore();
  traversal.helper = helper;
  vrk::GetDebugStream().Printf("AI %s: crosses %s by %s\n", GetOwner()->GetName().GetText(),
                               node.mode.action.GetText(), AIBehaviorTypeName(query.factory));
  SetState(query.factory, &traversal);
}

void GotoPos::OnPathEnd() {
  if (approachPending_ == 0) {
    Finish();
    return;
  }
  approachPending_ = 0;
  status_ = kApproaching;
  if (params_.approachGait.IsEmpty()) {
    Finish();
    return;
  }
  PathRequest* straight = MakeDirectPath(GetOwner(), PositionOf(GetOwner()), target_);
  if (straight == nullptr) {
    Finish();
    return;
  }
  delete path_;
  path_ = straight;
  path_->Advance();
  params_.gait = params_.approachGait;
  StartMover();
}

bool GotoPos::Goto(const vrk::Vector3& target, int32_t mode) {
  vrk::Creature* owner = GetOwner();
  AICore* core = GetCore();
  if (owner == nullptr || core == nullptr) return false;
  vrk::Vector3 settled = target;
  if (params_.keepTarget == 0) DropToGround(settled, owner, core->probe.get());
  // The mover keeps the old route until the new one replaces it.
  PathRequest* old = path_;
  path_ = nullptr;
  if (!PlanRoute(settled, mode, PositionOf(owner)) || path_->GetPoints().size() < 2) {
    delete path_;
    path_ = old;
    return false;
  }
  SetState(nullptr, nullptr);
  delete old;
  target_ = settled;
  StartMover();
  return true;
}

bool GotoPos::GetMoveDirection(vrk::Vector3& out) const {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || path_ == nullptr || path_->GetPoints().empty()) return false;
  const vrk::Vector3 here = PositionOf(owner);
  auto it = path_->GetCursor();
  if (it == path_->GetPoints().end()) return false;
  while (Length(Sub(it->position, here)) < kLookAhead && std::next(it) != path_->GetPoints().end()) ++it;
  out = Unit(Sub(it->position, here));
  return true;
}

bool GotoPos::DestinationTaken() const {
  vrk::Creature* owner = GetOwner();
  const PathPointList& points = path_->GetPoints();
  if (points.size() < 2) return false;
  const vrk::Vector3 here = PositionOf(owner);
  const vrk::Vector3 last = points.back().position;
  const float toGoal = Length(Sub(last, here));
  if (!(toGoal < kTakenNear)) return false;
  const vrk::Vector3 along = Unit(Sub(last, std::prev(points.end(), 2)->position));
  bool taken = false;
  ForEachNeighbour(owner, [&](vrk::Creature* other) {
    const vrk::Vector3 at = PositionOf(other);
    float t = Dot(Sub(at, last), along);
    t = t < -kTakenRadius ? -kTakenRadius : (t > kNearEnough ? kNearEnough : t);
    const vrk::Vector3 closest = Add(last, Mul(along, t));
    if (Length(Sub(at, closest)) < kTakenRadius && Length(Sub(at, here)) < toGoal) taken = true;
  });
  return taken;
}

void GotoPos::Settle() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr || params_.settleAtEnd == 0) return;
  vrk::Vector3 at = PositionOf(owner);
  DropToGround(at, owner, core->probe.get());
  owner->SetPosition(vrk::Vector4(at.x, at.y, at.z, owner->GetPosition().w));
}

void GotoPos::Update(float dt) {
  AICore* core = GetCore();
  vrk::Behavior* child = GetNext();
  const vrk::BehaviorFactory kind = AIClassOf(child);
  const bool done = child == nullptr || child->IsInactive();
  if (child != nullptr && child->GetTypeName().Compare("wait") == 0) {
    idleTime_ += dt;
    if (goFactor_ != 0.0f || idleTime_ > kIdleLimit) {
      core->PlayUnlessCurrent(vrk::String(params_.gait.GetText()), params_.noVariant != 0);
      OnNodeReached();
    }
  } else if (kind == &GotoPosLowLevelFactory && !done) {
    if (goFactor_ == 0.0f) {
      idleTime_ = 0.0f;
      const float hold = kIdleLimit * 2.0f;
      SetState(&vrk::WaitBehaviorFactory, &hold);
    } else if (DestinationTaken()) {
      status_ = kUnderWay;
      Finish();
    }
  } else if (kind == &GotoPosLowLevelFactory) {
    if (path_->IsAtLastPoint()) {
      if (path_->GetStatus() != PathRequest::kComplete && path_->GetStatus() != PathRequest::kDirect) {
        status_ = kFailed;
      }
      OnPathEnd();
    } else if (path_->Advance()) {
      OnNodeReached();
    } else {
      OnPathEnd();
    }
  } else if (IsTraversalFactory(kind) && done) {
    core->PlayUnlessCurrent(vrk::String(params_.gait.GetText()), params_.noVariant != 0);
    if (path_->Advance()) OnNodeReached();
    else OnPathEnd();
  }
  if (done) core->Step(dt, nullptr, nullptr);
}

bool GotoPos::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && path_ != nullptr && !IsInactive()) Update(message.GetStep());
      return true;
    case aimsg::kAboutToSave:
      if (IsTraversalFactory(AIClassOf(GetNext()))) SetState(nullptr, nullptr);
      return true;
    case aimsg::kScriptTakesOver:
      if (started_ != 0) {
        Settle();
        EnableCreatureCollision(GetOwner());
      }
      return true;
    case aimsg::kScriptReleases:
      if (started_ != 0) DisableCreatureCollision(GetOwner());
      return true;
    default:
      return false;
  }
}

void GotoPos::Shutdown() {
  if (started_ != 0) {
    Settle();
    EnableCreatureCollision(GetOwner());
  }
  delete path_;
  path_ = nullptr;
}

vrk::Behavior* GotoPosLowLevelFactory(vrk::Creature*) { return new GotoPosLowLevel; }
vrk::Behavior* GotoPosFactory(vrk::Creature*) { return new GotoPos; }

}  // namespace sp
