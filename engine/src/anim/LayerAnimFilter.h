// The filter through which a layer's playing clip reaches the bones: a bone
// map telling which of the reel's channels drive each bone's nine
// components, sampled at the player's current time, and, after a clip
// change with a blend time, one cross-fade record per bone (the root
// excepted) from the pose snapshotted before the change to the new clip's
// pose, run while the player is in the clip's lead-in.
#pragma once
#include <cstdint>

#include "anim/AnimFilter.h"
#include "foundation/Array.h"
#include "foundation/Quaternion.h"

namespace vrk {

class AnimReel;
class BoneMask;

class ReelFilter : public AnimFilterBase {
 public:
  // Bone-map entry bits: 0-15 first channel, 16-24 component mask.
  static constexpr uint32_t kChannelMask = 0xFFFF;
  static constexpr uint32_t kComponentShift = 16;
  static constexpr uint32_t kDriven = 1u << 29;
  static constexpr uint32_t kNoise = 1u << 30;
  // Priority of a bone without channels.
  static constexpr int8_t kUndrivenWeight = -100;
  // Rotation changes with a squared Euler distance above this are slerped.
  static constexpr float kSlerpThreshold = 0.00762f;
  static constexpr float kStillThreshold = 1e-7f;

  // One bone's cross-fade from a start to an end pose.
  struct CrossFade {
    BoneTransform start;
    BoneTransform end;
    Quaternion startRotation;
    Quaternion endRotation;
    SlerpSetup slerp;
    uint8_t linear = 0;
    uint8_t still = 0;
    uint8_t driven = 0;

    // Picks the form from the rotation change: slerp, linear or still.
    void Build(const BoneTransform& a, const BoneTransform& b);
    // The transform at t, rotation as Euler angles.
    void At(float t, BoneTransform& out) const;
    // The bone's matrix at t, in the way of BoneTransform::ToMatrix.
    void MatrixAt(const Skeleton::Bone& bone, float t, Matrix& out) const;
  };

  ReelFilter(AnimLayerPlayer* player, float blendTime);
  ~ReelFilter() override = default;

  int GetKind() const override { return 0; }
  const char* GetTypeName() const override { return "animfilter"; }
  // -100 for a bone the reel does not drive, else the clip mask's byte.
  int8_t GetBoneWeight(BoneRef bone) const override;
  // Advances the cross-fade parameter; ends the fade after the lead-in.
  void Prepare() override;
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;
  bool GetTargetValues1(int32_t target, TargetValues1& out, AnimationInst& instance) override;
  bool GetTargetValues2(int32_t target, TargetValues2& out, AnimationInst& instance) override;
  bool GetTargetValues3(int32_t target, TargetValues3& out, AnimationInst& instance) override;
  bool GetWholeBoneValues(int32_t node, WholeBoneValues& out, AnimationInst& instance) override;

  // Sets the filter up for the player's current clip with blend time.
  void Setup(AnimLayerPlayer* player, float blendTime);

  // The bone-map entry of one node looked up directly in reel; true when
  // the entry is driven.
  static bool BuildBoneEntry(uint32_t& out, uint16_t nodeKey, const AnimReel& reel, const BoneMask* mask,
                             int32_t* hint);
  // ORs the current reel's usage bits into out.
  static void GetUsageBits(const AnimLayerPlayer* player, uint32_t& out, bool includeBones);

  // The bone's transform as the clip gives it now, noise applied.
  void SampleBone(const Skeleton::Bone& bone, BoneTransform& out) const;

  int32_t GetBoneCount() const { return boneCount_; }
  uint32_t GetBoneEntry(int32_t bone) const { return bone >= 0 && bone < boneMap_.GetCount() ? boneMap_[bone] : 0; }
  float GetBlendTime() const { return blendTime_; }
  float GetFadeParameter() const { return t_; }
  bool IsFading() const { return fading_ != 0; }
  const CrossFade* GetCrossFade(int32_t bone) const;

 private:
  void BuildCrossFades(BoneTransform* snapshot, AnimationInst& instance);
  void EndFade();
  // Values of the four target queries: one channel of the owner player at
  // its time, 0 when missing; found is set when the channel exists.
  float TargetValue(uint16_t id, uint8_t group, uint8_t axis, bool& found) const;

  int32_t boneCount_ = 0;
  Array<uint32_t> boneMap_{kMemAnimationInst};
  float blendTime_ = 0.0f;
  float t_ = 0.0f;
  Array<CrossFade> fades_{kMemAnimationInst};  // bones 1 to count - 1
  uint8_t fading_ = 0;
};

}  // namespace vrk
