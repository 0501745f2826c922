#include "game/vehicles/drive/HoverController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "anim/BoneHandleMath.h"

namespace vrk::drive {

using namespace vrk::bonemath;

void SelfDestruct(DriveVehicle& vehicle) { vehicle.DamageSelf(kDamageImpact, FLT_MAX); }

void TurnHeading(Matrix& m, float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  for (int r = 0; r < 3; ++r) {  // the axes only: the position stays
    const float x = m.m[r][0], y = m.m[r][1];
    m.m[r][0] = c * x - s * y;
    m.m[r][1] = s * x + c * y;
  }
}

HoverController::HoverController(DriveVehicle& vehicle, DriveWorld& world, const HoverRecord& record)
    : DriveController(vehicle, world, MakeBody(record.body, vehicle.GetTransform())), record_(record),
      probe_(0.0f, 0.0f, record.probeHeight) {
  body_->SetNeverSleep(true);
  body_->Wake();
  ProbeGround(distance_);
}

bool HoverController::ProbeGround(float& distance) {
  const Vector3 from = PointToWorld(body_->GetTransform(), probe_);
  const Vector3 to(from.x, from.y, from.z - record_.hoverHeight);
  DriveHit hit;
  if (!world_.LineTest(from, to, kGroundMask, hit)) {
    distance = record_.hoverHeight;
    return false;
  }
  distance = std::clamp(bonemath::Length(Sub(hit.point, from)), 0.0f, record_.hoverHeight);
  return true;
}

void HoverController::Update(float dt, bool apply) {
  if (disabled_) {
    IdleUpdate(apply);
    return;
  }
  body_->Wake();
  const float forward = -inputs_.forward, sideways = -inputs_.sideways, turn = inputs_.turn;
  if (!(dt > 0.0f)) {
    CopyTransform();
    return;
  }
  const Matrix& m = body_->GetTransform();
  const float mass = body_->GetMass(), weight = mass * kGravity;
  Vector3 target;
  if (driverActive_) target = ToWorld(m, Vector3(record_.forwardSpeed * forward, record_.sidewaysSpeed * sideways, 0));
  Vector3 horizontal = Mul(Sub(target, body_->GetVelocity()), mass / dt);
  horizontal.z = 0.0f;
  const float most = record_.maxAccel * mass, len = bonemath::Length(horizontal);
  if (len > most && len > 0.0f) horizontal = Mul(horizontal, most / len);

  float d = 0.0f;
  const bool ground = ProbeGround(d);
  lift_ = 0.0f;
  if (ground) {
    lift_ = (record_.hoverHeight - d) * weight * 0.1f;
    airTimer_ = 0.0f;
  } else {
    airTimer_ += dt;
  }
  lift_ -= (d - distance_) / dt * 4000.0f;
  lift_ = std::clamp(lift_, 0.0f, 2.0f * weight);
  distance_ = d;

  const float targetYaw = driverActive_ ? -turn * record_.maxYawRate : 0.0f;
  const float step = record_.maxYawAccel * dt;
  yawRate_ += std::clamp(targetYaw - yawRate_, -step, step);
  if (apply) {
    // The lift cannot stop a fast fall within the probe's reach; kept above
    // the ground, the probe finds it again on the next update.
    const Matrix previous = body_->GetTransform();
    body_->ApplyForces(Add(horizontal, Mul(Row(previous, 2), lift_)), Vector3(), dt);
    std::vector<DriveContact> touched;
    if (KeepAboveGround(previous, &probe_, 1, dt, touched)) airTimer_ = 0.0f;
  }
  // The heading is set directly, not through the body's spin.
  Matrix turned = body_->GetTransform();
  TurnHeading(turned, yawRate_ * dt);
  body_->ResetMotion(turned, body_->GetVelocity(), body_->GetAngularVelocity());
  CopyTransform();
  vehicle_.AdvanceAnimation(dt);
  if (airTimer_ > record_.maxAirTime && !destroyed_) {
    destroyed_ = true;
    SelfDestruct(vehicle_);
  }
}

}  // namespace vrk::drive
