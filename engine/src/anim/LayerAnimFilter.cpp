#include "anim/LayerAnimFilter.h"

#include <new>

#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimReel.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/ClipNoise.h"
#include "anim/LayerFilterTable.h"
#include "foundation/Matrix.h"

namespace vrk {

namespace {

float& Axis(Vector3& v, int32_t i) { return (&v.x)[i]; }

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
  const float s = 1.0f - t;
  return Vector3(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t);
}

// A clip mask whose flag bit 0 is set leaves bones without channels
// undriven.
bool DrivesAll(const BoneMask* mask) { return mask == nullptr || (mask->flags & 1u) == 0; }

}  // namespace

// ---- Cross-fade records ----

void ReelFilter::CrossFade::Build(const BoneTransform& a, const BoneTransform& b) {
  const float dx = b.rotation.x - a.rotation.x;
  const float dy = b.rotation.y - a.rotation.y;
  const float dz = b.rotation.z - a.rotation.z;
  const float dd = dx * dx + dy * dy + dz * dz;
  start = a;
  end = b;
  if (dd > kSlerpThreshold) {
    Quaternion::FromEuler(startRotation, a.rotation);
    Quaternion::FromEuler(endRotation, b.rotation);
    Quaternion::PrepareSlerp(slerp, startRotation, endRotation);
    linear = 0;
    still = 0;
  } else {
    linear = 1;
    still = dd > kStillThreshold ? 0 : 1;
    if (still != 0) Quaternion::FromEuler(endRotation, b.rotation);
  }
}

void ReelFilter::CrossFade::At(float t, BoneTransform& out) const {
  if (still != 0) {
    out = end;
    return;
  }
  out.translation = Lerp(start.translation, end.translation, t);
  out.scale = Lerp(start.scale, end.scale, t);
  if (linear != 0) {
    out.rotation = Lerp(start.rotation, end.rotation, t);
    return;
  }
  Quaternion q;
  Quaternion::SlerpPrepared(q, startRotation, endRotation, slerp, t);
  Quaternion::GetEulerAngles(out.rotation, q);
}

void ReelFilter::CrossFade::MatrixAt(const Skeleton::Bone& bone, float t, Matrix& out) const {
  if (linear != 0) {
    BoneTransform pose;
    At(t, pose);
    BoneTransform::ToMatrix(bone, out, pose);
    return;
  }
  Quaternion q;
  Quaternion::SlerpPrepared(q, startRotation, endRotation, slerp, t);
  Matrix::FromQuaternion(out, q);
  BoneTransform::PlaceMatrix(bone, out, Lerp(start.translation, end.translation, t),
                             Lerp(start.scale, end.scale, t));
}

// ---- ReelFilter ----

ReelFilter::ReelFilter(AnimLayerPlayer* player, float blendTime) : AnimFilterBase(player) {
  const AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  boneCount_ = instance != nullptr ? instance->GetSkeleton().GetBoneCount() : 0;
  boneMap_.Resize(boneCount_, kDriven);
  Setup(player, blendTime);
}

void ReelFilter::Setup(AnimLayerPlayer* player, float blendTime) {
  blendTime_ = blendTime;
  t_ = 0.0f;
  fading_ = 0;  // the records' storage is kept for reuse below
  if (player == nullptr || player->GetInstance() == nullptr) return;
  AnimationInst& instance = *player->GetInstance();
  const Skeleton& skeleton = instance.GetSkeleton();
  const bool drive = DrivesAll(player->GetClipMask());
  if (const AnimReel* reel = player->GetReel()) {
    reel->BuildBoneMap(skeleton, boneMap_, drive);
  } else {
    boneMap_.Clear();
    boneMap_.Resize(skeleton.GetBoneCount(), drive ? kDriven : 0u);
  }
  boneCount_ = boneMap_.GetCount();

  const AnimClip* clip = player->GetClip();
  if (clip != nullptr && clip->noise != nullptr) {
    for (const AnimNoiseRecord& record : *clip->noise) {
      const BoneRef ref = instance.GetBoneRef(record.node);
      if (ref.index >= 0 && ref.index < boneMap_.GetCount()) boneMap_[ref.index] |= kNoise;
    }
  }

  if (blendTime <= 0.0f) {
    fades_ = Array<CrossFade>(kMemAnimationInst);
    return;
  }
  LayerFilterTable* table = player->GetTable();
  BoneTransform* snapshot = table != nullptr ? table->TakeSnapshot() : nullptr;
  BuildCrossFades(snapshot, instance);
  if (table != nullptr && table->GetSnapshotMode() == 1) {
    table->RestoreSnapshot(snapshot);
  } else {
    LayerFilterTable::FreePose(snapshot);
  }
}

void ReelFilter::BuildCrossFades(BoneTransform* snapshot, AnimationInst& instance) {
  Prepare();
  BoneTransform* pose = GetAllBoneTransforms(instance);
  const int32_t count = instance.GetSkeleton().GetBoneCount();
  // Without the pose to fade from there is nothing to fade: the new clip
  // holds at once.
  if (snapshot != nullptr && pose != nullptr && count > 1 && fades_.Resize(count - 1)) {
    for (int32_t i = 1; i < count; ++i) {
      CrossFade& fade = fades_[i - 1];
      fade.Build(snapshot[i], pose[i]);
      fade.driven = (GetBoneEntry(i) & kDriven) != 0 ? 1 : 0;
    }
    fading_ = 1;
  }
  LayerFilterTable::FreePose(pose);
}

void ReelFilter::EndFade() {
  fading_ = 0;
  fades_ = Array<CrossFade>(kMemAnimationInst);
}

void ReelFilter::Prepare() {
  const AnimLayerPlayer* player = GetOwner();
  if (fading_ == 0 || player == nullptr || player->GetClip() == nullptr) return;
  const AnimClip& clip = *player->GetClip();
  const float r = clip.speed < 0.0f ? player->GetTime() - clip.out : clip.in - player->GetTime();
  if (r < 0.0f) {
    EndFade();
    return;
  }
  float t = 1.0f - r / blendTime_;
  const AnimBlend* blend = player->GetBlend();
  if (blend != nullptr && blend->curve != nullptr) {
    t = blend->curve->Evaluate(nullptr, nullptr, t, static_cast<float>(blend->curve->GetFrameCount()) - 1.0f);
  }
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  t_ = t;
}

const ReelFilter::CrossFade* ReelFilter::GetCrossFade(int32_t bone) const {
  if (fading_ == 0 || bone < 1 || bone > fades_.GetCount()) return nullptr;
  return &fades_[bone - 1];
}

int8_t ReelFilter::GetBoneWeight(BoneRef bone) const {
  if ((GetBoneEntry(bone.index) & kDriven) == 0) return kUndrivenWeight;
  return AnimFilterBase::GetBoneWeight(bone);
}

void ReelFilter::SampleBone(const Skeleton::Bone& bone, BoneTransform& out) const {
  out = BoneTransform::Identity(bone);
  const AnimLayerPlayer* player = GetOwner();
  const AnimReel* reel = player != nullptr ? player->GetReel() : nullptr;
  if (reel == nullptr) return;
  const uint32_t entry = GetBoneEntry(bone.ref.index);
  int32_t channel = static_cast<int32_t>(entry & kChannelMask);
  const uint32_t components = entry >> kComponentShift;
  Vector3* groups[3] = {&out.rotation, &out.translation, &out.scale};
  for (int32_t bit = 0; bit < 9; ++bit) {
    if ((components & (1u << bit)) == 0) continue;
    if (channel >= reel->GetChannelCount()) break;
    Axis(*groups[bit / 3], bit % 3) = player->ChannelValue(channel, player->GetTime(), &player->GetSamplePos());
    ++channel;
  }
  if ((entry & kNoise) == 0) return;
  const AnimClip* clip = player->GetClip();
  if (clip == nullptr || clip->noise == nullptr) return;
  const int16_t key = NodeKey(bone.ref.nodeId);
  for (const AnimNoiseRecord& record : *clip->noise) {
    if (static_cast<int16_t>(record.node) == key) {
      ApplyBoneNoise(record, out, player->GetNoiseClock());
      return;
    }
  }
}

int ReelFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst&) {
  if (const CrossFade* fade = GetCrossFade(bone.ref.index)) {
    fade->MatrixAt(bone, t_, out);
    return 1;
  }
  BoneTransform pose;
  SampleBone(bone, pose);
  BoneTransform::ToMatrix(bone, out, pose);
  return 1;
}

void ReelFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst&) {
  if (bone.ref.index < 0 || bone.ref.index >= boneCount_) {
    out = BoneTransform{};
    return;
  }
  if (const CrossFade* fade = GetCrossFade(bone.ref.index)) {
    fade->At(t_, out);
    return;
  }
  SampleBone(bone, out);
}

// ---- Target queries ----

float ReelFilter::TargetValue(uint16_t id, uint8_t group, uint8_t axis, bool& found) const {
  const AnimLayerPlayer* player = GetOwner();
  const AnimReel* reel = player != nullptr ? player->GetReel() : nullptr;
  if (reel == nullptr) return 0.0f;
  const float v = reel->Sample(id, group, axis, &player->GetSamplePos(), player->GetTime());
  if (v == kNoChannelValue) return 0.0f;
  found = true;
  return v;
}

bool ReelFilter::GetTargetValues1(int32_t target, TargetValues1& out, AnimationInst&) {
  const auto id = static_cast<uint16_t>(target | 0x1000);
  bool found = false;
  for (uint8_t axis = 0; axis < 3; ++axis) {
    Axis(out.a, axis) = TargetValue(id, 7, axis, found);
    Axis(out.b, axis) = TargetValue(id, 8, axis, found);
  }
  out.c = -1.0f;
  return found;
}

bool ReelFilter::GetTargetValues2(int32_t target, TargetValues2& out, AnimationInst&) {
  const auto id = static_cast<uint16_t>(target | 0x2000);
  bool found = false;
  float c[3];
  for (uint8_t axis = 0; axis < 3; ++axis) {
    Axis(out.a, axis) = TargetValue(id, 10, axis, found);
    Axis(out.b, axis) = TargetValue(id, 18, axis, found);
    c[axis] = TargetValue(id, 12, axis, found);
  }
  out.c = Vector4(c[0], c[1], c[2], 1.0f);
  return found;
}

bool ReelFilter::GetTargetValues3(int32_t target, TargetValues3& out, AnimationInst&) {
  const auto id = static_cast<uint16_t>(target | 0x3000);
  bool found = false;
  out.a = Vector3(TargetValue(id, 14, 0, found), TargetValue(id, 14, 1, found), 0.0f);
  out.b = Vector3(TargetValue(id, 14, 4, found), TargetValue(id, 14, 5, found), 0.0f);
  out.c = TargetValue(id, 17, 0, found);
  out.d = TargetValue(id, 17, 4, found);
  return found;
}

bool ReelFilter::GetWholeBoneValues(int32_t node, WholeBoneValues& out, AnimationInst&) {
  const auto id = static_cast<uint16_t>(node);
  bool found = false;
  for (uint8_t axis = 0; axis < 3; ++axis) {
    Axis(out.a, axis) = TargetValue(id, 20, axis, found);
    Axis(out.b, axis) = TargetValue(id, 20, static_cast<uint8_t>(axis + 4), found);
  }
  return found;
}

// ---- Helpers for players ----

bool ReelFilter::BuildBoneEntry(uint32_t& out, uint16_t nodeKey, const AnimReel& reel, const BoneMask* mask,
                                int32_t* hint) {
  uint32_t entry = 0;
  bool any = false;
  for (uint8_t group = 0; group < 3; ++group) {
    for (uint8_t axis = 0; axis < 3; ++axis) {
      const int32_t index = reel.FindChannel(nodeKey, group, axis, hint);
      if (index < 0) continue;
      if (!any) entry |= static_cast<uint32_t>(index) & kChannelMask;
      any = true;
      entry |= 1u << (kComponentShift + axis + 3u * group);
    }
  }
  if (any || mask == nullptr || (mask->flags & 1u) == 0) entry |= kDriven;
  out = entry;
  return (entry & kDriven) != 0;
}

void ReelFilter::GetUsageBits(const AnimLayerPlayer* player, uint32_t& out, bool includeBones) {
  out = 0;
  if (player != nullptr && player->GetReel() != nullptr) player->GetReel()->GetUsageBits(out, includeBones);
}

}  // namespace vrk
