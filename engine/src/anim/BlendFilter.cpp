#include "anim/BlendFilter.h"

#include <algorithm>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimStateMachine.h"
#include "anim/AnimationInst.h"

namespace vrk {

namespace {

void AddScaled(Vector3& out, const Vector3& v, float w) {
  out.x += v.x * w;
  out.y += v.y * w;
  out.z += v.z * w;
}

// A claim on the filter's handle for the length of a sub-player run, so
// that the handle still tells afterwards whether the filter was deleted.
class SelfClaim {
 public:
  explicit SelfClaim(Handle h) : h_(h) { HandleData::AddRef(h_); }
  ~SelfClaim() { HandleData::Release(h_); }
  SelfClaim(const SelfClaim&) = delete;
  SelfClaim& operator=(const SelfClaim&) = delete;
  Handle Get() const { return h_; }

 private:
  Handle h_;
};

}  // namespace

BlendFilter::BlendFilter(AnimLayerPlayer* owner, BoneMask* mask) : AnimFilter(owner, mask) {
  AnimationInst* instance = owner != nullptr ? owner->GetInstance() : nullptr;
  if (instance != nullptr) {
    table_.Init(instance->GetClass(), &instance->GetSkeleton());
  } else {
    table_.Init(nullptr, nullptr);
  }
}

BlendFilter::~BlendFilter() {
  for (AnimLayerPlayer*& player : players_) {
    // A player whose state machine is running is deleted when the run ends.
    if (player != nullptr && !player->DeferDestroy()) delete player;
    player = nullptr;
  }
  for (RefPtr<AnimationRef>& ref : refs_) ref = nullptr;
  table_.Destroy();
}

bool BlendFilter::Survived(Handle self) { return self == 0 || HandleData::Resolve(self) != nullptr; }

AnimLayerPlayer* BlendFilter::GetSubPlayer(int32_t input) {
  if (!InRange(input)) return nullptr;
  if (players_[input] == nullptr) {
    AnimationInst* instance = GetOwner() != nullptr ? GetOwner()->GetInstance() : nullptr;
    if (instance == nullptr) return nullptr;
    auto* player = new AnimLayerPlayer;
    if (player == nullptr) return nullptr;
    player->Bind(instance, input, &table_);
    players_[input] = player;
  }
  return players_[input];
}

int32_t BlendFilter::PlayState(int32_t input, const AnimState* state, void* context) {
  AnimLayerPlayer* player = GetSubPlayer(input);
  if (player == nullptr) return 0;
  const SelfClaim self(GetHandle());
  const int32_t result =
      AnimStateMachine::EnterState(player->GetClassData(), player, state, player->GetInstance(), context);
  if (!Survived(self.Get())) return result;
  results_[input] = 0;
  refs_[input] = nullptr;
  return result;
}

int32_t BlendFilter::PlayStateIndex(int32_t input, int32_t index, void* context) {
  if (!InRange(input)) return 0;
  if (players_[input] == nullptr && index < 0) {
    results_[input] = 0;
    refs_[input] = nullptr;
    return 0;
  }
  AnimLayerPlayer* player = GetSubPlayer(input);
  if (player == nullptr) return 0;
  const SelfClaim self(GetHandle());
  const int32_t result =
      AnimStateMachine::EnterStateIndex(player->GetClassData(), player, index, player->GetInstance(), context);
  if (!Survived(self.Get())) return result;
  results_[input] = 0;
  if (index >= 0) refs_[input] = nullptr;
  return result;
}

int32_t BlendFilter::PlayAnimationRef(int32_t input, RefPtr<AnimationRef>& ref, void* context) {
  RefPtr<AnimationRef> taken = std::move(ref);
  ref = nullptr;
  // A reference without a state would stop the input; it plays nothing.
  if (!taken || taken->GetState() == nullptr || !InRange(input)) return 0;
  const SelfClaim self(GetHandle());
  const int32_t result = PlayState(input, taken->GetState(), context);
  if (result != 0 && Survived(self.Get())) refs_[input] = std::move(taken);
  return result;
}

// ---- Stepping ----

void BlendFilter::Fade(float dt) {
  float moving = 0.0f;
  float resting = 0.0f;
  bool rests[kInputCount] = {};
  for (int32_t i = 0; i < kInputCount; ++i) {
    float& w = weight[i];
    if (rate[i] > 0.0f && w < target[i]) {
      w += rate[i] * dt;
      if (w > target[i]) {
        w = target[i];
        rate[i] = 0.0f;
      }
      moving += w;
    } else if (rate[i] < 0.0f && w > target[i]) {
      w += rate[i] * dt;
      if (w < target[i]) {
        w = target[i];
        rate[i] = 0.0f;
      }
      moving += w;
    } else {
      rate[i] = 0.0f;
      resting += w;
      rests[i] = true;
    }
  }
  // The resting inputs share what the moving ones leave of 1.
  const float total = moving + resting;
  if ((total < 0.999f || total > 1.001f) && resting > 0.0f) {
    const float scale = (1.0f - moving) / resting;
    for (int32_t i = 0; i < kInputCount; ++i) {
      if (rests[i] && weight[i] > 0.0f) weight[i] *= scale;
    }
  }
}

uint8_t BlendFilter::Update(AnimLayerPlayer*, float& step, BoneTransform* motion, void* context) {
  const float dt = step;
  Fade(dt);
  BoneTransform records[kInputCount];
  for (BoneTransform& r : records) r = {Vector3(), Vector3(), Vector3()};
  const SelfClaim self(GetHandle());
  float least = dt;
  for (int32_t i = 0; i < kInputCount; ++i) {
    results_[i] = 0;
    AnimLayerPlayer* player = players_[i];
    if (player == nullptr) continue;
    // Every input steps by the whole step.
    float t = dt;
    BoneTransform* record = motion != nullptr ? &records[i] : nullptr;
    uint8_t result = 0;
    if (AnimFilterBase* filter = table_.GetFilter(i)) result = filter->Update(player, t, record, context);
    result = static_cast<uint8_t>(result | AnimStateMachine::Tick(player, t, record, player->GetClassData(), context));
    if (!Survived(self.Get())) return 0;
    results_[i] = result;
    least = std::min(least, t);
  }
  step = least;
  if (motion != nullptr) {
    *motion = {Vector3(), Vector3(), Vector3()};
    for (int32_t i = 0; i < kInputCount; ++i) {
      if (weight[i] < kMinWeight) continue;
      AddScaled(motion->translation, records[i].translation, weight[i]);
      AddScaled(motion->rotation, records[i].rotation, weight[i]);
      AddScaled(motion->scale, records[i].scale, weight[i]);
    }
  }
  return 0;
}

// ---- Mixed answers ----

AnimFilterBase* BlendFilter::Mixed(int32_t input) const {
  return weight[input] >= kMinWeight ? table_.GetFilter(input) : nullptr;
}

void BlendFilter::GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst& instance) {
  out = {Vector3(), Vector3(), Vector3()};
  for (int32_t i = 0; i < kInputCount; ++i) {
    AnimFilterBase* filter = Mixed(i);
    if (filter == nullptr) continue;
    BoneTransform t;
    filter->GetBoneTransform(bone, t, instance);
    AddScaled(out.translation, t.translation, weight[i]);
    AddScaled(out.rotation, t.rotation, weight[i]);
    AddScaled(out.scale, t.scale, weight[i]);
  }
}

int BlendFilter::EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& instance) {
  BoneTransform t;
  GetBoneTransform(bone, t, instance);
  BoneTransform::ToMatrix(bone, out, t);
  return 1;
}

bool BlendFilter::GetTargetValues1(int32_t target, TargetValues1& out, AnimationInst& instance) {
  out = {Vector3(), Vector3(), 0.7853982f};
  for (int32_t i = 0; i < kInputCount; ++i) {
    AnimFilterBase* filter = Mixed(i);
    if (filter == nullptr) continue;
    TargetValues1 v;
    filter->GetTargetValues1(target, v, instance);
    AddScaled(out.a, v.a, weight[i]);
    AddScaled(out.b, v.b, weight[i]);
    out.c += v.c * weight[i];
  }
  return false;
}

bool BlendFilter::GetTargetValues2(int32_t target, TargetValues2& out, AnimationInst& instance) {
  out = {Vector3(), Vector3(), Vector4(1, 1, 1, 1)};
  for (int32_t i = 0; i < kInputCount; ++i) {
    AnimFilterBase* filter = Mixed(i);
    if (filter == nullptr) continue;
    TargetValues2 v;
    filter->GetTargetValues2(target, v, instance);
    const float w = weight[i];
    AddScaled(out.a, v.a, w);
    AddScaled(out.b, v.b, w);
    out.c = Vector4(out.c.x + v.c.x * w, out.c.y + v.c.y * w, out.c.z + v.c.z * w, out.c.w + v.c.w * w);
  }
  return false;
}

bool BlendFilter::GetTargetValues3(int32_t target, TargetValues3& out, AnimationInst& instance) {
  out = {Vector3(), Vector3(), 0.0f, 0.0f};
  for (int32_t i = 0; i < kInputCount; ++i) {
    AnimFilterBase* filter = Mixed(i);
    if (filter == nullptr) continue;
    TargetValues3 v;
    filter->GetTargetValues3(target, v, instance);
    AddScaled(out.a, v.a, weight[i]);
    AddScaled(out.b, v.b, weight[i]);
    out.c += v.c * weight[i];
    out.d += v.d * weight[i];
  }
  return false;
}

bool BlendFilter::GetWholeBoneValues(int32_t node, WholeBoneValues& out, AnimationInst& instance) {
  out = {Vector3(), Vector3()};
  for (int32_t i = 0; i < kInputCount; ++i) {
    AnimFilterBase* filter = Mixed(i);
    if (filter == nullptr) continue;
    WholeBoneValues v;
    filter->GetWholeBoneValues(node, v, instance);
    AddScaled(out.a, v.a, weight[i]);
    AddScaled(out.b, v.b, weight[i]);
  }
  return false;
}

}  // namespace vrk
