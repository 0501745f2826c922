// The cinematic car ("cincar"): a car that scripts or cinematics move, whose
// wheels follow the motion. Each frame the wheels steer toward the sideways
// part of the move (limited to the record's steering angle), spin by the
// distance moved (always forward), and their hubs sit on the ground below.
#pragma once
#include <array>
#include <vector>

#include "game/vehicles/drive/DriveController.h"
#include "game/vehicles/drive/WheelSet.h"

namespace vrk::drive {

class CinematicCar {
 public:
  // The car's wheel record is the class record's car controller record;
  // wheels from the model's wheel nodes. Ready() is false (reported) when
  // the nodes do not make two axles.
  CinematicCar(const WheeledRecord& record, const std::vector<Vector3>& wheelNodes, const Matrix& transform,
               DriveWorld& world);

  bool Ready() const { return ready_; }
  // Engine message 0x3001B: the car's transform this frame.
  void Update(const Matrix& transform);
  const WheelSet& Wheels() const { return wheels_; }
  float Steering() const { return steer_; }

  static constexpr const char* kTypeName = "cincar";

 private:
  const WheeledRecord& record_;
  DriveWorld& world_;
  std::array<Vector3, 4> attach_{};
  WheelSet wheels_;
  Vector3 last_;
  float steer_ = 0.0f;
  bool ready_ = false;
};

}  // namespace vrk::drive
