// The rigid body the drive controllers push: forces and torques integrated
// with gravity (semi-implicit Euler), a box's inertia from the body record,
// and sleep after a second at rest unless told never to sleep. It finds no
// contacts itself: the host's collision step resolves the body's move and
// hands the pose and what it met to SetMatrix, where the body stops its
// motion into each contact.
#pragma once
#include "game/vehicles/drive/DriveController.h"

namespace vrk::drive {

class RigidBody : public DriveBody {
 public:
  RigidBody(float mass, const Vector3& halfSize, const Matrix& transform);

  void ApplyForces(const Vector3& force, const Vector3& torque, float dt) override;
  void ApplyImpulse(const Vector3& impulse, const Vector3& point) override;
  Vector3 GetVelocity() const override { return velocity_; }
  Vector3 GetAngularVelocity() const override { return angular_; }
  float GetMass() const override { return mass_; }
  Matrix GetInertia() const override;
  bool IsAwake() const override { return awake_; }
  void Wake() override;
  void SetNeverSleep(bool flag) override { neverSleep_ = flag; }
  const Matrix& GetTransform() const override { return transform_; }
  void ResetMotion(const Matrix& transform, const Vector3& velocity, const Vector3& angular) override;
  void SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched,
                 std::vector<DriveContact>* contacts) override;

 private:
  // An inelastic impulse at the contact that ends the contact point's speed
  // into it; fills the contact's closing speed and normal force.
  void StopInto(DriveContact& contact);
  // The change of angular velocity a world torque impulse gives (the
  // inverse inertia in the body frame).
  Vector3 TurnBy(const Vector3& torque) const;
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
  float lastStep_ = 0.0f;  // of the last integration, for contact forces
};

}  // namespace vrk::drive
