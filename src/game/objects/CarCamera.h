// "carcamera": a camera creature that chases a vehicle. At the end of every
// tick it places its creature behind and above the target: the angles
// follow the target's through a damped spring integrated in fixed
// sub-steps (so the result does not depend on the frame rate), always kept
// within a quarter turn of the target's, and two sphere sweeps keep the
// camera out of walls. The distance grows back by at most 600 units a
// second when the space behind the target opens.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class Creature;
class ProbeAccelerator;
}  // namespace vrk

namespace game {

// The tune record the creator names.
struct CarCameraTune {
  float followDistance = 0.0f;
  float offsetAngle = 0.0f;  // the initial offset (-follow distance, 0, 0) turned about y
  float pitchBias = 0.0f;    // added to the camera's y angle
  int32_t node = 0;          // the target's node giving its frame (when the marker gives none)
  int32_t markerKey = -1;    // marker of the target's model; negative: the node
  float lookAtHeight = 0.0f;
  float spring = 0.0f;
  float damping = 0.0f;
  int32_t fullPitch = 0;  // 1: the pitch follows the spring at full weight
  int32_t snap = 0;       // non-zero: the angles follow the target directly
};
static_assert(sizeof(CarCameraTune) == 40);

// The creation parameters: a first word, the target, the tune.
struct CarCameraParameters {
  uint32_t first = 0;
  console::Ptr32<vrk::Creature> target;
  console::Ptr32<const CarCameraTune> tune;
};
static_assert(sizeof(CarCameraParameters) == 12);

// Each component wrapped into (-pi, pi].
vrk::Vector3 WrapAngles(const vrk::Vector3& angles);

class CarCamera : public vrk::Behavior {
 public:
  static constexpr float kMaxGrowthPerSecond = 600.0f;
  static constexpr float kQuarterPi = 0.7853982f;

  ~CarCamera() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // One end-of-tick step of dt seconds (nothing without a target).
  void Update(float dt);

  float GetDistance() const { return distance_; }
  const vrk::Vector3& GetAngles() const { return angles_; }
  const vrk::Vector3& GetAngularVelocity() const { return angularVelocity_; }

 private:
  // The target's frame: a point and its Euler angles.
  void TargetFrame(const vrk::Creature& target, vrk::Vector3& point, vrk::Vector3& angles) const;
  // The spring's sub-steps toward the target's angles (x never followed).
  void StepSpring(const vrk::Vector3& target, float dt);

  // Held weakly: a target that dies stops the updates instead of being
  // read after its end.
  vrk::WeakRef target_;
  const CarCameraTune* tune_ = nullptr;
  vrk::ProbeAccelerator* probe_ = nullptr;
  float distance_ = 0.0f;
  vrk::Vector3 angles_;
  vrk::Vector3 angularVelocity_;
  vrk::Vector3 offset_;
};

vrk::Behavior* CarCameraFactory(vrk::Creature* owner);

}  // namespace game
