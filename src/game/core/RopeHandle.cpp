#include "game/core/RopeHandle.h"

#include <cmath>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "foundation/DebugOutput.h"

namespace game {

namespace {

// Just below 1: closer to parallel than this, the construction reflects.
constexpr float kParallel = 0.999998987f;

vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Dot(const vrk::Vector3& a, const vrk::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vrk::Vector3 Unit(const vrk::Vector3& v) {
  const float length = std::sqrt(Dot(v, v));
  if (length == 0.0f) return vrk::Vector3(1.0f, 0.0f, 0.0f);
  return vrk::Vector3(v.x / length, v.y / length, v.z / length);
}

vrk::Vector3 Point(const vrk::Matrix& m, const vrk::Vector3& p) {
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, m, p);
  return out;
}

// The unit axis of f's smallest component.
vrk::Vector3 SmallestAxis(const vrk::Vector3& f) {
  const float x = std::fabs(f.x), y = std::fabs(f.y), z = std::fabs(f.z);
  if (x <= y && x <= z) return vrk::Vector3(1, 0, 0);
  return y <= z ? vrk::Vector3(0, 1, 0) : vrk::Vector3(0, 0, 1);
}

void SetRows(vrk::Matrix& m, const float r[3][3]) {
  m = vrk::Matrix::kIdentity;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
}

}  // namespace

uint8_t RopeLayerFilter::Update(vrk::AnimLayerPlayer* player, float& step, vrk::BoneTransform* motion, void* context) {
  if (handle_ != nullptr) handle_->Apply(step);
  return vrk::WorldFilter::Update(player, step, motion, context);
}

RopeLayerFilter::~RopeLayerFilter() {
  if (handle_ != nullptr) handle_->FilterGone();
}

vrk::Matrix RopeHandle::Rotation(const vrk::Vector3& u, const vrk::Vector3& w) {
  const vrk::Vector3 f = Unit(u), t = Unit(w);
  const float e = Dot(f, t);
  float r[3][3];
  if (std::fabs(e) > kParallel) {
    const vrk::Vector3 x = SmallestAxis(f);
    const float a[3] = {x.x - f.x, x.y - f.y, x.z - f.z};
    const float b[3] = {x.x - t.x, x.y - t.y, x.z - t.z};
    const float c1 = 2.0f / (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float c2 = 2.0f / (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const float c3 = c1 * c2 * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r[i][j] = (i == j ? 1.0f : 0.0f) - c1 * a[i] * a[j] - c2 * b[i] * b[j] + c3 * b[i] * a[j];
  } else {
    const vrk::Vector3 v(f.y * t.z - f.z * t.y, f.z * t.x - f.x * t.z, f.x * t.y - f.y * t.x);
    const float h = 1.0f / (1.0f + e);
    const float rows[3][3] = {{e + h * v.x * v.x, h * v.x * v.y - v.z, h * v.x * v.z + v.y},
                              {h * v.x * v.y + v.z, e + h * v.y * v.y, h * v.y * v.z - v.x},
                              {h * v.x * v.z - v.y, h * v.y * v.z + v.x, e + h * v.z * v.z}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = rows[i][j];
  }
  vrk::Matrix m;
  SetRows(m, r);
  return m;
}

RopeHandle::RopeHandle(int32_t layer, vrk::AnimationInst* instance) : mask_(new vrk::BoneMask) {
  mask_->flags = kMaskMode;
  vrk::AnimLayerPlayer* player = instance != nullptr ? instance->GetLayer(layer) : nullptr;
  if (player == nullptr) return;
  instance_ = instance;
  layer_ = layer;
  filter_ = new RopeLayerFilter(player, mask_.get(), this);
  instance->StartLayerFilter(filter_, nullptr, layer);
}

RopeHandle::~RopeHandle() {
  if (filter_ == nullptr) return;
  filter_->Detach();
  instance_->GetFilterTable().Remove(instance_->GetLayerPlayer(layer_));
}

const vrk::Matrix& RopeHandle::Current(int32_t boneIndex) const {
  return instance_->GetBoneMatrix(instance_->GetSkeleton().GetBoneAt(boneIndex)->ref);
}

const vrk::Matrix& RopeHandle::OverrideOrCurrent(int32_t boneIndex) const {
  const vrk::Matrix* own = GetOverride(boneIndex);
  return own != nullptr ? *own : Current(boneIndex);
}

const vrk::Matrix* RopeHandle::GetOverride(int32_t boneIndex) const {
  return filter_ != nullptr ? filter_->GetMatrix(boneIndex) : nullptr;
}

bool RopeHandle::Add(const RopeDefinition& d) {
  if (d.anchorBones[0] < 0 || d.anchorBones[1] < 0) {
    vrk::ReportError("rope: an end without a carrying bone is refused\n");
    return false;
  }
  if (instance_ == nullptr) {
    // Without a filter the rope only marks its bones.
    for (int32_t id = d.firstBone; id <= d.lastBone; ++id)
      mask_->SetPriority(static_cast<uint16_t>(id), kChainPriority);
    return true;
  }
  const vrk::Skeleton& skeleton = instance_->GetSkeleton();
  auto index = [&](int32_t id) { return id < 0 || id > 0xFFFF ? -1 : instance_->GetBoneRef(static_cast<uint16_t>(id)).index; };
  Rope rope;
  std::vector<vrk::Vector3> points;
  for (int32_t id = d.firstBone; id <= d.lastBone; ++id) {
    const int32_t i = index(id);
    if (i < 0) return false;
    rope.bones.push_back(i);
    vrk::Vector3 at;
    instance_->GetBonePosition(at, skeleton.GetBoneAt(i)->ref);
    points.push_back(at);
  }
  for (int k = 0; k < 2; ++k) {
    rope.anchors[k] = index(d.anchorBones[k]);
    const int32_t offsetBone = index(d.anchorOffsetBones[k]);
    if (rope.anchors[k] < 0 || offsetBone < 0) return false;
    rope.endOffsets[k] = skeleton.GetBoneAt(offsetBone)->bindPosition;
  }
  rope.endBone = rope.anchors[1];
  for (int32_t id = d.firstBone; id <= d.lastBone; ++id)
    mask_->SetPriority(static_cast<uint16_t>(id), kChainPriority);
  rope.chain = std::make_unique<RopeChain>();
  rope.chain->Init(points.data(), static_cast<int>(points.size()), d.params);
  const size_t n = rope.bones.size();
  for (size_t i = 0; i < n; ++i) {
    const vrk::Skeleton::Bone* bone = skeleton.GetBoneAt(rope.bones[i]);
    filter_->SetMatrix(rope.bones[i], Current(rope.bones[i]));
    const vrk::Vector3 parent = bone->parent != nullptr ? bone->parent->bindPosition : vrk::Vector3();
    const int32_t next = i + 1 < n ? rope.bones[i + 1] : rope.endBone;
    const vrk::Vector3 a = Sub(bone->bindPosition, parent);
    const vrk::Vector3 b = Sub(skeleton.GetBoneAt(next)->bindPosition, bone->bindPosition);
    rope.references.push_back(Rotation(a, b));
  }
  ropes_.push_back(std::move(rope));
  return true;
}

void RopeHandle::Apply(float dt) {
  if (instance_ == nullptr) return;
  for (Rope& rope : ropes_) {
    const vrk::Vector3 start = Point(Current(rope.anchors[0]), rope.endOffsets[0]);
    const vrk::Vector3 end = Point(Current(rope.anchors[1]), rope.endOffsets[1]);
    rope.chain->Update(start, end, dt);
    if (filter_ != nullptr) Pose(rope);
  }
}

void RopeHandle::Pose(Rope& rope) {
  const vrk::Skeleton& skeleton = instance_->GetSkeleton();
  const size_t n = rope.bones.size();
  for (size_t i = 0; i < n; ++i) {
    const vrk::Skeleton::Bone* bone = skeleton.GetBoneAt(rope.bones[i]);
    const vrk::Vector3 p = rope.chain->GetPoint(static_cast<int>(i)).position;
    const vrk::Matrix pm = bone->parent != nullptr ? OverrideOrCurrent(bone->parent->ref.index) : vrk::Matrix::kIdentity;
    const vrk::Vector3 d1 = Sub(p, Point(pm, bone->parent != nullptr ? bone->parent->bindPosition : vrk::Vector3()));
    vrk::Vector3 d2;
    if (i + 1 < n) {
      d2 = Sub(rope.chain->GetPoint(static_cast<int>(i + 1)).position, p);
    } else {
      d2 = Sub(Point(OverrideOrCurrent(rope.endBone), skeleton.GetBoneAt(rope.endBone)->bindPosition), p);
    }
    const vrk::Matrix r = Rotation(d2, d1);
    vrk::Matrix turned, t;
    vrk::Matrix::Multiply(turned, rope.references[i], r);  // r, then the reference
    vrk::Matrix::Multiply(t, pm, turned);                   // then the parent
    // Row 3 puts the pivot on its point.
    const vrk::Vector3& q = bone->bindPosition;
    const float at[3] = {p.x, p.y, p.z};
    for (int c = 0; c < 3; ++c) t.m[3][c] = at[c] - (q.x * t.m[0][c] + q.y * t.m[1][c] + q.z * t.m[2][c]);
    t.m[3][3] = 1.0f;
    filter_->SetMatrix(rope.bones[i], t);
  }
}

}  // namespace game
