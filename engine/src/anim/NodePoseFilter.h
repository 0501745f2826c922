// The filter that shows a node controller's pushes on the drawn model. It
// sits on a layer above the model's animation and claims every bone that
// has a parent: each bone takes the pose the lower layers give it, moved by
// its node's displacement relative to its parent's (turned into the
// parent's frame). The skeleton's root is the creature's place and never
// moves, so its children take their whole displacement.
#pragma once
#include <cstdint>

#include "anim/AnimFilter.h"
#include "foundation/Array.h"
#include "foundation/Vector.h"

namespace vrk {

class AnimationInst;

class NodePoseFilter : public AnimFilter {
 public:
  static constexpr int32_t kKind = 2;

  NodePoseFilter(AnimLayerPlayer* layer, BoneMask* mask, int32_t layerIndex)
      : AnimFilter(layer, mask), layer_(layerIndex) {}
  // A filter put on layer of instance claiming every bone but the root with
  // priority; null for a layer outside the instance or without memory. The
  // instance's layer table owns it from then on.
  static NodePoseFilter* Create(AnimationInst& instance, int32_t layer, int8_t priority);

  int GetKind() const override { return kKind; }
  const char* GetTypeName() const override { return "nodepose"; }
  // Takes the whole step: the pose depends on the displacements only.
  uint8_t Update(AnimLayerPlayer* player, float& step, BoneTransform* motion, void* context) override;
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;

  // World displacements by bone index (bones past the list stay where the
  // lower layers put them); false without memory.
  bool SetDisplacements(const Vector3* offsets, int32_t count);

 private:
  // The bone's pose from the lower layer that claims it most strongly.
  void LowerPose(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) const;
  Vector3 DisplacementOf(const Skeleton::Bone* bone) const;

  int32_t layer_;
  Array<Vector3> offsets_{kMemAnimationInst};
};

}  // namespace vrk
