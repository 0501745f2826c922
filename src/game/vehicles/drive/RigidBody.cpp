#include "game/vehicles/drive/RigidBody.h"

#include <cmath>

#include "anim/BoneHandleMath.h"

namespace vrk::drive {

using namespace vrk::bonemath;

namespace {
constexpr float kSleepSpeed = 1.0f;
constexpr float kSleepSpin = 0.05f;
constexpr float kSleepAfter = 1.0f;
}  // namespace

RigidBody::RigidBody(float mass, const Vector3& h, const Matrix& transform) : mass_(mass), transform_(transform) {
  // A solid box of half sizes h: I = m/3 (b^2 + c^2) per axis.
  inertia_ = Vector3(mass / 3.0f * (h.y * h.y + h.z * h.z), mass / 3.0f * (h.x * h.x + h.z * h.z),
                     mass / 3.0f * (h.x * h.x + h.y * h.y));
}

Matrix RigidBody::GetInertia() const {
  Matrix m = Matrix::kIdentity;
  m.m[0][0] = inertia_.x;
  m.m[1][1] = inertia_.y;
  m.m[2][2] = inertia_.z;
  return m;
}

void RigidBody::Wake() {
  awake_ = true;
  stillTime_ = 0.0f;
}

void RigidBody::ResetMotion(const Matrix& transform, const Vector3& velocity, const Vector3& angular) {
  transform_ = transform;
  velocity_ = velocity;
  angular_ = angular;
}

void RigidBody::SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched,
                          std::vector<DriveContact>* contacts) {
  transform_ = transform;
  if (contacts != nullptr) contacts->clear();
  for (DriveContact c : touched) {
    StopInto(c);
    if (contacts != nullptr) contacts->push_back(c);
  }
}

void RigidBody::StopInto(DriveContact& c) {
  const Vector3 r = Sub(c.point, Position(transform_));
  const float into = -Dot(Add(velocity_, Cross(angular_, r)), c.normal);
  c.closingSpeed = std::fmax(into, 0.0f);
  c.normalForce = 0.0f;
  if (!(into > 0.0f)) return;
  // The point's response to a unit impulse along the normal: 1/m plus the
  // turn the impulse gives about the centre.
  const Vector3 rn = Cross(r, c.normal);
  const float share = 1.0f / mass_ + Dot(Cross(TurnBy(rn), r), c.normal);
  if (!(share > 0.0f)) return;
  const float j = into / share;
  velocity_ = Add(velocity_, Mul(c.normal, j / mass_));
  angular_ = Add(angular_, TurnBy(Mul(rn, j)));
  c.normalForce = j / (lastStep_ > 0.0f ? lastStep_ : 1.0f);
}

Vector3 RigidBody::TurnBy(const Vector3& torque) const {
  const Vector3 t = ToBody(transform_, torque);
  return ToWorld(transform_, Vector3(t.x / inertia_.x, t.y / inertia_.y, t.z / inertia_.z));
}

void RigidBody::ApplyImpulse(const Vector3& impulse, const Vector3& point) {
  Wake();
  velocity_ = Add(velocity_, Mul(impulse, 1.0f / mass_));
  angular_ = Add(angular_, TurnBy(Cross(Sub(point, Position(transform_)), impulse)));
}

void RigidBody::ApplyForces(const Vector3& force, const Vector3& torque, float dt) {
  if (!awake_ || !(dt > 0.0f)) return;
  lastStep_ = dt;
  velocity_ = Add(velocity_, Mul(force, dt / mass_));
  velocity_.z -= kGravity * dt;
  angular_ = Add(angular_, Mul(TurnBy(torque), dt));
  Integrate(dt);
  Rest(dt);
}

void RigidBody::Integrate(float dt) {
  const float spin = Length(angular_);
  if (spin > 1e-6f) {
    Matrix turn;
    Matrix::FromAxisAngle(turn, Mul(angular_, 1.0f / spin), spin * dt);
    Matrix::MultiplyRotation(transform_, turn);
  }
  transform_.m[3][0] += velocity_.x * dt;
  transform_.m[3][1] += velocity_.y * dt;
  transform_.m[3][2] += velocity_.z * dt;
}

void RigidBody::Rest(float dt) {
  if (neverSleep_ || Length(velocity_) > kSleepSpeed || Length(angular_) > kSleepSpin) {
    stillTime_ = 0.0f;
    return;
  }
  stillTime_ += dt;
  if (stillTime_ >= kSleepAfter) {
    awake_ = false;
    velocity_ = Vector3();
    angular_ = Vector3();
  }
}

}  // namespace vrk::drive
