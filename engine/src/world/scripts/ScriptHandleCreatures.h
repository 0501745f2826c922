// What the script handles need of creatures: the owner creature of a
// creature script object, the creature of a "creature" value, a creature's
// position, its messages and its per-frame processing.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {

class Creature;
class ScriptObject;

namespace handle_creatures {

// The script object an object argument (slot i) names, or null (the
// address is checked against the collector's table).
ScriptObject* ObjectArgument(const int32_t* arguments, int i);
// The owner creature of a creature script object; null for other objects
// and for one without owner.
Creature* OwnerCreature(ScriptObject* object);
// The live creature of a "creature" value (a weak reference), or null.
Creature* CreatureOfValue(const void* creatureValue);
// The translation of the creature's world matrix (of the default matrix when
// it has none).
Vector4 Translation(const Creature* creature);
// Sends an engine message (dispatch mode 0) with payload.
void Send(Creature* creature, uint32_t id, void* payload);
// The creature is processed every frame with the frame's dt from now on.
void ProcessEveryFrame(Creature* creature);

}  // namespace handle_creatures
}  // namespace vrk
