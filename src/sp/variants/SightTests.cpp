#include "sp/variants/SightTests.h"

#include <cmath>

#include "collision/WorldSweep.h"
#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

bool IsPlayerSide(int32_t s) { return s == 0 || s == 1 || s == 7 || s == 13 || s == 15 || s == 18; }
bool IsEnemySide(int32_t s) { return s == 3 || s == 4 || s == 14 || s == 17; }

// The world mask the sight line is tested against.
constexpr uint32_t kSightLineMask = vrk::kSightNowMask;

}  // namespace

bool IsHostileSide(int32_t a, int32_t b) {
  return (IsPlayerSide(a) && IsEnemySide(b)) || (IsEnemySide(a) && IsPlayerSide(b));
}

bool SideMaskHas(uint32_t mask, int32_t side) {
  return (mask >> (static_cast<uint32_t>(side) & 31u) & 1u) != 0;
}

int32_t EventLoudnessClass(int32_t kind) {
  switch (kind) {
    case 7: case 9: case 25:
      return 0;
    case 1: case 5: case 10: case 16: case 17: case 26: case 28: case 32: case 36:
      return 1;
    case 2: case 6: case 8: case 11: case 15: case 18: case 19: case 21: case 24: case 27: case 29:
      return 2;
    default:
      return 3;
  }
}

float EventAlertRadius(int32_t kind, const uint8_t* bodySection) {
  static constexpr uint32_t kOffsets[3] = {0x70, 0x6C, 0x68};
  const int32_t loudness = EventLoudnessClass(kind);
  if (bodySection == nullptr || loudness > 2) return 0.0f;
  const float r = console::wire::GetF32(bodySection + kOffsets[loudness]);
  return std::isfinite(r) && r > 0.0f ? r : 0.0f;
}

bool ViewCone::Contains(const vrk::Matrix& eye, const vrk::Vector3& point) const {
  const vrk::Vector3 d(point.x - eye.m[3][0], point.y - eye.m[3][1], point.z - eye.m[3][2]);
  const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  if (!(lengthSquared < range * range)) return false;
  const float heading = std::atan2(eye.m[0][1], eye.m[0][0]);
  float yaw = std::atan2(d.y, d.x) - heading;
  constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
  yaw = yaw / kTwoPi;
  yaw = (yaw - std::floor(yaw)) * kTwoPi;
  if (yaw > kPi) yaw -= kTwoPi;
  if (std::fabs(yaw) > yawLimit) return false;
  const float elevation = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  return elevation <= elevationLimit && -elevation <= depressionLimit;
}

bool SensorSightTest(const vrk::Matrix& eye, vrk::Creature* viewer, vrk::Creature* target, int32_t level,
                     uint32_t settings, int32_t flags) {
  if (target == nullptr || target == viewer || settings == 0 || level < 0 || level > 1) return false;
  game::CloakQuery hidden;
  game::SendGameMessage(target, hidden);
  if (hidden.invisible != 0) return false;
  if (!console::InEeRange(settings, sizeof(SightSettings))) return false;
  const auto* sight = console::FromAddr<const SightSettings>(settings);
  vrk::Vector3 aim;
  vrk::GetCreatureMotionVector(aim, target);
  ViewCone cone = sight->cones[level];
  if ((flags & kSightAllRound) != 0) cone.yawLimit = cone.elevationLimit = cone.depressionLimit = 4.0f;
  if (!cone.Contains(eye, aim)) return false;
  const vrk::Vector3 from(eye.m[3][0], eye.m[3][1], eye.m[3][2]);
  vrk::Vector3 end = aim;
  vrk::CollisionSummary summary;
  if (!vrk::CollideLineSegmentAndWorld(from, end, viewer, nullptr, &summary, kSightLineMask, 2)) return true;
  // The line may stop at the target itself.
  return summary.owner.get() == static_cast<vrk::Collideable*>(target);
}

}  // namespace sp
