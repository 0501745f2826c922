#include "sp/variants/SenseQuery.h"

#include <cmath>

#include "collision/Overlap.h"
#include "collision/PresetShapes.h"

namespace sp {

namespace {

constexpr float kProbeReach = 12.0f;
// cos(55 degrees): steeper ground is not walkable.
constexpr float kWalkableNormalZ = 0.57357645f;
// How far below a slide's end the floor is looked for.
constexpr float kFloorDrop = 36.0f;

}  // namespace

bool SenseQuery::Run(SenseResult& result, const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe,
                     vrk::Vector3& position, uint32_t mask, int32_t shapeKind) {
  result.result = 0;
  result.position = position;
  result.ignore = ignore;
  result.probe = probe;
  result.mask = mask;
  result.probeFlags = SenseResult::kGroundMask;
  result.shapeKind = shapeKind;
  const vrk::Vector3 top(position.x, position.y, position.z + kProbeReach);
  vrk::Vector3 hit(position.x, position.y, position.z - kProbeReach);
  vrk::CollisionSummary summary;
  if (!vrk::CollideLineSegmentAndWorld(top, hit, ignore, probe, &summary, SenseResult::kGroundMask, 2)) return false;
  result.ground = summary;
  if (!(summary.normal.z > kWalkableNormalZ)) return false;
  position = hit;
  result.position = hit;
  const vrk::CollisionModel* shape = vrk::GetPresetShapeShrunk(shapeKind);
  if (shape == nullptr) {
    result.result = 1;
    return true;
  }
  vrk::Matrix place = vrk::Matrix::kIdentity;
  place.m[3][0] = hit.x;
  place.m[3][1] = hit.y;
  place.m[3][2] = hit.z;
  result.result = vrk::IsModelEmbeddedInWorld(place, shape, ignore, probe, mask) ? 0 : 1;
  return result.result != 0;
}

vrk::Vector3 SenseResult::Slide(float length, const vrk::Vector3& direction) {
  const float d = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!(length > 0.0f) || !(d > 0.0f)) return position;
  vrk::Vector3 centre;
  float radius = 0.0f;
  vrk::GetPresetShapeSphere(centre, radius, shapeKind);
  const float lift = centre.z;
  const vrk::Vector3 start(position.x, position.y, position.z + lift);
  vrk::Vector3 end(start.x + direction.x / d * length, start.y + direction.y / d * length,
                   start.z + direction.z / d * length);
  vrk::CollideSphereAndWorld(start, end, radius, ignore, probe, nullptr, mask != 0 ? mask : kGroundMask, 0);
  vrk::Vector3 floor(end.x, end.y, end.z - lift - kFloorDrop);
  const vrk::Vector3 from(end.x, end.y, end.z);
  vrk::CollisionSummary summary;
  if (vrk::CollideLineSegmentAndWorld(from, floor, ignore, probe, &summary, kGroundMask, 2)) {
    ground = summary;
    position = floor;
  } else {
    position = vrk::Vector3(end.x, end.y, end.z - lift);
  }
  return position;
}

}  // namespace sp
