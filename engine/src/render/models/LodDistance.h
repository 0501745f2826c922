// The level-of-detail inputs of the view being drawn: the camera position
// that distances are measured from and the global scale of squared
// distances (1.0 at start), both set by the world's view drawing before each
// view.
#pragma once
#include "foundation/Vector.h"

namespace vrk {

extern float LodDistanceScale;

const Vector3& GetLodCameraPosition();
void SetLodCameraPosition(const Vector3& position);

}  // namespace vrk
