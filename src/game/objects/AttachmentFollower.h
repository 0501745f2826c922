// Keeps an object glued to an animation node of a parent creature (a mine
// or grenade stuck on a player or a vehicle): the object's placement is
// stored relative to the parent's node and re-applied every tick while the
// parent lives. A parent that dies leaves the object where it was last
// placed; its attachment then reads as a world placement.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

// Where an attached object sits: in the world (kind 2) or relative to a
// node of a parent (kinds 3 and 4).
struct AttachmentRecord {
  static constexpr int32_t kNone = 1;
  static constexpr int32_t kWorld = 2;
  static constexpr int32_t kParentNode = 3;
  static constexpr int32_t kParentNodeAlt = 4;

  vrk::Vector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  vrk::Vector4 orientation;  // Euler angles
  console::Ptr32<vrk::Creature> parent;
  int32_t node = -1;
  int32_t kind = kNone;

  bool IsRelative() const { return kind == kParentNode || kind == kParentNodeAlt; }
};

// The placement of an object at the position and orientation relative to
// node 0 of the host (kind 4); without a live host, the world placement
// (kind 2, node -1).
AttachmentRecord ComputeAttachment(vrk::Creature* host, const vrk::Vector4& position,
                                   const vrk::Vector4& orientation);

class AttachmentFollower {
 public:
  AttachmentFollower() = default;
  AttachmentFollower(const AttachmentFollower&) = delete;
  AttachmentFollower& operator=(const AttachmentFollower&) = delete;

  // Relative kinds follow the parent at once; any other kind places the
  // creature at the record's position and orientation.
  void Init(vrk::Creature* creature, const AttachmentRecord& record);
  // The parent while it lives, is not unbirthed and not suspended or
  // culled; otherwise null.
  vrk::Creature* GetParent() const;
  // A relative attachment whose parent is gone reads as the creature's
  // world placement; otherwise the stored record.
  void GetAttachment(AttachmentRecord& out, vrk::Creature* creature) const;
  // Re-places the creature of a relative attachment at the parent's node;
  // without a parent, or for a world placement, nothing moves.
  void Follow();
  void Shutdown() {}

  const AttachmentRecord& GetRecord() const { return record_; }
  // The parent while its creature exists, whatever its state.
  vrk::Creature* GetHost() const;

 private:
  AttachmentRecord record_;
  vrk::Creature* creature_ = nullptr;
  vrk::WeakRef parent_;
};

}  // namespace game
