#include "anim/AnimFilter.h"

#include <algorithm>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/LayerFilterTable.h"
#include "foundation/Alloc.h"

namespace vrk {

// ---- Bone transforms ----

void BoneTransform::ToMatrix(const Skeleton::Bone& bone, Matrix& out, const BoneTransform& t) {
  Matrix::FromEuler(out, t.rotation);
  PlaceMatrix(bone, out, t.translation, t.scale);
}

void BoneTransform::PlaceMatrix(const Skeleton::Bone& bone, Matrix& out, const Vector3& translation,
                                const Vector3& scale) {
  Matrix::ScaleRows(out, scale);
  Vector3 moved;
  Matrix::RotateVector(moved, out, bone.bindPosition);
  out.m[3][0] = translation.x - moved.x;
  out.m[3][1] = translation.y - moved.y;
  out.m[3][2] = translation.z - moved.z;
  out.m[3][3] = 1.0f;
}

void BoneTransform::FromMatrix(BoneTransform& out, const Matrix& m, const Skeleton::Bone* bone) {
  if (bone != nullptr) {
    Matrix::TransformPoint(out.translation, m, bone->bindPosition);
  } else {
    out.translation = Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  Matrix::GetEulerAngles(out.rotation, m);
  out.scale = Vector3(1, 1, 1);
}

void ApplyBoneTransformDelta(const BoneTransform& delta, Vector3& angles, Vector3& position, Vector3* scale) {
  Vector3 move = delta.translation;
  Vector3::RotateX(move, angles.x);
  Vector3::RotateY(move, angles.y);
  Vector3::RotateZ(move, angles.z);
  position.x += move.x;
  position.y += move.y;
  position.z += move.z;
  angles.x += delta.rotation.x;
  angles.y += delta.rotation.y;
  angles.z += delta.rotation.z;
  if (scale != nullptr) *scale = delta.scale;
}

// ---- AnimFilterBase ----

uint8_t AnimFilterBase::Update(AnimLayerPlayer*, float&, BoneTransform*, void*) { return 0; }

int8_t AnimFilterBase::GetBoneWeight(BoneRef bone) const {
  const BoneMask* mask = owner_ != nullptr ? owner_->GetClipMask() : nullptr;
  return mask != nullptr ? mask->GetPriority(bone.nodeId) : 0;
}

void AnimFilterBase::ClaimBones(int8_t* priorities, uint8_t* owners, const Skeleton& skeleton, uint8_t layer) const {
  for (int32_t i = 0; i < skeleton.GetBoneCount(); ++i) {
    const int8_t p = GetBoneWeight(skeleton.GetBoneAt(i)->ref);
    if (priorities[i] < p) {
      priorities[i] = p;
      owners[i] = layer;
    }
  }
}

bool AnimFilterBase::GetTargetValues1(int32_t, TargetValues1& out, AnimationInst&) {
  out = {Vector3(), Vector3(), 0.7853982f};
  return false;
}

bool AnimFilterBase::GetTargetValues2(int32_t, TargetValues2& out, AnimationInst&) {
  out = {Vector3(), Vector3(), Vector4(1, 1, 1, 1)};
  return false;
}

bool AnimFilterBase::GetTargetValues3(int32_t, TargetValues3& out, AnimationInst&) {
  out = {Vector3(), Vector3(), 0.0f, 0.0f};
  return false;
}

bool AnimFilterBase::GetWholeBoneValues(int32_t, WholeBoneValues& out, AnimationInst&) {
  out = {Vector3(), Vector3()};
  return false;
}

BoneTransform* AnimFilterBase::GetAllBoneTransforms(AnimationInst& instance) {
  const Skeleton& skeleton = instance.GetSkeleton();
  const int32_t count = skeleton.GetBoneCount();
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(count * sizeof(BoneTransform)), kMemAnimationInst);
  if (block == nullptr) return nullptr;
  auto* transforms = static_cast<BoneTransform*>(block);
  for (int32_t i = 0; i < count; ++i) {
    new (&transforms[i]) BoneTransform;
    GetBoneTransform(*skeleton.GetBoneAt(i), transforms[i], instance);
  }
  return transforms;
}

const Matrix& AnimFilterBase::GetParentMatrix(const Skeleton::Bone& bone, AnimationInst& instance) {
  return instance.GetBoneMatrix(bone.parent->ref);
}

// ---- AnimFilter ----

AnimFilter::~AnimFilter() {
  if (mask_ != nullptr && (mask_->flags & BoneMask::kOwnedByFilter) != 0) delete mask_;
}

int8_t AnimFilter::GetBoneWeight(BoneRef bone) const {
  return mask_ != nullptr ? mask_->GetPriority(bone.nodeId) : -127;
}

// ---- LocalFilter ----

void LocalFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst&) {
  const auto found = poses_.find(bone.ref.index);
  if (found == poses_.end()) {
    out = BoneTransform{};
    return;
  }
  out.translation = found->second.translation;
  Quaternion::GetEulerAngles(out.rotation, found->second.rotation);
  out.scale = found->second.scale;
}

int LocalFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
  BoneTransform t;
  GetBoneTransform(bone, t, instance);
  BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

// ---- WorldFilter ----

const WorldFilter::Record* WorldFilter::Find(int32_t bone) const {
  for (const Record& r : records_) {
    if (r.bone == bone) return &r;
  }
  return nullptr;
}

bool WorldFilter::SetMatrix(int32_t bone, const Matrix& matrix) {
  if (const Record* r = Find(bone)) {
    const_cast<Record*>(r)->matrix = matrix;
    return true;
  }
  const int32_t before = records_.GetCount();
  return records_.Add({bone, matrix}) > before;
}

int WorldFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst&) {
  const Record* r = Find(bone.ref.index);
  if (r == nullptr) {
    out = Matrix::kIdentity;
    return 1;
  }
  out = r->matrix;
  return 0;
}

void WorldFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) {
  Matrix m;
  if (EvaluateBone(bone, m, instance) == 0 && bone.parent != nullptr) {
    Matrix inverse;
    Matrix::InverseRigid(GetParentMatrix(bone, instance), inverse);
    Matrix::Multiply(m, inverse, m);  // m, then the parent's inverse
  }
  BoneTransform::FromMatrix(out, m, &bone);
}

// ---- WorldOrientFilter ----

WorldOrientFilter::Orientation* WorldOrientFilter::Find(uint16_t nodeId) {
  const int16_t key = NodeKey(nodeId);
  for (Orientation& o : orientations_) {
    if (o.nodeId == key) return &o;
  }
  return nullptr;
}

WorldOrientFilter::Orientation* WorldOrientFilter::GetOrientation(uint16_t nodeId) {
  if (Orientation* o = Find(nodeId)) return o;
  Orientation added;
  added.nodeId = NodeKey(nodeId);
  const int32_t before = orientations_.GetCount();
  if (orientations_.Add(added) <= before) return nullptr;
  return &orientations_[before];
}

Vector3 WorldOrientFilter::LocalRotation(const Skeleton::Bone& bone, AnimationInst& instance) {
  const Orientation* o = Find(bone.ref.nodeId);
  if (o == nullptr) return Vector3();
  Matrix parent = bone.parent != nullptr ? GetParentMatrix(bone, instance) : Matrix::kIdentity;
  parent.m[3][0] = parent.m[3][1] = parent.m[3][2] = 0.0f;
  parent.m[3][3] = 1.0f;
  Matrix inverse, local;
  Matrix::InverseRigid(parent, inverse);
  Matrix::FromQuaternion(local, o->orientation);
  Matrix::Multiply(local, inverse, local);  // the orientation, then the parent's inverse
  Vector3 angles;
  Matrix::GetEulerAngles(angles, local);
  if (o->clamp != 0) {
    angles.x = std::min(std::max(angles.x, o->minimum.x), o->maximum.x);
    angles.y = std::min(std::max(angles.y, o->minimum.y), o->maximum.y);
    angles.z = std::min(std::max(angles.z, o->minimum.z), o->maximum.z);
  }
  return angles;
}

void WorldOrientFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) {
  out = {bone.bindPosition, LocalRotation(bone, instance), Vector3(1, 1, 1)};
}

int WorldOrientFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
  if (hook_ != nullptr) hook_(hookArgument_);
  BoneTransform t;
  GetBoneTransform(bone, t, instance);
  BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

}  // namespace vrk

namespace vrk {

// ---- WorldOrientBlendFilter ----

namespace {

constexpr float kNoWeight = 0.0001f;
constexpr float kFullWeight = 0.9999f;

Vector3 Mix(const Vector3& a, const Vector3& b, float w) {
  return Vector3(a.x * (1.0f - w) + b.x * w, a.y * (1.0f - w) + b.y * w, a.z * (1.0f - w) + b.z * w);
}

}  // namespace

int8_t WorldOrientBlendFilter::GetBoneWeight(BoneRef bone) const {
  return busy_ != 0 ? static_cast<int8_t>(-127) : AnimFilter::GetBoneWeight(bone);
}

void WorldOrientBlendFilter::ClaimBones(int8_t* priorities, uint8_t* owners, const Skeleton& skeleton,
                                        uint8_t layer) const {
  if (busy_ == 0) AnimFilter::ClaimBones(priorities, owners, skeleton, layer);
}

WorldOrientBlendFilter::Blend* WorldOrientBlendFilter::FindBlend(uint16_t nodeId) {
  const int16_t key = NodeKey(nodeId);
  for (Blend& b : blends_) {
    if (b.nodeId == key) return &b;
  }
  return nullptr;
}

void WorldOrientBlendFilter::OnOwnershipChanged() {
  LayerFilterTable* table = GetOwner() != nullptr ? GetOwner()->GetTable() : nullptr;
  if (table == nullptr) return;
  const Skeleton& skeleton = table->GetSkeleton();
  for (int32_t i = 0; i < skeleton.GetBoneCount(); ++i) {
    const Skeleton::Bone& bone = *skeleton.GetBoneAt(i);
    const AnimFilterBase* owner = table->GetOwnerFilter(bone, true);
    if (owner == nullptr || owner->GetOwner() != GetOwner()) continue;
    busy_ = 1;
    Blend* blend = FindBlend(bone.ref.nodeId);
    Blend next;
    next.nodeId = NodeKey(bone.ref.nodeId);
    next.weight = blend != nullptr ? blend->weight : 1.0f;
    next.under = table->GetOwnerFilter(bone, false);
    // With no other filter claiming the bone the best layer may be this
    // filter's own; it cannot lie under itself.
    if (next.under == this) next.under = nullptr;
    if (blend != nullptr) {
      *blend = next;
    } else if (GetOrientation(bone.ref.nodeId) != nullptr) {
      blends_.Add(next);
    }
    busy_ = 0;
  }
}

int WorldOrientBlendFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
  if (hook_ != nullptr && hook_(hookArgument_) != 0) {
    out = instance.GetMatrices()[bone.ref.index];
    return 0;
  }
  const Blend* blend = FindBlend(bone.ref.nodeId);
  if (blend != nullptr && blend->under != nullptr) {
    const float w = WeightOf(*blend);
    // The answer underneath stands as given: a world matrix stays world.
    if (w < kNoWeight) return blend->under->EvaluateBone(bone, out, instance);
    const Orientation* o = Find(bone.ref.nodeId);
    if (w > kFullWeight && additive_ == 0 && o != nullptr && o->clamp == 0) {
      Matrix::FromQuaternion(out, o->orientation);
      const Matrix& parent = bone.parent != nullptr ? GetParentMatrix(bone, instance) : instance.GetRootMatrix();
      Vector3 joint, back;
      Matrix::TransformPoint(joint, parent, bone.bindPosition);
      Matrix::RotateVector(back, out, Vector3(-bone.bindPosition.x, -bone.bindPosition.y, -bone.bindPosition.z));
      out.m[3][0] = joint.x + back.x;
      out.m[3][1] = joint.y + back.y;
      out.m[3][2] = joint.z + back.z;
      out.m[3][3] = 1.0f;
      return 0;
    }
  }
  BoneTransform t;
  GetBoneTransform(bone, t, instance);
  BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

void WorldOrientBlendFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) {
  const Blend* blend = FindBlend(bone.ref.nodeId);
  if (blend == nullptr || blend->under == nullptr) {
    out = BoneTransform::Identity(bone);
    return;
  }
  const float w = WeightOf(*blend);
  if (w < kNoWeight) {
    blend->under->GetBoneTransform(bone, out, instance);
    return;
  }
  if (additive_ != 0) {
    blend->under->GetBoneTransform(bone, out, instance);
    const Orientation* o = Find(bone.ref.nodeId);
    Quaternion q, turned, mixed;
    Quaternion::FromEuler(q, out.rotation);
    Quaternion::Multiply(turned, q, o != nullptr ? o->orientation : Quaternion());
    Quaternion::Slerp(mixed, q, turned, w);
    Quaternion::GetEulerAngles(out.rotation, mixed);
    return;
  }
  BoneTransform target;
  WorldOrientFilter::GetBoneTransform(bone, target, instance);
  const Quaternion& offset = blend->offset;
  if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f || offset.w != 1.0f) {
    Vector3 angles;
    Quaternion::GetEulerAngles(angles, offset);
    target.rotation = Vector3(target.rotation.x + angles.x, target.rotation.y + angles.y, target.rotation.z + angles.z);
  }
  if (w >= kFullWeight) {
    out = target;
    return;
  }
  BoneTransform under;
  blend->under->GetBoneTransform(bone, under, instance);
  out = {Mix(under.translation, target.translation, w), Mix(under.rotation, target.rotation, w),
         Mix(under.scale, target.scale, w)};
}

}  // namespace vrk
