// The wheels of a car model: four wheel nodes turned by a common spin angle
// (kept in [0, 2pi)) and, for the front pair, the steering angle; each hub
// sits where its suspension found the ground. The model's node players read
// these each frame; while the world is paused the wheels hold.
#pragma once
#include <array>

#include "foundation/Vector.h"

namespace vrk::drive {

class WheelSet {
 public:
  static constexpr int kWheels = 4;

  explicit WheelSet(float radius) : radius_(radius) {}

  // Turns the wheels by a rolled distance (negative rolls backwards).
  void Spin(float distance);
  void Steer(float angle) { steer_ = angle; }
  void PlaceHub(int wheel, const Vector3& hub) { hubs_[wheel] = hub; }
  void SetPaused(bool paused) { paused_ = paused; }
  void Clear();

  float SpinAngle() const { return spin_; }
  // The steering angle of a wheel: the front pair (0 and 1) only.
  float SteerAngle(int wheel) const { return wheel < 2 ? steer_ : 0.0f; }
  const Vector3& Hub(int wheel) const { return hubs_[wheel]; }
  bool Cleared() const { return cleared_; }

 private:
  float radius_;
  float spin_ = 0.0f;
  float steer_ = 0.0f;
  bool paused_ = false;
  bool cleared_ = false;
  std::array<Vector3, kWheels> hubs_{};
};

}  // namespace vrk::drive
