// A seat's aiming rig: yaw and pitch of its own, turned from the pad (or a
// command record's rates) within the record's limits, a recentering turn
// back to straight ahead, the turning flag and sound, and the ramp value
// that rises while the seat's gun fires.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"

#include "game/vehicles/VehicleRecords.h"

namespace vrk {
class Creature;
class SoundInst;
}  // namespace vrk

namespace game {

// One update's input: from the pad, or the rates of a command record.
struct AimRigInput {
  bool seated = false;
  bool commanded = false;
  bool gunFiring = false;
  bool recenterPressed = false;  // button 0x6B
  float yawAxis = 0.0f;          // axis 0x6C
  float pitchAxis = 0.0f;        // axis 0x6D
  float sensitivity = 1.0f;      // UI data store value 12
  bool invert = false;           // UI data store value 6
  float commandYawRate = 0.0f;
  float commandPitchRate = 0.0f;
};

class AimRig {
 public:
  static constexpr float kTurningRate = 0.02f;

  AimRig(const AimRigRecord* record, vrk::Creature* vehicle);
  ~AimRig();
  AimRig(const AimRig&) = delete;
  AimRig& operator=(const AimRig&) = delete;

  void Update(float dt, const AimRigInput& input);
  // With no turn pending, the current aim becomes the turn back to 0.
  void Recenter();
  void ClearTurn();
  void StopSound();
  void SetAim(float yaw, float pitch);
  float GetYaw() const { return yaw_; }
  float GetPitch() const { return pitch_; }
  float GetHeading() const { return yaw_; }
  float GetRampValue() const { return ramp_; }
  bool IsTurning() const { return turning_; }
  bool HasPendingTurn() const { return pendingYaw_ || pendingPitch_; }
  // Where the rig aims from and along: the yaw node (the vehicle's origin
  // when it has none) facing the vehicle's heading turned by the aim.
  vrk::Matrix GetAimTransform() const;

 private:
  void UpdateRamp(float dt, const AimRigInput& input);
  void UpdateSound(bool wasTurning);

  const AimRigRecord* record_;
  vrk::Creature* vehicle_;
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
  bool pendingYaw_ = false;
  bool pendingPitch_ = false;
  bool turning_ = false;
  float ramp_ = 0.0f;
  vrk::SoundInst* sound_ = nullptr;
};

}  // namespace game
