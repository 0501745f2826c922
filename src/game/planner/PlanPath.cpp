#include "game/planner/PlanPath.h"

#include <algorithm>
#include <cmath>

#include "collision/WorldSweep.h"
#include "world/creatures/Creature.h"

void MoveTowards(vrk::Vector3& point, const vrk::Vector3& target, float& budget) {
  // A negative budget would move the point backwards: it is spent as 0.
  if (!(budget > 0.0f)) budget = 0.0f;
  const float d = Distance(point, target);
  if (d > 0.001f) {
    const float step = std::min(budget, d);
    const float k = step / d;
    point = vrk::Vector3(point.x + (target.x - point.x) * k, point.y + (target.y - point.y) * k,
                         point.z + (target.z - point.z) * k);
    budget -= step;
  }
}

namespace PlanPath {

PathRequest* PlanTo(const vrk::Vector3& start, const vrk::Vector3& target, PlanNodeDatabase* database,
                    int32_t bodyKind, uint32_t flags, const vrk::Collideable* ignore, const vrk::Polywalker* walkState,
                    const PlannerInterface* planner) {
  return PlanPathTo(start, target, database, bodyKind, flags, ignore, walkState, planner);
}

void StepToCurrentPoint(vrk::Vector3& point, float& budget, const PathRequest& request) {
  MoveTowards(point, request.GetCurrentPoint().position, budget);
}

bool IsPlainPoint(uint16_t type) { return type == PathPointMode::kPlain || type == PathPointMode::kStep; }

void Advance(vrk::Vector3& point, float& budget, PathRequest& request, bool stopAtSpecial) {
  while (budget > 0.0f) {
    StepToCurrentPoint(point, budget, request);
    if (!(budget > 0.0f)) break;
    if (request.IsAtLastPoint()) break;
    if (stopAtSpecial && request.GetCurrentPoint().mode.Type() >= PathPointMode::kPinned) break;
    request.Advance();
  }
}

}  // namespace PlanPath

void DropToGround(vrk::Vector3& point, const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe) {
  const vrk::Vector3 from(point.x, point.y, point.z + 36.0f);
  vrk::Vector3 to(point.x, point.y, point.z - 192.0f);
  if (vrk::CollideLineSegmentAndWorld(from, to, ignore, probe, nullptr, 0x20000000, 2)) point = to;
}

void CollectCreaturesInRadius(std::set<vrk::Creature*>& out, const vrk::Vector3& centre,
                              const vrk::List<vrk::Creature*>& creatures, float radius) {
  for (vrk::Creature* c : creatures) {
    const vrk::Vector4& p = c->GetPosition();
    if (Distance(vrk::Vector3(p.x, p.y, p.z), centre) < radius) out.insert(c);
  }
}
