// The natives of the value script classes: the "door" reference (looked up
// by name once per value) sending the door sides message, and the HUD
// messages of "hudmessage".
#pragma once
#include <cstdint>

#include "game/objects/GameMessages.h"  // DoorSides
#include "script/NativeType.h"

namespace vrk {
class Creature;
}

namespace game {

struct NamedCreatureValue;

// The creature of a door value. The first call looks the name up over the
// whole world and holds what it finds; later calls (and copies made after
// it) give that result without looking again. Null for a null value.
vrk::Creature* LookUpDoor(NamedCreatureValue* door);

// Looks the door up and sends it the door sides message {first, second,
// reset flag} synchronously; nothing when no creature is found.
void SendDoorSides(NamedCreatureValue* door, int32_t first, int32_t second, bool reset);

// "objective" natives (the value is the objective's id): 0 revealed, 1
// completed (false for an id the objective manager does not hold), 2
// reveal, 3 complete; the manager tells the HUD and plays its sounds.
// "objectivemarker" natives: 0 the marker's shown state, 1 (bool) sets it.
// Without an objective manager they read false and change nothing.
vrk::NativeFunction ObjectiveNative(int32_t index);
vrk::NativeFunction ObjectiveMarkerNative(int32_t index);
void BindObjectiveNatives(vrk::NativeType* type);
void BindObjectiveMarkerNatives(vrk::NativeType* type);

// "door" native 0 (first side, second side).
void BindDoorNatives(vrk::NativeType* type);

// "hudmessage" natives, forwarded to the player HUD (which does nothing
// before its Init): 0 (text id, colour address; a null colour shows
// nothing) the message line, the id lower-cased; 1 (int, id, id) a text
// pop-up; 2 (int, id, object) one naming the object's creature (its name
// after the last "/", lower-cased; nothing for a null object); 3 (int, id,
// id) one with an icon; 4 (int, id, id, id) one with a menu. Null for
// other indexes.
vrk::NativeFunction HudMessageNative(int32_t index);
void BindHudMessageNatives(vrk::NativeType* type);

}  // namespace game
