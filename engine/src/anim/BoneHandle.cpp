#include "anim/BoneHandle.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneHandleMath.h"
#include "anim/LayerFilterTable.h"

namespace vrk {

using namespace bonemath;

// ---- BoneHandle ----

BoneHandle::~BoneHandle() { Stop(); }

AnimationInst* BoneHandle::GetInstance() const {
  AnimFilterBase* filter = GetFilter();
  AnimLayerPlayer* player = filter != nullptr ? filter->GetOwner() : nullptr;
  return player != nullptr ? player->GetInstance() : nullptr;
}

void BoneHandle::Start(AnimFilterBase* filter, AnimationInst& instance, int32_t layer, void* context) {
  filter_ = WeakRef::To(filter, filter->HandleField());
  instance.StartLayerFilter(filter, context, layer);
}

void BoneHandle::Stop() {
  AnimFilterBase* filter = GetFilter();
  AnimLayerPlayer* player = filter != nullptr ? filter->GetOwner() : nullptr;
  if (player != nullptr && player->GetTable() != nullptr) player->GetTable()->Install(player, nullptr);
  filter_.Reset();
}

void BoneHandle::Reclaim() {
  AnimFilterBase* filter = GetFilter();
  AnimLayerPlayer* player = filter != nullptr ? filter->GetOwner() : nullptr;
  if (player == nullptr || player->GetTable() == nullptr) return;
  player->GetTable()->RebuildOwners();
  player->GetTable()->NotifyOwnershipChanged();
}

// ---- BoneIKHandle ----

// The chain bones' records: each keeps the filter that would own the bone
// without this one (its source) and the matrix of the last solution.
class BoneIKHandle::Filter : public HandleFilter<AnimFilter> {
 public:
  struct Record {
    int32_t nodeKey = 0;  // the node id without its kind bits
    AnimFilterBase* source = nullptr;
    Matrix matrix;
    int32_t entry = 0;
  };

  Filter(AnimLayerPlayer* owner, BoneMask* mask, BoneIKHandle* handle)
      : HandleFilter<AnimFilter>(owner, mask, handle), ik_(handle) {}

  int8_t GetBoneWeight(BoneRef bone) const override {
    return disabled_ != 0 ? static_cast<int8_t>(-127) : AnimFilter::GetBoneWeight(bone);
  }
  void ClaimBones(int8_t* priorities, uint8_t* owners, const Skeleton& skeleton, uint8_t layer) const override {
    if (disabled_ == 0) AnimFilter::ClaimBones(priorities, owners, skeleton, layer);
  }

  void OnOwnershipChanged() override {
    LayerFilterTable* table = GetOwner() != nullptr ? GetOwner()->GetTable() : nullptr;
    if (table == nullptr) return;
    const Skeleton& skeleton = table->GetSkeleton();
    for (Record& r : records_) {
      const Skeleton::Bone* bone = skeleton.GetBone(static_cast<uint16_t>(r.nodeKey));
      if (bone == nullptr) continue;
      disabled_ = 1;
      AnimFilterBase* source = table->GetOwnerFilter(*bone, false);
      disabled_ = 0;
      r.source = source != this ? source : nullptr;
    }
  }

  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) override {
    Record* r = Find(bone.ref.nodeId);
    if (r == nullptr) {
      out = Matrix::kIdentity;
      return 1;
    }
    const Entry* entry = ik_->GetEntry(r->entry);
    if (entry == nullptr || (entry->flags & Entry::kActive) == 0) return EvaluateSource(*r, bone, out, instance);
    ik_->Solve(r->entry);
    out = r->matrix;
    return 0;
  }

  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) override {
    Record* r = Find(bone.ref.nodeId);
    if (r == nullptr) {
      out = BoneTransform{};
      return;
    }
    const Entry* entry = ik_->GetEntry(r->entry);
    if (entry == nullptr || (entry->flags & Entry::kActive) == 0) {
      if (r->source != nullptr) {
        r->source->GetBoneTransform(bone, out, instance);
      } else {
        out = BoneTransform::Identity(bone);
      }
      return;
    }
    Matrix m;
    if (EvaluateBone(bone, m, instance) == 0 && bone.parent != nullptr) {
      Matrix inverse;
      Matrix::InverseRigid(GetParentMatrix(bone, instance), inverse);
      Matrix::Multiply(m, inverse, m);
    }
    BoneTransform::FromMatrix(out, m, &bone);
  }

  // The bone's matrix as its source filter poses it, made world with
  // parent (the parent's matrix) when the answer is parent-relative.
  void SourceMatrix(const Skeleton::Bone& bone, const Matrix& parent, Matrix& out, AnimationInst& instance) {
    Record* r = Find(bone.ref.nodeId);
    if (EvaluateSource(*r, bone, out, instance) != 0) Matrix::Multiply(out, parent, out);
  }

  Record* Find(uint16_t nodeId) {
    const int32_t key = nodeId & kNodeIdMask;
    for (Record& r : records_) {
      if (r.nodeKey == key) return &r;
    }
    return nullptr;
  }

  // A record for the bone of nodeId in chain entry, kept when it exists.
  void AddRecord(uint16_t nodeId, int32_t entry) {
    if (Record* r = Find(nodeId)) {
      r->entry = entry;
      return;
    }
    Record r;
    r.nodeKey = nodeId & kNodeIdMask;
    r.entry = entry;
    records_.Add(r);
  }

 private:
  static int EvaluateSource(Record& r, const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
    if (r.source == nullptr) {
      out = Matrix::kIdentity;
      return 1;
    }
    return r.source->EvaluateBone(bone, out, instance);
  }

  BoneIKHandle* ik_;
  uint8_t disabled_ = 0;
  Array<Record> records_{kMemAnimationInst};
};

BoneIKHandle::BoneIKHandle(int32_t layer, AnimationInst* instance) : layer_(layer) {
  if (instance == nullptr) return;
  AnimLayerPlayer* player = instance->GetLayer(layer);
  if (player == nullptr) return;
  Start(new Filter(player, &mask_, this), *instance, layer, nullptr);
}

BoneIKHandle::Filter* BoneIKHandle::GetIKFilter() const { return static_cast<Filter*>(GetFilter()); }

bool BoneIKHandle::AddChain(int32_t ikid, uint16_t upper, uint16_t middle, uint16_t end, bool endPlane) {
  Filter* filter = GetIKFilter();
  AnimationInst* instance = GetInstance();
  if (filter == nullptr || instance == nullptr || ikid < 0) return false;
  if (ikid >= entries_.GetCount() && !entries_.Resize(ikid + 1)) return false;
  Entry& e = entries_[ikid];
  e.upper = instance->GetBoneRef(upper);
  e.middle = instance->GetBoneRef(middle);
  e.end = instance->GetBoneRef(end);
  e.flags &= static_cast<uint8_t>(~(Entry::kHasTarget | Entry::kGroundLimit | Entry::kAlwaysSnap |
                                     Entry::kChainValid | Entry::kEndPlane));
  const Skeleton& skeleton = instance->GetSkeleton();
  const Skeleton::Bone* b0 = skeleton.GetBoneAt(e.upper.index);
  const Skeleton::Bone* b1 = skeleton.GetBoneAt(e.middle.index);
  const Skeleton::Bone* b2 = skeleton.GetBoneAt(e.end.index);
  if (b0 == nullptr || b1 == nullptr || b2 == nullptr) return false;
  e.flags |= Entry::kChainValid;
  if (endPlane) e.flags |= Entry::kEndPlane;
  e.upperLength = Length(Sub(b1->bindPosition, b0->bindPosition));
  e.lowerLength = Length(Sub(b2->bindPosition, b1->bindPosition));
  mask_.SetPriority(upper, kBonePriority);
  mask_.SetPriority(middle, kBonePriority);
  if (endPlane) mask_.SetPriority(end, kBonePriority);
  for (int32_t i = 0; i < entries_.GetCount(); ++i) {
    const Entry& valid = entries_[i];
    if ((valid.flags & Entry::kChainValid) == 0) continue;
    filter->AddRecord(valid.upper.nodeId, i);
    filter->AddRecord(valid.middle.nodeId, i);
    filter->AddRecord(valid.end.nodeId, i);
  }
  Reclaim();
  return true;
}

void BoneIKHandle::Focus(int32_t ikid, const Vector3& point) {
  Entry* e = Find(ikid);
  if (e == nullptr) return;
  e->target = point;
  e->flags = static_cast<uint8_t>((e->flags & ~(Entry::kTargetIsBone | Entry::kGroundLimit)) | Entry::kHasTarget |
                                  Entry::kActive);
}

void BoneIKHandle::Unfocus(int32_t ikid) {
  if (Entry* e = Find(ikid)) e->flags &= static_cast<uint8_t>(~Entry::kActive);
}

void BoneIKHandle::LimitHeight(int32_t ikid, const Vector3& plane, bool alwaysSnap) {
  Entry* e = Find(ikid);
  if (e == nullptr) return;
  SetEndBonePlaneConstraint(ikid, plane);
  e->flags = static_cast<uint8_t>((e->flags & ~(Entry::kTargetIsBone | Entry::kAlwaysSnap)) | Entry::kHasTarget |
                                  Entry::kActive | Entry::kGroundLimit | (alwaysSnap ? Entry::kAlwaysSnap : 0));
}

void BoneIKHandle::SetFoot2SoleDist(int32_t ikid, float distance) {
  if (Entry* e = Find(ikid)) e->footToSole = distance;
}

void BoneIKHandle::SetEndBonePlaneConstraint(int32_t ikid, const Vector3& plane) {
  Entry* e = Find(ikid);
  if (e == nullptr) return;
  e->plane = plane;
  e->flags |= Entry::kEndPlane;
}

void BoneIKHandle::DisableEndBonePlaneConstraint(int32_t ikid) {
  if (Entry* e = Find(ikid)) e->flags &= static_cast<uint8_t>(~Entry::kEndPlane);
}

uint8_t BoneIKHandle::Update(float&, void*) {
  for (Entry& e : entries_) e.flags &= static_cast<uint8_t>(~Entry::kSolved);
  return 0;
}

namespace {

// The ground limit: the target under the end joint p that stands the sole
// on the plane, when the plane cuts the probe from 12 below the sole to 24
// above it and lies more than 12 above the bottom (or snap is set).
void LimitToGround(BoneIKHandle::Entry& e, const Vector3& p) {
  const float sole = p.z - e.footToSole;
  const Vector3 bottom(p.x, p.y, sole - 12.0f);
  const Vector3 top(p.x, p.y, sole + 24.0f);
  const float d0 = Dot(e.plane, bottom) + e.plane.w;
  const float d1 = Dot(e.plane, top) + e.plane.w;
  if (!(d0 < 0.0f && 0.0f < d1)) return;
  const float h = 36.0f * (-d0 / (d1 - d0));
  if (h > 12.0f || (e.flags & BoneIKHandle::Entry::kAlwaysSnap) != 0) {
    e.target = Vector3(p.x, p.y, sole - 12.0f + h + e.footToSole);
  }
}

}  // namespace

void BoneIKHandle::Solve(int32_t ikid) {
  Entry* e = Find(ikid);
  Filter* filter = GetIKFilter();
  AnimationInst* instance = GetInstance();
  if (e == nullptr || filter == nullptr || instance == nullptr) return;
  constexpr uint8_t kReady = Entry::kChainValid | Entry::kActive;
  if ((e->flags & kReady) != kReady || (e->flags & Entry::kSolved) != 0) return;
  e->flags |= Entry::kSolved;
  if ((e->flags & Entry::kTargetIsBone) != 0 && e->targetInstance != nullptr) {
    const Skeleton::Bone* bone = e->targetInstance->GetSkeleton().GetBoneAt(e->targetBone.index);
    if (bone != nullptr) Matrix::TransformPoint(e->target, e->targetInstance->GetBoneMatrix(e->targetBone), bone->bindPosition);
  }

  // The chain as the layers underneath pose it.
  const Skeleton& skeleton = instance->GetSkeleton();
  const Skeleton::Bone* bones[3] = {skeleton.GetBoneAt(e->upper.index), skeleton.GetBoneAt(e->middle.index),
                                    skeleton.GetBoneAt(e->end.index)};
  Matrix m[3];
  for (int i = 0; i < 3; ++i) {
    const Skeleton::Bone& bone = *bones[i];
    Matrix parent = Matrix::kIdentity;
    if (i > 0 && bone.parent == bones[i - 1]) {
      parent = m[i - 1];
    } else if (bone.parent != nullptr) {
      parent = instance->GetBoneMatrix(bone.parent->ref);
    }
    filter->SourceMatrix(bone, parent, m[i], *instance);
    Matrix::TransformPoint(e->joints[i], m[i], bone.bindPosition);
  }
  if ((e->flags & Entry::kGroundLimit) != 0) LimitToGround(*e, e->joints[2]);

  // Bend at the middle joint to the distance of the target, then swing the
  // chain about the upper joint onto it.
  const Vector3& p0 = e->joints[0];
  const Vector3& p1 = e->joints[1];
  const Vector3 u = Sub(p1, p0);
  const Vector3 l = Sub(e->joints[2], p1);
  const Vector3 t = Sub(e->target, p0);
  const float lu = Length(u);
  const float ll = Length(l);
  if (lu > 0.0f && ll > 0.0f) {
    const float theta = ClampedAcos(Dot(u, l) / (lu * ll));
    const float phi = ClampedAcos((Dot(t, t) - lu * lu - ll * ll) / (2.0f * lu * ll));
    Vector3 axis = Cross(u, l);
    if (Dot(axis, axis) < 1e-12f * lu * lu * ll * ll) axis = Perpendicular(u);  // a straight chain
    Matrix bend;
    RotationAbout(bend, axis, phi - theta, p1);
    Then(m[1], bend);
    Then(m[2], bend);
  }
  Vector3 reached;
  Matrix::TransformPoint(reached, m[2], bones[2]->bindPosition);
  Matrix swing;
  RotationBetween(swing, Sub(reached, p0), t, p0);
  for (Matrix& each : m) Then(each, swing);

  if ((e->flags & Entry::kEndPlane) != 0) {
    const Vector3 axisZ = Row(m[2], 2);
    const float lz = Length(axisZ);
    const float ln = Length(e->plane);
    if (lz > 0.0f && ln > 0.0f && !(Dot(axisZ, e->plane) / (lz * ln) > 0.999f)) {
      Vector3 joint;
      Matrix::TransformPoint(joint, m[2], bones[2]->bindPosition);
      Matrix align;
      RotationBetween(align, axisZ, e->plane, joint);
      Then(m[2], align);
    }
  }
  for (int i = 0; i < 3; ++i) Matrix::TransformPoint(e->joints[i], m[i], bones[i]->bindPosition);
  const BoneRef refs[3] = {e->upper, e->middle, e->end};
  for (int i = 0; i < 3; ++i) {
    // Without the end-plane constraint the end bone follows its parent; a
    // record it has keeps its last matrix.
    if (i == 2 && (e->flags & Entry::kEndPlane) == 0) continue;
    if (Filter::Record* r = filter->Find(refs[i].nodeId)) r->matrix = m[i];
  }
}

// ---- BoneLocalHandle ----

BoneLocalHandle::BoneLocalHandle(int32_t layer, AnimationInst* instance, const BoneMask& mask) {
  if (instance == nullptr) return;
  AnimLayerPlayer* player = instance->GetLayer(layer);
  if (player == nullptr) return;
  mask_ = mask;
  Start(new HandleFilter<LocalFilter>(player, &mask_, this), *instance, layer, nullptr);
  for (int32_t id = 0; id < mask_.GetTableSize(); ++id) {
    if (mask_.GetPriority(static_cast<uint16_t>(id)) > 0) AddBone(static_cast<uint16_t>(id));
  }
}

LocalFilter* BoneLocalHandle::GetLocalFilter() const { return static_cast<LocalFilter*>(GetFilter()); }

int32_t BoneLocalHandle::AddBone(uint16_t nodeId) {
  LocalFilter* filter = GetLocalFilter();
  AnimationInst* instance = GetInstance();
  if (filter == nullptr || instance == nullptr) return 0;
  const Skeleton::Bone* bone = instance->GetSkeleton().GetBoneAt(instance->GetBoneRef(nodeId).index);
  if (bone == nullptr) return 0;
  LocalFilter::LocalPose pose;
  pose.translation = bone->bindPosition;
  filter->GetPoses()[bone->ref.index] = pose;
  return 1;
}

int32_t BoneLocalHandle::SetBoneRotation(uint16_t nodeId, const Vector3& angles) {
  LocalFilter* filter = GetLocalFilter();
  AnimationInst* instance = GetInstance();
  if (filter == nullptr || instance == nullptr) return 0;
  const auto found = filter->GetPoses().find(instance->GetBoneRef(nodeId).index);
  if (found == filter->GetPoses().end()) return 0;
  Quaternion::FromEuler(found->second.rotation, angles);
  instance->InvalidateBones(-1);
  return 1;
}

uint8_t BoneLocalHandle::Update(float& step, void* extra) {
  if (callback != nullptr) return callback(step, extra, this);
  step = 0.0f;
  return 0;
}

// ---- BoneMemoryHandle ----

BoneMemoryHandle::BoneMemoryHandle(int32_t layer, AnimationInst* instance, const BoneMask& mask, bool capture) {
  if (instance == nullptr) return;
  mask_ = mask;
  struct Captured {
    int32_t bone;
    Matrix matrix;
  };
  Array<Captured> captured{kMemAnimationInst};
  if (capture) {
    for (int32_t id = 0; id < mask_.GetTableSize(); ++id) {
      if (mask_.GetPriority(static_cast<uint16_t>(id)) <= 0) continue;
      const BoneRef ref = instance->GetBoneRef(static_cast<uint16_t>(id));
      if (ref.index < 0) return;  // a bone the skeleton lacks: no filter
      captured.Add({ref.index, instance->GetBoneMatrix(ref)});
    }
  }
  AnimLayerPlayer* player = instance->GetLayer(layer);
  if (player == nullptr) return;
  auto* filter = new HandleFilter<WorldFilter>(player, &mask_, this);
  for (const Captured& c : captured) filter->SetMatrix(c.bone, c.matrix);
  Start(filter, *instance, layer, nullptr);
}

WorldFilter* BoneMemoryHandle::GetWorldFilter() const { return static_cast<WorldFilter*>(GetFilter()); }

int32_t BoneMemoryHandle::AddBone(uint16_t nodeId) {
  WorldFilter* filter = GetWorldFilter();
  AnimationInst* instance = GetInstance();
  if (filter == nullptr || instance == nullptr) return 0;
  const BoneRef ref = instance->GetBoneRef(nodeId);
  if (ref.index >= 0) filter->SetMatrix(ref.index, Matrix::kIdentity);
  return 1;
}

int32_t BoneMemoryHandle::SetBoneMatrix(uint16_t nodeId, const Matrix& world) {
  WorldFilter* filter = GetWorldFilter();
  AnimationInst* instance = GetInstance();
  if (filter == nullptr || instance == nullptr) return 0;
  const BoneRef ref = instance->GetBoneRef(nodeId);
  if (ref.index >= 0) {
    filter->SetMatrix(ref.index, world);
    instance->InvalidateBones(-1);
  }
  return 1;
}

int32_t BoneMemoryHandle::SetBoneJointMatrix(uint16_t nodeId, const Matrix& joint) {
  AnimationInst* instance = GetInstance();
  if (GetWorldFilter() == nullptr || instance == nullptr) return 0;
  const Skeleton::Bone* bone = instance->GetSkeleton().GetBoneAt(instance->GetBoneRef(nodeId).index);
  if (bone == nullptr) return 1;
  Matrix back;
  Matrix::SetTranslation(back, Vector3(-bone->bindPosition.x, -bone->bindPosition.y, -bone->bindPosition.z));
  Matrix world;
  Matrix::Multiply(world, joint, back);  // back to the joint, then the joint frame
  return SetBoneMatrix(nodeId, world);
}

uint8_t BoneMemoryHandle::Update(float& step, void* extra) {
  if (callback != nullptr) return callback(step, extra, this);
  step = 0.0f;
  return 0;
}

// ---- BoneOrientHandle ----

BoneOrientHandle::BoneOrientHandle(OrientSubject* subject, uint16_t nodeId, int32_t layer, const BoneMask& mask)
    : subject_(subject) {
  AnimationInst* instance = subject != nullptr ? subject->GetOrientInstance() : nullptr;
  if (instance == nullptr) return;
  bone_ = instance->GetBoneRef(nodeId);
  AnimLayerPlayer* player = bone_.index >= 0 ? instance->GetLayer(layer) : nullptr;
  if (player == nullptr) return;
  mask_ = mask;
  auto* filter = new HandleFilter<WorldOrientBlendFilter>(player, &mask_, this);
  filter->GetOrientation(bone_.nodeId);
  filter->SetWeight(weight_);
  filter->SetHook(&BoneOrientHandle::FilterCallback, this);
  Start(filter, *instance, layer, subject);
}

BoneOrientHandle* BoneOrientHandle::Create(OrientSubject* subject, const BoneOrientConfig& config) {
  BoneMask mask(kMaskDefault);
  if (config.bones != nullptr) mask.SetBones(kBonePriority, config.bones, config.boneCount);
  auto* handle = new BoneOrientHandle(subject, config.node, config.layer, mask);
  if (handle == nullptr) return nullptr;
  if (config.hasOffset) {
    Quaternion offset;
    Quaternion::FromEuler(offset, config.offsetAngles);
    handle->SetOffset(offset);
  }
  handle->SetBlendTime(config.blendTime);
  if (config.bones != nullptr && config.weights != nullptr) {
    handle->SetBoneWeights(config.bones, config.weights, config.boneCount);
  }
  return handle;
}

void BoneOrientHandle::SetBoneWeights(const uint16_t* nodeIds, const float* weights, int32_t count) {
  WorldOrientBlendFilter* filter = GetOrientFilter();
  if (filter == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (WorldOrientBlendFilter::Blend* blend = filter->FindBlend(nodeIds[i])) blend->weight = weights[i];
  }
}

void BoneOrientHandle::SetBoneOffsets(const uint16_t* nodeIds, const Quaternion* offsets, int32_t count) {
  WorldOrientBlendFilter* filter = GetOrientFilter();
  if (filter == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (WorldOrientBlendFilter::Blend* blend = filter->FindBlend(nodeIds[i])) blend->offset = offsets[i];
  }
}

Handle BoneOrientHandle::GetFilterHandle() const { return filter_.GetHandle(); }

WorldOrientBlendFilter* BoneOrientHandle::GetOrientFilter() const {
  return static_cast<WorldOrientBlendFilter*>(GetFilter());
}

void BoneOrientHandle::SetTargetOrientation(const Quaternion& q) {
  targetOrientation_ = q;
  Quaternion::Normalize(targetOrientation_);
  flags_ = static_cast<uint8_t>((flags_ & ~(kModeNode | kModePoint | kModeExternal)) | kModeOrientation | kActive);
}

void BoneOrientHandle::SetTargetPoint(const Vector3& point) {
  targetPoint_ = point;
  flags_ = static_cast<uint8_t>((flags_ & ~(kModeNode | kModeOrientation | kModeExternal)) | kModePoint | kActive);
}

void BoneOrientHandle::SetTargetNode(OrientSubject* target, uint16_t nodeId) {
  targetSubject_ = target != nullptr ? target->GetOrientRef() : WeakRef();
  targetPointer_ = target;
  targetNode_ = nodeId;
  flags_ = static_cast<uint8_t>((flags_ & ~(kModePoint | kModeOrientation | kModeExternal)) | kModeNode | kActive);
}

void BoneOrientHandle::SetTargetExternal(const Quaternion* q) {
  external_ = q;
  flags_ = static_cast<uint8_t>((flags_ & ~(kModePoint | kModeOrientation | kModeNode)) | kModeExternal | kActive);
}

void BoneOrientHandle::Reset() {
  weight_ = 0.0f;
  flags_ &= static_cast<uint8_t>(~kActive);
  targetSubject_.Reset();
  targetPointer_ = nullptr;
  if (WorldOrientBlendFilter* filter = GetOrientFilter()) filter->SetWeight(0.0f);
}

void BoneOrientHandle::SetBlendTime(float seconds) {
  blendTime_ = seconds;
  if (seconds > 0.0f) blendRate_ = 1.0f / seconds;
}

void BoneOrientHandle::SetOffset(const Quaternion& offset) {
  offset_ = offset;
  flags_ |= kHasOffset;
}

uint8_t BoneOrientHandle::Update(float& step, void*) {
  step_ = step;
  return 0;
}

int BoneOrientHandle::FilterCallback(void* argument) {
  auto* handle = static_cast<BoneOrientHandle*>(argument);
  if ((handle->flags_ & kBusy) != 0) return 1;
  if (handle->step_ > 0.0f) {
    handle->flags_ |= kBusy;
    handle->Solve(handle->step_);
    handle->step_ = 0.0f;
    handle->flags_ &= static_cast<uint8_t>(~kBusy);
  }
  return 0;
}

bool BoneOrientHandle::BonePosition(Vector3& out) {
  AnimationInst* instance = GetInstance();
  if (instance == nullptr || bone_.index < 0) return false;
  instance->GetBonePosition(out, bone_);
  return true;
}

void BoneOrientHandle::Solve(float s) {
  WorldOrientBlendFilter* filter = GetOrientFilter();
  if (filter == nullptr) return;
  const bool active = (flags_ & kActive) != 0;
  const bool frozen = (flags_ & kFrozen) != 0;
  if (!active && !(weight_ > 0.0f)) return;
  Vector3 position;
  if (!BonePosition(position)) return;
  if (active && !frozen) {
    const float before = weight_;
    weight_ = blendTime_ > 0.0f ? std::min(1.0f, weight_ + s * blendRate_) : 1.0f;
    Quaternion desired;
    bool have = true;
    if ((flags_ & (kModePoint | kModeNode)) != 0) {
      Vector3 target = targetPoint_;
      if ((flags_ & kModeNode) != 0) {
        if (targetSubject_.GetRaw() == nullptr || targetPointer_ == nullptr ||
            !targetPointer_->GetOrientNodePosition(targetNode_, target)) {
          flags_ &= static_cast<uint8_t>(~kActive);
          have = false;
        }
      }
      Matrix frame;
      Matrix::FromDirection(frame, Add(Sub(target, position), directionOffset_));
      Quaternion::FromMatrix(desired, frame);
    } else if ((flags_ & kModeExternal) != 0 && external_ != nullptr) {
      desired = *external_;
    } else {
      desired = targetOrientation_;
    }
    if (have) {
      if ((flags_ & kHasOffset) != 0) Quaternion::Multiply(desired, desired, offset_);
      if (before == 0.0f) {
        current_ = desired;
      } else {
        Quaternion::RotateTowards(current_, current_, desired, turnRate_ * s);
        Quaternion::Normalize(current_);
      }
    }
  } else if (!active && !frozen) {
    weight_ = blendTime_ > 0.0f ? std::max(0.0f, weight_ - s * blendRate_) : 0.0f;
  }
  if (WorldOrientFilter::Orientation* o = filter->GetOrientation(bone_.nodeId)) o->orientation = current_;
  filter->SetWeight(weight_);
}

}  // namespace vrk
