// The world's notification groups: 24 lists of creatures that a sender
// reaches at once (game events go to group 4, destroyed notifications to
// group 5). Members are kept by weak reference, so a creature that dies
// without leaving simply drops out.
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

  // Adds the creature to the group (once); false for a group outside 0-23.
  static bool Join(int group, vrk::Creature* creature);
  static bool IsMember(int group, const vrk::Creature* creature);
  static void Leave(int group, const vrk::Creature* creature);
  static void LeaveAll(const vrk::Creature* creature);
  // Empties every group (a new world).
  static void ClearAll();
  // Delivers the message to every live member of the group but the sender,
  // in the order they joined; how many handled it.
  static int Send(const vrk::CreatureMessage& message, const vrk::Creature* sender, int group);
  static int SendToGroup4(const vrk::CreatureMessage& message, const vrk::Creature* sender) {
    return Send(message, sender, kGameEvents);
  }
  // Appends the live members whose position lies within radius of the
  // point (up to capacity); how many it appended.
  static int CollectInRange(int group, const vrk::Vector3& point, float radius, vrk::Creature** out, int capacity);
  static int GetMemberCount(int group);
};

}  // namespace game
