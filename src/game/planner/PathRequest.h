// Path requests: a planned list of path points for one traveller, built in
// one call from a start through target positions and then followed point
// by point. A segment is planned in stages: both ends on a floor and out of
// blocking volumes; a straight line when one node's area holds both ends;
// else an entry node near the start and an exit node near the goal (with
// walked approach paths), a node-graph search between them (or to the
// reachable node nearest the goal), the links' points, and smoothing inside
// the corridor of node areas.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "game/planner/PlanNodeDatabase.h"

class PlannerInterface;

namespace vrk {
class Collideable;
class Creature;
class Polywalker;
}  // namespace vrk

// Planning flags.
inline constexpr uint32_t kPlanNoStartFloor = 0x1;
inline constexpr uint32_t kPlanNoGoalFloor = 0x2;
inline constexpr uint32_t kPlanIgnoreBlocking = 0x4;
inline constexpr uint32_t kPlanNoStraightLine = 0x8;
inline constexpr uint32_t kPlanNoSmoothing = 0x10;
inline constexpr uint32_t kPlanRestrictedLinks = 0x20;

// What the body-walk simulation is given.
struct WalkParams {
  const vrk::Collideable* ignore = nullptr;
  uint32_t word = 0;
  uint32_t mask = 0x10000000;
  int32_t bodyKind = 0;
};

class PathRequest {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlanner;
  // Status values.
  static constexpr int32_t kComplete = 0;
  static constexpr int32_t kPartial = 1;
  static constexpr int32_t kFailed = 2;
  static constexpr int32_t kPlanning = 3;
  static constexpr int32_t kDirect = 4;
  static constexpr int32_t kCreated = 5;

  explicit PathRequest(PlanNodeDatabase* database);
  ~PathRequest();
  PathRequest(const PathRequest&) = delete;
  PathRequest& operator=(const PathRequest&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Plans one segment into the points; false when the start is unusable
  // or no route was found.
  bool PlanSegment(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t flags, const vrk::Collideable* ignore,
                   uint32_t mask, const vrk::Polywalker* walkState, int32_t bodyKind,
                   const PlannerInterface* planner);

  // Following: Advance moves to the next point (false at the last one,
  // which it keeps).
  bool Advance();
  PathPoint GetCurrentPoint() const;
  bool IsAtLastPoint() const;
  vrk::Vector3 GetFirstPosition() const;
  // The point before the cursor (the cursor's own at the first point).
  PathPoint GetPreviousPoint() const;
  // The cursor itself, for looking ahead along the points.
  PathPointList::const_iterator GetCursor() const { return current_; }
  // The length of the whole polyline.
  float GetLength() const;

  int32_t GetStatus() const { return status_; }
  void SetStatus(int32_t status) { status_ = status; }
  PathPointList& GetPoints() { return points_; }
  const PathPointList& GetPoints() const { return points_; }
  void Rewind() { current_ = points_.begin(); }
  PlanNodeDatabase* GetDatabase() const { return database_; }

  // The requests alive.
  static int32_t CountLive();

 private:
  bool Fail(int32_t status);

  PlanNodeDatabase* database_;
  int32_t status_ = kCreated;
  PathPointList points_{vrk::kMemPlanner};
  PathPointList::iterator current_;
};

// Plans from start through every target; null without a database or when
// a segment fails.
PathRequest* PlanRoute(const vrk::Vector3& start, const vrk::Array<vrk::Vector3>& targets, PlanNodeDatabase* database,
                       int32_t bodyKind, uint32_t flags, const vrk::Collideable* ignore,
                       const vrk::Polywalker* walkState, const PlannerInterface* planner);
PathRequest* PlanPathTo(const vrk::Vector3& start, const vrk::Vector3& target, PlanNodeDatabase* database,
                        int32_t bodyKind, uint32_t flags, const vrk::Collideable* ignore,
                        const vrk::Polywalker* walkState, const PlannerInterface* planner);
// A request of two points, from and to (status 4); null without a
// database for the creature's region.
PathRequest* MakeDirectPath(const vrk::Creature* creature, const vrk::Vector3& from, const vrk::Vector3& to);
PathRequest* MakeDirectPath(PlanNodeDatabase* database, const vrk::Vector3& from, const vrk::Vector3& to);
// Drops a position onto the floor below it; false (unchanged) without one.
bool SnapToFloor(vrk::Vector3& position, const vrk::Collideable* ignore);
// Removes repeated points and collinear interior points of equal modes.
void SimplifyPoints(PathPointList& points);
// The path smoothed inside the corridor of boxes (results of one box: 0
// replaced, 1 nothing to do, 2 blocked).
void SmoothPath(PathPointList& points, const vrk::Array<vrk::AxisBox>& corridor, uint32_t avoided, int32_t bodyKind,
                uint32_t flags);
int32_t PullThroughBox(PathPointList& points, const vrk::AxisBox& box, uint32_t avoided, int32_t bodyKind,
                       uint32_t flags);
