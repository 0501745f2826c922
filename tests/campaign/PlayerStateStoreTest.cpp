// The player's three carried blocks keep to their budgets (global 500,
// mission 32, map 29 bytes): a state that does not fit is refused and the
// block keeps what it held; saved blocks read back into the same bytes, and
// a saved block larger than its budget is refused without upsetting what
// follows it. Also the fallen-name list's saved form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sp/flow/PlayerStateStore.h"
#include "support/EeRunner.h"
#include "world/creatures/StateStream.h"

namespace {

using sp::PlayerStateStore;

// Writes n bytes of value v into each scope's writer.
struct Fill {
  uint32_t n[3];
  uint8_t v;
};

void WriteFill(void* context, vrk::StateWriter& global, vrk::StateWriter& mission, vrk::StateWriter& map) {
  const Fill& fill = *static_cast<const Fill*>(context);
  vrk::StateWriter* writers[3] = {&global, &mission, &map};
  for (int s = 0; s < 3; ++s)
    for (uint32_t i = 0; i < fill.n[s]; ++i) writers[s]->WriteByte(fill.v);
}

std::vector<uint8_t> Block(const PlayerStateStore& store, int scope) {
  return std::vector<uint8_t>(store.GetBlock(scope), store.GetBlock(scope) + store.GetBlockSize(scope));
}

TEST(PlayerStateStore, AStateThatDoesNotFitItsBlockIsRefusedAndTheBlockKeepsItsLastState) {
  console::test::RunOnEe([] {
    PlayerStateStore store;
    Fill full{{500, 32, 29}, 0x11};
    EXPECT_TRUE(store.CaptureWith(&WriteFill, &full));
    EXPECT_EQ(Block(store, PlayerStateStore::kGlobal), std::vector<uint8_t>(500, 0x11));
    EXPECT_EQ(Block(store, PlayerStateStore::kMission), std::vector<uint8_t>(32, 0x11));
    EXPECT_EQ(Block(store, PlayerStateStore::kMap), std::vector<uint8_t>(29, 0x11));

    // One byte over in the global and map scopes: those two keep the last
    // state, the mission scope takes its new one.
    struct Case {
      Fill fill;
      std::vector<uint8_t> global, mission, map;
    };
    const Case cases[] = {
        {{{501, 3, 30}, 0x22}, std::vector<uint8_t>(500, 0x11), std::vector<uint8_t>(3, 0x22), std::vector<uint8_t>(29, 0x11)},
        {{{0, 33, 0}, 0x33}, {}, std::vector<uint8_t>(3, 0x22), {}},
    };
    for (const Case& c : cases) {
      Fill fill = c.fill;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(store.CaptureWith(&WriteFill, &fill));
      EXPECT_NE(testing::internal::GetCapturedStderr().find("does not fit"), std::string::npos);
      EXPECT_EQ(Block(store, PlayerStateStore::kGlobal), c.global);
      EXPECT_EQ(Block(store, PlayerStateStore::kMission), c.mission);
      EXPECT_EQ(Block(store, PlayerStateStore::kMap), c.map);
    }
  });
}

TEST(PlayerStateStore, BlocksReadBackAndAnOversizedSavedBlockIsRefused) {
  console::test::RunOnEe([] {
    PlayerStateStore store;
    Fill fill{{7, 32, 5}, 0x5A};
    ASSERT_TRUE(store.CaptureWith(&WriteFill, &fill));
    std::vector<uint8_t> buffer(1024);
    vrk::StateWriter writer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    store.SaveGlobal(writer);
    store.SaveMission(writer);
    store.SaveMap(writer);
    // A mission block one byte over its budget, then a value after it.
    writer.BeginBlock();
    for (int i = 0; i < 33; ++i) writer.WriteByte(0xEE);
    writer.EndBlock();
    writer.WriteInt(0x600D);
    ASSERT_FALSE(writer.Overflowed());

    PlayerStateStore copy;
    vrk::StateReader reader(buffer.data(), writer.GetOffset());
    copy.RestoreGlobal(reader);
    copy.RestoreMission(reader);
    copy.RestoreMap(reader);
    for (int scope = 0; scope < PlayerStateStore::kScopeCount; ++scope) EXPECT_EQ(Block(copy, scope), Block(store, scope));
    testing::internal::CaptureStderr();
    copy.RestoreMission(reader);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("passes its 32"), std::string::npos);
    EXPECT_EQ(Block(copy, PlayerStateStore::kMission), std::vector<uint8_t>(32, 0x5A)) << "the last state is kept";
    EXPECT_EQ(reader.ReadInt(0), 0x600D) << "the refused block is passed over";

    // An empty reader (a fresh start) empties the blocks.
    copy.RestoreGlobal(vrk::StateReader::Empty());
    EXPECT_EQ(copy.GetBlockSize(PlayerStateStore::kGlobal), 0u);
  });
}

TEST(FallenNameList, SavedNamesReadBackAndADamagedCountReadsNone) {
  console::test::RunOnEe([] {
    for (int32_t id : {42, 7, 42, 19}) sp::FallenNameList::Add(id);
    sp::FallenNameList::Sort();
    std::vector<uint8_t> buffer(64);
    vrk::StateWriter writer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    sp::FallenNameList::Save(writer);
    sp::FallenNameList::Names().Clear();
    vrk::StateReader reader(buffer.data(), writer.GetOffset());
    sp::FallenNameList::Load(reader);
    const vrk::Array<int32_t>& names = sp::FallenNameList::Names();
    ASSERT_EQ(names.GetCount(), 4);
    EXPECT_EQ(names[0], 7);
    EXPECT_EQ(names[3], 42);

    // A count larger than the state holds: nothing is read, and the reader
    // answers defaults from then on.
    vrk::StateWriter bad(buffer.data(), static_cast<uint32_t>(buffer.size()));
    bad.WriteInt(1000);
    bad.WriteInt(5);
    vrk::StateReader damaged(buffer.data(), bad.GetOffset());
    testing::internal::CaptureStderr();
    sp::FallenNameList::Load(damaged);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fallen names"), std::string::npos);
    EXPECT_EQ(sp::FallenNameList::Names().GetCount(), 0);
    EXPECT_TRUE(damaged.Failed());
    sp::FallenNameList::Release();
  });
}

}  // namespace
