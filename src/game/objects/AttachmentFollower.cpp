#include "game/objects/AttachmentFollower.h"

#include "foundation/Matrix.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

constexpr uint32_t kParentUnavailable = vrk::Creature::kUnbirthed | vrk::Creature::kCulledByDistance |
                                        vrk::Creature::kCulledByVolume | vrk::Creature::kSuspended;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

}  // namespace

AttachmentRecord ComputeAttachment(vrk::Creature* host, const vrk::Vector4& position,
                                   const vrk::Vector4& orientation) {
  AttachmentRecord out;
  if (host == nullptr || !host->IsInitialised() || (host->GetStateWord() & kParentUnavailable) != 0) {
    out.position = position;
    out.orientation = orientation;
    out.kind = AttachmentRecord::kWorld;
    out.node = -1;
    return out;
  }
  vrk::Matrix node, inverse, world, local;
  host->GetNodeMatrix(node, 0);
  vrk::Matrix::Inverse(node, inverse);
  vrk::Matrix::Compose(vrk::Vector3(1.0f, 1.0f, 1.0f), Xyz(orientation), Xyz(position), world);
  // Follow composes node and local; the local placement undoes the node.
  vrk::Matrix::Multiply(local, inverse, world);
  vrk::Vector3 scale, angles, at;
  vrk::Matrix::Decompose(local, scale, angles, at);
  out.position = vrk::Vector4(at.x, at.y, at.z, 1.0f);
  out.orientation = vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
  out.parent = host;
  out.node = 0;
  out.kind = AttachmentRecord::kParentNodeAlt;
  return out;
}

void AttachmentFollower::Init(vrk::Creature* creature, const AttachmentRecord& record) {
  record_ = record;
  creature_ = creature;
  parent_ = record.parent.get() != nullptr ? record.parent.get()->GetWeakRef() : vrk::WeakRef();
  if (record_.IsRelative()) {
    Follow();
  } else if (creature_ != nullptr) {
    creature_->SetPositionOrientation(record_.position, record_.orientation);
  }
}

vrk::Creature* AttachmentFollower::GetHost() const { return parent_.Get<vrk::Creature>(); }

vrk::Creature* AttachmentFollower::GetParent() const {
  vrk::Creature* parent = parent_.Get<vrk::Creature>();
  if (parent == nullptr || (parent->GetStateWord() & kParentUnavailable) != 0) return nullptr;
  return parent;
}

void AttachmentFollower::GetAttachment(AttachmentRecord& out, vrk::Creature* creature) const {
  if (record_.IsRelative() && parent_.Get<vrk::Creature>() == nullptr && creature != nullptr) {
    out = AttachmentRecord();
    out.position = creature->GetPosition();
    out.orientation = creature->GetOrientation();
    out.kind = AttachmentRecord::kWorld;
    return;
  }
  out = record_;
}

void AttachmentFollower::Follow() {
  if (!record_.IsRelative()) return;
  vrk::Creature* parent = GetParent();
  if (parent == nullptr || creature_ == nullptr) return;
  vrk::Matrix node, local, world;
  parent->GetNodeMatrix(node, record_.node);
  vrk::Matrix::Compose(vrk::Vector3(1.0f, 1.0f, 1.0f), Xyz(record_.orientation), Xyz(record_.position), local);
  vrk::Matrix::Multiply(world, node, local);
  creature_->SetMatrix(world);
}

}  // namespace game
