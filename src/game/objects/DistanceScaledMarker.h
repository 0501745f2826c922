// A marker model that stays readable at any distance: each time it is
// drawn, beyond its reference distance from the camera it is scaled up in
// proportion to that distance, so that its apparent size stops shrinking.
// The map and objective display keeps these in a table and calls IsShown
// and UpdateScale for each every frame.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {
class ModelSetInst;
}

namespace game {

class DistanceScaledMarker {
 public:
  // The marker's record (its word at byte 20 tells whether it is shown),
  // its model (or null), the distance up to which it keeps its own size and
  // its world transform; none is owned.
  DistanceScaledMarker(const void* markerRecord, vrk::ModelSetInst* model, float referenceDistance,
                       const vrk::Matrix* transform)
      : record_(markerRecord), model_(model), referenceDistance_(referenceDistance), transform_(transform) {}

  void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  // The record's shown word is not zero (false without a record).
  bool IsShown() const;
  // Places the model at the transform, scaled for the camera of the view
  // being drawn; nothing without a model or while disabled.
  void UpdateScale();
  // The same for a camera at that position.
  void UpdateScale(const vrk::Vector3& camera);
  // The transform scaled for a camera at that position: the axis rows
  // grow by distance / reference distance once the distance exceeds it.
  vrk::Matrix ScaledTransform(const vrk::Vector3& camera) const;

 private:
  uint8_t enabled_ = 1;
  const void* record_;
  vrk::ModelSetInst* model_;
  float referenceDistance_;
  const vrk::Matrix* transform_;
};

}  // namespace game
