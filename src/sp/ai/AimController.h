// The aim controller: turns a creature's aim (upper body or gun) smoothly
// towards a point. It keeps a pitch and a yaw with their angular velocities
// and drives them towards the angles that look from the creature's aim node
// at the target with two spring-dampers, integrated in slices of at most
// 1/60 s, within limits; it plays servo sounds while the aim moves fast and
// produces the aim matrix that shots fire along, with a random spread and an
// optional correction for a muzzle away from the aim node.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Quaternion.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class SoundInst;
}

namespace sp {

// The aim tune (a block of the class's range data).
struct AimTune {
  float yawFrequency;   // radians per second
  float yawDamping;     // damping ratio
  float pitchFrequency;
  float pitchDamping;
  float defaultSpread;  // radians
  int32_t aimNode;      // node of the owner's model it aims from
  int32_t unused;
  float pitchLimit;  // absolute, radians
  float yawLimit;    // about the owner's heading, radians
  console::Ptr32<const char> servoLoop;
  console::Ptr32<const char> servoStart;
  console::Ptr32<const char> servoStop;
  float servoThreshold;  // radians per second
};
static_assert(sizeof(AimTune) == 52);

class AimController : public vrk::CategoryAllocated<AimController> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr float kSlice = 0.016666668f;

  AimController() = default;
  ~AimController();
  AimController(const AimController&) = delete;
  AimController& operator=(const AimController&) = delete;

  // Binds the owner and the tune (the tune's sound names are read within
  // extent), resets and enables.
  void Init(vrk::Creature* owner, const AimTune* tune, const vrk::RecordExtent& extent = vrk::RecordExtent());
  // Pitch and yaw from the owner's orientation, velocities 0.
  void Reset();
  void SetEnabled(bool on) { enabled_ = on; }
  bool IsEnabled() const { return enabled_; }
  void SetLimits(const vrk::Vector3& limits) {
    limits_ = limits;
    limitsEnabled_ = true;
  }
  void SetSpread(float angle) { spread_ = angle; }

  // One frame: out gets the aim matrix (translation: the aim node) towards
  // target; muzzle (or null) corrects for a muzzle away from the node.
  void Update(vrk::Matrix& out, const vrk::Vector3& target, const vrk::Vector3* muzzle, float dt);
  // One spring step towards the target pitch and yaw.
  void Step(float targetPitch, float targetYaw, float dt);
  // The angle between the aim and the direction from the aim node to point.
  float GetAimError(const vrk::Vector3& point) const;
  float GetYaw() const { return yaw_; }
  float GetPitch() const { return pitch_; }
  float GetYawVelocity() const { return yawVelocity_; }
  float GetPitchVelocity() const { return pitchVelocity_; }
  void GetOrientation(vrk::Quaternion& out) const;
  bool IsServoPlaying() const { return servo_ != nullptr; }
  int32_t GetServoStarts() const { return servoStarts_; }

 private:
  vrk::Vector3 AimNodePosition() const;
  void Servo(float dt);
  const char* TuneName(const console::Ptr32<const char>& name) const;

  vrk::Creature* owner_ = nullptr;
  const AimTune* tune_ = nullptr;
  vrk::RecordExtent extent_;
  float pitch_ = 0.0f;
  float pitchVelocity_ = 0.0f;
  float yaw_ = 0.0f;
  float yawVelocity_ = 0.0f;
  bool enabled_ = false;
  bool limitsEnabled_ = false;
  vrk::Vector3 limits_;
  float spread_ = -1.0f;
  vrk::SoundInst* servo_ = nullptr;
  int32_t servoStarts_ = 0;
};

}  // namespace sp
