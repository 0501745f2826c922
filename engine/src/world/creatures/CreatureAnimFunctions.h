// The engine's animation functions that act on creatures, for the game's
// function tables: actions (argument, layer player, context) run on state
// changes, events (argument, context, time from, time to) when a clip's
// time passes them. The context is the creature that owns the animation
// instance. Argument value k is typed value k of the function's record in
// its animation class; a value the class does not hold makes the function
// do nothing, as does a missing creature, sound, effect or entry.
//
// What events start on a creature (sounds and effects) is kept in its
// animation event slots (component 11) by event id: sounds as kind 0,
// effects as kind 1; a table left with no entry is removed.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"

namespace vrk {

class AnimLayerPlayer;
class Creature;
struct AnimTypedValue;

// Payload of the linked-creature query (engine message 0x30000) that
// PlayStateOnLayer sends to its creature: the query id, and the creature
// the handler names in answer (none when it names none).
struct LinkedCreatureQuery {
  int32_t query = 0;
  WeakRef answer;
};

// Value k of an event's argument, or null unless the argument lies inside
// the class of one of the creature's layers with a value k.
const AnimTypedValue* GetEventValue(const void* argument, Creature* creature, int32_t k);

// ---- Actions ----
// Values: 0 query id, 1 external animation name (text), 2 state index,
// 3 layer. Plays the linked creature's animation of that name when the
// query names one that has it, else the class's state of that index, on
// the layer of the player's instance.
void PlayStateOnLayer(const void* argument, AnimLayerPlayer* player, void* context);
// Value 0: the id of the sound (RemoveAttachment) or effect
// (RemoveAttachment2) entry to end and remove.
void RemoveAttachment(const void* argument, AnimLayerPlayer* player, void* context);
void RemoveAttachment2(const void* argument, AnimLayerPlayer* player, void* context);

// The distance within which PlaySoundNearby plays its sound: the largest
// float until a region sets it.
void SetNearbySoundDistance(float distance);
float GetNearbySoundDistance();

// ---- Events ----
// Value 0: a sound, played at the creature when exactly one listener is
// registered and the creature is strictly nearer to it than the nearby
// distance.
void PlaySoundNearby(const void* argument, void* context, float from, float to);
// Value 0: a sound, played without a position.
void PlaySoundEvent(const void* argument, void* context, float from, float to);
// Values: 0 id, 1 sound. Keeps the sound entry id when its sound is that
// sound; otherwise starts the sound on the creature and enters it.
void StartAttachedSound(const void* argument, void* context, float from, float to);
// Value 0: the sound entry id to end and remove.
void StopAttachedSound(const void* argument, void* context, float from, float to);
// Values: 0 effect, 1 marker key (below 0: none). An effect at the
// creature, attached to the marker or else to the creature.
void SpawnAtCreature(const void* argument, void* context, float from, float to);
// Values: 0 effect, 1 node id. An effect attached to the node.
void SpawnAtCreatureNode(const void* argument, void* context, float from, float to);
// Values: 0 id, 1 effect, 2 marker key; as SpawnAtCreature, entered as
// effect entry id (an effect held there before is ended).
void AttachSpawned(const void* argument, void* context, float from, float to);
// Values: 0 id, 1 effect, 2 node id; as SpawnAtCreatureNode, entered.
void AttachSpawnedAtNode(const void* argument, void* context, float from, float to);
// Value 0: the effect entry id to end and remove.
void RemoveAttached(const void* argument, void* context, float from, float to);
// Value 0: a name (text), sent to the creature as engine message 0x30001.
void SendNamedMessage(const void* argument, void* context, float from, float to);

}  // namespace vrk
