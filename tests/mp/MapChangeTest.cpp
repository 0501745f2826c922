// Map changes the session asks for: only maps of the multiplayer map list
// load, and a cycle index from a peer stays inside the cycle. Where the map
// stands as it loads and goes, the player leaving behind a fade, and the
// pass over a map list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MapList.h"
#include "app/ObjectListRecord.h"
#include "mp/MPGameData.h"
#include "mp/NetMapStateManager.h"
#include "net/ddl/GameDDL.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "support/ResourceRead.h"
#include "tools/MapListWriter.h"
#include "tools/ResourceWriter.h"
#include "ui/HUDManager.h"
#include "world/creatures/StateStream.h"

namespace {

TEST(MapChangeTest, OnlyListedMapsOfTheCycleLoad) {
  console::test::RunOnEe([] {
    NetMapStateManager::Create();
    MPMapList list;
    list.AddMap(vrk::Symbol("yard*"));
    list.AddMap(vrk::Symbol("sample"));
    const uint32_t yard = MPMapList::MapId("yard*");
    DDSessionDesc desc;
    desc.m_gameType = 2;
    desc.m_mapCycle.Append(static_cast<int32_t>(yard));
    desc.m_mapCycle.Append(4711);  // no map of the list
    desc.m_mapCycle.Append(static_cast<int32_t>(MPMapList::MapId("sample")));

    EXPECT_TRUE(NetMapStateManager::LoadCycleMap(&list, desc, 0));
    EXPECT_STREQ(NetMapStateManager::Get()->GetCurrentMap().GetText(), "yard_ctf");
    const struct {
      const MPMapList* list;
      int32_t index;
    } refused[] = {{&list, 1}, {&list, 3}, {&list, -1}, {&list, 0x7FFFFFFF}, {nullptr, 2}};
    for (const auto& r : refused) {
      EXPECT_FALSE(NetMapStateManager::LoadCycleMap(r.list, desc, r.index)) << r.index;
      EXPECT_STREQ(NetMapStateManager::Get()->GetCurrentMap().GetText(), "yard_ctf") << "the running map stays";
    }
    EXPECT_TRUE(NetMapStateManager::LoadCycleMap(&list, desc, 2));
    EXPECT_STREQ(NetMapStateManager::Get()->GetCurrentMap().GetText(), "sample");
    EXPECT_FALSE(NetMapStateManager::LoadListedMap(&list, MPMapList::MapId("yard"), 0)) << "the id of the full name";
    NetMapStateManager::UnloadMap();
    NetMapStateManager::Destroy();
  });
}

// A map comes up loaded; leaving fades the screen out first, and only then
// does the map go (once); a map in another transition cannot be left.
TEST(MapChangeTest, LeavingWaitsForTheFadeThenUnloads) {
  console::test::RunOnEe([] {
    NetMapStateManager::Create();
    NetMapStateManager& maps = *NetMapStateManager::Get();
    EXPECT_EQ(maps.GetLoadState(), NetMapStateManager::kNone);
    EXPECT_FALSE(NetMapStateManager::RequestLeave()) << "no map";

    ObjectListRecord record(vrk::Symbol("nowhere"));
    testing::internal::CaptureStderr();
    record.Load(vrk::StateReader::Empty());  // a map with no region is still a map
    testing::internal::GetCapturedStderr();
    SetCurrentMapRecord(&record);
    NetMapStateManager::LoadMap(vrk::Symbol("nowhere"));
    EXPECT_EQ(maps.GetLoadState(), NetMapStateManager::kLoaded);
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kRunning);

    HUDManager::Create();
    ASSERT_TRUE(NetMapStateManager::RequestLeave());
    EXPECT_EQ(maps.GetLoadState(), NetMapStateManager::kUnloadRequested);
    EXPECT_EQ(record.GetPendingTransition(), ObjectListRecord::kLeave);
    EXPECT_TRUE(HUDManager::Get()->IsFading());
    EXPECT_FALSE(NetMapStateManager::RequestLeave()) << "already leaving";
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kRunning) << "the screen still fades";
    EXPECT_STREQ(maps.GetCurrentMap().GetText(), "nowhere");
    HUDManager::Get()->Update(1.1f);
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kFinished);
    EXPECT_EQ(maps.GetLoadState(), NetMapStateManager::kNone);
    EXPECT_TRUE(maps.GetCurrentMap().IsEmpty());
    EXPECT_EQ(maps.GetLoadedCounter(), -1);
    EXPECT_EQ(record.GetState(), ObjectListRecord::kLoaded);
    EXPECT_EQ(record.GetPendingTransition(), ObjectListRecord::kNoTransition);
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kNoMap) << "finished once";

    // The map is in the middle of another transition: leaving is refused.
    NetMapStateManager::LoadMap(vrk::Symbol("nowhere"));
    ASSERT_TRUE(record.RequestTransition(ObjectListRecord::kLeave));
    EXPECT_FALSE(NetMapStateManager::RequestLeave());
    EXPECT_EQ(maps.GetLoadState(), NetMapStateManager::kLoaded);

    HUDManager::Destroy();
    SetCurrentMapRecord(nullptr);
    NetMapStateManager::UnloadMap();
    NetMapStateManager::Destroy();
  });
}

// Quitting while a respawn fades out: the leave takes the fade over and the
// map goes once it ends, without the respawn; a respawn asked for while
// leaving is refused.
int s_restarts = 0;
bool CountRestart() {
  ++s_restarts;
  return true;
}

TEST(MapChangeTest, LeavingDuringARespawnFadeLeavesInstead) {
  console::test::RunOnEe([] {
    NetMapStateManager::Create();
    NetMapStateManager& maps = *NetMapStateManager::Get();
    ObjectListRecord record(vrk::Symbol("nowhere"));
    testing::internal::CaptureStderr();
    record.Load(vrk::StateReader::Empty());
    testing::internal::GetCapturedStderr();
    SetCurrentMapRecord(&record);
    NetMapStateManager::LoadMap(vrk::Symbol("nowhere"));
    HUDManager::Create();
    ObjectListRecord::SetRestartHook(&CountRestart);
    s_restarts = 0;

    ASSERT_TRUE(record.RequestTransition(ObjectListRecord::kRespawn));
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kRunning);
    HUDManager::Get()->Update(0.5f);
    ASSERT_TRUE(NetMapStateManager::RequestLeave()) << "the quit is not lost";
    EXPECT_EQ(maps.GetLoadState(), NetMapStateManager::kUnloadRequested);
    EXPECT_EQ(record.GetPendingTransition(), ObjectListRecord::kLeave);
    EXPECT_FALSE(record.RequestTransition(ObjectListRecord::kRespawn)) << "leaving";
    EXPECT_FALSE(NetMapStateManager::RequestLeave()) << "already leaving";
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kRunning) << "the same fade runs on";
    HUDManager::Get()->Update(0.6f);
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kFinished);
    EXPECT_EQ(s_restarts, 0) << "no respawn";
    EXPECT_TRUE(maps.GetCurrentMap().IsEmpty());
    EXPECT_EQ(NetMapStateManager::Update(0.1f), NetMapStateManager::kNoMap);

    ObjectListRecord::SetRestartHook(nullptr);
    HUDManager::Destroy();
    SetCurrentMapRecord(nullptr);
    NetMapStateManager::Destroy();
  });
}

// The pass over a map list loads and unloads each of its maps in order and
// leaves none loaded; a list not there loads nothing.
TEST(MapChangeTest, AMapListPassLoadsEachOfItsMaps) {
  console::test::RunOnEe([] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    MapList::Create();
    NetMapStateManager::Create();
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    ASSERT_TRUE(tools::AppendMapList(body, {"first", "second"}, locals));
    vrk::RefPtr<vrk::RefObject> list = testsupport::ReadThrough(*MapList::Get(), body.Data(), locals, "rotation");
    ASSERT_NE(list.Get(), nullptr);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    NetMapStateManager::CycleMapList(vrk::Symbol("rotation"));
    NetMapStateManager::CycleMapList(vrk::Symbol("elsewhere"));
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t first = out.find("map list rotation: map first");
    const size_t second = out.find("map list rotation: map second");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_NE(errors.find("level first: no region"), std::string::npos) << "each map was loaded: " << errors;
    EXPECT_NE(errors.find("no map list \"elsewhere\""), std::string::npos) << errors;
    EXPECT_TRUE(NetMapStateManager::Get()->GetCurrentMap().IsEmpty());
    EXPECT_EQ(NetMapStateManager::Get()->GetLoadState(), NetMapStateManager::kNone);
    EXPECT_EQ(GetCurrentMapRecord(), nullptr);

    list = nullptr;
    NetMapStateManager::Destroy();
    MapList::Destroy();
    if (ownStreams) DestroyStreamManager();
  });
}

}  // namespace
