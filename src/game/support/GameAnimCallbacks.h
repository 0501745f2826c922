// The game's own animation functions, numbered after the engine's in the
// game's function tables: layer callbacks (a random blend of two
// animations), events fired at animation frames (sounds on the animated
// creature, timed path keys, rumble, game messages to the creature),
// creature queries, and two small objects kept with a class's data.
//
// Arguments are typed values of the animation class: argument k is value k
// after the first, and a value that does not lie inside the class names
// nothing (the function then does nothing).
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "anim/AnimFunctionRegistry.h"

namespace vrk {
class AnimLayerPlayer;
class Creature;
class ResourceInput;
}  // namespace vrk

namespace game {

// ---- Layer callbacks (kind 0) ----
// Values: 0 slot A, 1 state A, 2 slot B, 3 state B, 4 layer, 5 the blend's
// bone priority. Blends the two states on the layer with a random weight x
// for A and 1 - x for B, and remembers the layer.
void StartRandomBlend(const void* argument, vrk::AnimLayerPlayer* player, void* context);
// Value 2: the layer to clear; the random blend is forgotten.
void StopRandomBlend(const void* argument, vrk::AnimLayerPlayer* player, void* context);

// ---- Events (kind 2) ----
// Values: 0 sound, 1 a word announced with it (message 0x30024 when the
// sound may be announced). Played at the creature when exactly one listener
// is registered and the creature is nearer than the audible range.
void PlayCreatureSound(const void* argument, void* context, float from, float to);
// Values: 0 key, 1 sound, 2 the node the sound follows. At most one tracked
// sound per key and creature: the same sound again keeps it, another
// replaces it.
void PlayTrackedSound(const void* argument, void* context, float from, float to);
// Values: 0 duration, 1 a 16-byte vector (a parameter record): one timed
// path key to the creature (message 0x30021).
void AddPathTrackKey(const void* argument, void* context, float from, float to);
// The table's empty events.
void NoGameEvent(const void* argument, void* context, float from, float to);
// Messages to the creature (payloads from the values named).
void SendAnimSignal(const void* argument, void* context, float from, float to);      // 0x7008A
void SendGunState(const void* argument, void* context, float from, float to);        // 0x70081 {0, false}
void PlayRumbleEvent(const void* argument, void* context, float from, float to);     // rumble 0 (text)
void StopRumbleEvent(const void* argument, void* context, float from, float to);     // rumble 0 (text)
void SendContact(const void* argument, void* context, float from, float to);         // 0x70027 {0, 0, 1}
void SendContactWord(const void* argument, void* context, float from, float to);     // 0x70027 {0, 2, 1}
void SendFireEvent(const void* argument, void* context, float from, float to);       // 0x70026
void SendReloadEvent(const void* argument, void* context, float from, float to);     // 0x70071
void SendAnimToggle(const void* argument, void* context, float from, float to);      // 0x7004C {0}
void SendViewDisplayFlag(const void* argument, void* context, float from, float to); // 0x7004A {0}

// ---- Creature queries (kind 3) ----
// True only when the creature handles the query and answers yes.
bool AnimStateQueryHolds(const vrk::AnimClassData* data, vrk::AnimLayerPlayer* player, const void* argument,
                         const vrk::AnimState* state, void* context);  // 0x70047
bool MayInteractHolds(const vrk::AnimClassData* data, vrk::AnimLayerPlayer* player, const void* argument,
                      const vrk::AnimState* state, void* context);  // 0x70024

// ---- Objects kept with a class's data (kinds 4 and 5) ----
// Each refers to one state of its owner's class; saved, the reference is
// the state's index encoded as 2 x index + 1 (0: none).
class GameAnimEntryObject : public vrk::AnimCustomData {
 public:
  const vrk::AnimState* GetEntry() const { return entry_; }
  int32_t GetEncodedEntry() const { return encoded_; }
  // The entry as saved: 2 x its index in owner's states + 1; 0 without one
  // or for an entry not of the owner.
  int32_t EncodeEntry(const vrk::AnimClassData& owner) const;
  // The saved value back into an entry; one that names no state of the
  // owner (or 0) leaves none.
  void DecodeEntry(const vrk::AnimClassData& owner);
  void Resolve(vrk::AnimClassData& data) override { DecodeEntry(data); }
  // The owner's state index, or none when it lies outside the states.
  void SetEntry(const vrk::AnimClassData& owner, int32_t index);

 protected:
  const vrk::AnimState* entry_ = nullptr;
  int32_t encoded_ = 0;
};

class GameAnimValueObject : public GameAnimEntryObject {
 public:
  int32_t value = 0;
  uint8_t flag = 0;
  // value, then the encoded entry.
  void Load(vrk::ResourceInput& input);
};

class GameAnimPairObject : public GameAnimEntryObject {
 public:
  int32_t valueA = 0;
  int32_t valueB = 0;
  uint8_t bytes[2] = {0, 0};
  // valueA, valueB, then the encoded entry.
  void Load(vrk::ResourceInput& input);
};

// Values: 0 state index of the owner, 1 value (and 2 the second value).
vrk::AnimCustomData* MakeGameAnimValueObject(vrk::AnimClassData* owner, void* unused, const void* argument);
vrk::AnimCustomData* MakeGameAnimPairObject(vrk::AnimClassData* owner, void* unused, const void* argument);
vrk::AnimCustomData* ReadGameAnimValueObject(vrk::ResourceInput& input);
vrk::AnimCustomData* ReadGameAnimPairObject(vrk::ResourceInput& input);

}  // namespace game
