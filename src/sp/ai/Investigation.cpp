#include "sp/ai/Investigation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/WeakRef.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanPath.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/WeaponDraw.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/LookBehaviors.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr uint16_t kReserved = 0x10;
constexpr float kMarkerRadiusSquared = 40000.0f;
constexpr float kShortRoute = 60.0f;
constexpr float kStopShort = 20.0f;
constexpr float kSecondPlanZones = 32400.0f;
constexpr float kFarEndSquared = 10000.0f;
constexpr float kFirstFlood = 300.0f;
constexpr float kNodeSearchRadius = 200.0f;

// The investigator queue: leashed creatures in arrival order, one admitted
// a frame.
struct InvestigatorQueue {
  std::vector<vrk::WeakRef> entries;
  bool frontServed = false;
};
InvestigatorQueue& Queue() {
  static InvestigatorQueue queue;
  return queue;
}

// The investigation markers: a spot and the claims registered on it.
struct Claim {
  vrk::Creature* creature;
  float value;
};
struct Marker {
  vrk::Vector3 spot;
  std::vector<Claim> claims;  // in ascending value; equal values in arrival order
  bool used = false;
  float Threshold() const {
    if (claims.size() < static_cast<size_t>(InvestigatePos::kMarkerHolders)) return FLT_MAX;
    return claims[InvestigatePos::kMarkerHolders - 1].value;
  }
};
std::vector<Marker>& Markers() {
  static std::vector<Marker> markers;
  return markers;
}

void Reserve(PlanNodeDatabase* db, int16_t node, bool on) {
  if (db == nullptr || node < 0 || node >= db->GetNodeCount()) return;
  const uint16_t flags = db->GetFlags(node);
  db->SetFlags(node, static_cast<uint16_t>(on ? flags | kReserved : flags & ~kReserved));
}

int16_t NearestNode(PlanNodeDatabase* db, const vrk::Vector3& at, int32_t bodyKind, bool freeOnly) {
  if (db == nullptr) return -1;
  vrk::Array<int16_t> nearest(vrk::kMemAI);
  FindCandidateNodes(*db, nearest, at, 1, bodyKind, freeOnly, kNodeSearchRadius);
  return nearest.GetCount() > 0 ? nearest[0] : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// investigatepos

InvestigatePos::~InvestigatePos() = default;

vrk::String InvestigatePos::GetTypeName() const { return vrk::String("investigatepos"); }

int32_t InvestigatePos::QueueLength() { return static_cast<int32_t>(Queue().entries.size()); }

float InvestigatePos::Tune(uint32_t at) const {
  return GetCore()->tune.Bounded(InvestigationTune::kSection + at, -1.0e6f, 1.0e6f);
}

float InvestigatePos::RandomIn(uint32_t at) const {
  const float lo = Tune(at), hi = Tune(at + 4);
  return lo + AIRandom() * (hi - lo);
}

bool InvestigatePos::SpotOutsideLeash() const {
  const AICore* core = GetCore();
  return core->leashRadius >= 0.0f && SquaredDistance(spot_, core->home) > core->leashRadius * core->leashRadius;
}

void InvestigatePos::BarkWith(const char* suffix) {
  if (bark_.IsEmpty()) return;
  const vrk::String name = suffix != nullptr ? bark_ + suffix : bark_;
  GetCore()->Bark(name.CStr(), true);
}

void InvestigatePos::Initialise(const void* parameters) {
  const auto* p = static_cast<const InvestigatePosParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  spot_ = p->spot;
  DropToGround(spot_, owner, core->probe.get());
  bark_ = p->bark;
  wait_ = p->waitOverride > 0.0f ? p->waitOverride
                                 : RandomIn(core->alertState == 0 ? InvestigationTune::kWaitRelaxed
                                                                  : InvestigationTune::kWaitAlert);
  hurry_ = p->hurry;
  const float arrival = Tune(InvestigationTune::kApproach) * (0.75f + 0.5f * AIRandom());
  arrivalRadiusSquared_ = arrival * arrival;
  routeEnd_ = PositionOf(owner);
  vrk::GetDebugStream().Printf("AI %s: investigates %.1f,%.1f,%.1f\n", owner->GetName().GetText(), spot_.x, spot_.y,
                               spot_.z);
  if (SpotOutsideLeash()) {
    Enter(kFacing);
    return;
  }
  Enter(kQueued);
}

void InvestigatePos::Enter(int32_t state) {
  AICore* core = GetCore();
  state_ = state;
  SetState(nullptr, nullptr);
  const char* stand = core->alertState == 0 ? "idle" : "ready";
  ActorPlayanimParams play;
  play.core = core;
  play.name = vrk::Symbol(stand);
  switch (state) {
    case kQueued:
      if (core->leashRadius >= 0.0f) Queue().entries.push_back(GetOwner()->GetWeakRef());
      break;
    case kDrawWeapon: {
      BarkWith(nullptr);
      AIWeaponSet* weapons = core->weaponSet.get();
      if (weapons == nullptr || weapons->GetWeaponCount() == 0) {
        Enter(kWaitToFinish);
        return;
      }
      DrawWeaponParams draw;
      draw.core = core;
      draw.kind = kRangedKind;
      SetState(&DrawWeaponFactory, &draw);
      break;
    }
    case kWaitBeforeSearching:
    case kWaitAfterAbort:
      SetState(&ActorPlayanimFactory, &play);
      break;
    case kAborted:
      play.loops = 1;
      SetState(&ActorPlayanimFactory, &play);
      break;
    case kGotoPos:
      StartApproach();
      break;
    case kFacing: {
      ActorFaceParams face;
      face.core = core;
      face.point = spot_;
      face.usePoint = 1;
      face.turnRate = 3.0f;
      SetState(&ActorFaceFactory, &face);
      break;
    }
    case kSearching: {
      if (SpotOutsideLeash()) {
        Enter(kWaitAfterAbort);
        return;
      }
      SearchParams search;
      search.core = core;
      search.spot = spot_;
      search.points = routeResult_ != 0 ? 0
                                        : static_cast<int32_t>(core->tune.I(
                                              InvestigationTune::kSection + (core->alertState == 0
                                                                                 ? InvestigationTune::kPointsRelaxed
                                                                                 : InvestigationTune::kPointsAlert)));
      search.clearance = routeResult_ != 0 ? 100.0f : 0.0f;
      search.routeEnd = routeEnd_;
      search.hurry = hurry_;
      vrk::GetDebugStream().Printf("AI %s: searches round %.1f,%.1f,%.1f\n", GetOwner()->GetName().GetText(),
                                   spot_.x, spot_.y, spot_.z);
      SetState(&SearchFactory, &search);
      if (routeResult_ == 0) BarkWith("_search");
      break;
    }
    case kSheathing: {
      AIParams sheath;
      sheath.core = core;
      SetState(&SheathWeaponFactory, &sheath);
      break;
    }
    default:
      break;
  }
}

void InvestigatePos::StartApproach() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (wait_ > 1.0f) BarkWith("_respond");
  core->RemoveStandingVolume();
  PathRequest* route = core->RequestRoute(PositionOf(owner), spot_, nullptr);
  if (route == nullptr || route->GetPoints().empty()) {
    delete route;
    Enter(kAborted);
    return;
  }
  routeResult_ = route->GetStatus() == PathRequest::kDirect ? 0 : route->GetStatus();
  routeEnd_ = route->GetPoints().back().position;
  // Where the route first comes within the approach distance of the spot.
  const float approach = Tune(InvestigationTune::kApproach);
  vrk::Vector3 target;
  bool found = false;
  const PathPointList& points = route->GetPoints();
  if (points.size() < 2) {
    target = routeEnd_;
    found = true;
  } else {
    const PathPoint* previous = nullptr;
    for (const PathPoint& q : points) {
      if (previous != nullptr && !found && SquaredDistance(previous->position, spot_) >= approach * approach &&
          SquaredDistance(q.position, spot_) < approach * approach) {
        float lo = 0.0f, hi = 1.0f;
        const vrk::Vector3 a = previous->position, b = q.position;
        for (int i = 0; i < 20; ++i) {
          const float mid = 0.5f * (lo + hi);
          const vrk::Vector3 m(a.x + (b.x - a.x) * mid, a.y + (b.y - a.y) * mid, a.z + (b.z - a.z) * mid);
          if (SquaredDistance(m, spot_) >= approach * approach) lo = mid;
          else hi = mid;
        }
        target = vrk::Vector3(a.x + (b.x - a.x) * lo, a.y + (b.y - a.y) * lo, a.z + (b.z - a.z) * lo);
        found = true;
      }
      previous = &q;
    }
  }
  delete route;
  if (!found) {
    Enter(kFacing);
    return;
  }
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  node_ = NearestNode(db, target, core->movementClass, false);
  if (node_ >= 0) {
    Reserve(db, node_, true);
    target = db->Node(node_).Position();
  }
  GotoPosParams go;
  go.core = core;
  go.target = target;
  go.gait = vrk::Symbol(core->alertState == 0 ? "walk" : "run");
  go.stopShort = kStopShort;
  go.partialAccept = FLT_MAX;
  go.stayInZones = 1;
  go.settleAtEnd = 1;
  vrk::Behavior* walk = SetState(&GotoPosFactory, &go);
  const PathRequest* planned = GotoPos::GetPath(walk);
  if (planned != nullptr && planned->GetLength() < kShortRoute) Enter(kFacing);
}

float InvestigatePos::ClaimValue(const PathRequest* route) {
  if (route == nullptr || route->GetPoints().empty()) return 0.0f;
  AICore* core = GetCore();
  const vrk::Vector3 end = route->GetPoints().back().position;
  const float d2 = SquaredDistance(end, spot_);
  float claim = route->GetLength();
  const int32_t result = route->GetStatus() == PathRequest::kDirect ? 0 : route->GetStatus();
  if (result == PathRequest::kPartial && secondPlan_ == 0) {
    PathRequest* again = core->RequestRoute(end, spot_, nullptr);
    secondPlan_ = again != nullptr && again->GetStatus() == PathRequest::kComplete ? 1 : 2;
    delete again;
  }
  if ((result != PathRequest::kComplete && result != PathRequest::kPartial) ||
      (result == PathRequest::kPartial && secondPlan_ == 2)) {
    claim += 10000.0f;
  }
  if (d2 > kFarEndSquared) claim += 50.0f * d2;
  (void)kSecondPlanZones;
  return claim;
}

void InvestigatePos::ClaimMarker() {
  std::vector<Marker>& markers = Markers();
  marker_ = -1;
  for (size_t i = 0; i < markers.size() && marker_ < 0; ++i)
    if (markers[i].used && SquaredDistance(markers[i].spot, spot_) < kMarkerRadiusSquared)
      marker_ = static_cast<int32_t>(i);
  if (marker_ < 0) {
    for (size_t i = 0; i < markers.size() && marker_ < 0; ++i)
      if (!markers[i].used) marker_ = static_cast<int32_t>(i);
    if (marker_ < 0) {
      markers.push_back(Marker());
      marker_ = static_cast<int32_t>(markers.size() - 1);
    }
    markers[static_cast<size_t>(marker_)] = Marker{spot_, {}, true};
  }
  Marker& m = markers[static_cast<size_t>(marker_)];
  const float value = ClaimValue(GotoPos::GetPath(GetNext()));
  auto at = std::upper_bound(m.claims.begin(), m.claims.end(), value,
                             [](float v, const Claim& c) { return v < c.value; });
  m.claims.insert(at, Claim{GetOwner(), value});
  claimed_ = true;
}

void InvestigatePos::LeaveMarker() {
  if (marker_ < 0 || !claimed_) return;
  Marker& m = Markers()[static_cast<size_t>(marker_)];
  m.claims.erase(std::remove_if(m.claims.begin(), m.claims.end(),
                                [this](const Claim& c) { return c.creature == GetOwner(); }),
                 m.claims.end());
  if (m.claims.empty()) m.used = false;
  marker_ = -1;
  claimed_ = false;
}

void InvestigatePos::ReleaseNode() {
  if (node_ < 0) return;
  Reserve(GetCreaturePlanRegion(GetOwner()), node_, false);
  node_ = -1;
}

bool InvestigatePos::CompetitionLost() {
  vrk::Behavior* child = GetNext();
  const PathRequest* route = GotoPos::GetPath(child);
  if (route == nullptr && GotoPos::GetStatus(child) != GotoPos::kUnderWay) return true;
  if (marker_ < 0 || !claimed_ || route == nullptr) return false;
  return Markers()[static_cast<size_t>(marker_)].Threshold() < ClaimValue(route);
}

bool InvestigatePos::Arrived() const {
  vrk::Behavior* child = GetNext();
  if (child == nullptr || child->IsInactive()) return true;
  const vrk::Vector3 at = PositionOf(GetOwner());
  const float dx = at.x - spot_.x, dy = at.y - spot_.y;
  return dx * dx + dy * dy <= arrivalRadiusSquared_ && std::fabs(at.z - spot_.z) < 60.0f;
}

void InvestigatePos::TurnToSpot(float dt) {
  AICore* core = GetCore();
  const float rate = Tune(InvestigationTune::kWaitTurnRate);
  TurnTowardsPoint(GetOwner(), spot_, dt, rate > 0.0f ? rate : core->GetTurnRate());
}

void InvestigatePos::Process(float dt) {
  AICore* core = GetCore();
  elapsed_ += dt;
  vrk::Behavior* child = GetNext();
  bool proceed = child != nullptr && child->IsInactive();
  InvestigatorQueue& queue = Queue();
  switch (state_) {
    case kQueued:
      if (queue.entries.empty()) {
        proceed = true;
      } else if (queue.entries.front().Get<vrk::Creature>() == GetOwner()) {
        queue.frontServed = false;
        proceed = true;
        PathRequest* route = core->RequestRoute(core->home, spot_, nullptr);
        if (route != nullptr && route->GetLength() > core->leashRadius) {
          proceed = false;
          Enter(kWaitToFinish);
        }
        delete route;
      }
      break;
    case kDrawWeapon:
      TurnToSpot(dt);
      proceed = GetNext() == nullptr || GetNext()->IsInactive();
      break;
    case kWaitBeforeSearching:
      TurnToSpot(dt);
      if (elapsed_ >= wait_) {
        Enter(kGotoPos);
        if (state_ == kGotoPos) {
          proceed = false;
          vrk::Behavior* walk = GetNext();
          const PathRequest* route = GotoPos::GetPath(walk);
          if (GotoPos::GetStatus(walk) != GotoPos::kUnderWay &&
              (route == nullptr || route->GetLength() > Tune(InvestigationTune::kRouteLimit))) {
            Enter(kAborted);
          } else {
            ClaimMarker();
          }
        }
      }
      break;
    case kGotoPos:
      if (CompetitionLost()) {
        LeaveMarker();
        Enter(kAborted);
        break;
      }
      proceed = Arrived();
      break;
    case kSheathing:
      proceed = GetNext() == nullptr || GetNext()->IsInactive();
      break;
    case kWaitToFinish:
      proceed = true;
      break;
    case kWaitAfterAbort:
      TurnToSpot(dt);
      if (elapsed_ >= Tune(InvestigationTune::kAbortWait)) Enter(kAborted);
      break;
    default:
      break;
  }
  if (!proceed || !AICore::CanInterruptChildren(this)) return;
  switch (state_) {
    case kQueued: Enter(kDrawWeapon); break;
    case kDrawWeapon: Enter(kWaitBeforeSearching); break;
    case kGotoPos:
      ReleaseNode();
      Enter(kSearching);
      break;
    case kFacing: Enter(kSearching); break;
    case kSearching:
    case kAborted: Enter(kSheathing); break;
    case kSheathing:
    case kWaitToFinish:
      vrk::GetDebugStream().Printf("AI %s: gives up the investigation\n", GetOwner()->GetName().GetText());
      SetInactive();
      break;
    default:
      break;
  }
}

void InvestigatePos::QueueStep() {
  InvestigatorQueue& queue = Queue();
  if (queue.entries.empty() || queue.frontServed) return;
  if (queue.entries.front().Get<vrk::Creature>() == GetOwner()) {
    queue.frontServed = true;
    queue.entries.erase(queue.entries.begin());
  }
  queue.entries.erase(std::remove_if(queue.entries.begin(), queue.entries.end(),
                                     [](const vrk::WeakRef& r) { return r.Get<vrk::Creature>() == nullptr; }),
                      queue.entries.end());
}

bool InvestigatePos::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kEndOfTick:
      QueueStep();
      return false;
    default:
      return false;
  }
}

void InvestigatePos::Shutdown() {
  ReleaseNode();
  LeaveMarker();
  std::vector<vrk::WeakRef>& entries = Queue().entries;
  vrk::Creature* owner = GetOwner();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [owner](const vrk::WeakRef& r) { return r.Get<vrk::Creature>() == owner; }),
                entries.end());
}

// ---------------------------------------------------------------------------
// search

Search::~Search() = default;

vrk::String Search::GetTypeName() const { return vrk::String("search"); }

float Search::Tune(uint32_t at) const {
  return GetCore()->tune.Bounded(InvestigationTune::kSection + at, -1.0e6f, 1.0e6f);
}

void Search::Initialise(const void* parameters) {
  const auto* p = static_cast<const SearchParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  params_ = *p;
  NextPoint();
}

void Search::Release() {
  if (node_ < 0) return;
  Reserve(GetCreaturePlanRegion(GetOwner()), node_, false);
}

int16_t Search::ChooseNode() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (db == nullptr) return -1;
  const vrk::Vector3 here = PositionOf(owner);
  int16_t best = -1;
  float bestScore = 0.0f;
  if (node_ < 0) {
    const vrk::Vector3& centre = params_.routeEnd;
    const int16_t start = NearestNode(db, centre, core->movementClass, false);
    std::vector<FloodEntry> reached;
    FloodNodes(*db, start, kFirstFlood, core->movementClass, reached);
    const float r2 = params_.clearance * params_.clearance;
    for (const FloodEntry& e : reached) {
      if ((db->GetFlags(e.node) & kReserved) != 0) continue;
      const vrk::Vector3 at = db->Node(e.node).Position();
      const float c2 = SquaredDistance(at, centre);
      float score = 4.0f * c2 + SquaredDistance(at, here);
      if (c2 > 90000.0f) score += 1000000.0f;
      if (c2 < r2) score += 1000000.0f;
      if (best < 0 || score < bestScore) {
        best = e.node;
        bestScore = score;
      }
    }
    return best;
  }
  const float radius = Tune(InvestigationTune::kSearchRadius);
  int32_t steps = 0;
  for (int32_t l = db->GetFirstLink(node_); l >= 0 && l < db->GetLinkCount() && steps < db->GetLinkCount();
       l = db->Link(l).next, ++steps) {
    const PlanLink& link = db->Link(l);
    const int16_t to = link.target;
    if (to < 0 || to >= db->GetNodeCount() || !link.UsableBy(core->movementClass)) continue;
    if (!db->Node(to).UsableBy(core->movementClass) || (db->GetFlags(to) & kReserved) != 0) continue;
    if (visited_.count(to) != 0) continue;
    const float d2 = SquaredDistance(db->Node(to).Position(), params_.spot);
    if (!(d2 < radius * radius)) continue;
    if (best < 0 || d2 < bestScore) {
      best = to;
      bestScore = d2;
    }
  }
  return best;
}

void Search::NextPoint() {
  AICore* core = GetCore();
  Release();
  const int16_t node = ChooseNode();
  if (node < 0) {
    node_ = -1;
    SetInactive();
    return;
  }
  node_ = node;
  PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner());
  Reserve(db, node_, true);
  const char* gait = "walk";
  if (core->alertState != 0) {
    gait = params_.hurry != 0 && core->HasNamedAnimation(vrk::String("fast_hunt")) ? "fast_hunt" : "hunt";
  }
  GotoPosParams go;
  go.core = core;
  go.target = db->Node(node_).Position();
  go.gait = vrk::Symbol(gait);
  go.partialAccept = 60.0f;
  go.settleAtEnd = 1;
  SetState(&GotoPosFactory, &go);
  state_ = 0;
  ++started_;
}

void Search::LookAround() {
  AICore* core = GetCore();
  const bool relaxed = core->alertState == 0;
  const bool early = started_ <= core->tune.I(InvestigationTune::kSection + InvestigationTune::kLaterAfter);
  LookParams look;
  look.core = core;
  look.animation = vrk::Symbol(relaxed ? "search_look" : "ready");
  if (early) {
    look.dwell = Tune(relaxed ? InvestigationTune::kDwellRelaxed : InvestigationTune::kDwellAlert);
    look.headingStep = Tune(InvestigationTune::kHeadingStep);
    look.turnRate = Tune(InvestigationTune::kLookTurnRate);
  } else {
    look.dwell = Tune(relaxed ? InvestigationTune::kLaterDwellRelaxed : InvestigationTune::kLaterDwellAlert);
    look.headingStep = Tune(InvestigationTune::kLaterHeadingStep);
    look.turnRate = Tune(InvestigationTune::kLaterTurnRate);
  }
  look.node = &node_;
  vrk::GetDebugStream().Printf("AI %s: looks round at node %d\n", GetOwner()->GetName().GetText(), node_);
  SetState(&LookFactory, &look);
  state_ = 1;
}

bool Search::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() == nullptr || IsInactive()) return true;
  vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return true;
  if (state_ == 0) {
    if (node_ >= 0) visited_.insert(node_);
    if (params_.points > 0) LookAround();
    else SetInactive();
  } else if (started_ < params_.points) {
    NextPoint();
  } else {
    SetInactive();
  }
  return true;
}

vrk::Behavior* InvestigatePosFactory(vrk::Creature*) { return new InvestigatePos; }
vrk::Behavior* SearchFactory(vrk::Creature*) { return new Search; }

}  // namespace sp
