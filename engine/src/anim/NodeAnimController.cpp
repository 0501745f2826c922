#include "anim/NodeAnimController.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimManager.h"
#include "anim/AnimationInst.h"
#include "anim/NodePoseFilter.h"

namespace vrk {

namespace {

AnimClass* FindClass(const Symbol& name) {
  AnimManager* manager = AnimManager::Get();
  return manager != nullptr ? manager->GetAnimation(name) : nullptr;
}

}  // namespace

NodeAnimController::NodeAnimController(AnimationInst* model, const Symbol& animClass, int32_t flags)
    : AnimController(FindClass(animClass)), model_(model), flags_(flags) {}

// A live filter means the model's layer table (and so the model) lives.
NodeAnimController::~NodeAnimController() {
  if (auto* filter = pose_.Get<AnimFilterBase>()) {
    model_->GetFilterTable().Remove(filter->GetOwner());
    model_->InvalidateBones(-1);
  }
}

bool NodeAnimController::ShowOnModel(int32_t layer, int8_t priority) {
  if (model_ == nullptr) return false;
  NodePoseFilter* filter = NodePoseFilter::Create(*model_, layer, priority);
  if (filter == nullptr) return false;
  pose_ = WeakRef::To(static_cast<AnimFilterBase*>(filter), filter->HandleField());
  Publish();
  return true;
}

void NodeAnimController::Publish() {
  auto* filter = static_cast<NodePoseFilter*>(pose_.Get<AnimFilterBase>());
  if (filter == nullptr) return;
  Array<Vector3> offsets{kMemAnimationInst};
  if (!offsets.Resize(nodes_.GetCount(), Vector3())) return;
  for (int32_t i = 0; i < nodes_.GetCount(); ++i) offsets[i] = nodes_[i].offset;
  filter->SetDisplacements(offsets.begin(), offsets.GetCount());
  model_->InvalidateBones(-1);
}

void NodeAnimController::SyncNodes() {
  if (model_ == nullptr) return;
  const Skeleton& skeleton = model_->GetSkeleton();
  const int32_t count = skeleton.GetBoneCount();
  if (nodes_.GetCount() != count) {
    nodes_.Clear();
    if (!nodes_.Resize(count, Node{})) {
      nodes_.Clear();  // no memory: no nodes to push
      return;
    }
  }
  const bool shown = pose_.Get<AnimFilterBase>() != nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const Skeleton::Bone* bone = skeleton.GetBoneAt(i);
    Node& node = nodes_[i];
    node.nodeId = bone->ref.nodeId;
    node.parent = bone->parent != nullptr ? bone->parent->ref.index : -1;
    model_->GetBonePosition(node.rest, bone->ref);
    // A drawn pose already shows the displacement (the root's excepted).
    if (shown && bone->parent != nullptr)
      node.rest = Vector3(node.rest.x - node.offset.x, node.rest.y - node.offset.y, node.rest.z - node.offset.z);
  }
  Publish();
}

bool NodeAnimController::InGroup(int32_t i, int32_t group) const {
  // Parents come before their children in a skeleton, so the walk up ends.
  for (int32_t at = i; at >= 0 && at < nodes_.GetCount(); at = nodes_[at].parent) {
    if (at == group) return true;
    if (nodes_[at].parent >= at) return false;
  }
  return false;
}

bool NodeAnimController::PushNodes(int32_t group, const Vector3& v) {
  if (group < 0 || group >= nodes_.GetCount()) return false;
  for (int32_t i = 0; i < nodes_.GetCount(); ++i) {
    if (!InGroup(i, group)) continue;
    Node& n = nodes_[i];
    n.offset = Vector3(n.offset.x + v.x, n.offset.y + v.y, n.offset.z + v.z);
  }
  Publish();
  return true;
}

void NodeAnimController::PushFromPoint(const Vector3& point, float strength) {
  for (Node& n : nodes_) {
    const Vector3 at(n.rest.x + n.offset.x, n.rest.y + n.offset.y, n.rest.z + n.offset.z);
    const Vector3 d(at.x - point.x, at.y - point.y, at.z - point.z);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float k = strength / std::max(1.0f, distance);
    n.offset = Vector3(n.offset.x + d.x * k, n.offset.y + d.y * k, n.offset.z + d.z * k);
  }
  Publish();
}

uint32_t NodeAnimController::Update(float* remaining) {
  if (remaining == nullptr) return 0;
  const float before = *remaining;
  const uint32_t events = AnimController::Update(remaining);
  Swing(before - *remaining);
  Publish();
  return events;
}

// Semi-implicit Euler: stable for the frame steps the game uses.
void NodeAnimController::Swing(float dt) {
  if (!(dt > 0.0f)) return;
  for (Node& n : nodes_) {
    const float pull = -kStiffness * dt;
    const float drag = 1.0f - std::min(1.0f, kDamping * dt);
    n.velocity = Vector3((n.velocity.x + n.offset.x * pull) * drag, (n.velocity.y + n.offset.y * pull) * drag,
                         (n.velocity.z + n.offset.z * pull) * drag);
    n.offset = Vector3(n.offset.x + n.velocity.x * dt, n.offset.y + n.velocity.y * dt, n.offset.z + n.velocity.z * dt);
  }
}

Vector3 NodeAnimController::GetNodePosition(int32_t i) const {
  const Node* n = GetNode(i);
  if (n == nullptr) return Vector3();
  return Vector3(n->rest.x + n->offset.x, n->rest.y + n->offset.y, n->rest.z + n->offset.z);
}

}  // namespace vrk
