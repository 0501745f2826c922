#include "sp/ai/AimController.h"

#include <algorithm>
#include <cmath>

#include "game/support/HitscanShot.h"
#include "sp/ai/AICore.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace sp {

namespace {

// What is not a number reads as lo.
float Clamp(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// The tune comes from data: a spring kept where a step of one slice stays
// stable (2 z w t <= 1, w t <= 1/2) and limits within half a turn.
constexpr float kPi = 3.14159265f;
constexpr float kMaxFrequency = 0.5f / AimController::kSlice;
float Frequency(float w) { return Clamp(w, 0.0f, kMaxFrequency); }
float Damping(float z, float w) { return w > 0.0f ? Clamp(z, 0.0f, 0.5f / (w * AimController::kSlice)) : 0.0f; }
float Limit(float a) { return Clamp(a, 0.0f, kPi); }

// The Euler angles of the frame that looks from one point at another.
vrk::Vector3 LookAngles(const vrk::Vector3& from, const vrk::Vector3& to) {
  vrk::Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
  vrk::Matrix frame;
  vrk::Matrix::FromDirection(frame, d);
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, frame);
  return angles;
}

}  // namespace

AimController::~AimController() {
  if (servo_ != nullptr) vrk::StopSoundHandle(&servo_);
}

void AimController::Init(vrk::Creature* owner, const AimTune* tune, const vrk::RecordExtent& extent) {
  owner_ = owner;
  tune_ = tune;
  extent_ = extent;
  Reset();
  enabled_ = true;
}

void AimController::Reset() {
  pitchVelocity_ = yawVelocity_ = 0.0f;
  if (owner_ == nullptr) return;
  pitch_ = owner_->GetOrientation().y;
  yaw_ = owner_->GetOrientation().z;
}

vrk::Vector3 AimController::AimNodePosition() const {
  if (owner_ == nullptr) return vrk::Vector3();
  return owner_->GetNodePosition(tune_ != nullptr ? tune_->aimNode : 0, nullptr);
}

void AimController::Step(float targetPitch, float targetYaw, float dt) {
  if (tune_ == nullptr) return;
  const float ep = WrapAngle(pitch_ - targetPitch);
  const float ey = WrapAngle(yaw_ - targetYaw);
  const float wp = Frequency(tune_->pitchFrequency), zp = Damping(tune_->pitchDamping, wp);
  const float wy = Frequency(tune_->yawFrequency), zy = Damping(tune_->yawDamping, wy);
  const float newPitchVelocity = pitchVelocity_ + (-2.0f * zp * wp * pitchVelocity_ - wp * wp * ep) * dt;
  const float newYawVelocity = yawVelocity_ + (-2.0f * zy * wy * yawVelocity_ - wy * wy * ey) * dt;
  pitch_ += (pitchVelocity_ + newPitchVelocity) * 0.5f * dt;
  pitch_ = Clamp(pitch_, -Limit(tune_->pitchLimit), Limit(tune_->pitchLimit));
  yaw_ += (yawVelocity_ + newYawVelocity) * 0.5f * dt;
  const float heading = owner_ != nullptr ? owner_->GetOrientation().z : 0.0f;
  yaw_ = heading + Clamp(WrapAngle(yaw_ - heading), -Limit(tune_->yawLimit), Limit(tune_->yawLimit));
  pitchVelocity_ = newPitchVelocity;
  yawVelocity_ = newYawVelocity;
}

void AimController::Update(vrk::Matrix& out, const vrk::Vector3& target, const vrk::Vector3* muzzle, float dt) {
  const vrk::Vector3 node = AimNodePosition();
  vrk::Vector3 wanted = LookAngles(node, target);
  if (limitsEnabled_ && owner_ != nullptr) {
    const vrk::Vector4& o = owner_->GetOrientation();
    wanted.x = o.x + Clamp(WrapAngle(wanted.x - o.x), -limits_.x, limits_.x);
    wanted.y = o.y + Clamp(WrapAngle(wanted.y - o.y), -limits_.y, limits_.y);
    wanted.z = o.z + Clamp(WrapAngle(wanted.z - o.z), -limits_.z, limits_.z);
  }
  if (enabled_ && dt > 0.0f) {
    for (float left = dt; left > 0.0f; left -= kSlice) Step(wanted.y, wanted.z, std::min(left, kSlice));
  }
  Servo(dt);
  vrk::Matrix aim;
  vrk::Matrix::FromEuler(aim, vrk::Vector3(0.0f, pitch_, yaw_));
  const float spread = spread_ < 0.0f ? (tune_ != nullptr ? Clamp(tune_->defaultSpread, 0.0f, kPi / 2) : 0.0f) : spread_;
  if (spread != 0.0f) game::ApplySpread(aim, spread);
  if (muzzle != nullptr) {
    // The turn from the node's view of the target to the muzzle's, so that
    // shots from the muzzle meet the target.
    vrk::Matrix fromNode, fromMuzzle, inverse, correction, corrected;
    vrk::Matrix::FromEuler(fromNode, LookAngles(node, target));
    vrk::Matrix::FromEuler(fromMuzzle, LookAngles(*muzzle, target));
    vrk::Matrix::InverseRigid(fromNode, inverse);
    vrk::Matrix::Multiply(correction, inverse, fromMuzzle);
    vrk::Matrix::Multiply(corrected, aim, correction);
    aim = corrected;
  }
  aim.m[3][0] = node.x;
  aim.m[3][1] = node.y;
  aim.m[3][2] = node.z;
  aim.m[3][3] = 1.0f;
  out = aim;
}

const char* AimController::TuneName(const console::Ptr32<const char>& name) const {
  return name.raw() != 0 ? vrk::CheckedText(name, extent_, "aim controller") : nullptr;
}

void AimController::Servo(float) {
  if (tune_ == nullptr || owner_ == nullptr) return;
  const char* loop = TuneName(tune_->servoLoop);
  if (loop == nullptr) return;
  const float speed = std::fabs(pitchVelocity_) + std::fabs(yawVelocity_);
  const vrk::Vector4& at = owner_->GetPosition();
  if (speed > tune_->servoThreshold && servo_ == nullptr) {
    vrk::PlaySound(TuneName(tune_->servoStart), &at);
    vrk::PlaySoundWithHandle(loop, &servo_, &at);
    ++servoStarts_;
  } else if (speed < tune_->servoThreshold * 0.5f && servo_ != nullptr) {
    vrk::PlaySound(TuneName(tune_->servoStop), &at);
    vrk::StopSoundHandle(&servo_);
  }
  if (servo_ != nullptr) servo_->SetPosition(at);
}

float AimController::GetAimError(const vrk::Vector3& point) const {
  vrk::Matrix aim;
  vrk::Matrix::FromEuler(aim, vrk::Vector3(0.0f, pitch_, yaw_));
  const vrk::Vector3 node = AimNodePosition();
  vrk::Vector3 d(point.x - node.x, point.y - node.y, point.z - node.z);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(length > 0.0f)) return 0.0f;
  const float dot = (aim.m[0][0] * d.x + aim.m[0][1] * d.y + aim.m[0][2] * d.z) / length;
  return std::acos(Clamp(dot, -1.0f, 1.0f));
}

void AimController::GetOrientation(vrk::Quaternion& out) const {
  vrk::Quaternion::FromEuler(out, vrk::Vector3(0.0f, pitch_, yaw_));
}

}  // namespace sp
