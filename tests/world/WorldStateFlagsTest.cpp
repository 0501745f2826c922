// World-state flags: the gate word recomputed from the reasons, and the
// listener told before each change.
#include "world/services/WorldState.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct RecordingListener : vrk::WorldStateListener {
  std::vector<std::pair<uint32_t, uint32_t>> set, cleared;
  void OnFlagsSet(uint32_t oldFlags, uint32_t bits) override { set.emplace_back(oldFlags, bits); }
  void OnFlagsCleared(uint32_t oldFlags, uint32_t bits) override { cleared.emplace_back(oldFlags, bits); }
};

class WorldStateFlagsTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::ResetWorldState();
    vrk::g_worldStateListener = &listener_;
  }
  void TearDown() override { vrk::ResetWorldState(); }
  RecordingListener listener_;
};

// A cinematic (reason 3) closes gates 0, 1, 3 and 5 only: creatures with
// state bit 16 keep running and so does the cinematic player (gate 6).
TEST_F(WorldStateFlagsTest, ACinematicClosesOnlyItsGates) {
  EXPECT_EQ(vrk::SetWorldStateFlags(0x8), 0);
  EXPECT_EQ(vrk::GetWorldGates(), (1u << 0) | (1u << 1) | (1u << 3) | (1u << 5));
  EXPECT_EQ(vrk::GetWorldGateBits(), vrk::GetWorldGates()) << "platform code reads the same word";
  vrk::ClearWorldStateFlags(0x8);
  EXPECT_EQ(vrk::GetWorldGates(), 0u);
}

// Each reason against each gate, from the masks.
TEST_F(WorldStateFlagsTest, EveryReasonClosesTheGatesWhoseMasksHoldIt) {
  for (int reason = 0; reason < 10; ++reason) {
    vrk::SetWorldStateFlags(1u << reason);
    for (int gate = 0; gate < vrk::kNumWorldGateBits; ++gate) {
      const bool closed = ((vrk::kWorldGateMasks[gate] >> reason) & 1u) != 0;
      EXPECT_EQ(vrk::GetWorldGateBit(gate), closed) << "reason " << reason << " gate " << gate;
    }
    vrk::ClearWorldStateFlags(1u << reason);
  }
  // Bits above 9 close no gate.
  vrk::SetWorldStateFlags(0xFFFFFC00u);
  EXPECT_EQ(vrk::GetWorldGates(), 0u);
}

TEST_F(WorldStateFlagsTest, ClearingBitsThatAreNotSetTellsNobody) {
  vrk::SetWorldStateFlags(0x40);
  vrk::ClearWorldStateFlags(0x8);
  EXPECT_TRUE(listener_.cleared.empty());
  EXPECT_EQ(vrk::GetWorldStateFlags(), 0x40u);
  EXPECT_EQ(vrk::SetWorldStateFlags(0x40), 1) << "already set";
  EXPECT_EQ(listener_.set.size(), 1u);
  vrk::ClearWorldStateFlags(0x48);
  ASSERT_EQ(listener_.cleared.size(), 1u);
  EXPECT_EQ(listener_.cleared[0], std::make_pair(0x40u, 0x48u));
  EXPECT_EQ(vrk::GetWorldGates(), 0u);
}

// The gates follow the reasons even when a change comes from elsewhere
// (a reset): recomputing gives the table's answer again.
TEST_F(WorldStateFlagsTest, UpdatingTheGatesRecomputesThemFromTheWord) {
  vrk::SetWorldStateFlags(0x104);
  const uint32_t gates = vrk::GetWorldGates();
  vrk::UpdateWorldStateGates();
  EXPECT_EQ(vrk::GetWorldGates(), gates);
  uint32_t expected = 0;
  for (int i = 0; i < vrk::kNumWorldGateBits; ++i)
    if ((0x104u & vrk::kWorldGateMasks[i]) != 0) expected |= 1u << i;
  EXPECT_EQ(gates, expected);
}

TEST_F(WorldStateFlagsTest, ListenerHearsTheOldWordBeforeEachChange) {
  EXPECT_EQ(vrk::SetWorldStateFlags(0x1), 0);
  EXPECT_EQ(vrk::SetWorldStateFlags(0x40), 0);
  // Bits already set: answered 1, nothing told, nothing changed.
  EXPECT_EQ(vrk::SetWorldStateFlags(0x41), 1);
  // Partly set: still answered 1, and the new bit stays clear.
  EXPECT_EQ(vrk::SetWorldStateFlags(0x9), 1);
  EXPECT_EQ(vrk::SetWorldStateFlags(0x6), 0);
  ASSERT_EQ(listener_.set.size(), 3u);
  EXPECT_EQ(listener_.set[1], std::make_pair(0x1u, 0x40u));
  EXPECT_EQ(listener_.set[2], std::make_pair(0x41u, 0x6u));
  EXPECT_EQ(vrk::GetWorldStateFlags(), 0x47u);

  vrk::ClearWorldStateFlags(0x100);  // none of them set: nothing
  EXPECT_TRUE(listener_.cleared.empty());
  vrk::ClearWorldStateFlags(0x101);
  ASSERT_EQ(listener_.cleared.size(), 1u);
  EXPECT_EQ(listener_.cleared[0], std::make_pair(0x47u, 0x101u));
  EXPECT_EQ(vrk::GetWorldStateFlags(), 0x46u);
}

TEST_F(WorldStateFlagsTest, GateBitsFollowTheirMasks) {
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
    vrk::SetWorldStateFlags(c.flag);
    EXPECT_EQ(vrk::GetWorldGateBits(), c.gates) << "flag " << c.flag;
    for (int i = 0; i < vrk::kNumWorldGateBits; ++i) {
      EXPECT_EQ(vrk::GetWorldGateBit(i), ((c.gates >> i) & 1u) != 0) << "flag " << c.flag << " gate " << i;
    }
    vrk::ClearWorldStateFlags(c.flag);
    EXPECT_EQ(vrk::GetWorldGateBits(), 0u);
  }
  // Several flags: the union.
  vrk::SetWorldStateFlags(0x208);
  EXPECT_EQ(vrk::GetWorldGateBits(), 0x02Bu | 0x05Du);
  EXPECT_FALSE(vrk::GetWorldGateBit(-1));
  EXPECT_FALSE(vrk::GetWorldGateBit(9));
}

}  // namespace
