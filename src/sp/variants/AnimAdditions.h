// Animation filters campaign adds for its AI: "blendout", which fades a
// layer out from the pose it held and then stops it, and the bone-override
// driver, which holds world matrices for chosen bones on a layer (the body
// drivers of floating and tracked bodies write one bone through it every
// frame). Both live in the animation instance's layer-filter table, which
// owns them; holders keep weak references.
#pragma once
#include <cstdint>

#include "anim/AnimFilter.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/WeakRef.h"

namespace vrk {
class AnimationInst;
}

namespace sp {

class BlendOutFilter : public vrk::AnimFilter {
 public:
  static constexpr const char* kTypeName = "blendout";

  // Fades layer out over duration seconds: installed on the layer's player
  // with the bones (and their current poses) of the layer's filter. Null
  // when the layer has no player or memory runs out.
  static BlendOutFilter* Start(vrk::AnimationInst& instance, int32_t layer, float duration);

  const char* GetTypeName() const override { return kTypeName; }
  // Consumes the step; once the duration has passed, stops the layer.
  uint8_t Update(vrk::AnimLayerPlayer* player, float& step, vrk::BoneTransform* motion, void* context) override;
  int EvaluateBone(const vrk::Skeleton::Bone& bone, vrk::Matrix& out, vrk::AnimationInst& instance) override;
  void GetBoneTransform(const vrk::Skeleton::Bone& bone, vrk::BoneTransform& out,
                        vrk::AnimationInst& instance) override;

  float GetFraction() const { return fraction_; }
  bool IsDone() const { return done_; }

 private:
  BlendOutFilter(vrk::AnimLayerPlayer* owner, vrk::BoneMask* mask, float duration, int32_t layer,
                 vrk::AnimationInst& instance);

  vrk::AnimationInst& instance_;
  int32_t layer_;
  float duration_;
  float elapsed_ = 0.0f;
  float fraction_ = 0.0f;
  bool done_ = false;
  vrk::Array<vrk::BoneTransform> captured_{vrk::kMemAnimationInst};
};

class BoneOverrideDriver {
 public:
  // A driver on layer of the instance that claims the listed bones; none
  // (IsValid false) when the instance has none of them or memory runs out.
  BoneOverrideDriver(vrk::AnimationInst* instance, int32_t layer, const int32_t* bones, int32_t count);
  // Takes the driver's filter off its layer when it is still there.
  ~BoneOverrideDriver();
  BoneOverrideDriver(const BoneOverrideDriver&) = delete;
  BoneOverrideDriver& operator=(const BoneOverrideDriver&) = delete;

  bool IsValid() const { return filter_.Get<vrk::WorldFilter>() != nullptr; }
  // The bone's world matrix from now on; false without a driver.
  bool SetBoneMatrix(int32_t bone, const vrk::Matrix& matrix);
  const vrk::Matrix* GetBoneMatrix(int32_t bone) const;

 private:
  vrk::AnimationInst* instance_;
  int32_t layer_;
  vrk::WeakRef filter_;
};

// The time scale of a creature whose class runs faster or slower than its
// animations: the AI scales the root motion it takes from the creature's
// animation instance, and its own tick, by the factor.
class TimeScaleController : public vrk::CategoryAllocated<TimeScaleController> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemAnimation;

  TimeScaleController(int32_t mode, vrk::AnimationInst* instance, float factor);
  TimeScaleController(const TimeScaleController&) = delete;
  TimeScaleController& operator=(const TimeScaleController&) = delete;

  float GetFactor() const { return factor_; }
  int32_t GetMode() const { return mode_; }

 private:
  int32_t mode_;
  vrk::AnimationInst* instance_;
  float factor_;
};

}  // namespace sp
