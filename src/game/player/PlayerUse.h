// The player's use target and action button: every step a ray from the eye
// looks for a usable creature in front of the player; an action press
// hands the target the use queries (own charges and ice picks are picked
// up, ladders are climbed, usable objects are used), reloads when there
// is nothing to use, and passes vehicles, hackable objects and locks on to
// their handlers.
#pragma once
#include <cstdint>

namespace vrk {
class Creature;
}

namespace game {

struct PlayerData;
class PlayerBehavior;

// The broadcast groups that classify a use target, in the order tested.
enum UseGroup : int {
  kUseGroupVehicle = 8,
  kUseGroupConsumed = 10,
  kUseGroupMultitool = 22,
  kUseGroupBombSite = 21,
  kUseGroupLock = 12,
  kUseGroupUsable = 16,
};

// The candidates the first steps of a press leave for the later ones.
struct ActionPress {
  bool pressed = false;
  bool handled = false;
  vrk::Creature* vehicle = nullptr;
  vrk::Creature* multitool = nullptr;
  vrk::Creature* bombSite = nullptr;
  vrk::Creature* lock = nullptr;
  vrk::Creature* usableGroup = nullptr;  // group 16
  vrk::Creature* usable = nullptr;       // answered the usable queries
  // Holding an object: the press puts it down. Otherwise a target that
  // answered the place message may be picked up.
  bool putDown = false;
  vrk::Creature* pickUp = nullptr;
};

void ClearUseTarget(PlayerData& data);
// Nothing while holding an object, on a ladder or seated in a vehicle.
void FindUseTarget(PlayerBehavior& player);

// The press's first steps (run before the state rules): the use queries to
// the target, the ladder, and the reload when nothing was used.
ActionPress BeginActionPress(PlayerBehavior& player);
// The candidate steps (run after the early state rules); true when the
// press reached a candidate, which skips the remaining state rules.
bool FinishActionPress(PlayerBehavior& player, ActionPress& press);

}  // namespace game
