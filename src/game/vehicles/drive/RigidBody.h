// The rigid body the drive controllers push: forces and torques integrated
// with gravity (semi-implicit Euler), a box's inertia from the body record,
// and sleep after a second at rest unless told never to sleep. It lists no
// contacts itself; a host with a collision step fills them in SetMatrix.
#pragma once
#include "game/vehicles/drive/DriveController.h"

namespace vrk::drive {

class RigidBody : public DriveBody {
 public:
  RigidBody(float mass, const Vector3& halfSize, const Matrix& transform);

  void ApplyForces(const Vector3& force, const Vector3& torque, float dt) override;
  Vector3 GetVelocity() const override { return velocity_; }
  Vector3 GetAngularVelocity() const override { return angular_; }
  float GetMass() const override { return mass_; }
  Matrix GetInertia() const override;
  bool IsAwake() const override { return awake_; }
  void Wake() override;
  void SetNeverSleep(bool flag) override { neverSleep_ = flag; }
  const Matrix& GetTransform() const override { return transform_; }
  void ResetMotion(const Matrix& transform, const Vector3& velocity, const Vector3& angular) override;
  void SetMatrix(const Matrix& transform, std::vector<DriveContact>* contacts) override;

 private:
  void Integrate(float dt);
  void Rest(float dt);

  float mass_;
  Vector3 inertia_;  // diagonal, body frame
  Matrix transform_;
  Vector3 velocity_;
  Vector3 angular_;
  bool awake_ = true;
  bool neverSleep_ = false;
  float stillTime_ = 0.0f;
};

}  // namespace vrk::drive
