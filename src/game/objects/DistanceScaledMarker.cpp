#include "game/objects/DistanceScaledMarker.h"

#include <cmath>
#include <cstring>

#include "render/models/LodDistance.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {
constexpr uint32_t kShownOffset = 20;
}

bool DistanceScaledMarker::IsShown() const {
  if (record_ == nullptr) return false;
  int32_t shown = 0;
  std::memcpy(&shown, static_cast<const uint8_t*>(record_) + kShownOffset, sizeof(shown));
  return shown != 0;
}

// The camera of the view being drawn.
void DistanceScaledMarker::UpdateScale() { UpdateScale(vrk::GetLodCameraPosition()); }

void DistanceScaledMarker::UpdateScale(const vrk::Vector3& camera) {
  if (model_ == nullptr || !enabled_ || transform_ == nullptr) return;
  model_->SetTransform(ScaledTransform(camera), true);
  model_->Update();
}

// A reference distance that is not positive scales nothing rather than
// dividing by it.
vrk::Matrix DistanceScaledMarker::ScaledTransform(const vrk::Vector3& camera) const {
  vrk::Matrix m = *transform_;
  const float dx = camera.x - m.m[3][0];
  const float dy = camera.y - m.m[3][1];
  const float dz = camera.z - m.m[3][2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (referenceDistance_ > 0.0f && d > referenceDistance_) {
    const float s = d / referenceDistance_;
    vrk::Matrix::ScaleRows(m, vrk::Vector3(s, s, s));
  }
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace game
