// The search of a region's node graph: best first by route length plus the
// straight distance to the goal, within a cost limit. A PlannerInterface
// states what a traveller may cross, what it avoids, which link sizes it
// can use and what its nodes cost.
#pragma once
#include <cstdint>

#include <vector>

#include "foundation/Containers.h"
#include "foundation/Vector.h"

class PlanNodeDatabase;

class PlannerInterface {
 public:
  virtual ~PlannerInterface() = default;
  // Extra cost of standing at a node; the largest float makes it unusable.
  virtual float NodeExtraCost(const vrk::Vector3& position) const = 0;
  // Extra cost of crossing a link whose blocking kinds are given.
  virtual float KindPenalty(uint32_t kinds) const = 0;
  virtual uint32_t BlockedKinds() const = 0;
  virtual uint32_t AvoidedKinds() const = 0;
  virtual uint32_t SizeClassMask() const = 0;
  // The longest acceptable estimated route: max(d + 1800, 2d).
  virtual float CostLimit(const vrk::Vector3& start, const vrk::Vector3& goal) const;
};

// max(d + slack, 2d) for the straight distance d between the positions.
float RouteCostLimit(const vrk::Vector3& start, const vrk::Vector3& goal, float slack);

float Distance(const vrk::Vector3& a, const vrk::Vector3& b);

// Search flags (the rest belong to path building).
inline constexpr uint32_t kSearchIgnoreBlocking = 0x4;
inline constexpr uint32_t kSearchRestrictedLinks = 0x20;

// The route from start to goal (both included) into out; false and an
// empty out when the goal cannot be reached within the limit.
bool FindNodePath(PlanNodeDatabase& database, int32_t start, int32_t goal, vrk::List<int16_t>& out,
                  const PlannerInterface* planner, uint32_t flags, int32_t bodyKind);
// The nodes reachable from start within maxCost of walked length (start
// included), cheapest first, each with its cost; links that a blocking
// volume marks are not crossed.
struct FloodEntry {
  int16_t node = -1;
  float cost = 0.0f;
};
void FloodNodes(const PlanNodeDatabase& database, int32_t start, float maxCost, int32_t bodyKind,
                std::vector<FloodEntry>& out);

// Whether the last search opened the node.
bool IsNodeOpenedThisSearch(const PlanNodeDatabase& database, int32_t node);

// The search stamp shared by every database (1 at start).
int16_t GetSearchStamp();
void SetSearchStamp(int16_t stamp);
