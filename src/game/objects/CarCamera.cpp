#include "game/objects/CarCamera.h"

#include <algorithm>
#include <cmath>

#include "collision/ProbeAccelerator.h"
#include "collision/WorldSweep.h"
#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kSubStepsPerSecond = 59.999996f;  // the float just below 60
constexpr float kInitialStep = 0.1f;
constexpr float kNearRadius = 5.0f;
constexpr float kFarRadius = 10.0f;
constexpr uint32_t kSweepMask = 0x20008;
constexpr uint32_t kSweepFlags = 2;

vrk::Vector3 Add(const vrk::Vector3& a, const vrk::Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vrk::Vector3 Scale(const vrk::Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(const vrk::Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

float WrapAngle(float a) {
  float t = a * 0.15915494f;
  t -= std::floor(t);
  float r = t * kTwoPi;
  if (r > kPi) r -= kTwoPi;
  return r;
}

float ClampQuarter(float a) { return std::clamp(a, -CarCamera::kQuarterPi, CarCamera::kQuarterPi); }

}  // namespace

vrk::Vector3 WrapAngles(const vrk::Vector3& angles) {
  return {WrapAngle(angles.x), WrapAngle(angles.y), WrapAngle(angles.z)};
}

CarCamera::~CarCamera() { vrk::DestroyProbeAccelerator(probe_); }

void CarCamera::Initialise(const void* parameters) {
  const auto* params = vrk::CheckedRecord<CarCameraParameters>(parameters, GetParametersExtent(), "car camera");
  vrk::Creature* target = params != nullptr ? params->target.get() : nullptr;
  tune_ = params != nullptr ? vrk::CheckedRecords(params->tune, 1, GetParametersExtent(), "car camera", "tune") : nullptr;
  target_ = tune_ != nullptr && target != nullptr ? target->GetWeakRef() : vrk::WeakRef();
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr) {
    owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
    owner->ForceProcessFrameDt();
  }
  vrk::DestroyProbeAccelerator(probe_);
  probe_ = vrk::CreateProbeAccelerator(vrk::Symbol("carcamera"));
  if (tune_ == nullptr) return;
  offset_ = vrk::Vector3(-tune_->followDistance, 0.0f, 0.0f);
  vrk::Vector3::RotateY(offset_, tune_->offsetAngle);
  distance_ = Length(offset_);
  if (const vrk::Creature* t = target_.Get<vrk::Creature>()) {
    vrk::Vector3 point, angles;
    TargetFrame(*t, point, angles);
    angles_ = vrk::Vector3(0.0f, angles.y, angles.z);
  }
  angularVelocity_ = vrk::Vector3();
  Update(kInitialStep);
}

void CarCamera::Shutdown() {
  vrk::DestroyProbeAccelerator(probe_);
  probe_ = nullptr;
}

bool CarCamera::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgEndOfTick) return false;
  const float* dt = message.Payload<float>();
  if (dt != nullptr) Update(*dt);
  return true;
}

void CarCamera::TargetFrame(const vrk::Creature& target, vrk::Vector3& point, vrk::Vector3& angles) const {
  if (tune_->markerKey >= 0) {
    vrk::ModelPoint marker;
    const vrk::ModelSetInst* models = vrk::GetModelSetInst(&target);
    if (models != nullptr && models->GetMarkerTransform(tune_->markerKey, marker)) {
      point = marker.position;
      angles = marker.rotation;
      return;
    }
  }
  point = target.GetNodePosition(tune_->node, nullptr);
  vrk::Matrix m;
  target.GetNodeMatrix(m, tune_->node);
  vrk::Matrix::GetEulerAngles(angles, m);
}

void CarCamera::StepSpring(const vrk::Vector3& target, float dt) {
  if (tune_->snap != 0) {
    angles_ = target;
    angularVelocity_ = vrk::Vector3();
    return;
  }
  // dt = 0 still takes one sub-step: nothing integrates, but the clamp
  // brings the angles within a quarter turn of the target's.
  const int steps = static_cast<int>(std::floor(dt * kSubStepsPerSecond)) + 1;
  const float h = dt / static_cast<float>(steps);
  for (int i = 0; i < steps; ++i) {
    const vrk::Vector3 e = WrapAngles(Sub(angles_, target));
    const vrk::Vector3 a = Sub(Scale(e, -tune_->spring), Scale(angularVelocity_, tune_->damping));
    angularVelocity_ = Add(angularVelocity_, Scale(a, h));
    angles_ = Add(angles_, Scale(angularVelocity_, h));
    // Wrapping first makes the spring turn the shorter way.
    const vrk::Vector3 d = WrapAngles(Sub(angles_, target));
    angles_ = Add(target, vrk::Vector3(ClampQuarter(d.x), ClampQuarter(d.y), ClampQuarter(d.z)));
  }
}

void CarCamera::Update(float dt) {
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (target == nullptr || tune_ == nullptr || owner == nullptr || !(dt >= 0.0f)) return;
  vrk::Vector3 point, frame;
  TargetFrame(*target, point, frame);
  StepSpring(vrk::Vector3(0.0f, frame.y, frame.z), dt);

  // Near the target the pitch follows the target's; further out it levels.
  float k = 1.0f;
  float pitch = angles_.y;
  if (tune_->fullPitch != 1) {
    const float r = tune_->followDistance != 0.0f ? distance_ / tune_->followDistance : 1.0f;
    k = r < 0.8f ? std::clamp((0.8f - r) * 2.5f, 0.0f, 1.0f) : 0.0f;
    pitch = k * frame.y;
  }
  vrk::Matrix rotation;
  vrk::Matrix::FromEuler(rotation, vrk::Vector3(0.0f, pitch, angles_.z));
  vrk::Vector3 rotated;
  vrk::Matrix::RotateVector(rotated, rotation, offset_);

  const vrk::Vector3 lookAt = Add(point, vrk::Vector3(0.0f, 0.0f, tune_->lookAtHeight));
  const vrk::Vector3 wanted = Add(lookAt, rotated);
  vrk::Vector3 nearStop = wanted, farStop = wanted;
  vrk::CollideSphereAndWorld(lookAt, nearStop, kNearRadius, target, probe_, nullptr, kSweepMask, kSweepFlags);
  vrk::CollideSphereAndWorld(lookAt, farStop, kFarRadius, target, probe_, nullptr, kSweepMask, kSweepFlags);

  // Opening space brings the camera back gradually; a wall met by the near
  // sweep shortens the distance at once.
  const float growth = kMaxGrowthPerSecond * dt;
  float d = std::clamp(Length(Sub(farStop, lookAt)), distance_ - growth, distance_ + growth);
  d = std::min(d, Length(Sub(nearStop, lookAt)));
  distance_ = d;

  const float len = Length(rotated);
  const vrk::Vector3 dir = len > 0.0f ? Scale(rotated, 1.0f / len) : vrk::Vector3();
  const vrk::Vector3 camera = Add(lookAt, Scale(dir, d));
  const vrk::Vector3 toTarget = Sub(point, camera);
  owner->SetPositionOrientation(vrk::Vector4(camera.x, camera.y, camera.z, 1.0f),
                                vrk::Vector4(0.0f, tune_->pitchBias + k * angles_.y,
                                             std::atan2(toTarget.y, toTarget.x), 0.0f));
  owner->UpdateTransform();
}

vrk::Behavior* CarCameraFactory(vrk::Creature*) { return new CarCamera; }

}  // namespace game
