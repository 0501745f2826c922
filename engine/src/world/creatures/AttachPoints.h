// A creature's attach points: the spheres and capsules on its skeleton that
// stuck objects attach to, kept as the creature's component 12.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "world/creatures/Creature.h"

namespace vrk {

inline constexpr int32_t kComponentAttachPoints = 12;

// A sphere around a point in a node's frame (20 bytes in the creature data).
struct AttachSphere {
  int32_t node;
  float radius;
  float offset[3];
};
static_assert(sizeof(AttachSphere) == 20);

// A capsule along the bone from node a to node b (12 bytes).
struct AttachCapsule {
  int32_t nodeA;
  int32_t nodeB;
  float radius;
};
static_assert(sizeof(AttachCapsule) == 12);

// The lists as the attachment search reads them.
struct AttachPointLists {
  const AttachSphere* spheres = nullptr;
  int32_t sphereCount = 0;
  const AttachCapsule* capsules = nullptr;
  int32_t capsuleCount = 0;
};

class AttachPointsComponent : public CreatureComponent {
 public:
  Array<AttachSphere> spheres{kMemCreature};
  Array<AttachCapsule> capsules{kMemCreature};

  AttachPointLists Lists() const {
    return AttachPointLists{spheres.Data(), spheres.GetCount(), capsules.Data(), capsules.GetCount()};
  }
};

}  // namespace vrk
