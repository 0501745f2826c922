#include "anim/NodePoseFilter.h"

#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "foundation/Matrix.h"

namespace vrk {

NodePoseFilter* NodePoseFilter::Create(AnimationInst& instance, int32_t layer, int8_t priority) {
  AnimLayerPlayer* player = instance.GetLayer(layer);
  if (player == nullptr) return nullptr;
  const Skeleton& skeleton = instance.GetSkeleton();
  Array<uint16_t> ids{kMemAnimationInst};
  for (int32_t i = 0; i < skeleton.GetBoneCount(); ++i) {
    const Skeleton::Bone* bone = skeleton.GetBoneAt(i);
    if (bone->parent == nullptr) continue;
    const int before = ids.GetCount();
    if (ids.Add(bone->ref.nodeId) == before) return nullptr;
  }
  BoneMask* mask = BoneMask::NewOwnedByFilter(0, priority, ids.begin(), ids.GetCount());
  if (mask == nullptr) return nullptr;
  auto* filter = new NodePoseFilter(player, mask, layer);
  if (filter == nullptr) {
    delete mask;
    return nullptr;
  }
  instance.StartLayerFilter(filter, nullptr, layer);
  return filter;
}

uint8_t NodePoseFilter::Update(AnimLayerPlayer*, float& step, BoneTransform*, void*) {
  step = 0.0f;
  return 0;
}

bool NodePoseFilter::SetDisplacements(const Vector3* offsets, int32_t count) {
  if (offsets_.GetCount() != count) {
    offsets_.Clear();
    if (count > 0 && !offsets_.Resize(count, Vector3())) {
      offsets_.Clear();
      return false;
    }
  }
  for (int32_t i = 0; i < count; ++i) offsets_[i] = offsets[i];
  return true;
}

Vector3 NodePoseFilter::DisplacementOf(const Skeleton::Bone* bone) const {
  // The root stays put: it is where the creature stands.
  if (bone == nullptr || bone->parent == nullptr) return Vector3();
  const int32_t i = bone->ref.index;
  return i >= 0 && i < offsets_.GetCount() ? offsets_[i] : Vector3();
}

void NodePoseFilter::LowerPose(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) const {
  out = BoneTransform::Identity(bone);
  LayerFilterTable& table = instance.GetFilterTable();
  AnimFilterBase* best = nullptr;
  int32_t bestWeight = -128;
  for (int32_t layer = 0; layer < layer_; ++layer) {
    AnimFilterBase* filter = table.GetFilter(layer);
    if (filter == nullptr) continue;
    const int32_t weight = filter->GetBoneWeight(bone.ref);
    if (weight > bestWeight && weight > -100) {
      best = filter;
      bestWeight = weight;
    }
  }
  if (best != nullptr) best->GetBoneTransform(bone, out, instance);
}

// The lower pose with the translation moved by the node's displacement
// from its parent's, given in the parent's frame.
void NodePoseFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) {
  LowerPose(bone, out, instance);
  if (bone.parent == nullptr) return;
  const Vector3 own = DisplacementOf(&bone);
  const Vector3 parent = DisplacementOf(bone.parent);
  const Vector3 world(own.x - parent.x, own.y - parent.y, own.z - parent.z);
  Matrix inverse;
  Matrix::InverseRigid(GetParentMatrix(bone, instance), inverse);
  Vector3 local;
  Matrix::RotateVector(local, inverse, world);
  out.translation = Vector3(out.translation.x + local.x, out.translation.y + local.y, out.translation.z + local.z);
}

int NodePoseFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
  BoneTransform t;
  GetBoneTransform(bone, t, instance);
  BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

}  // namespace vrk
