// The world's notification groups: 24 lists of creatures that a sender
// reaches at once (game events go to group 4, destroyed notifications to
// group 5). A group is walked from the most recently joined member to the
// oldest; a creature joined twice is in the list twice. Members are kept by
// weak reference, so a creature that dies without leaving simply drops out.
// A group number outside 0-23 is reported and the call does nothing.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {
class Creature;
}

namespace game {

class BroadcastGroups {
 public:
  static constexpr int kGroupCount = 24;
  static constexpr int kGameEvents = 4;
  static constexpr int kDestroyed = 5;

  // Puts the creature at the front of the group, once more each call.
  static bool Push(int group, vrk::Creature* creature);
  // Pushes the creature unless it is a member already.
  static bool Join(int group, vrk::Creature* creature);
  static bool IsMember(int group, const vrk::Creature* creature);
  static void Leave(int group, const vrk::Creature* creature);
  static void LeaveAll(const vrk::Creature* creature);
  // Empties every group (a new world).
  static void ClearAll();
  // Delivers the message to every live member of the group but the sender,
  // once per list entry, newest first; how many deliveries were handled.
  // A member that leaves during the walk is not reached afterwards, and one
  // that joins is reached by the next send.
  static int Send(const vrk::CreatureMessage& message, const vrk::Creature* sender, int group);
  static int SendToGroup4(const vrk::CreatureMessage& message, const vrk::Creature* sender) {
    return Send(message, sender, kGameEvents);
  }
  // Appends the live members whose position lies within radius of the
  // point (equal counts as inside; up to capacity); how many it appended.
  static int CollectInRange(int group, const vrk::Vector3& point, float radius, vrk::Creature** out, int capacity);
  // The nearest live member of the groups whose mask byte is set, seen by
  // the viewer: farther than 1.0 and at most maxDistance away, in a
  // direction whose cosine with the viewer's facing (its x axis) exceeds
  // minCosine. Of equal distances the first found (lower group, then list
  // order) wins; null when none qualifies or there is no viewer.
  static vrk::Creature* FindNearestInCone(const vrk::Creature* viewer, const uint8_t (&groupMask)[kGroupCount],
                                          float maxDistance, float minCosine);
  // Live list entries of the group.
  static int GetMemberCount(int group);
};

}  // namespace game
