// Map changes the session asks for: only maps of the multiplayer map list
// load, and a cycle index from a peer stays inside the cycle.
#include <gtest/gtest.h>

#include "mp/MPGameData.h"
#include "mp/NetMapStateManager.h"
#include "net/ddl/GameDDL.h"
#include "support/EeRunner.h"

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

}  // namespace
