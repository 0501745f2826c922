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

void RigidBody::SetMatrix(const Matrix& transform, std::vector<DriveContact>* contacts) {
  transform_ = transform;
  if (contacts != nullptr) contacts->clear();
}

void RigidBody::ApplyForces(const Vector3& force, const Vector3& torque, float dt) {
  if (!awake_ || !(dt > 0.0f)) return;
  velocity_ = Add(velocity_, Mul(force, dt / mass_));
  velocity_.z -= kGravity * dt;
  // The torque turned into the body frame, divided by the diagonal inertia.
  const Vector3 t = ToBody(transform_, torque);
  const Vector3 dw(t.x / inertia_.x * dt, t.y / inertia_.y * dt, t.z / inertia_.z * dt);
  angular_ = Add(angular_, ToWorld(transform_, dw));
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
