// The world-state word: flags that pause the game or mark a cinematic, and
// nine gate bits derived from it that the per-frame update, rumble and other
// systems read to decide what runs. A listener (the application's) hears
// every change before it is made.
#pragma once
#include <cstdint>

#include "platform/WorldGate.h"

namespace vrk {

// Told of every change of the world-state word, with the word before the
// change and the bits being set or cleared.
class WorldStateListener {
 public:
  virtual ~WorldStateListener() = default;
  virtual void OnFlagsSet(uint32_t oldFlags, uint32_t bits) = 0;
  virtual void OnFlagsCleared(uint32_t oldFlags, uint32_t bits) = 0;
};

// The listener that start-up installs; null when none is.
extern WorldStateListener* g_worldStateListener;

inline constexpr int kNumWorldGateBits = 9;
// Gate bit i is set while the world-state word intersects mask i.
inline constexpr uint32_t kWorldGateMasks[kNumWorldGateBits] = {
    0x3FF, 0xFB, 0x3F7, 0x3FF, 0x377, 0xF, 0x377, 0x1F7, 0x7};

// Sets bits: returns 1 when any of them is already set (the word is
// unchanged and the listener not told); otherwise tells the listener, sets
// them, recomputes the gate bits and returns 0.
int SetWorldStateFlags(uint32_t bits);
// Clears bits: when any of them is set, tells the listener, clears them and
// recomputes the gate bits; otherwise nothing.
void ClearWorldStateFlags(uint32_t bits);
uint32_t GetWorldStateFlags();

// Recomputes the gate bits from the word: gate i is set when the word shares
// a bit with kWorldGateMasks[i]. The two operations above call it after every
// change; nothing else writes the gate bits.
void UpdateWorldStateGates();
// The derived word: bit i is gate bit i.
uint32_t GetWorldGates();

// One of the derived bits; false outside 0-8. The whole derived word is
// GetWorldGateBits (platform/WorldGate.h), which reads it from here once the
// flags have first changed.
bool GetWorldGateBit(int i);

// Back to the state before start-up: word and gate bits 0, no listener.
void ResetWorldState();

}  // namespace vrk
