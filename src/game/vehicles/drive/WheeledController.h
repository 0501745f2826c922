// The car's drive controller: four suspension rays hold the body up, the
// axles grip by their loads and the surface's traction, the driver's throttle
// drives them and a one-step bicycle-model solve turns the car; skids and
// creaks are heard. RemoteWheeledController only animates the wheels of a
// car that another station drives.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "game/vehicles/drive/DriveController.h"
#include "game/vehicles/drive/WheelSet.h"

namespace vrk::drive {

// The wheel attachment points from the model's wheel nodes, slotted by
// quadrant (x < 0 adds 2, y < 0 adds 1) and raised by rise; false (reported)
// when the nodes do not fill the four slots with a front and a rear axle.
bool WheelAttachments(const std::vector<Vector3>& nodes, float rise, std::array<Vector3, 4>& out, const char* reader);

class WheeledController : public DriveController {
 public:
  // Null (reported) when the model's wheels do not make two axles.
  // Without a body given, the body record's own is built.
  static std::unique_ptr<WheeledController> Create(DriveVehicle& vehicle, DriveWorld& world,
                                                   const WheeledRecord& record,
                                                   std::unique_ptr<DriveBody> body = nullptr);

  // An update longer than 1/60 s that moves the body runs as equal steps of
  // at most 1/60 s.
  void Update(float dt, bool apply) override;
  void NetUpdate(float dt) override;
  void Disable() override;
  using DriveController::SetMatrix;
  void SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched) override;
  // Game message 0x70074 with value 1: silence the skid.
  void HandleSkidMessage(int value);
  void HandleGameMessage(int32_t value) override { HandleSkidMessage(value); }
  // Another station drives: only the wheels follow its motion here.
  std::unique_ptr<DriveController> CreateRemote() override;

  float SteeringAngle() const { return steer_; }
  float Load(int wheel) const { return wheels_[wheel].load; }
  float Length(int wheel) const { return wheels_[wheel].length; }
  int Grounded() const;
  float Traction() const { return traction_; }
  float EngineForce() const { return engineForce_; }
  float TopSpeed() const { return topSpeed_; }
  float RideHeight() const { return rideHeight_; }
  const Vector3& MeanContact() const { return meanContact_; }
  const WheelSet& Wheels() const { return wheelSet_; }
  std::vector<DriveContact>& BodyContacts() { return contacts_; }
  // The force and torque of the last update, handed to the body or not.
  const Vector3& LastForce() const { return lastForce_; }
  const Vector3& LastTorque() const { return lastTorque_; }

 private:
  struct Wheel {
    Vector3 attach;
    float length = 0.0f;
    Vector3 contact;
    float load = 0.0f;
  };
  struct Axles {
    float frontGrip = 0.0f, rearGrip = 0.0f;
    Vector3 frontDrive, rearDrive;  // body frame
    Vector3 frontForce, rearForce;  // body frame, drive + lateral
    bool wheelSpin = false;
  };

  WheeledController(DriveVehicle& vehicle, DriveWorld& world, const WheeledRecord& record,
                    std::unique_ptr<DriveBody> body, const std::array<Vector3, 4>& attach);
  void PlaceOnGround();
  // One update of at most the longest step.
  void Step(float dt, bool apply);
  void Suspension(float dt, Vector3& force, Vector3& torque);
  void Creak(float dt);
  void Steer(float dt);
  Axles AxleForces(float dt, float throttle, const Vector3& vLocal);
  void LateralForces(float dt, const Vector3& vLocal, Axles& axles);
  void DetectSkid(float dt, Axles& axles);
  void AxleTorque(const Axles& axles, Vector3& force, Vector3& torque);
  void HullContacts(float dt, float throttle, Vector3& force, Vector3& torque);

  const WheeledRecord& record_;
  std::array<Wheel, 4> wheels_;
  float steer_ = 0.0f;
  float traction_ = 1.0f;
  bool frontSliding_ = false, rearSliding_ = false;
  bool skidPlaying_ = false;
  float skidVolume_ = 0.0f;
  float skidWindow_ = 0.0f, frontDemand_ = 0.0f, rearDemand_ = 0.0f, frontAvail_ = 0.0f, rearAvail_ = 0.0f;
  int skidSamples_ = 0;
  float engineForce_, topSpeed_, dragCoefficient_, weight_;
  float creakWindow_ = 0.0f, creakSum_ = 0.0f, creakAverage_ = 0.0f;
  int creakCount_ = 0;
  bool creaking_ = false;
  float airTimer_ = 0.0f;
  std::vector<DriveContact> contacts_;
  WheelSet wheelSet_;
  float rideHeight_ = 0.0f;
  Vector3 meanContact_;
  Vector3 lastForce_, lastTorque_;
  // The share of the body's motion along the suspension (heave, pitch or
  // roll, whichever the dampers move most) that the four wheels' dampers
  // take per unit of damping and second; it bounds the damping a step can
  // take without reversing that motion.
  float damperGain_ = 0.0f;
  // The step over which the suspension lengths last changed (0 before the
  // first).
  float lastStep_ = 0.0f;
};

class RemoteWheeledController : public DriveController {
 public:
  static std::unique_ptr<RemoteWheeledController> Create(DriveVehicle& vehicle, DriveWorld& world,
                                                         const WheeledRecord& record);
  void Update(float dt, bool apply) override { (void)dt, (void)apply; }
  void NetUpdate(float dt) override;
  void Disable() override { wheelSet_.Clear(); }
  MotionState GetMotionState() const override;
  // This station drives again: the full controller from the car's place.
  std::unique_ptr<DriveController> CreateLocal() override;
  bool IsLocal() const override { return false; }
  float DisplayedSteer() const { return steer_; }
  const WheelSet& Wheels() const { return wheelSet_; }

 private:
  RemoteWheeledController(DriveVehicle& vehicle, DriveWorld& world, const WheeledRecord& record,
                          std::unique_ptr<DriveBody> body, const std::array<Vector3, 4>& attach);

  const WheeledRecord& record_;
  std::array<Vector3, 4> attach_;
  float wheelbase_;
  Vector3 lastPosition_;
  float lastHeading_;
  Vector3 velocity_;
  float steer_ = 0.0f;
  WheelSet wheelSet_;
};

// The heading (yaw about z) of a transform.
float HeadingOf(const Matrix& m);

}  // namespace vrk::drive
