#include "game/planner/PlanCover.h"

#include <algorithm>
#include <cmath>

#include "game/planner/PlanNodeDatabase.h"

namespace {

constexpr float kPi = 3.14159265f;

bool Valid(const PlanNodeDatabase& db, int32_t node) { return node >= 0 && node < db.GetNodeCount(); }

// The index of the heading from the node to the point in steps of
// 2 pi / count, rounded to the nearest.
uint32_t Sector(const PlanNodeDatabase& db, int32_t node, const vrk::Vector3& point, uint32_t count) {
  const PlanNode& n = db.Node(node);
  float a = std::atan2(point.y - static_cast<float>(n.y), point.x - static_cast<float>(n.x));
  if (a < 0.0f) a += 2.0f * kPi;
  const auto s = static_cast<uint32_t>(std::lround(a / (2.0f * kPi / static_cast<float>(count))));
  return s % count;
}

}  // namespace

int32_t GetCoverClass(const PlanNodeDatabase& db, int32_t node, const vrk::Vector3& point) {
  if (!Valid(db, node)) return 0;
  const vrk::Vector3 at = db.Node(node).Position();
  const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
  if (dx * dx + dy * dy + dz * dz < kCoverNearDistance * kCoverNearDistance) return 0;
  const uint32_t d = Sector(db, node, point, 16);
  const auto fixed = static_cast<uint32_t>(db.Node(node).carried[0]);
  const uint32_t placed = db.GetCover(node);
  return static_cast<int32_t>(std::max((fixed >> (2 * d)) & 3u, (placed >> (2 * d)) & 3u));
}

StepOutMasks GetStepOutMasks(const PlanNodeDatabase& db, int32_t node) {
  StepOutMasks masks;
  if (!Valid(db, node)) return masks;
  masks.left = static_cast<uint32_t>(db.Node(node).carried[1]);
  masks.right = static_cast<uint32_t>(db.Node(node).carried[2]);
  return masks;
}

uint32_t StepOutSector(const PlanNodeDatabase& db, int32_t node, const vrk::Vector3& point) {
  return Valid(db, node) ? Sector(db, node, point, 32) : 0;
}
