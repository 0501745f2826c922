#include "app/GameWorldStateListener.h"

#include "game/core/GameSounds.h"

void GameWorldStateListener::OnFlagsSet(uint32_t /*oldFlags*/, uint32_t bits) {
  switch (bits) {
    case 1: case 2: case 4: case 64: case 128: case 256: case 512:
      PauseGameSounds(1);
      break;
    default:
      break;
  }
}

void GameWorldStateListener::OnFlagsCleared(uint32_t /*oldFlags*/, uint32_t /*bits*/) { PauseGameSounds(0); }
