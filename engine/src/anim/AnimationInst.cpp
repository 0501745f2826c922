#include "anim/AnimationInst.h"

namespace vrk {

AnimationInst::AnimationInst(const Skeleton* definition, const Skeleton* boneTable)
    : definition_(definition), boneTable_(boneTable) {}

AnimationInst* AnimationInst::Create(const Skeleton* definition, const Skeleton* boneTable) {
  if (definition == nullptr) return nullptr;
  AnimationInst* inst = new AnimationInst(definition, boneTable);
  if (inst != nullptr && !inst->Allocate()) {
    delete inst;
    return nullptr;
  }
  return inst;
}

// One local matrix (the rest offset from the parent), one world matrix and
// one stale mark per bone.
bool AnimationInst::Allocate() {
  const int32_t count = definition_->GetBoneCount();
  if (!locals_.Resize(count, Matrix::kIdentity) || !matrices_.Resize(count, Matrix::kIdentity) ||
      !stale_.Resize(count, 1)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const Skeleton::Bone& bone = *definition_->GetBone(i);
    const Skeleton::Bone* parent = bone.parent >= 0 && bone.parent < i ? definition_->GetBone(bone.parent) : nullptr;
    const Vector3 offset = parent == nullptr ? bone.restPosition
                                             : Vector3(bone.restPosition.x - parent->restPosition.x,
                                                       bone.restPosition.y - parent->restPosition.y,
                                                       bone.restPosition.z - parent->restPosition.z);
    Matrix::SetTranslation(locals_[i], offset);
  }
  return true;
}

void AnimationInst::SetRootMatrix(const Matrix& matrix, bool keepPrevious) {
  if (keepPrevious) previousRoot_ = root_;
  root_ = matrix;
  InvalidateBones(-1);
}

void AnimationInst::PrepareFrame(const Matrix* root) {
  if (root != nullptr) SetRootMatrix(*root, false);
}

void AnimationInst::SetBoneLocal(int32_t bone, const Matrix& local) {
  if (bone < 0 || bone >= locals_.GetCount()) return;
  locals_[bone] = local;
  InvalidateBones(-1);  // children follow their parent
}

void AnimationInst::InvalidateBones(int32_t bone) {
  if (bone < 0) {
    for (uint8_t& s : stale_) s = 1;
  } else if (bone < stale_.GetCount()) {
    stale_[bone] = 1;
  }
}

AnimationInst::BoneRef AnimationInst::GetBoneRef(int32_t id) const {
  const uint32_t wanted = static_cast<uint32_t>(id) & kNodeIdMask;
  for (int32_t i = 0; i < definition_->GetBoneCount(); ++i) {
    const uint16_t reference = definition_->GetBone(i)->reference;
    if ((reference & kNodeIdMask) == wanted) return {static_cast<uint16_t>(i), reference};
  }
  return kNoBone;
}

void AnimationInst::ComputeBones(int32_t bone) {
  // Parents precede their children, so one pass in order sees each parent
  // up to date; a parent index that does not precede its bone is read as a
  // root, so a bad definition cannot loop.
  for (int32_t i = 0; i <= bone; ++i) {
    if (!stale_[i]) continue;
    const int32_t parent = definition_->GetBone(i)->parent;
    const bool hasParent = parent >= 0 && parent < i;
    Matrix::Multiply(matrices_[i], hasParent ? matrices_[parent] : root_, locals_[i]);
    stale_[i] = 0;
  }
}

const Matrix& AnimationInst::GetBoneMatrix(BoneRef ref) {
  if (ref.bone >= matrices_.GetCount()) return root_;
  ComputeBones(ref.bone);
  return matrices_[ref.bone];
}

void AnimationInst::SetRenderAnimChannels(int32_t i, const RenderAnimChannels& channels) {
  if (i < 0 || i >= kRenderAnimCount) return;
  renderAnims_[i] = channels;
  renderAnimWord_ |= 1u << (kRenderAnimShift + i);
}

void AnimationInst::ClearRenderAnim(int32_t i) {
  if (i >= 0 && i < kRenderAnimCount) renderAnimWord_ &= ~(1u << (kRenderAnimShift + i));
}

void AnimationInst::GetRenderAnimChannels(int32_t i, RenderAnimChannels& out) const {
  out = i >= 0 && i < kRenderAnimCount ? renderAnims_[i] : RenderAnimChannels{};
}

}  // namespace vrk
