#include "game/planner/PathRequest.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "collision/Polywalker.h"
#include "collision/WorldSweep.h"
#include "foundation/Math.h"
#include "foundation/Alloc.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanRegion.h"

namespace {

using vrk::Vector3;
using PointIt = PathPointList::iterator;

constexpr uint32_t kFloorMask = 0x10000000;
constexpr float kCandidateRadius = 300.0f;
constexpr int32_t kCandidates = 5;
constexpr float kReachableRadius = 500.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

int32_t s_live = 0;

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 AddV(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Scale(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
float Length(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

PathPoint Point(const Vector3& p, uint16_t type, uint16_t style = 0) {
  return PathPoint{p, PathPointMode::Make(type, style)};
}

bool Inside(const vrk::AxisBox& b, const Vector3& p) {
  return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y && p.z > b.min.z && p.z < b.max.z;
}

// Where the segment p..q first meets the box (slab clipping).
bool SegmentEntersBox(const Vector3& p, const Vector3& q, const vrk::AxisBox& b, Vector3& out) {
  float t0 = 0.0f, t1 = 1.0f;
  const float from[3] = {p.x, p.y, p.z}, to[3] = {q.x, q.y, q.z};
  const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
  for (int k = 0; k < 3; ++k) {
    const float d = to[k] - from[k];
    if (d == 0.0f) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
      continue;
    }
    float a = (lo[k] - from[k]) / d, c = (hi[k] - from[k]) / d;
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
    if (t0 > t1) return false;
  }
  out = AddV(p, Scale(Sub(q, p), t0));
  return true;
}

float PointSegmentDistance(const Vector3& c, const Vector3& a, const Vector3& b) {
  const Vector3 ab = Sub(b, a);
  const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  float t = len2 > 0.0f ? ((c.x - a.x) * ab.x + (c.y - a.y) * ab.y + (c.z - a.z) * ab.z) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return Distance(c, AddV(a, Scale(ab, t)));
}

Vector3 ClosestOnSegment(const Vector3& c, const Vector3& a, const Vector3& b) {
  const Vector3 ab = Sub(b, a);
  const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  float t = len2 > 0.0f ? ((c.x - a.x) * ab.x + (c.y - a.y) * ab.y + (c.z - a.z) * ab.z) / len2 : 0.0f;
  return AddV(a, Scale(ab, std::clamp(t, 0.0f, 1.0f)));
}

// The blocking-volume queries; nothing is blocked without a manager.
bool ShapeBlocked(const Vector3& at, int32_t bodyKind, uint32_t kinds) {
  BlockingVolumeManager* m = GetBlockingVolumeManager();
  return m != nullptr && m->IsShapeBlocked(at, bodyKind, kinds);
}
uint32_t ShapeSweep(const Vector3& from, const Vector3& to, uint32_t kinds, int32_t bodyKind) {
  BlockingVolumeManager* m = GetBlockingVolumeManager();
  return m != nullptr ? m->SweepShape(from, to, kinds, bodyKind) : 0;
}
uint32_t PolylineSweep(const PathPointList& points, int32_t bodyKind) {
  BlockingVolumeManager* m = GetBlockingVolumeManager();
  return m != nullptr ? m->SweepPolylineForKind(points, bodyKind) : 0;
}

// Cuts a walked stretch at its point nearest the target: true when that
// changed where it ends.
bool TrimPoints(PathPointList& points, const Vector3& target, Vector3& end) {
  if (points.size() < 2) return false;
  const Vector3 lastBefore = points.back().position;
  PointIt best = points.end();
  Vector3 closest;
  float bestDistance = 0.0f;
  for (auto q = std::prev(points.end()); q != points.begin(); --q) {
    auto p = std::prev(q);
    if (p->mode.Type() != PathPointMode::kPlain) continue;
    const Vector3 c = ClosestOnSegment(target, p->position, q->position);
    const float d = Distance(c, target);
    if (best == points.end() || d < bestDistance) {
      best = p;
      closest = c;
      bestDistance = d;
    }
  }
  if (best == points.end()) return false;
  const Vector3 first = best->position;
  points.erase(std::next(best), points.end());
  if (Distance(closest, first) > 0.01f || points.size() == 1) points.push_back(Point(closest, PathPointMode::kEnd));
  end = closest;
  return Distance(closest, lastBefore) > 0.01f;
}

bool PlaceWalker(vrk::Polywalker& walker, const WalkParams& params, const Vector3& at) {
  vrk::PolywalkerParams p;
  p.ignore = const_cast<vrk::Collideable*>(params.ignore);
  p.mask = params.mask;
  p.shapeKind = params.bodyKind;
  return walker.Place(p, at) == vrk::Polywalker::kOnGround;
}

// Walks from f towards t, up to three attempts, into out.
bool BuildApproachPath(const Vector3& f, const Vector3& t, PathPointList& out, const WalkParams& params,
                       const vrk::Polywalker* walkState) {
  out.clear();
  vrk::Polywalker walker;
  if (walkState != nullptr && walkState->GetState() == vrk::Polywalker::kOnGround) {
    walker = *walkState;
  } else if (!PlaceWalker(walker, params, f)) {
    return false;
  }
  Vector3 c = f;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Vector3 v = Sub(t, c);
    const float d = Length(v);
    const float step = d > 48.0f ? d - 24.0f : d + 6.0f;
    vrk::WalkPathList walked(vrk::kMemPlanner);
    Vector3 e;
    walker.WalkPath(e, v, walked, step, false);
    PathPointList fresh(vrk::kMemPlanner);
    for (const vrk::Waypoint& w : walked) {
      if (w.kind == vrk::Waypoint::kOrdinary) fresh.push_back(Point(w.position, PathPointMode::kPlain));
      if (w.kind == vrk::Waypoint::kStep) fresh.push_back(Point(w.position, PathPointMode::kStep));
      if (w.kind == vrk::Waypoint::kFinal) fresh.push_back(Point(w.position, PathPointMode::kEnd));
    }
    if (d > 12.0f && Distance(e, c) / d < 0.1f) break;
    const bool changed = TrimPoints(fresh, t, e);
    c = e;
    if (!out.empty() && !fresh.empty()) out.pop_back();
    out.splice(out.end(), fresh);
    if (Distance(t, e) < 3.0f) return true;
    if (!changed) continue;
    if (!PlaceWalker(walker, params, c)) break;
    if (!out.empty() && Distance(walker.GetPosition(), c) > 0.1f) {
      out.back().mode = PathPointMode::Make(PathPointMode::kPlain);
      out.push_back(Point(walker.GetPosition(), PathPointMode::kEnd));
      c = walker.GetPosition();
    }
  }
  out.clear();
  return false;
}

// Smallest horizontal distance from a node to a side of its area.
float Depth(const PlanNodeDatabase& db, int32_t n, int32_t bodyKind) {
  const vrk::AxisBox a = db.GetNodeArea(n, bodyKind);
  const Vector3 p = db.Node(n).Position();
  if (!Inside(a, p)) return 0.0f;
  return std::min({p.x - a.min.x, a.max.x - p.x, p.y - a.min.y, a.max.y - p.y});
}

template <class Score>
std::vector<std::pair<float, int16_t>> Ranked(const vrk::Array<int16_t>& nodes, Score score) {
  std::vector<std::pair<float, int16_t>> ranked;
  for (int16_t n : nodes) ranked.emplace_back(score(n), n);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  return ranked;
}

struct Endpoint {
  PlanNodeDatabase& db;
  int32_t bodyKind;
  uint32_t flags;
  WalkParams params;
};

int32_t SelectCandidateNode(const Endpoint& e, const Vector3& p, const vrk::Array<int16_t>& candidates,
                            uint32_t blocked, vrk::Array<int16_t>& rejected, bool hasOther) {
  vrk::Array<int16_t> holding(vrk::kMemPlanner);
  for (int16_t c : candidates) {
    if (e.db.IsPointInNodeArea(c, p, e.bodyKind)) holding.Add(c);
  }
  for (const auto& [score, c] : Ranked(holding, [&](int16_t c) {
         const float d = Distance(p, e.db.Node(c).Position());
         return hasOther ? Depth(e.db, c, e.bodyKind) - d : -d;
       })) {
    if ((e.flags & kPlanIgnoreBlocking) != 0) return c;
    const Vector3 at = e.db.Node(c).Position();
    if (ShapeBlocked(at, e.bodyKind, blocked) || ShapeSweep(p, at, blocked, e.bodyKind) != 0) {
      rejected.Add(c);
      continue;
    }
    return c;
  }
  return -1;
}

float Heading(const Vector3& from, const Vector3& to) { return vrk::CAtan2(to.y - from.y, to.x - from.x); }

float Turn(float a) {
  float f = a / kTwoPi;
  f -= std::floor(f);
  float r = f * kTwoPi;
  if (r > kPi) r -= kTwoPi;
  return r;
}

int32_t ChooseEndpointNode(const Endpoint& e, const Vector3& p, const vrk::Array<int16_t>& candidates, bool isStart,
                           const Vector3* other, const PlannerInterface* planner, const vrk::Polywalker* walkState,
                           PathPointList& approach) {
  approach.clear();
  vrk::Array<int16_t> usable(vrk::kMemPlanner);
  if (planner != nullptr) {
    for (int16_t c : candidates) {
      if (planner->NodeExtraCost(e.db.Node(c).Position()) == 0.0f) usable.Add(c);
    }
  }
  if (usable.GetCount() == 0) usable = candidates;
  const uint32_t blocked = planner != nullptr ? planner->BlockedKinds() : 0x1F;
  vrk::Array<int16_t> rejected(vrk::kMemPlanner);
  const int32_t n = SelectCandidateNode(e, p, usable, blocked, rejected, other != nullptr);
  if (n != -1) {
    const Vector3 at = e.db.Node(n).Position();
    const uint16_t style = e.db.GetStyle(n);
    approach.push_back(isStart ? Point(p, PathPointMode::kPlain, style) : Point(at, PathPointMode::kPlain, style));
    approach.push_back(Point(isStart ? at : p, PathPointMode::kEnd));
    return n;
  }
  vrk::Array<int16_t> rest(vrk::kMemPlanner);
  for (int16_t c : usable) {
    if (std::find(rejected.begin(), rejected.end(), c) == rejected.end()) rest.Add(c);
  }
  for (const auto& [score, c] : Ranked(rest, [&](int16_t c) {
         const Vector3 at = e.db.Node(c).Position();
         float s = -Distance(p, at);
         if (other != nullptr) s -= std::fabs(Turn(Heading(p, at) - Heading(p, *other))) * 38.197186f;
         return s;
       })) {
    const Vector3 at = e.db.Node(c).Position();
    const bool walked = isStart ? BuildApproachPath(p, at, approach, e.params, walkState)
                                : BuildApproachPath(at, p, approach, e.params, walkState);
    if (walked && ((e.flags & kPlanIgnoreBlocking) != 0 || PolylineSweep(approach, e.bodyKind) == 0)) return c;
  }
  approach.clear();
  return -1;
}

bool CanGoDirect(const PlanNodeDatabase& db, const Vector3& from, const Vector3& to, const vrk::Array<int16_t>& a,
                 const vrk::Array<int16_t>& b, int32_t bodyKind) {
  for (const vrk::Array<int16_t>* list : {&a, &b}) {
    for (int16_t n : *list) {
      if (db.IsPointInNodeArea(n, from, bodyKind) && db.IsPointInNodeArea(n, to, bodyKind)) return true;
    }
  }
  return false;
}

bool PlanToNearestReachable(PlanNodeDatabase& db, int32_t entry, const Vector3& goal, vrk::List<int16_t>& route,
                            const PlannerInterface* planner, uint32_t flags, int32_t bodyKind, bool requireOpened) {
  route.clear();
  const PlanRegion* owner = db.GetOwner();
  if (owner == nullptr || owner->GetBlocks() == nullptr) return false;
  const ReachableNodeFilter filter(db, bodyKind, db.GetComponent(entry), requireOpened);
  vrk::Array<int16_t> nearest(vrk::kMemPlanner);
  FindNearestNodes(*owner->GetBlocks(), db, nearest, goal, 1, filter, kReachableRadius);
  if (nearest.GetCount() == 0) return false;
  return FindNodePath(db, entry, nearest[0], route, planner, flags, bodyKind);
}

void AppendAllButLast(PathPointList& out, const PathPointList& points) {
  if (points.empty()) return;
  out.insert(out.end(), points.begin(), std::prev(points.end()));
}

void BuildPathPoints(PlanNodeDatabase& db, const vrk::List<int16_t>& route, const PathPointList& start,
                     const PathPointList& goal, int32_t status, uint32_t avoided, int32_t bodyKind, uint32_t flags,
                     PathPointList& out) {
  vrk::Array<vrk::AxisBox> corridor(vrk::kMemPlanner);
  AppendAllButLast(out, start);
  PathPointList link(vrk::kMemPlanner);
  for (auto a = route.begin(), b = std::next(a); b != route.end(); ++a, ++b) {
    corridor.Add(db.GetNodeArea(*a, bodyKind));
    db.GetLinkPolyline(*a, *b, link);
    AppendAllButLast(out, link);
  }
  corridor.Add(db.GetNodeArea(route.back(), bodyKind));
  if (status == PathRequest::kComplete && !goal.empty()) {
    AppendAllButLast(out, goal);
    out.push_back(Point(goal.back().position, PathPointMode::kEnd));
  } else {
    out.push_back(Point(db.Node(route.back()).Position(), PathPointMode::kEnd));
  }
  if ((flags & kPlanNoSmoothing) == 0) SmoothPath(out, corridor, avoided, bodyKind, flags);
}

}  // namespace

void* PathRequest::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void PathRequest::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

PathRequest::PathRequest(PlanNodeDatabase* database) : database_(database), current_(points_.end()) { ++s_live; }

PathRequest::~PathRequest() { --s_live; }

int32_t PathRequest::CountLive() { return s_live; }

bool PathRequest::Advance() {
  if (current_ == points_.end() || std::next(current_) == points_.end()) return false;
  ++current_;
  return true;
}

PathPoint PathRequest::GetCurrentPoint() const {
  return current_ == points_.end() ? PathPoint{} : *current_;
}

bool PathRequest::IsAtLastPoint() const { return current_ == points_.end() || std::next(current_) == points_.end(); }

PathPoint PathRequest::GetPreviousPoint() const {
  if (current_ == points_.end()) return PathPoint{};
  return current_ == points_.begin() ? *current_ : *std::prev(current_);
}

float PathRequest::GetLength() const {
  float length = 0.0f;
  const PathPoint* previous = nullptr;
  for (const PathPoint& p : points_) {
    if (previous != nullptr) length += Distance(previous->position, p.position);
    previous = &p;
  }
  return length;
}

vrk::Vector3 PathRequest::GetFirstPosition() const { return points_.empty() ? Vector3() : points_.front().position; }

bool PathRequest::Fail(int32_t status) {
  points_.clear();
  status_ = status;
  current_ = points_.end();
  return false;
}

bool PathRequest::PlanSegment(const vrk::Vector3& fromIn, const vrk::Vector3& toIn, uint32_t flags,
                              const vrk::Collideable* ignore, uint32_t mask, const vrk::Polywalker* walkState,
                              int32_t bodyKind, const PlannerInterface* planner) {
  Vector3 from = fromIn, to = toIn;
  status_ = kPlanning;
  if (database_ == nullptr) return Fail(kFailed);
  PlanNodeDatabase& db = *database_;
  bool startOk = (flags & kPlanNoStartFloor) != 0 || SnapToFloor(from, ignore);
  int32_t goalState = ((flags & kPlanNoGoalFloor) != 0 || SnapToFloor(to, ignore)) ? 0 : 2;
  const uint32_t blocked = planner != nullptr ? planner->BlockedKinds() : 0x1F;
  if ((flags & kPlanIgnoreBlocking) == 0) {
    if (startOk && ShapeBlocked(from, bodyKind, blocked)) startOk = false;
    if (goalState == 0 && ShapeBlocked(to, bodyKind, blocked)) goalState = 1;
  }
  if (!startOk) return Fail(kFailed);
  vrk::Array<int16_t> startNodes(vrk::kMemPlanner), goalNodes(vrk::kMemPlanner);
  FindCandidateNodes(db, startNodes, from, kCandidates, bodyKind, false, kCandidateRadius);
  FindCandidateNodes(db, goalNodes, to, kCandidates, bodyKind, false, kCandidateRadius);
  if (goalState == 0 && (flags & kPlanNoStraightLine) == 0 && CanGoDirect(db, from, to, startNodes, goalNodes, bodyKind) &&
      ((flags & kPlanIgnoreBlocking) != 0 || ShapeSweep(from, to, blocked, bodyKind) == 0)) {
    points_.clear();
    points_.push_back(Point(from, PathPointMode::kPlain));
    points_.push_back(Point(to, PathPointMode::kEnd));
    status_ = kComplete;
    current_ = points_.begin();
    return true;
  }
  const Endpoint e{db, bodyKind, flags, WalkParams{ignore, 0, mask, bodyKind}};
  PathPointList startApproach(vrk::kMemPlanner), goalApproach(vrk::kMemPlanner);
  const int32_t entry = ChooseEndpointNode(e, from, startNodes, true, &to, planner, walkState, startApproach);
  if (entry == -1) return Fail(kFailed);
  const int32_t exit =
      goalState < 2 ? ChooseEndpointNode(e, to, goalNodes, false, &from, nullptr, nullptr, goalApproach) : -1;
  vrk::List<int16_t> route(vrk::kMemPlanner);
  bool searched = false;
  if (exit != -1 && db.GetComponent(entry) == db.GetComponent(exit)) {
    searched = true;
    if (FindNodePath(db, entry, exit, route, planner, flags, bodyKind)) status_ = goalState != 0 ? kPartial : kComplete;
  }
  if (status_ == kPlanning && PlanToNearestReachable(db, entry, to, route, planner, flags, bodyKind, searched) &&
      !route.empty()) {
    if (ShapeBlocked(db.Node(route.back()).Position(), bodyKind, blocked)) route.pop_back();
    if (!route.empty() && Distance(db.Node(route.back()).Position(), to) < Distance(from, to)) status_ = kPartial;
  }
  if (status_ >= kFailed) return false;
  points_.clear();
  const uint32_t avoided = planner != nullptr ? planner->AvoidedKinds() : 0x1F;
  BuildPathPoints(db, route, startApproach, goalApproach, status_, avoided, bodyKind, flags, points_);
  SimplifyPoints(points_);
  current_ = points_.begin();
  return true;
}

bool SnapToFloor(vrk::Vector3& position, const vrk::Collideable* ignore) {
  for (const auto& [up, down] : {std::pair{24.0f, -72.0f}, std::pair{72.0f, 24.0f}}) {
    const Vector3 from(position.x, position.y, position.z + up);
    Vector3 to(position.x, position.y, position.z + down);
    if (vrk::CollideLineSegmentAndWorld(from, to, ignore, nullptr, nullptr, kFloorMask, 2)) {
      position.z = to.z;
      return true;
    }
  }
  return false;
}

void SimplifyPoints(PathPointList& points) {
  if (points.empty()) return;
  for (auto p = points.begin(), q = std::next(p); q != points.end();) {
    if (Distance(p->position, q->position) < 0.01f && p->mode == q->mode) {
      q = points.erase(q);
    } else {
      p = q++;
    }
  }
  if (points.size() < 3) return;
  auto a = points.begin();
  auto b = std::next(a);
  for (auto c = std::next(b); c != points.end();) {
    if (Distance(c->position, a->position) > 0.01f && (b->mode.bits & PathPointMode::kBoundary) == 0 &&
        PointSegmentDistance(b->position, a->position, c->position) <= 0.01f && b->mode == a->mode) {
      points.erase(b);
      b = c++;
      continue;
    }
    a = b;
    b = c++;
  }
}

int32_t PullThroughBox(PathPointList& points, const vrk::AxisBox& box, uint32_t avoided, int32_t bodyKind,
                       uint32_t flags) {
  if (points.size() < 2) return 1;
  PointIt entryElem = points.end();
  Vector3 entry;
  if (Inside(box, points.front().position) && points.front().mode.Type() != PathPointMode::kPinned) {
    entryElem = points.begin();
    entry = points.front().position;
  } else {
    for (auto p = points.begin(), q = std::next(p); q != points.end(); ++p, ++q) {
      if (!Inside(box, q->position) || p->mode.Type() == PathPointMode::kPinned) continue;
      if (Inside(box, p->position)) {
        entryElem = p;
        entry = p->position;
      } else {
        if (!SegmentEntersBox(p->position, q->position, box, entry)) continue;
        entryElem = q;
      }
      break;
    }
  }
  if (entryElem == points.end()) return 1;
  PointIt exitElem = std::prev(points.end());
  Vector3 exit = exitElem->position;
  for (auto u = entryElem, w = std::next(u); w != points.end(); ++u, ++w) {
    if (w->mode.Type() == PathPointMode::kPinned) {
      exitElem = w;
      exit = w->position;
      break;
    }
    if (!Inside(box, w->position)) {
      if (!SegmentEntersBox(w->position, u->position, box, exit)) continue;
      exitElem = w;
      break;
    }
  }
  // Only a corner inside the box is worth cutting.
  auto first = entryElem == points.begin() ? entryElem : std::prev(entryElem);
  bool corner = false;
  Vector3 lastDir;
  bool haveDir = false;
  for (auto p = first; p != exitElem; ++p) {
    const Vector3 d = Sub(std::next(p)->position, p->position);
    const float len = Length(d);
    const Vector3 dir = len > 0.0f ? Scale(d, 1.0f / len) : d;
    if (haveDir && Length(Sub(dir, lastDir)) > 0.0872665f) corner = true;
    lastDir = dir;
    haveDir = true;
  }
  if (!corner) return 1;
  // A link point is where a traversal starts: its corner is never cut.
  for (auto p = entryElem; p != exitElem; ++p)
    if (p->mode.Type() == PathPointMode::kPinned) return 1;
  if ((flags & kPlanIgnoreBlocking) == 0 && ShapeSweep(entry, exit, avoided, bodyKind) != 0) return 2;
  const PathPointMode m = exitElem == points.begin() ? exitElem->mode : std::prev(exitElem)->mode;
  PathPointMode styleOnly;
  styleOnly.bits = static_cast<uint16_t>(m.bits & 0x3F00);
  points.erase(entryElem, exitElem);
  points.insert(exitElem, PathPoint{entry, styleOnly});
  points.insert(exitElem, PathPoint{exit, m});
  return 0;
}

void SmoothPath(PathPointList& points, const vrk::Array<vrk::AxisBox>& corridor, uint32_t avoided, int32_t bodyKind,
                uint32_t flags) {
  for (const vrk::AxisBox& box : corridor) {
    if (box.min.x == box.max.x || box.min.y == box.max.y) continue;
    const Vector3 centre = Scale(AddV(box.min, box.max), 0.5f);
    const Vector3 half = Scale(Sub(box.max, box.min), 0.5f);
    float s = 1.0f, step = 0.5f;
    for (int attempt = 0; attempt < 3; ++attempt, step *= 0.5f) {
      const vrk::AxisBox scaled{Sub(centre, Scale(half, s)), AddV(centre, Scale(half, s))};
      if (PullThroughBox(points, scaled, avoided, bodyKind, flags) == 2) {
        s -= step;
      } else if (attempt == 0) {
        break;
      } else {
        s += step;
      }
    }
  }
}

PathRequest* PlanRoute(const vrk::Vector3& start, const vrk::Array<vrk::Vector3>& targets, PlanNodeDatabase* database,
                       int32_t bodyKind, uint32_t flags, const vrk::Collideable* ignore,
                       const vrk::Polywalker* walkState, const PlannerInterface* planner) {
  if (database == nullptr) return nullptr;
  PathRequest* route = new PathRequest(database);
  if (route == nullptr) return nullptr;
  Vector3 from = start;
  for (int32_t i = 0; i < targets.GetCount(); ++i) {
    const bool last = i + 1 == targets.GetCount();
    PathRequest segment(database);
    if (!segment.PlanSegment(from, targets[i], flags, ignore, kFloorMask, walkState, bodyKind, planner)) {
      delete route;
      return nullptr;
    }
    const int32_t status = segment.GetStatus();
    if (status != PathRequest::kComplete && !(status == PathRequest::kPartial && last)) continue;
    PathPointList& points = route->GetPoints();
    if (!points.empty()) points.pop_back();
    if (!segment.GetPoints().empty()) segment.GetPoints().front().mode.bits |= PathPointMode::kBoundary;
    points.splice(points.end(), segment.GetPoints());
    from = targets[i];
    if (last) route->SetStatus(status);
  }
  PathPointList& points = route->GetPoints();
  if (!points.empty()) {
    points.front().mode.bits |= PathPointMode::kBoundary;
    points.back().mode.bits |= PathPointMode::kBoundary;
  }
  route->Rewind();
  return route;
}

PathRequest* PlanPathTo(const vrk::Vector3& start, const vrk::Vector3& target, PlanNodeDatabase* database,
                        int32_t bodyKind, uint32_t flags, const vrk::Collideable* ignore,
                        const vrk::Polywalker* walkState, const PlannerInterface* planner) {
  vrk::Array<vrk::Vector3> targets(vrk::kMemPlanner);
  targets.Add(target);
  return PlanRoute(start, targets, database, bodyKind, flags, ignore, walkState, planner);
}

PathRequest* MakeDirectPath(PlanNodeDatabase* database, const vrk::Vector3& from, const vrk::Vector3& to) {
  if (database == nullptr) return nullptr;
  PathRequest* request = new PathRequest(database);
  if (request == nullptr) return nullptr;
  request->SetStatus(PathRequest::kDirect);
  request->GetPoints().push_back(Point(from, PathPointMode::kDirectStart));
  request->GetPoints().push_back(Point(to, PathPointMode::kEnd));
  request->Rewind();
  return request;
}

PathRequest* MakeDirectPath(const vrk::Creature* creature, const vrk::Vector3& from, const vrk::Vector3& to) {
  return MakeDirectPath(GetCreaturePlanRegion(creature), from, to);
}
