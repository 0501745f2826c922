#include "world/WorldState.h"

#include <gtest/gtest.h>

#include "app/GameWorldStateListener.h"
#include "game/GameSounds.h"

#include <utility>
#include <vector>

namespace {

using vrk::ClearWorldStateFlags;
using vrk::GetWorldGateBit;
using vrk::GetWorldStateFlags;
using vrk::SetWorldStateFlags;

struct RecordingListener : vrk::WorldStateListener {
  std::vector<std::pair<uint32_t, uint32_t>> set, cleared;
  void OnFlagsSet(uint32_t oldFlags, uint32_t bits) override { set.emplace_back(oldFlags, bits); }
  void OnFlagsCleared(uint32_t oldFlags, uint32_t bits) override {
    cleared.emplace_back(oldFlags, bits);
  }
};

class WorldStateTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::ResetWorldState();
    vrk::g_worldStateListener = &listener_;
  }
  void TearDown() override { vrk::ResetWorldState(); }
  RecordingListener listener_;
};

TEST_F(WorldStateTest, ListenerHearsTheOldWordBeforeEachChange) {
  EXPECT_EQ(SetWorldStateFlags(0x1), 0);
  EXPECT_EQ(SetWorldStateFlags(0x40), 0);
  // Bits already set: answered 1, nothing told, nothing changed.
  EXPECT_EQ(SetWorldStateFlags(0x41), 1);
  // Partly set: still answered 1, and the new bit stays clear.
  EXPECT_EQ(SetWorldStateFlags(0x9), 1);
  EXPECT_EQ(SetWorldStateFlags(0x6), 0);
  ASSERT_EQ(listener_.set.size(), 3u);
  EXPECT_EQ(listener_.set[1], std::make_pair(0x1u, 0x40u));
  EXPECT_EQ(listener_.set[2], std::make_pair(0x41u, 0x6u));
  EXPECT_EQ(GetWorldStateFlags(), 0x47u);

  ClearWorldStateFlags(0x100);  // none of them set: nothing
  EXPECT_TRUE(listener_.cleared.empty());
  ClearWorldStateFlags(0x101);
  ASSERT_EQ(listener_.cleared.size(), 1u);
  EXPECT_EQ(listener_.cleared[0], std::make_pair(0x47u, 0x101u));
  EXPECT_EQ(GetWorldStateFlags(), 0x46u);
}

TEST_F(WorldStateTest, GateBitsFollowTheirMasks) {
  // For single flag bits, the gate bits whose masks hold them (written out
  // from the masks 0x3FF, 0xFB, 0x3F7, 0x3FF, 0x377, 0xF, 0x377, 0x1F7, 0x7).
  struct Case {
    uint32_t flag;
    uint32_t gates;
  };
  const Case cases[] = {
      {0x1, 0x1FF}, {0x4, 0x1FD}, {0x8, 0x02B}, {0x80, 0x08F}, {0x200, 0x05D}, {0x400, 0x000},
  };
  for (const Case& c : cases) {
    SetWorldStateFlags(c.flag);
    EXPECT_EQ(vrk::GetWorldGateBits(), c.gates) << "flag " << c.flag;
    for (int i = 0; i < vrk::kNumWorldGateBits; ++i) {
      EXPECT_EQ(GetWorldGateBit(i), ((c.gates >> i) & 1u) != 0) << "flag " << c.flag << " gate " << i;
    }
    ClearWorldStateFlags(c.flag);
    EXPECT_EQ(vrk::GetWorldGateBits(), 0u);
  }
  // Several flags: the union.
  SetWorldStateFlags(0x208);
  EXPECT_EQ(vrk::GetWorldGateBits(), 0x02Bu | 0x05Du);
  EXPECT_FALSE(GetWorldGateBit(-1));
  EXPECT_FALSE(GetWorldGateBit(9));
}

// The application's listener: single pausing flags pause the game's sounds,
// every clear resumes them (nested, never below 0).
TEST(GameWorldStateListenerTest, SinglePausingFlagsPauseTheGameSounds) {
  vrk::ResetWorldState();
  GameWorldStateListener listener;
  vrk::g_worldStateListener = &listener;
  static int switches = 0;
  static bool paused = false;
  switches = 0;
  SetGameSoundPauseSwitch([](bool p) {
    ++switches;
    paused = p;
  });

  for (uint32_t bits : {1u, 2u, 4u, 64u, 128u, 256u, 512u}) {
    SetWorldStateFlags(bits);
    EXPECT_EQ(GetGameSoundPauseCount(), 1) << bits;
    EXPECT_TRUE(paused) << bits;
    ClearWorldStateFlags(bits);
    EXPECT_EQ(GetGameSoundPauseCount(), 0) << bits;
    EXPECT_FALSE(paused) << bits;
  }
  EXPECT_EQ(switches, 14);

  for (uint32_t bits : {8u, 16u, 32u, 3u, 0x300u}) {
    SetWorldStateFlags(bits);
    EXPECT_EQ(GetGameSoundPauseCount(), 0) << bits;
    ClearWorldStateFlags(bits);  // resumes once: the count stays at 0
    EXPECT_EQ(GetGameSoundPauseCount(), 0) << bits;
  }
  EXPECT_EQ(switches, 14) << "nothing switched";

  // Nested: two pausing flags, the sounds play again after both clear.
  SetWorldStateFlags(1);
  SetWorldStateFlags(64);
  ClearWorldStateFlags(1);
  EXPECT_TRUE(paused);
  ClearWorldStateFlags(64);
  EXPECT_FALSE(paused);

  SetGameSoundPauseSwitch(nullptr);
  vrk::ResetWorldState();
}

}  // namespace
