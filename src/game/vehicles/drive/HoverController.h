// The hover mount's drive controller: one downward probe holds it at its
// hover height, the driver's stick sets a target velocity reached with a
// limited force, and turning sets the heading directly. Too long without
// ground, the mount destroys itself.
#pragma once
#include <memory>

#include "game/vehicles/drive/DriveController.h"

namespace vrk::drive {

// The damage a vehicle sends itself when it has been without ground too
// long: Impact, the largest finite amount.
void SelfDestruct(DriveVehicle& vehicle);
// Turns a transform's axes about the world's up axis (left for positive).
void TurnHeading(Matrix& m, float angle);

class HoverController : public DriveController {
 public:
  HoverController(DriveVehicle& vehicle, DriveWorld& world, const HoverRecord& record);

  void Update(float dt, bool apply) override;
  void Disable() override { disabled_ = true; }

  float HoverDistance() const { return distance_; }
  float Lift() const { return lift_; }
  float YawRate() const { return yawRate_; }
  float AirTimer() const { return airTimer_; }

 private:
  bool ProbeGround(float& distance);

  const HoverRecord& record_;
  Vector3 probe_;
  float distance_ = 0.0f;
  float lift_ = 0.0f;
  float yawRate_ = 0.0f;
  float airTimer_ = 0.0f;
  bool destroyed_ = false;
};

}  // namespace vrk::drive
