// What game objects that move along planned paths use: a planner interface
// with fixed masks and slack, a step that moves a point along a request by
// a distance budget, and two world helpers (drop a point onto the ground,
// collect the creatures near a point).
#pragma once
#include <cstdint>
#include <set>

#include "foundation/Containers.h"
#include "foundation/Vector.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PathRequest.h"

namespace vrk {
class Collideable;
class Creature;
class ProbeAccelerator;
}  // namespace vrk

class GamePlannerInterface : public PlannerInterface {
 public:
  GamePlannerInterface(uint32_t blockedKinds, uint32_t avoidedKinds, uint32_t sizeClassMask, float slack)
      : blockedKinds_(blockedKinds), avoidedKinds_(avoidedKinds), sizeClassMask_(sizeClassMask), slack_(slack) {}
  // The flying game object's: blocked 2, avoided 2, sizes 15, slack 1800.
  static GamePlannerInterface Flyer() { return GamePlannerInterface(2, 2, 15, 1800.0f); }

  float NodeExtraCost(const vrk::Vector3&) const override { return 0.0f; }
  float KindPenalty(uint32_t kinds) const override { return (kinds & avoidedKinds_) != 0 ? 2000.0f : 0.0f; }
  uint32_t BlockedKinds() const override { return blockedKinds_; }
  uint32_t AvoidedKinds() const override { return avoidedKinds_; }
  uint32_t SizeClassMask() const override { return sizeClassMask_; }
  float CostLimit(const vrk::Vector3& start, const vrk::Vector3& goal) const override {
    return RouteCostLimit(start, goal, slack_);
  }

 private:
  uint32_t blockedKinds_;
  uint32_t avoidedKinds_;
  uint32_t sizeClassMask_;
  float slack_;
};

// Moves point towards target by at most budget, spending what it moves; a
// point within 0.001 of the target spends nothing.
void MoveTowards(vrk::Vector3& point, const vrk::Vector3& target, float& budget);

namespace PlanPath {
PathRequest* PlanTo(const vrk::Vector3& start, const vrk::Vector3& target, PlanNodeDatabase* database,
                    int32_t bodyKind, uint32_t flags, const vrk::Collideable* ignore, const vrk::Polywalker* walkState,
                    const PlannerInterface* planner);
void StepToCurrentPoint(vrk::Vector3& point, float& budget, const PathRequest& request);
// Point types 0 and 1.
bool IsPlainPoint(uint16_t type);
// Spends the budget along the request's points; stops at the last point,
// and with stopAtSpecial at a point of type 2 or more.
void Advance(vrk::Vector3& point, float& budget, PathRequest& request, bool stopAtSpecial);
}  // namespace PlanPath

// The ground from 36 above to 192 below the point; unchanged without one.
void DropToGround(vrk::Vector3& point, const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe);
// Adds every creature of the list closer than radius to the centre.
void CollectCreaturesInRadius(std::set<vrk::Creature*>& out, const vrk::Vector3& centre,
                              const vrk::List<vrk::Creature*>& creatures, float radius);
