// The collision shape of a model: its extents, a box in the model's frame
// stored as six signed 16-bit values (minimum x, y, z, then maximum).
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

struct CollisionModel {
  int16_t extents[6] = {0, 0, 0, 0, 0, 0};

  Vector3 GetMin() const { return Vector3(extents[0], extents[1], extents[2]); }
  Vector3 GetMax() const { return Vector3(extents[3], extents[4], extents[5]); }
  // The axis-aligned world box around the extents placed by matrix.
  void GetWorldBox(const Matrix& matrix, Vector3& min, Vector3& max) const;
};

}  // namespace vrk
