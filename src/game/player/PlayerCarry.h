// Carrying: the player picks up light physical objects with the action
// button, holds them in front of the eye, puts them down with another
// press and throws them with the attack button. A dropped or thrown object
// is only ever let go at a place where it is not inside the world.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

class PlayerBehavior;
class PlayerTune;

// The object's mass (query 0x3000F) against the tune's limits: 0 light, 1
// heavy, 2 too heavy, 3 no object or no answer.
int32_t CarryClass(const PlayerTune& tune, vrk::Creature* object);
bool CanPickUp(PlayerBehavior& player, vrk::Creature* object);
bool TryPickUp(PlayerBehavior& player, vrk::Creature* object);
// Where the object is held: in front of the eye node by its largest box
// edge, moved by the tune's hold offset.
vrk::Vector3 HoldPoint(PlayerBehavior& player, vrk::Creature* object);
// End of tick: the held object follows the hold point.
void UpdateHeldObject(PlayerBehavior& player);
// A place to let the held object go: its hold pose, or the pose turned
// about the player; false when none is clear of the world.
bool FindCarryPlacement(PlayerBehavior& player, vrk::Vector3& position);
void PutDownHeldObject(PlayerBehavior& player, const vrk::Vector3& position);
void ThrowHeldObject(PlayerBehavior& player, const vrk::Vector3& position);
// The player died: put down where it fits, else just released.
void DropHeldObject(PlayerBehavior& player);
// Colour, collision and the handle given back; false when nothing is held.
bool ReleaseHeldObject(PlayerBehavior& player);

// The press's carry steps: a put-down request, or a pick-up candidate
// (outside the vehicle and kicker states).
void CarryPress(PlayerBehavior& player, bool putDown, vrk::Creature* pickUp);
// Every process step while holding: the attack button throws, and an
// object that can no longer be carried (or a dead player) lets go.
void CheckHeldObject(PlayerBehavior& player);

}  // namespace game
