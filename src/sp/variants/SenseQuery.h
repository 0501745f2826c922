// The standing-room query campaign adds to the world services: whether a
// creature of a body kind could stand at a point (walkable ground just under
// it, and the kind's preset shape placed on that ground clear of the
// world), and the ground probe's slide along the floor that the AI's
// movement step walks with. The caller owns the result record and reuses
// it; the query allocates nothing.
#pragma once
#include <cstdint>

#include "collision/WorldSweep.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

namespace vrk {
class Collideable;
class ProbeAccelerator;
}

namespace sp {

class SenseResult : public vrk::CategoryAllocated<SenseResult> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGGCommon;
  static constexpr uint32_t kGroundMask = 0x10000000;

  // Moves the probe along the ground from its last point towards
  // direction by up to length: a sphere of the body's size is swept there
  // against the world and dropped onto the floor below where it stopped.
  // The point it reached (also kept as the last point).
  vrk::Vector3 Slide(float length, const vrk::Vector3& direction);

  uint8_t result = 0;
  vrk::CollisionSummary ground;
  vrk::Vector3 position;
  const vrk::Collideable* ignore = nullptr;
  vrk::ProbeAccelerator* probe = nullptr;
  uint32_t mask = 0;
  uint32_t probeFlags = kGroundMask;
  int32_t shapeKind = 0;
};

class SenseQuery {
 public:
  // The ground within 12 units above and below the position, walkable
  // (steeper than 55 degrees is not) and clear for the kind's shape: the
  // result flag. The position moves onto the ground when there is some.
  static bool Run(SenseResult& result, const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe,
                  vrk::Vector3& position, uint32_t mask, int32_t shapeKind);
};

}  // namespace sp
