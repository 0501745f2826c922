// The drive controller base and the narrow view of the vehicle it moves.
// A controller sees only what it needs: a rigid body to push (DriveBody),
// the vehicle creature's transform, wheels, sounds and messages
// (DriveVehicle), the world's line tests (DriveWorld) and the driver's axes
// (DriveInputs). The vehicle behaviour and its seats implement the vehicle
// side; the controllers never reach into them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "game/vehicles/drive/DriveRecords.h"

namespace vrk::drive {

inline constexpr float kGravity = 588.0f;      // world units per second squared
inline constexpr float kMphToUnits = 17.6f;    // miles per hour to units per second
inline constexpr uint32_t kGroundMask = 0x40;  // what the car and hover probes hit
inline constexpr uint32_t kAllMask = 0xFFFFFFFFu;

// A contact of the body with the world, as the body's set-matrix lists it.
struct DriveContact {
  Vector3 point;
  Vector3 normal;             // unit, pointing away from what was hit
  float normalForce = 0.0f;
  float closingSpeed = 0.0f;  // speed along the normal into the contact
  uint32_t creature = 0;      // the creature touched; 0 for the world
};

// The first hit of a line test.
struct DriveHit {
  Vector3 point;
  Vector3 normal;
  float traction = 1.0f;  // the hit surface's traction factor
};

// The rigid body of the game-object subsystem, as far as the controllers use it.
class DriveBody {
 public:
  virtual ~DriveBody() = default;
  virtual void ApplyForces(const Vector3& force, const Vector3& torque, float dt) = 0;
  // An impulse at a world point: the velocities change at once; the body
  // neither moves nor falls for it.
  virtual void ApplyImpulse(const Vector3& impulse, const Vector3& point) = 0;
  virtual Vector3 GetVelocity() const = 0;
  virtual Vector3 GetAngularVelocity() const = 0;
  virtual float GetMass() const = 0;
  virtual Matrix GetInertia() const = 0;  // body-frame tensor in the 3x3 part
  virtual bool IsAwake() const = 0;
  virtual void Wake() = 0;
  virtual void SetNeverSleep(bool flag) = 0;
  virtual const Matrix& GetTransform() const = 0;
  virtual void ResetMotion(const Matrix& transform, const Vector3& velocity, const Vector3& angular) = 0;
  // Moves the body to the transform, where the collision step met what
  // touched lists (point, normal and creature of each). The body stops its
  // motion into each of them; contacts, when given, receives them with the
  // closing speed and the normal force that stopped it.
  virtual void SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched,
                         std::vector<DriveContact>* contacts) = 0;
};

class DriveWorld {
 public:
  virtual ~DriveWorld() = default;
  // The first hit on the segment from..to of what the mask selects (the
  // vehicle's own collision is never hit).
  virtual bool LineTest(const Vector3& from, const Vector3& to, uint32_t mask, DriveHit& hit) = 0;
  // The first ground on the segment: as LineTest, passing every creature's
  // body. A world without creatures needs no other test.
  virtual bool GroundTest(const Vector3& from, const Vector3& to, uint32_t mask, DriveHit& hit) {
    return LineTest(from, to, mask, hit);
  }
};

// The vehicle creature as the controllers see it.
class DriveVehicle {
 public:
  virtual ~DriveVehicle() = default;
  virtual Matrix GetTransform() const = 0;
  virtual void SetTransform(const Matrix& transform) = 0;
  // The model's wheel nodes (kinds 1 to 4) in the vehicle frame.
  virtual std::vector<Vector3> WheelNodes() const = 0;
  // The skid sound: playing or stopped, with its volume, at the vehicle.
  virtual void SetSkid(bool playing, float volume) = 0;
  virtual void PlaySound(const char* name) = 0;
  virtual void PlayAnimation(const char* name) = 0;
  virtual void AdvanceAnimation(float dt) = 0;
  // Texture offsets of the tracks (render-animation channels 10 and 9).
  virtual void SetTrackOffsets(float left, float right) = 0;
  // Damage of the given type and amount sent to the vehicle itself.
  virtual void DamageSelf(int type, float amount) = 0;
  // Whether a creature answers that it is a tank (game message 0x70058).
  virtual bool IsTank(uint32_t creature) = 0;
  // Damage from the vehicle (its driver as the source) to a creature.
  virtual void DamageCreature(uint32_t creature, int type, float amount, const Vector3& point) = 0;
  // A hit impulse (engine message 0x30013) to a creature.
  virtual void PushCreature(uint32_t creature, const Vector3& impulse, const Vector3& point) = 0;
};

// The driver's axes, filled by the seat each frame from the input map.
struct DriveInputs {
  float steer = 0.0f;       // 0x65
  float tankTurn = 0.0f;    // 0x66
  float forward = 0.0f;     // 0x67
  float sideways = 0.0f;    // 0x68
  float turn = 0.0f;        // 0x69
  float accelerate = 0.0f;  // throttle axes
  float brake = 0.0f;
  float Throttle() const { return accelerate - brake; }
};

struct MotionState {
  Matrix transform;
  Vector3 velocity;
  Vector3 angular;
};

inline constexpr int kDamageImpact = 4;

class DriveController {
 public:
  virtual ~DriveController();
  virtual void Update(float dt, bool apply) = 0;
  virtual void NetUpdate(float dt) { (void)dt; }
  virtual void Disable() = 0;
  // Engine message 0x30005: the pose, with what the collision step met
  // there (nothing for a bare matrix).
  virtual void SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched);
  void SetMatrix(const Matrix& transform) { SetMatrix(transform, std::vector<DriveContact>()); }
  virtual MotionState GetMotionState() const;
  // The counterpart for a station that stopped (CreateRemote) or started
  // (CreateLocal) mastering the driver seat; null when the controller serves
  // both alike.
  virtual std::unique_ptr<DriveController> CreateRemote() { return nullptr; }
  virtual std::unique_ptr<DriveController> CreateLocal() { return nullptr; }
  // Game message 0x70074 with its payload word.
  virtual void HandleGameMessage(int32_t value) { (void)value; }
  // Whether the controller runs the body here (a remote one only follows).
  virtual bool IsLocal() const { return true; }

  void SetDriverActive(bool flag) { driverActive_ = flag; }
  bool DriverActive() const { return driverActive_; }
  bool Disabled() const { return disabled_; }
  void SetInputs(const DriveInputs& inputs) { inputs_ = inputs; }
  // A hit impulse (engine message 0x30013) at a world point.
  void ApplyImpulse(const Vector3& impulse, const Vector3& point);
  DriveBody& GetBody() { return *body_; }
  const DriveBody& GetBody() const { return *body_; }

 protected:
  DriveController(DriveVehicle& vehicle, DriveWorld& world, std::unique_ptr<DriveBody> body);

  // Zero force, the transform copied: the disabled update.
  void IdleUpdate(bool apply);
  void CopyTransform();
  // Righting torque about the body's roll axis when upside down, slow and
  // recently grounded.
  Vector3 RightingTorque(float airTimer) const;
  // The torque's body-x part scaled by keep.
  Vector3 ScaleRoll(const Vector3& torque, float keep) const;
  // A force of the given size against the velocity v, never more than
  // stops the body within dt: a stiff drag (a small top speed) applied in
  // one explicit step would otherwise reverse the motion and grow without
  // bound.
  Vector3 Resist(const Vector3& v, float size, float dt) const;
  // The change of spin an angular impulse gives a body at matrix m (the
  // body-frame inertia inverted; a zero moment takes none).
  Vector3 TurnBy(const Matrix& m, const Vector3& angularImpulse) const;
  // Suspension ray from a body-space attachment point down by travel.
  bool Probe(const Vector3& attach, float travel, uint32_t mask, DriveHit& hit, float& distance);
  // The body holds no collision of its own and a suspension ray finds the
  // ground only from its attachment point down, so a fall faster than the
  // springs can stop would carry the attachments under the floor, where no
  // ray meets it again, and the body would fall for ever. Each body-space
  // point is swept from where it stood before the step (previous) to where
  // it is now; one found under the ground lifts the body out along the
  // ground's normal and stops its speed into the ground. The contacts found
  // are appended to contacts (the mass and dt give each its normal force).
  // True when a point touched. Another creature's body is not ground: the
  // collision step meets it with the hull and hands its contacts to
  // SetMatrix, where it stops the vehicle or is crushed; lifted off it
  // here, a vehicle pushing into another would be shoved down and turned
  // at a wheel instead.
  bool KeepAboveGround(const Matrix& previous, const Vector3* points, int count, float dt,
                       std::vector<DriveContact>& contacts);

  DriveVehicle& vehicle_;
  DriveWorld& world_;
  std::unique_ptr<DriveBody> body_;
  DriveInputs inputs_;
  bool driverActive_ = false;
  bool disabled_ = false;
};

// The body a controller record describes.
std::unique_ptr<DriveBody> MakeBody(const BodyRecord& record, const Matrix& transform);

// Small helpers on the body frame (rows: x forward, y left, z up, position).
Vector3 ToBody(const Matrix& m, const Vector3& world);
Vector3 ToWorld(const Matrix& m, const Vector3& local);
Vector3 PointToWorld(const Matrix& m, const Vector3& local);
Vector3 Position(const Matrix& m);

}  // namespace vrk::drive
