// Where the active camera looks: the cosine between its view direction (its
// forward axis) and the direction from it to a point. Surface effects play
// only within 60 degrees of it; a squib's flash faces a viewer within 45.
#pragma once
#include "foundation/Vector.h"

namespace game {

// False without an active camera; a point at the camera counts as straight
// ahead (cosine 1).
bool ActiveCameraViewCosine(const vrk::Vector3& point, float& cosine);

}  // namespace game
