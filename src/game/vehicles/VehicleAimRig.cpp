#include "game/vehicles/VehicleAimRig.h"

#include <cmath>

#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265f;

// To (-pi, pi].
float Wrap(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = std::remainder(a, 2.0f * kPi);
  return a <= -kPi ? a + 2.0f * kPi : a;
}

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// A pending turn runs at full speed toward 0 and ends once it gets there.
float PendingRate(float angle, float speed) { return angle > 0.0f ? -speed : (angle < 0.0f ? speed : 0.0f); }

}  // namespace

AimRig::AimRig(const AimRigRecord* record, vrk::Creature* vehicle) : record_(record), vehicle_(vehicle) {
  if (record_ != nullptr) ramp_ = record_->rampStart;
}

AimRig::~AimRig() { vrk::ReleaseSoundHandle(&sound_); }

void AimRig::Recenter() {
  if (HasPendingTurn()) return;
  pendingYaw_ = yaw_ != 0.0f;
  pendingPitch_ = pitch_ != 0.0f;
}

void AimRig::ClearTurn() { pendingYaw_ = pendingPitch_ = false; }

void AimRig::StopSound() { vrk::StopSoundHandle(&sound_); }

void AimRig::SetAim(float yaw, float pitch) {
  yaw_ = Wrap(yaw);
  pitch_ = Wrap(pitch);
}

void AimRig::UpdateRamp(float dt, const AimRigInput& in) {
  const float start = record_->rampStart, end = record_->rampEnd;
  if (!in.seated) {
    ramp_ = start;
    return;
  }
  const float target = in.gunFiring ? end : start;
  // A ramp time of 0 (or less) reaches the target at once.
  const float step = record_->rampTime > 0.0f ? std::fabs(end - start) / record_->rampTime * dt : INFINITY;
  ramp_ = ramp_ < target ? std::fmin(ramp_ + step, target) : std::fmax(ramp_ - step, target);
  ramp_ = Clamp(ramp_, std::fmin(start, end), std::fmax(start, end));
}

void AimRig::Update(float dt, const AimRigInput& in) {
  if (record_ == nullptr) return;
  UpdateRamp(dt, in);
  const bool wasTurning = turning_;
  if (!in.seated && !in.commanded) {
    turning_ = false;
    UpdateSound(wasTurning);
    return;
  }
  float yawRate, pitchRate;
  if (in.commanded) {
    yawRate = in.commandYawRate;
    pitchRate = in.commandPitchRate;
  } else {
    if (in.recenterPressed) Recenter();
    yawRate = -in.yawAxis * record_->yawSpeed * in.sensitivity;
    pitchRate = in.pitchAxis * record_->pitchSpeed * in.sensitivity * (in.invert ? -1.0f : 1.0f);
  }
  if (pendingYaw_) yawRate = PendingRate(yaw_, record_->yawSpeed);
  if (pendingPitch_) pitchRate = PendingRate(pitch_, record_->pitchSpeed);
  const float yawBefore = yaw_, pitchBefore = pitch_;
  yaw_ = Wrap(yaw_ + yawRate * dt);
  pitch_ = Wrap(pitch_ + pitchRate * dt);
  // A recentering turn stops at 0 once it crosses it.
  if (pendingYaw_ && (yaw_ == 0.0f || (yaw_ > 0.0f) != (yawBefore > 0.0f))) yaw_ = 0.0f, pendingYaw_ = false;
  if (pendingPitch_ && (pitch_ == 0.0f || (pitch_ > 0.0f) != (pitchBefore > 0.0f))) pitch_ = 0.0f, pendingPitch_ = false;
  yaw_ = Clamp(yaw_, -record_->yawLimit, record_->yawLimit);
  pitch_ = Clamp(pitch_, -record_->pitchDown, record_->pitchUp);
  turning_ = std::fabs(yawRate) > kTurningRate || std::fabs(pitchRate) > kTurningRate;
  UpdateSound(wasTurning);
}

vrk::Matrix AimRig::GetAimTransform() const {
  vrk::Matrix m = vrk::Matrix::kIdentity;
  if (vehicle_ == nullptr) return m;
  const vrk::Vector4& p = vehicle_->GetPosition();
  vrk::Vector3 at(p.x, p.y, p.z);
  if (record_ != nullptr && record_->yawNode > 0) at = vehicle_->GetNodePosition(record_->yawNode, nullptr);
  vrk::Matrix::Compose(vrk::Vector3(1.0f, 1.0f, 1.0f), vrk::Vector3(0.0f, -pitch_, vehicle_->GetOrientation().z + yaw_),
                       at, m);
  return m;
}

void AimRig::UpdateSound(bool wasTurning) {
  if (!turning_ || record_->yawNode <= 0 || vehicle_ == nullptr) {
    if (wasTurning) StopSound();
    return;
  }
  const vrk::Vector3 at = vehicle_->GetNodePosition(record_->yawNode, nullptr);
  const vrk::Vector4 where(at.x, at.y, at.z, 1.0f);
  if (sound_ == nullptr && record_->turningSound.raw() != 0)
    vrk::PlaySoundWithHandle(record_->turningSound.get(), &sound_, &where);
  if (sound_ != nullptr) sound_->SetPosition(where);
}

}  // namespace game
