// The blend filter ("blend"): up to ten animations on one layer, mixed by
// weights that fade towards targets at given rates. Each input is a
// sub-layer with a player of its own and an entry in the filter's own
// layer-filter table; the sub-players play states and animation
// references of the instance's class as top-level layers do, and their
// filters pose the bones. Every bone and target query answers the weighted
// sum of the inputs' answers (Euler angles are summed, so the blended poses
// should lie close together).
//
// Game code creates the filter for a layer's player, gives it inputs,
// installs it with AnimationInst::StartLayerFilter and writes the weights,
// targets and rates directly.
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "anim/AnimFilter.h"
#include "anim/LayerFilterTable.h"
#include "foundation/RefObject.h"

namespace vrk {

class BlendFilter : public AnimFilter {
 public:
  static constexpr int32_t kInputCount = LayerFilterTable::kLayerCount;
  // Inputs weighing less are neither evaluated nor mixed.
  static constexpr float kMinWeight = 0.0001f;

  // weight[i] moves by rate[i] per second towards target[i] (a positive
  // rate fades in, a negative one out; 0 rests). All start at 0.
  float weight[kInputCount] = {};
  float target[kInputCount] = {};
  float rate[kInputCount] = {};

  // A filter for owner (the layer's player) with an optional bone mask;
  // without a mask it owns no bones.
  BlendFilter(AnimLayerPlayer* owner, BoneMask* mask);
  // Destroys the sub-players, drops the inputs' references and deletes the
  // sub-layers' filters.
  ~BlendFilter() override;

  const char* GetTypeName() const override { return "blend"; }
  // Fades the weights, keeps the resting ones summing to 1 with the moving
  // ones, and steps every input; the motion is the inputs' motion mixed by
  // weight. Leaves in step the least time an input left unused.
  uint8_t Update(AnimLayerPlayer* player, float& step, BoneTransform* motion, void* context) override;
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;
  bool GetTargetValues1(int32_t target, TargetValues1& out, AnimationInst& instance) override;
  bool GetTargetValues2(int32_t target, TargetValues2& out, AnimationInst& instance) override;
  bool GetTargetValues3(int32_t target, TargetValues3& out, AnimationInst& instance) override;
  bool GetWholeBoneValues(int32_t node, WholeBoneValues& out, AnimationInst& instance) override;

  // The input's player, made on first use; null for an input outside 0 to
  // 9, without an owner instance or without memory.
  AnimLayerPlayer* GetSubPlayer(int32_t input);
  // Plays the state on the input (null stops it) and drops the input's
  // reference; the state machine's result.
  int32_t PlayState(int32_t input, const AnimState* state, void* context);
  // Plays state index of the class on the input (-1 stops it); an input
  // without a player is not given one to stop.
  int32_t PlayStateIndex(int32_t input, int32_t index, void* context);
  // Plays the reference's state on the input, which keeps the reference
  // when it played; the caller's reference is consumed either way.
  int32_t PlayAnimationRef(int32_t input, RefPtr<AnimationRef>& ref, void* context);

  uint8_t GetResult(int32_t input) const { return InRange(input) ? results_[input] : 0; }
  AnimationRef* GetInputRef(int32_t input) const { return InRange(input) ? refs_[input].Get() : nullptr; }
  LayerFilterTable& GetSubTable() { return table_; }

 private:
  static bool InRange(int32_t input) { return input >= 0 && input < kInputCount; }
  void Fade(float dt);
  // The input's filter when the input counts in a mix, else null.
  AnimFilterBase* Mixed(int32_t input) const;
  // Whether this filter survived what its sub-players just ran: a state
  // they enter may replace the filter of the layer it sits on.
  static bool Survived(Handle self);

  LayerFilterTable table_;
  AnimLayerPlayer* players_[kInputCount] = {};
  RefPtr<AnimationRef> refs_[kInputCount];
  uint8_t results_[kInputCount] = {};
};

}  // namespace vrk
