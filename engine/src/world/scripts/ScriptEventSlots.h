// The creaturescript class's cached event slots and variable offsets. The
// creaturescript native type writes them when it binds its class; until then
// the slots are -1 (no event) and the offsets 0.
#pragma once
#include <cstdint>

namespace vrk {

// Dispatch slots of the events FireScriptEvent calls: the event without an
// argument (fired when an engine animation ends) and the timer event (one
// argument, fired by the script timer).
extern int32_t g_creatureEventSlotNoArg;
extern int32_t g_creatureEventSlotTimer;
// Offsets in creature script instance data of the members the engine
// behaviours read (animation-running byte and friends).
extern uint16_t g_creatureVarOffset[3];

}  // namespace vrk
