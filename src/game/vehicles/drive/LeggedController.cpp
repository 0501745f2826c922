#include "game/vehicles/drive/LeggedController.h"

#include <cmath>

#include "anim/BoneHandleMath.h"
#include "game/vehicles/drive/HoverController.h"
#include "game/vehicles/drive/WheeledController.h"

namespace vrk::drive {

using namespace vrk::bonemath;

LeggedController::LeggedController(DriveVehicle& vehicle, DriveWorld& world, const LeggedRecord& record)
    : DriveController(vehicle, world, MakeBody(record.body, vehicle.GetTransform())), record_(record) {
  heading_ = HeadingOf(vehicle.GetTransform());
  vehicle_.PlayAnimation("idle");
}

void LeggedController::Animate(float dt, float forward, float sideways) {
  float rate = forward >= 0.0f ? record_.rateForward : record_.rateBackward;
  float amount = std::fabs(forward);
  if (std::fabs(sideways) > std::fabs(forward)) {
    rate = record_.rateSideways;
    amount = sideways;
  }
  if (amount == 0.0f) {
    if (walking_) vehicle_.PlayAnimation("idle");
    walking_ = false;
    return;
  }
  if (!walking_) vehicle_.PlayAnimation("walk");
  walking_ = true;
  vehicle_.AdvanceAnimation(dt * std::fabs(amount) * rate);
}

void LeggedController::Update(float dt, bool apply) {
  (void)apply;  // moved kinematically: there is no force to hand over
  const float forward = -inputs_.forward, sideways = -inputs_.sideways, turn = inputs_.turn;
  Animate(dt, forward, sideways);
  heading_ -= record_.turnRate * dt * turn;
  Matrix t = vehicle_.GetTransform();
  const float speed = forward < 0.0f ? record_.backwardSpeed : record_.forwardSpeed;
  const float c = std::cos(heading_), s = std::sin(heading_);
  const float lx = speed * forward * dt, ly = record_.sidewaysSpeed * sideways * dt;
  Vector3 p = Position(t);
  p.x += c * lx - s * ly;
  p.y += s * lx + c * ly;
  verticalSpeed_ -= kGravity * dt;
  p.z += verticalSpeed_ * dt;
  airTimer_ += dt;
  DriveHit hit;
  if (world_.LineTest(Vector3(p.x, p.y, p.z + 24.0f), Vector3(p.x, p.y, p.z - 6.0f), kGroundMask, hit)) {
    p = hit.point;
    verticalSpeed_ = airTimer_ = 0.0f;
  }
  const float before = t.m[3][2];
  Matrix::SetIdentity(t);
  TurnHeading(t, heading_);
  t.m[3][0] = p.x, t.m[3][1] = p.y, t.m[3][2] = p.z;
  // A fall of more than the ground window in one update passes the floor
  // unseen: the origin is swept down from the height it stood at. Only
  // the fall is swept (straight down at the new place), so the walk still
  // climbs what its window finds and is not stopped by walls.
  Matrix previous = t;
  previous.m[3][2] = before;
  body_->ResetMotion(t, Vector3(0.0f, 0.0f, verticalSpeed_), Vector3());
  std::vector<DriveContact> touched;
  const Vector3 origin;
  if (KeepAboveGround(previous, &origin, 1, dt, touched)) {
    t = body_->GetTransform();
    verticalSpeed_ = airTimer_ = 0.0f;
  }
  walkVelocity_ = dt > 0.0f ? Mul(Sub(Position(t), Position(vehicle_.GetTransform())), 1.0f / dt) : Vector3();
  vehicle_.SetTransform(t);
  body_->ResetMotion(t, Vector3(), Vector3());
  if (airTimer_ > record_.maxAirTime && !destroyed_) {
    destroyed_ = true;
    SelfDestruct(vehicle_);
  }
}

void LeggedController::SetMatrix(const Matrix& transform, const std::vector<PushEntry>& pushes) {
  for (const PushEntry& e : pushes) {
    if (e.creature != 0) vehicle_.PushCreature(e.creature, Mul(e.vector, record_.pushFactor), e.position);
  }
  vehicle_.SetTransform(transform);
  body_->ResetMotion(transform, Vector3(), Vector3());
  heading_ = HeadingOf(transform);
}

std::vector<PushEntry> LeggedController::PushesOf(const std::vector<DriveContact>& touched) const {
  std::vector<PushEntry> pushes;
  for (const DriveContact& c : touched) {
    const float into = -Dot(walkVelocity_, c.normal);
    if (c.creature == 0 || !(into > 0.0f)) continue;
    pushes.push_back(PushEntry{c.creature, Mul(c.normal, -into * body_->GetMass()), c.point});
  }
  return pushes;
}

}  // namespace vrk::drive
