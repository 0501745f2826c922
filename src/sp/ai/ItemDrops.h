// What an AI creature leaves behind when it dies or is disabled: its
// weapon and pickups thrown out around it (at most three, spread evenly
// round it, each on a lob that tops out at the tune's apex height), and a
// bound on the weapons lying in the world: with more than 19 dropped
// weapons about, one of the most common class goes, preferably one nobody
// has seen lately.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace sp {

class AITune;
class AIWeaponSet;

// Gravity of a dropped item's lob, units per second squared.
inline constexpr float kDropGravity = 588.0f;

// The drop record of a creature's class resource (its placement
// properties): pickup class names (null: none), the ammunition count and
// three extra values.
struct DropRecord {
  static constexpr uint32_t kOffset = 0x24;
  const char* weapon = nullptr;
  const char* item = nullptr;
  int32_t ammunition = 0;
  int32_t extras[3] = {0, 0, 0};

  static DropRecord Of(const vrk::Creature* creature);
};

// The drop tune (in the class's death section): the ammunition and extra
// pickup classes, and the ranges of the throw's distance, the height it
// starts above the creature and the apex height above that.
struct DropTune {
  static constexpr uint32_t kOffset = 0x584;
  const char* ammunitionClass = nullptr;
  const char* extraClass = nullptr;
  float distance[2] = {0.0f, 0.0f};
  float height[2] = {0.0f, 0.0f};
  float apex[2] = {0.0f, 0.0f};

  static DropTune Read(const AITune& tune);
};

// The start velocity of an item lobbed from height h with an apex a above
// it that lands d away (horizontally along angle, radians about z); with
// spread false it only goes up. A height of 0 or below gives no
// horizontal speed (the time of flight is unknown).
vrk::Vector3 DropVelocity(float h, float a, float d, float angle, bool spread);

// Throws out the creature's drops; how many items were made.
int32_t DropCreatureItems(AIWeaponSet* weapons, vrk::Creature* creature, const DropRecord& record,
                          const DropTune& tune);
// One dropped item of the class (nothing for an empty name); index counts
// the items thrown so far and moves on. The created pickup, or null.
vrk::Creature* SpawnDroppedItem(const char* className, vrk::Creature* creature, int32_t& index, int32_t count,
                                const DropTune& tune);

// One entry of the dropped-weapon list as the trimming sees it.
struct DroppedWeapon {
  const char* className = nullptr;  // null: no class (the count stops there)
  bool seenLately = false;          // drawn in this frame or the one before
};
// The entry to remove from a list holding more than 19: of the class with
// the most entries (the first such on a tie) the first entry not seen
// lately, else its first entry; -1 when none is to go.
int32_t ChooseDroppedWeaponToRemove(const std::vector<DroppedWeapon>& entries);
// The weapons dropped and still lying about.
int32_t DroppedWeaponCount();
// Forgets the dropped weapons (a new world).
void ClearDroppedWeapons();

}  // namespace sp
