// A layer driver: a filter that turns a few bones of an animated model
// toward a target orientation. The bones it claims come from its bone mask;
// each driven bone has a weight and Euler limits, and the driver fades in
// toward the target at its blend rate (per second) while a direction is
// set, and back out while none is.
#pragma once
#include <cstdint>

#include "anim/AnimFilter.h"
#include "foundation/Array.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector.h"

namespace vrk {

class AnimationInst;

class AnimLayerDriver : public AnimFilter {
 public:
  // The flags byte of a driver's bone mask.
  static constexpr uint8_t kMaskFlags = 0x81;

  struct BoneLimits {
    uint16_t nodeId = 0;
    float weight = 0.0f;  // 0..1: how much of the target the bone takes
    Vector3 minimum, maximum;  // Euler limits of the bone's local rotation
  };

  // A driver over the layer player with the mask (which it then owns) and
  // the filter kind it reports.
  AnimLayerDriver(AnimLayerPlayer* layer, BoneMask* mask, int32_t kind);
  // A driver put on layer of instance: the mask's listed bones claimed with
  // priority; null for a layer outside the instance. The instance's layer
  // table owns the driver from then on.
  static AnimLayerDriver* Create(AnimationInst& instance, int32_t layer, int8_t priority, int32_t kind,
                                 const uint16_t* nodeIds, int32_t count);

  int GetKind() const override { return kind_; }
  const char* GetTypeName() const override { return "layerdriver"; }
  // Takes the whole step: the blend moves toward 1 (direction set) or 0.
  uint8_t Update(AnimLayerPlayer* player, float& step, BoneTransform* motion, void* context) override;
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;

  // Weight and limits of a bone, added when it has none; false without
  // memory. The weight is clamped to 0..1.
  bool SetBoneLimits(uint16_t nodeId, float weight, const Vector3& minimum, const Vector3& maximum);
  const BoneLimits* FindBone(uint16_t nodeId) const;
  // The target orientation (normalised) becomes active.
  void SetTarget(const Quaternion& orientation);
  // The target that looks along direction (normalised; x forward). A zero
  // direction is ignored.
  void SetDirection(const Vector3& direction);
  void ClearDirection() { active_ = false; }
  void SetBlendRate(float rate) { rate_ = rate > 0.0f ? rate : 0.0f; }
  // A positive time also sets the rate to 1 / time.
  void SetTransitionTime(float seconds);
  void SetOffset(const Vector3& offset) { offset_ = offset; }

  bool IsActive() const { return active_; }
  float GetBlend() const { return blend_; }
  float GetBlendRate() const { return rate_; }
  const Quaternion& GetTarget() const { return target_; }
  const Vector3& GetOffset() const { return offset_; }

 private:
  int32_t kind_;
  Array<BoneLimits> bones_{kMemAnimationInst};
  Quaternion target_;
  Vector3 offset_;
  float rate_ = 0.0f;
  float transition_ = 0.0f;
  float blend_ = 0.0f;
  bool active_ = false;
};

}  // namespace vrk
