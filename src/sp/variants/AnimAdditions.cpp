#include "sp/variants/AnimAdditions.h"

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/LayerFilterTable.h"

namespace sp {

namespace {

vrk::Vector3 Lerp(const vrk::Vector3& a, const vrk::Vector3& b, float t) {
  return vrk::Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// The bone-override driver claims its bones above every animation.
constexpr int8_t kOverridePriority = 120;

}  // namespace

// ---- blendout ----

BlendOutFilter::BlendOutFilter(vrk::AnimLayerPlayer* owner, vrk::BoneMask* mask, float duration, int32_t layer,
                               vrk::AnimationInst& instance)
    : vrk::AnimFilter(owner, mask), instance_(instance), layer_(layer), duration_(duration) {}

BlendOutFilter* BlendOutFilter::Start(vrk::AnimationInst& instance, int32_t layer, float duration) {
  vrk::AnimLayerPlayer* player = instance.GetLayerPlayer(layer);
  if (player == nullptr) return nullptr;
  // The bones the layer's filter holds now, at the priorities it holds them
  // with, and their poses.
  vrk::AnimFilterBase* previous = instance.GetFilterTable().GetFilter(layer);
  const vrk::Skeleton& skeleton = instance.GetSkeleton();
  auto* mask = new vrk::BoneMask();
  if (mask == nullptr) return nullptr;
  mask->flags = vrk::BoneMask::kOwnedByFilter;
  auto* filter = new BlendOutFilter(player, mask, duration > 0.0f ? duration : 0.0f, layer, instance);
  if (filter == nullptr) {
    delete mask;
    return nullptr;
  }
  const int32_t count = skeleton.GetBoneCount();
  if (!filter->captured_.Resize(count, vrk::BoneTransform())) {
    delete filter;
    return nullptr;
  }
  for (int32_t i = 0; i < count; ++i) {
    const vrk::Skeleton::Bone& bone = *skeleton.GetBoneAt(i);
    filter->captured_[i] = vrk::BoneTransform::Identity(bone);
    if (previous == nullptr) continue;
    const int8_t weight = previous->GetBoneWeight(bone.ref);
    if (weight <= -127) continue;
    mask->SetPriority(bone.ref.nodeId, weight);
    previous->GetBoneTransform(bone, filter->captured_[i], instance);
  }
  instance.StartLayerFilter(filter, nullptr, layer);
  return filter;
}

uint8_t BlendOutFilter::Update(vrk::AnimLayerPlayer*, float& step, vrk::BoneTransform*, void* context) {
  elapsed_ += step > 0.0f ? step : 0.0f;
  step = 0.0f;
  if (elapsed_ >= duration_) {
    elapsed_ = duration_;
    done_ = true;
  }
  fraction_ = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
  // The layer's player goes with the filter: nothing of this object may be
  // touched after the stop.
  if (done_) instance_.PlayAnimationIndexUnguarded(-1, context, layer_);
  return 0;
}

void BlendOutFilter::GetBoneTransform(const vrk::Skeleton::Bone& bone, vrk::BoneTransform& out,
                                      vrk::AnimationInst&) {
  const int32_t i = bone.ref.index;
  const vrk::BoneTransform rest = vrk::BoneTransform::Identity(bone);
  if (i < 0 || i >= captured_.GetCount()) {
    out = rest;
    return;
  }
  const vrk::BoneTransform& from = captured_[i];
  out.translation = Lerp(from.translation, rest.translation, fraction_);
  out.rotation = Lerp(from.rotation, rest.rotation, fraction_);
  out.scale = Lerp(from.scale, rest.scale, fraction_);
}

int BlendOutFilter::EvaluateBone(const vrk::Skeleton::Bone& bone, vrk::Matrix& out, vrk::AnimationInst& instance) {
  vrk::BoneTransform t;
  GetBoneTransform(bone, t, instance);
  vrk::BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

// ---- bone override ----

BoneOverrideDriver::BoneOverrideDriver(vrk::AnimationInst* instance, int32_t layer, const int32_t* bones,
                                       int32_t count)
    : instance_(instance), layer_(layer) {
  if (instance == nullptr || bones == nullptr || count <= 0) return;
  const vrk::Skeleton& skeleton = instance->GetSkeleton();
  vrk::Array<uint16_t> nodes{vrk::kMemAnimation};
  for (int32_t i = 0; i < count; ++i) {
    if (bones[i] < 0 || bones[i] >= skeleton.GetBoneCount()) return;  // every marked bone must exist
    nodes.Add(skeleton.GetBoneAt(bones[i])->ref.nodeId);
  }
  vrk::AnimLayerPlayer* player = instance->GetLayer(layer);
  if (player == nullptr) return;
  vrk::BoneMask* mask =
      vrk::BoneMask::NewOwnedByFilter(0x81, kOverridePriority, nodes.Data(), nodes.GetCount());
  if (mask == nullptr) return;
  auto* filter = new vrk::WorldFilter(player, mask);
  if (filter == nullptr) {
    delete mask;
    return;
  }
  // Until it is driven, each bone holds the matrix it has now.
  for (int32_t i = 0; i < count; ++i) {
    filter->SetMatrix(bones[i], instance->GetBoneMatrix(skeleton.GetBoneAt(bones[i])->ref));
  }
  instance->StartLayerFilter(filter, nullptr, layer);
  filter_ = vrk::WeakRef::To(filter, filter->HandleField());
}

BoneOverrideDriver::~BoneOverrideDriver() {
  auto* filter = filter_.Get<vrk::WorldFilter>();
  if (filter == nullptr || instance_->GetFilterTable().GetFilter(layer_) != filter) return;
  instance_->GetFilterTable().Remove(instance_->GetLayerPlayer(layer_));
}

bool BoneOverrideDriver::SetBoneMatrix(int32_t bone, const vrk::Matrix& matrix) {
  auto* filter = filter_.Get<vrk::WorldFilter>();
  if (filter == nullptr) return false;
  if (!filter->SetMatrix(bone, matrix)) return false;
  instance_->InvalidateBones(-1);
  return true;
}

const vrk::Matrix* BoneOverrideDriver::GetBoneMatrix(int32_t bone) const {
  const auto* filter = filter_.Get<vrk::WorldFilter>();
  return filter != nullptr ? filter->GetMatrix(bone) : nullptr;
}

// ---- time scale ----

TimeScaleController::TimeScaleController(int32_t mode, vrk::AnimationInst* instance, float factor)
    : mode_(mode), instance_(instance), factor_(factor > 0.0f && factor < 100.0f ? factor : 1.0f) {}

}  // namespace sp
