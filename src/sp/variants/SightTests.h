// Perception helpers campaign adds to the shared game code for its AI:
// which sides are hostile, the side masks of the sensors, how far an event
// of a kind is heard, and the sight test of a perception sensor entry: a
// view cone of the viewer's sight settings, then the line from its eye.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {
class Creature;
class ProbeAccelerator;
}

namespace sp {

// Whether two sides fight each other: the player's sides (0, 1, 7, 13, 15,
// 18) against the enemy sides (3, 4, 14, 17).
bool IsHostileSide(int32_t a, int32_t b);
// Bit (side mod 32) of the mask.
bool SideMaskHas(uint32_t mask, int32_t side);

// The loudness class of an event kind: 0 quiet, 1 medium, 2 loud, 3 not
// heard.
int32_t EventLoudnessClass(int32_t kind);
// How far an event of that kind is heard by a creature of the body section
// (its floats at 0x70, 0x6C and 0x68 for classes 0, 1 and 2; 0 for class 3
// or without a section).
float EventAlertRadius(int32_t kind, const uint8_t* bodySection);

// One view cone: the farthest distance, and the half-angles about the eye's
// forward axis sideways, upwards and downwards (radians).
struct ViewCone {
  float range = 0.0f;
  float yawLimit = 0.0f;
  float elevationLimit = 0.0f;
  float depressionLimit = 0.0f;

  // Whether the cone holds the point for an eye at eye looking along its
  // matrix's first row (z up): nearer than the range, within the yaw limit
  // of the eye's heading and within the elevation limits.
  bool Contains(const vrk::Matrix& eye, const vrk::Vector3& point) const;
};

// The sight settings a sensor's sight test reads: one cone for each level
// (0 relaxed, 1 alert).
struct SightSettings {
  ViewCone cones[2];
};
static_assert(sizeof(SightSettings) == 32);

// Flags of the sight test (sight parameter C).
inline constexpr int32_t kSightAllRound = 1;  // no cone: every direction within range

// The sight test of a sensor entry: the target must not be hidden (it does
// not answer 0x7005B with a set flag), must lie in the cone of the level
// (parameter A) of the sight settings (parameter B, an address; without
// settings nothing is seen), and the line from the eye to the target's
// sight point must reach it (nothing of the world between them).
bool SensorSightTest(const vrk::Matrix& eye, vrk::Creature* viewer, vrk::Creature* target, int32_t level,
                     uint32_t settings, int32_t flags);

}  // namespace sp
