// The animated state of one skeleton as a model set sees it: a skeleton
// definition (bones with their rest positions, 16-bit references and
// parents), a root matrix, one world matrix per bone computed on demand
// parent first, the render animations the skeleton drives (a 20-bit mask
// with two blend pairs and two frame times each) and an optional bone
// constraint to another skeleton.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

namespace vrk {

// A skeleton definition: bones in order, a parent always before its child.
class Skeleton : public CategoryAllocated<Skeleton> {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  struct Bone {
    Vector3 restPosition;   // bind position in the model's frame
    uint16_t reference = 0;  // the bone's node id
    int16_t parent = -1;     // index of the parent bone, negative for a root
  };

  int32_t GetBoneCount() const { return bones_.GetCount(); }
  // Bone i, or null when absent.
  const Bone* GetBone(int32_t i) const { return i >= 0 && i < bones_.GetCount() ? &bones_[i] : nullptr; }
  bool AddBone(const Bone& bone) {
    const int32_t before = bones_.GetCount();
    return bones_.Add(bone) > before;
  }

 private:
  Array<Bone> bones_{kCategory};
};

class AnimationInst : public CategoryAllocated<AnimationInst> {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;
  static constexpr int32_t kRenderAnimCount = 20;
  static constexpr uint32_t kRenderAnimShift = 8;
  static constexpr uint16_t kNodeIdMask = 0x8FFF;  // node ids ignore bits 12-14

  struct BoneRef {
    uint16_t bone = 0;   // bone number in the definition
    uint16_t index = 0;  // the bone's reference
  };
  static constexpr BoneRef kNoBone{0xFFFF, 0xFFFF};
  // Two blend pairs and two frame times of one render animation.
  struct RenderAnimChannels {
    float blend[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    float time[2] = {0.0f, 0.0f};
  };
  struct BoneConstraint {
    AnimationInst* other = nullptr;
    uint16_t boneA = 0, boneB = 0;
  };

  // A skeleton instance of definition bound to the model's bone table; null
  // without a definition or memory.
  static AnimationInst* Create(const Skeleton* definition, const Skeleton* boneTable);
  AnimationInst(const AnimationInst&) = delete;
  AnimationInst& operator=(const AnimationInst&) = delete;

  // Binds the skeleton to another model's bone table.
  void Rebind(const Skeleton* boneTable) { boneTable_ = boneTable; }
  const Skeleton* GetBoneTable() const { return boneTable_; }
  const Skeleton* GetDefinition() const { return definition_; }

  // Makes matrix the root transform and marks every bone stale; keepPrevious
  // keeps the old root for blending.
  void SetRootMatrix(const Matrix& matrix, bool keepPrevious);
  Matrix& GetRootMatrix() { return root_; }
  const Matrix& GetPreviousRootMatrix() const { return previousRoot_; }
  // Brings the skeleton up to date for this frame (with a new root when one
  // is given); the bone matrices then follow on demand.
  void PrepareFrame(const Matrix* root);

  // The local transform of bone i relative to its parent (its rest offset
  // until a pose sets it).
  void SetBoneLocal(int32_t bone, const Matrix& local);
  // Marks one bone stale, or every bone for -1.
  void InvalidateBones(int32_t bone);
  // The reference of the bone whose node id is id, or kNoBone.
  BoneRef GetBoneRef(int32_t id) const;
  // The world matrix of ref's bone, computing stale parents first; the root
  // matrix for a bone the definition does not have.
  const Matrix& GetBoneMatrix(BoneRef ref);
  // The bone matrices, one per bone of the definition.
  Matrix* GetMatrices() { return matrices_.begin(); }

  uint32_t GetRenderAnimMask() const { return renderAnimWord_ >> kRenderAnimShift & 0xFFFFF; }
  // Drives render animation i (below 20) with channels, or stops driving it.
  void SetRenderAnimChannels(int32_t i, const RenderAnimChannels& channels);
  void ClearRenderAnim(int32_t i);
  void GetRenderAnimChannels(int32_t i, RenderAnimChannels& out) const;

  void SetBoneConstraint(AnimationInst* other, uint16_t boneA, uint16_t boneB) { constraint_ = {other, boneA, boneB}; }
  void ClearBoneConstraint() { constraint_ = {}; }
  bool HasBoneConstraint() const { return constraint_.other != nullptr; }

 private:
  AnimationInst(const Skeleton* definition, const Skeleton* boneTable);
  bool Allocate();
  // Brings bones 0..bone up to date, parents first.
  void ComputeBones(int32_t bone);

  const Skeleton* definition_;
  const Skeleton* boneTable_;
  Matrix root_ = Matrix::kIdentity;
  Matrix previousRoot_ = Matrix::kIdentity;
  Array<Matrix> locals_{kCategory};
  Array<Matrix> matrices_{kCategory};
  Array<uint8_t> stale_{kCategory};
  uint32_t renderAnimWord_ = 0;
  RenderAnimChannels renderAnims_[kRenderAnimCount];
  BoneConstraint constraint_;
};

}  // namespace vrk
