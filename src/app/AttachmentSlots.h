// Shared game helpers of the application's unit: where on a creature a stuck
// object attaches and how the attachment is placed again, and the messages
// of one script class. The first-person weapons, the behaviours and the
// vehicles use them.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/AttachPoints.h"
#include "world/Creature.h"

// An attachment: a place in the world (kind 2) or on a creature (kind 4),
// where position and rotation are kept in the frame of the attachment node
// (or of the creature itself when it has no attach points).
struct AttachmentRecord {
  static constexpr int32_t kInWorld = 2;
  static constexpr int32_t kOnCreature = 4;

  vrk::Vector3 position;
  vrk::Vector3 rotation;  // Euler angles
  // The creature attached to; held weakly, so an attachment outlives it.
  vrk::WeakRef creature;
  int32_t node = -1;  // -1 without a creature, 0 for a creature without attach points
  int32_t kind = kInWorld;

  vrk::Creature* GetCreature() const { return creature.Get<vrk::Creature>(); }
};

// The attach node of the creature nearest to point, over the spheres first,
// then the capsules: the first volume holding the point wins at once (out is
// the point itself); otherwise the volume whose surface is nearest (ties keep
// the earlier) gives its node and out its surface point towards the point.
// Empty lists: node 0, out the point.
void FindNearestAttachNode(vrk::Vector3& out, const vrk::Creature& creature, const vrk::AttachPointLists& lists,
                           const vrk::Vector3& point, int32_t& node);
// The attachment of a point with Euler angles to the creature (or to the
// world, without one).
void ComputeCreatureAttachment(AttachmentRecord& out, vrk::Creature* creature, const vrk::Vector3& point,
                               const vrk::Vector3& angles);
// The attachment's world position and Euler angles now. An attachment whose
// creature has died gives what it holds.
void GetAttachmentTransform(const AttachmentRecord& record, vrk::Vector3& position, vrk::Vector3& angles);
// Turns the attachment to world Euler angles (kept in its frame).
void SetAttachmentRotation(AttachmentRecord& record, const vrk::Vector3& angles);

// The natives of one script class: messages to the object's creature (mode
// 0). Nothing without a creature.
namespace ScriptClassMessages {
inline constexpr uint32_t kMsgPost = 0x7009A;
inline constexpr uint32_t kMsgQuery = 0x7009B;
void Post0(vrk::Creature* creature);
void Post1(vrk::Creature* creature);
void Post2(vrk::Creature* creature);
// The inverse of the byte the receiver leaves in the payload (which starts
// at 0): true when nobody answers.
bool Query(vrk::Creature* creature);
}  // namespace ScriptClassMessages
