#include "game/vehicles/drive/CinematicCar.h"

#include <algorithm>
#include <cmath>

#include "anim/BoneHandleMath.h"
#include "game/vehicles/drive/WheeledController.h"

namespace vrk::drive {

using namespace vrk::bonemath;

CinematicCar::CinematicCar(const WheeledRecord& record, const std::vector<Vector3>& wheelNodes,
                           const Matrix& transform, DriveWorld& world)
    : record_(record), world_(world), wheels_(record.wheelRadius), last_(Position(transform)) {
  ready_ = WheelAttachments(wheelNodes, record.travel - record.wheelRadius, attach_, "cincar");
}

void CinematicCar::Update(const Matrix& transform) {
  if (!ready_) return;
  const Vector3 moved = Sub(Position(transform), last_);
  const float distance = bonemath::Length(moved);
  steer_ = 0.0f;
  if (distance > 0.0f) {
    // A car that has not moved keeps its wheels straight and still.
    const float side = std::clamp(Dot(Mul(moved, 1.0f / distance), Row(transform, 1)), -1.0f, 1.0f);
    steer_ = std::clamp(std::asin(side), -record_.maxSteer, record_.maxSteer);
  }
  for (int i = 0; i < 4; ++i) {
    const Vector3 from = PointToWorld(transform, attach_[i]);
    const Vector3 to = Sub(from, Mul(Row(transform, 2), record_.travel));
    DriveHit hit;
    wheels_.PlaceHub(i, world_.LineTest(from, to, kAllMask, hit) ? hit.point : to);
  }
  wheels_.Spin(distance);
  wheels_.Steer(steer_);
  last_ = Position(transform);
}

}  // namespace vrk::drive
