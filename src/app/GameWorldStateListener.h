// The application's world-state listener: the game's sounds pause while a
// single pausing world-state flag is set and resume when flags are cleared.
#pragma once
#include <cstdint>

#include "world/services/WorldState.h"

class GameWorldStateListener : public vrk::WorldStateListener {
 public:
  // Pauses the game's sounds when bits is exactly one of 1, 2, 4, 64, 128,
  // 256 or 512; any other value (8, 16, 32, several bits) does nothing.
  void OnFlagsSet(uint32_t oldFlags, uint32_t bits) override;
  // Resumes the game's sounds (nested: only the last resume acts).
  void OnFlagsCleared(uint32_t oldFlags, uint32_t bits) override;
};
