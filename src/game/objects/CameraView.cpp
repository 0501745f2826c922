#include "game/objects/CameraView.h"

#include <cmath>

#include "foundation/Matrix.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace game {

bool ActiveCameraViewCosine(const vrk::Vector3& point, float& cosine) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  if (camera == nullptr) return false;
  const vrk::Vector4& eye = camera->GetPosition();
  const vrk::Vector4& angles = camera->GetOrientation();
  vrk::Matrix frame;
  vrk::Matrix::FromEuler(frame, vrk::Vector3(angles.x, angles.y, angles.z));
  const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  cosine = length > 0.0f ? (dx * frame.m[0][0] + dy * frame.m[0][1] + dz * frame.m[0][2]) / length : 1.0f;
  return true;
}

}  // namespace game
