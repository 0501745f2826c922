// The sound system's front for game code and scripts: the music variables
// and the music state of the global sound manager. Without a manager the
// calls do nothing and the state reads 0.
#pragma once
#include <cstdint>

namespace vrk {
namespace SoundSystem {

// Stores value's low byte in music variable index; an index outside 0..255
// is ignored (callers apply their own, tighter limits first).
void SetVariable(int32_t index, int32_t value);
// The music variable at index; 0 outside 0..255 or without a manager.
int32_t GetVariable(int32_t index);
void SetMusicState(int32_t state);
int32_t GetMusicState();

}  // namespace SoundSystem
}  // namespace vrk
