#include "anim/AnimLayerDriver.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"

namespace vrk {

AnimLayerDriver::AnimLayerDriver(AnimLayerPlayer* layer, BoneMask* mask, int32_t kind)
    : AnimFilter(layer, mask), kind_(kind) {}

AnimLayerDriver* AnimLayerDriver::Create(AnimationInst& instance, int32_t layer, int8_t priority, int32_t kind,
                                         const uint16_t* nodeIds, int32_t count) {
  AnimLayerPlayer* player = instance.GetLayer(layer);
  if (player == nullptr) return nullptr;
  BoneMask* mask = BoneMask::NewOwnedByFilter(kMaskFlags, priority, nodeIds, count);
  if (mask == nullptr) return nullptr;
  auto* driver = new AnimLayerDriver(player, mask, kind);
  if (driver == nullptr) {
    delete mask;
    return nullptr;
  }
  instance.StartLayerFilter(driver, nullptr, layer);
  return driver;
}

uint8_t AnimLayerDriver::Update(AnimLayerPlayer*, float& step, BoneTransform*, void*) {
  const float change = rate_ * (step > 0.0f ? step : 0.0f);
  blend_ = active_ ? std::min(1.0f, blend_ + change) : std::max(0.0f, blend_ - change);
  step = 0.0f;
  return 0;
}

bool AnimLayerDriver::SetBoneLimits(uint16_t nodeId, float weight, const Vector3& minimum, const Vector3& maximum) {
  // Limits given the wrong way round are taken as the range between them.
  const BoneLimits entry{nodeId, weight > 0.0f ? std::min(weight, 1.0f) : 0.0f,
                         Vector3(std::min(minimum.x, maximum.x), std::min(minimum.y, maximum.y),
                                 std::min(minimum.z, maximum.z)),
                         Vector3(std::max(minimum.x, maximum.x), std::max(minimum.y, maximum.y),
                                 std::max(minimum.z, maximum.z))};
  for (BoneLimits& b : bones_) {
    if (NodeKey(b.nodeId) != NodeKey(nodeId)) continue;
    b = entry;
    return true;
  }
  const int before = bones_.GetCount();
  return bones_.Add(entry) > before;
}

const AnimLayerDriver::BoneLimits* AnimLayerDriver::FindBone(uint16_t nodeId) const {
  for (const BoneLimits& b : bones_) {
    if (NodeKey(b.nodeId) == NodeKey(nodeId)) return &b;
  }
  return nullptr;
}

void AnimLayerDriver::SetTarget(const Quaternion& orientation) {
  target_ = orientation;
  Quaternion::Normalize(target_);
  active_ = true;
}

// The rotation that turns the x axis onto the direction: a heading about z,
// then a pitch about y.
void AnimLayerDriver::SetDirection(const Vector3& direction) {
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!(length > 0.0f)) return;
  const float heading = std::atan2(direction.y, direction.x);
  const float pitch = -std::asin(std::clamp(direction.z / length, -1.0f, 1.0f));
  Quaternion q;
  Quaternion::FromEuler(q, Vector3(0.0f, pitch, heading));
  SetTarget(q);
}

void AnimLayerDriver::SetTransitionTime(float seconds) {
  transition_ = seconds;
  if (seconds > 0.0f) rate_ = 1.0f / seconds;
}

// The bone's local pose: its bind position moved by the offset, turned the
// blended share of the way to the target and held inside its limits.
void AnimLayerDriver::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst&) {
  out = BoneTransform::Identity(bone);
  out.translation = Vector3(bone.bindPosition.x + offset_.x, bone.bindPosition.y + offset_.y,
                            bone.bindPosition.z + offset_.z);
  const BoneLimits* limits = FindBone(bone.ref.nodeId);
  if (limits == nullptr) return;
  Quaternion turned;
  Quaternion::Slerp(turned, Quaternion(), target_, blend_ * limits->weight);
  Vector3 angles;
  Quaternion::GetEulerAngles(angles, turned);
  out.rotation = Vector3(std::clamp(angles.x, limits->minimum.x, limits->maximum.x),
                         std::clamp(angles.y, limits->minimum.y, limits->maximum.y),
                         std::clamp(angles.z, limits->minimum.z, limits->maximum.z));
}

int AnimLayerDriver::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
  BoneTransform t;
  GetBoneTransform(bone, t, instance);
  BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

}  // namespace vrk
