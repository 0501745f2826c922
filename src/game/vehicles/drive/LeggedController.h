// The legged mount's drive controller: it walks the creature kinematically
// (no forces) with idle and walk animations paced by the stick, falls under
// gravity onto the ground below, and pushes creatures it walks into.
#pragma once
#include <vector>

#include "game/vehicles/drive/DriveController.h"

namespace vrk::drive {

// An entry of a set-matrix message's physics list: a creature and the push.
struct PushEntry {
  uint32_t creature = 0;
  Vector3 vector;
  Vector3 position;
};

class LeggedController : public DriveController {
 public:
  LeggedController(DriveVehicle& vehicle, DriveWorld& world, const LeggedRecord& record);

  void Update(float dt, bool apply) override;
  void Disable() override { disabled_ = true; }
  // Pushes the listed creatures, then moves the creature to the transform.
  void SetMatrix(const Matrix& transform, const std::vector<PushEntry>& pushes);
  // The legged vehicle moves kinematically: it takes the pose as it is and
  // pushes each creature the collision step met on its way (PushesOf).
  using DriveController::SetMatrix;
  void SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched) override {
    SetMatrix(transform, PushesOf(touched));
  }
  // The pushes of the creatures met: along each contact into the creature,
  // the vehicle's momentum into it over the last walk step (nothing for a
  // creature it was moving away from or for the world).
  std::vector<PushEntry> PushesOf(const std::vector<DriveContact>& touched) const;

  bool Walking() const { return walking_; }
  float VerticalSpeed() const { return verticalSpeed_; }
  float Heading() const { return heading_; }

 private:
  void Animate(float dt, float forward, float sideways);

  const LeggedRecord& record_;
  bool walking_ = false;
  float verticalSpeed_ = 0.0f;
  float airTimer_ = 0.0f;
  float heading_ = 0.0f;
  Vector3 walkVelocity_;  // of the last update, the fall included
  bool destroyed_ = false;
};

}  // namespace vrk::drive
