// The game flow's states without maps: the best time of each map, the
// memorial map that offers no save, the "Select Mission" menu and its
// choice, and the requests that only a running map may take.
#include <gtest/gtest.h>

#include <string>

#include "foundation/SymbolManager.h"
#include "sp/flow/GameFlowManager.h"
#include "support/EeRunner.h"
#include "ui/UIPopupMenu.h"
#include "world/creatures/StateStream.h"

namespace {

template <class F>
void OnEe(F f) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    f();
    sp::FallenNameList::Release();
    vrk::SymbolManager::Release();
  });
}

vrk::RefPtr<sp::GameFlow> Flow(std::initializer_list<const char*> missions) {
  vrk::RefPtr<sp::GameFlow> flow = new (sp::GameFlow::kCategory) sp::GameFlow(vrk::Symbol("sample"));
  for (const char* mission : missions) flow->missions.Add(vrk::Symbol(mission));
  return flow;
}

TEST(FlowStates, AMapKeepsItsBestTime) {
  OnEe([] {
    vrk::RefPtr<sp::GameFlow> flow = Flow({"training"});
    sp::GlobalState global(flow.Get());
    global.RecordLevelTime(90.0f);
    global.RecordLevelTime(120.0f);
    global.RecordLevelTime(95.0f);
    ASSERT_EQ(global.GetLevelTimes().GetCount(), 1);
    EXPECT_FLOAT_EQ(global.GetLevelTimes()[0].seconds, 90.0f);
  });
}

TEST(FlowStates, AMapNamedWithMemorialIsTheMemorialMap) {
  OnEe([] {
    vrk::RefPtr<sp::MissionData> data = new (sp::MissionData::kCategory) sp::MissionData(vrk::Symbol("escape"));
    for (const char* map : {"the_memorial_hall", "memo_room", "roof"}) {
      data->maps.Add(vrk::Symbol(map));
      data->saveOnEntry.Add(1);
    }
    sp::MissionState mission(data.Get());
    EXPECT_TRUE(mission.IsMemorialMap(0));
    EXPECT_FALSE(mission.IsMemorialMap(1)) << "part of the word is not enough";
    EXPECT_FALSE(mission.IsMemorialMap(2));
    EXPECT_FALSE(mission.IsMemorialMap(3)) << "past the maps";
    EXPECT_EQ(mission.FindMap(vrk::Symbol("roof")), 2);
    // Nothing runs: a map change is refused.
    EXPECT_EQ(mission.ScheduleMapChange(vrk::Symbol("roof"), vrk::Symbol()), 2);
    EXPECT_EQ(mission.GetCurrentMap(), nullptr);
  });
}

TEST(FlowStates, TheSelectMissionMenuListsTheMissionsAndItsChoiceIsLoaded) {
  OnEe([] {
    sp::FlowRequest request;
    request.flowMode = sp::kStartMenu;
    // A game flow without missions opens an empty menu.
    vrk::RefPtr<sp::GameFlow> empty = Flow({});
    sp::GlobalState none(empty.Get());
    none.Load(vrk::StateReader::Empty(), &request);
    EXPECT_EQ(none.GetState(), sp::GlobalState::kMenu);
    ASSERT_NE(none.GetMenu(), nullptr);
    EXPECT_EQ(none.GetMenu()->GetItemCount(), 0);
    EXPECT_STREQ(none.GetMenu()->title.CStr(), "Select Mission");
    EXPECT_EQ(none.Step(0.0f), 0) << "no choice yet";

    vrk::RefPtr<sp::GameFlow> flow = Flow({"training", "escape"});
    sp::GlobalState global(flow.Get());
    global.Load(vrk::StateReader::Empty(), &request);
    ASSERT_NE(global.GetMenu(), nullptr);
    ASSERT_EQ(global.GetMenu()->GetItemCount(), 2);
    EXPECT_STREQ(global.GetMenu()->GetPopupItem(1)->text.CStr(), "escape");
    // While the menu is open no request is taken.
    EXPECT_EQ(global.RequestNextMission(), sp::GlobalState::kMenu);
    // The choice is taken: no bigfile provides "escape" here, so the game
    // flow is over, naming the mission that could not be loaded.
    global.GetMenu()->chosen = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(global.Step(0.0f), 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mission \"escape\" cannot be loaded"), std::string::npos);
    EXPECT_STREQ(global.GetFailedMission().GetText(), "escape");
    EXPECT_EQ(global.GetMenu(), nullptr) << "the menu closed with the choice";
  });
}

}  // namespace
