// The application's world-state listener and the game's sounds.
#include "app/GameWorldStateListener.h"

#include <gtest/gtest.h>

#include "game/core/GameSounds.h"
#include "world/services/WorldState.h"

namespace {

using vrk::ClearWorldStateFlags;
using vrk::SetWorldStateFlags;

// The application's listener: single pausing flags pause the game's sounds,
// every clear resumes them (nested, never below 0).
TEST(GameWorldStateListenerTest, SinglePausingFlagsPauseTheGameSounds) {
  vrk::ResetWorldState();
  GameWorldStateListener listener;
  vrk::g_worldStateListener = &listener;
  for (uint32_t bits : {1u, 2u, 4u, 64u, 128u, 256u, 512u}) {
    SetWorldStateFlags(bits);
    EXPECT_EQ(GetGameSoundPauseCount(), 1) << bits;
    ClearWorldStateFlags(bits);
    EXPECT_EQ(GetGameSoundPauseCount(), 0) << bits;
  }

  for (uint32_t bits : {8u, 16u, 32u, 3u, 0x300u}) {
    SetWorldStateFlags(bits);
    EXPECT_EQ(GetGameSoundPauseCount(), 0) << bits;
    ClearWorldStateFlags(bits);  // resumes once: the count stays at 0
    EXPECT_EQ(GetGameSoundPauseCount(), 0) << bits;
  }

  // Nested: two pausing flags, the sounds play again after both clear.
  SetWorldStateFlags(1);
  SetWorldStateFlags(64);
  ClearWorldStateFlags(1);
  EXPECT_EQ(GetGameSoundPauseCount(), 1);
  ClearWorldStateFlags(64);
  EXPECT_EQ(GetGameSoundPauseCount(), 0);

  vrk::ResetWorldState();
}

}  // namespace
