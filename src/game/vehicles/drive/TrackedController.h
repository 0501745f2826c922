// The tank's drive controller: four suspension contacts, two tracks that
// drive toward target speeds with forces limited by their loads, track
// textures that scroll with the motion, and crushing of creatures that the
// moving tank runs into (never other tanks).
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "game/vehicles/drive/DriveController.h"

namespace vrk::drive {

class TrackedController : public DriveController {
 public:
  // Null (reported) when the model's wheel nodes do not make two tracks.
  // Without a body given, the body record's own is built.
  static std::unique_ptr<TrackedController> Create(DriveVehicle& vehicle, DriveWorld& world,
                                                   const TrackedRecord& record,
                                                   std::unique_ptr<DriveBody> body = nullptr);

  void Update(float dt, bool apply) override;
  void Disable() override { disabled_ = true; }
  using DriveController::SetMatrix;
  void SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched) override;

  float Load(int contact) const { return contacts_[contact].load; }
  float TopSpeed() const { return topSpeed_; }
  // The last update's target speeds of the left and right tracks.
  float LeftTarget() const { return leftTarget_; }
  float RightTarget() const { return rightTarget_; }
  const Vector3& TrackForce() const { return trackForce_; }
  const Vector3& LastForce() const { return lastForce_; }
  std::vector<DriveContact>& BodyContacts() { return bodyContacts_; }
  float LeftOffset() const { return leftOffset_; }
  float RightOffset() const { return rightOffset_; }

 private:
  struct Contact {
    Vector3 attach;
    float length = 0.0f;
    Vector3 point;
    float load = 0.0f;
  };

  TrackedController(DriveVehicle& vehicle, DriveWorld& world, const TrackedRecord& record,
                    std::unique_ptr<DriveBody> body, const std::array<Vector3, 4>& attach);
  void PlaceOnGround();
  void Suspension(float dt, Vector3& force, Vector3& torque);
  void Tracks(float dt, float throttle, float turn, Vector3& force, Vector3& torque);
  void HullContacts(float dt, float throttle, Vector3& force, Vector3& torque);
  void Crush();

  const TrackedRecord& record_;
  std::array<Contact, 4> contacts_;
  float topSpeed_, dragCoefficient_, weight_, halfLength_, turnSpeed_;
  std::vector<DriveContact> bodyContacts_;
  float crushTimer_ = 0.0f;
  float airTimer_ = 0.0f;
  float leftOffset_ = 0.0f, rightOffset_ = 0.0f;
  float leftTarget_ = 0.0f, rightTarget_ = 0.0f;
  Vector3 trackForce_, lastForce_;
};

}  // namespace vrk::drive
