// Where other creatures aim at an object: the sense points of its motion
// record (component 7), each an offset turned into the world with a node.
// Arcs, homing missiles and sight tests aim at these rather than at the
// object's origin, which may lie on the floor or at a pane's edge.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

// Aim points an object sets up; index 1 is the one missiles steer at.
inline constexpr int kAimPointCount = 4;

// Replaces the creature's motion record by one whose aim points all lie at
// the offset from its node 0.
void SetAimPoints(vrk::Creature* creature, const vrk::Vector3& offset);
// The world position of the creature's aim point of that index; its
// position when it has no such point.
vrk::Vector3 GetAimPoint(const vrk::Creature* creature, int index);

}  // namespace game
