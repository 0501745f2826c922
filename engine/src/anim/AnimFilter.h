// Filters: what poses the bones a layer owns. Each layer of an animation
// instance holds at most one filter in its layer-filter table; bone
// evaluation asks the owning layer's filter for a bone's matrix or local
// transform. This file holds the filter interface, its base classes, the
// bone transform that filters exchange and the simple filter types.
#pragma once
#include <cstdint>

#include "anim/Skeleton.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/HandleData.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Quaternion.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

namespace vrk {

class AnimationInst;
class AnimLayerPlayer;
class BoneMask;

// A bone's pose: translation, Euler angles (radians, about x then y then z)
// and scale.
struct BoneTransform {
  Vector3 translation;
  Vector3 rotation;
  Vector3 scale = Vector3(1, 1, 1);

  // {bind position, 0, 1}: the bone as it stands in the bind pose.
  static BoneTransform Identity(const Skeleton::Bone& bone) { return {bone.bindPosition, Vector3(), Vector3(1, 1, 1)}; }
  // The matrix that scales and turns about the bind position and moves it
  // to the translation.
  static void ToMatrix(const Skeleton::Bone& bone, Matrix& out, const BoneTransform& t);
  // The same for a rotation already in out: scales its rows and moves the
  // bind position to translation.
  static void PlaceMatrix(const Skeleton::Bone& bone, Matrix& out, const Vector3& translation, const Vector3& scale);
  // The transform of m; with a bone, the translation is where m takes the
  // bone's bind position. Scale comes out as 1.
  static void FromMatrix(BoneTransform& out, const Matrix& m, const Skeleton::Bone* bone);
};

// Applies a motion delta: its translation, turned by the angles about x,
// then y, then z, moves position; its rotation adds to the angles; its scale
// is copied out when asked.
void ApplyBoneTransformDelta(const BoneTransform& delta, Vector3& angles, Vector3& position, Vector3* scale);

// The records of the non-bone target queries.
struct TargetValues1 {
  Vector3 a, b;
  float c = 0.0f;
};
struct TargetValues2 {
  Vector3 a, b;
  Vector4 c;
};
struct TargetValues3 {
  Vector3 a, b;  // components 0 and 1 used
  float c = 0.0f, d = 0.0f;
};
struct WholeBoneValues {
  Vector3 a, b;
};

class AnimFilterBase : public CategoryAllocated<AnimFilterBase> {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;

  explicit AnimFilterBase(AnimLayerPlayer* owner) : owner_(owner) {}
  // Clears the handle entry's object so that holders of the handle see the
  // filter gone.
  virtual ~AnimFilterBase() { HandleData::ObjectDied(handle_); }
  AnimFilterBase(const AnimFilterBase&) = delete;
  AnimFilterBase& operator=(const AnimFilterBase&) = delete;

  // 0 for a layer's animation filter.
  virtual int GetKind() const = 0;
  virtual const char* GetTypeName() const { return "animfilter"; }
  // One step with the layer; motion (three vectors in transform order) may
  // be null. Returns result bits.
  virtual uint8_t Update(AnimLayerPlayer* player, float& step, BoneTransform* motion, void* context);
  virtual void Notify(AnimLayerPlayer*) {}
  virtual void OnOwnershipChanged() {}
  // The priority with which the filter claims bone: the owner's clip mask
  // byte for its node id, 0 without a mask.
  virtual int8_t GetBoneWeight(BoneRef bone) const;
  // Takes every bone whose priority so far is strictly lower than this
  // filter's for it.
  virtual void ClaimBones(int8_t* priorities, uint8_t* owners, const Skeleton& skeleton, uint8_t layer) const;
  virtual void Prepare() {}
  // Writes the bone's matrix: returns 0 when it is final (world), 1 when it
  // is relative to the parent bone.
  virtual int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) = 0;
  virtual void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) = 0;
  // Channel values of non-bone targets; the base answers neutral values and
  // "not found".
  virtual bool GetTargetValues1(int32_t target, TargetValues1& out, AnimationInst& instance);
  virtual bool GetTargetValues2(int32_t target, TargetValues2& out, AnimationInst& instance);
  virtual bool GetTargetValues3(int32_t target, TargetValues3& out, AnimationInst& instance);
  virtual bool GetWholeBoneValues(int32_t node, WholeBoneValues& out, AnimationInst& instance);
  // One transform per bone of the instance's skeleton, in bone order, from
  // the default allocator (the caller frees it); null without memory.
  BoneTransform* GetAllBoneTransforms(AnimationInst& instance);

  AnimLayerPlayer* GetOwner() const { return owner_; }
  Handle GetHandle() const { return handle_; }
  // The handle field, for the table that gives the filter a handle.
  Handle& HandleField() { return handle_; }

 protected:
  // The matrix of bone's parent in instance (bone must have one).
  static const Matrix& GetParentMatrix(const Skeleton::Bone& bone, AnimationInst& instance);

 private:
  AnimLayerPlayer* owner_;
  Handle handle_ = 0;
};

// A filter with a bone mask of its own.
class AnimFilter : public AnimFilterBase {
 public:
  AnimFilter(AnimLayerPlayer* owner, BoneMask* mask) : AnimFilterBase(owner), mask_(mask) {}
  // Frees the mask when the filter owns it.
  ~AnimFilter() override;
  int GetKind() const override { return 4; }
  // The mask's byte for the bone; -127 without a mask, so the filter wins
  // no bone.
  int8_t GetBoneWeight(BoneRef bone) const override;
  BoneMask* GetMask() const { return mask_; }

 private:
  BoneMask* mask_;
};

// Local poses by bone index; a bone without one is neutral.
class LocalFilter : public AnimFilter {
 public:
  struct LocalPose {
    Quaternion rotation;
    Vector3 translation;
    Vector3 scale = Vector3(1, 1, 1);
  };
  using AnimFilter::AnimFilter;
  const char* GetTypeName() const override { return "local"; }
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;
  Map<int32_t, LocalPose>& GetPoses() { return poses_; }

 private:
  Map<int32_t, LocalPose> poses_;
};

// Fixed world matrices by bone index; a bone without one follows its parent.
class WorldFilter : public AnimFilter {
 public:
  struct Record {
    int32_t bone = 0;
    Matrix matrix;
  };
  using AnimFilter::AnimFilter;
  const char* GetTypeName() const override { return "world"; }
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;
  // Sets bone's world matrix, adding a record when it has none; false
  // without memory.
  bool SetMatrix(int32_t bone, const Matrix& matrix);
  // The bone's record matrix, or null when it has none.
  const Matrix* GetMatrix(int32_t bone) const {
    const Record* r = Find(bone);
    return r != nullptr ? &r->matrix : nullptr;
  }

 private:
  const Record* Find(int32_t bone) const;
  Array<Record> records_{kMemAnimation};
};

// World orientations by node id, turned into local rotations under the
// parent's orientation, optionally clamped.
class WorldOrientFilter : public AnimFilter {
 public:
  struct Orientation {
    int16_t nodeId = 0;  // masked with kNodeIdMask
    int16_t clamp = 0;
    Quaternion orientation;
    Vector3 minimum, maximum;  // Euler limits while clamp is set
  };
  using Hook = int (*)(void* argument);

  using AnimFilter::AnimFilter;
  const char* GetTypeName() const override { return "worldorient"; }
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;
  // The record of nodeId, added (unclamped, identity) when missing; null
  // without memory.
  Orientation* GetOrientation(uint16_t nodeId);
  void SetHook(Hook hook, void* argument) {
    hook_ = hook;
    hookArgument_ = argument;
  }

 protected:
  Orientation* Find(uint16_t nodeId);
  // The bone's rotation relative to its parent's orientation.
  Vector3 LocalRotation(const Skeleton::Bone& bone, AnimationInst& instance);
  Hook hook_ = nullptr;
  void* hookArgument_ = nullptr;

 private:
  Array<Orientation> orientations_{kMemAnimation};
};

// Blends world orientations over what the bones' other filters give them,
// per bone and overall, or turns the pose underneath further (additive).
class WorldOrientBlendFilter : public WorldOrientFilter {
 public:
  struct Blend {
    int32_t nodeId = 0;
    AnimFilterBase* under = nullptr;  // the filter that would own the bone without this one
    float weight = 1.0f;
    Quaternion offset;
  };

  using WorldOrientFilter::WorldOrientFilter;
  const char* GetTypeName() const override { return "worldorientblend"; }
  int8_t GetBoneWeight(BoneRef bone) const override;
  void ClaimBones(int8_t* priorities, uint8_t* owners, const Skeleton& skeleton, uint8_t layer) const override;
  // Finds, for every bone this filter's player owns, the filter underneath.
  void OnOwnershipChanged() override;
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override;
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override;

  Blend* FindBlend(uint16_t nodeId);
  void SetWeight(float weight) { weight_ = weight; }
  void SetAdditive(bool additive) { additive_ = additive ? 1 : 0; }

 private:
  float WeightOf(const Blend& blend) const { return blend.weight * weight_; }

  uint8_t busy_ = 0;
  uint8_t additive_ = 0;
  Array<Blend> blends_{kMemAnimation};
  float weight_ = 1.0f;
};

}  // namespace vrk
