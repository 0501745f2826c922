// The engine's built-in action functions of animation classes. The default
// registry numbers the first five 0 to 4; the stream actions take their
// places in a game registry's table. An action's argument is the first of
// its typed values in the class; "word 2k" of the argument record is the
// value of typed value k.
#pragma once
#include <cstdint>

namespace vrk {

class AnimClassData;
class AnimLayerPlayer;
struct AnimTypedValue;

// The next clip starts where the current one stands.
void KeepClipTime(const void* argument, AnimLayerPlayer* player, void* context);
// The same, with in and out offsets (f32 values 0 and 1).
void KeepClipTimeWithOffsets(const void* argument, AnimLayerPlayer* player, void* context);
// The snapshot mode of the instance's layer-filter table (value 0).
void SetLayerTableOption(const void* argument, AnimLayerPlayer* player, void* context);
// The instance's motion layer (value 0).
void SetMotionLayer(const void* argument, AnimLayerPlayer* player, void* context);
// Opens the stream named by the text of value 0 and attaches it to the
// player's instance; DetachStream attaches none.
void AttachStreamByName(const void* argument, AnimLayerPlayer* player, void* context);
void DetachStream(const void* argument, AnimLayerPlayer* player, void* context);

// Typed value k of an action's argument, or null when the argument has no
// such value inside the player's class.
const AnimTypedValue* GetActionValue(const void* argument, const AnimLayerPlayer* player, int32_t k);
// The same for an argument of data's typed values: null when the record
// does not lie inside them whole up to value k.
const AnimTypedValue* GetClassValue(const void* argument, const AnimClassData* data, int32_t k);

}  // namespace vrk
