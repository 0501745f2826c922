// What cinematics ask of the campaign's mission: a level switch loads the
// map, a failed mission is reported with the map it happened on.
#include <gtest/gtest.h>

#include <string>

#include "campaign/CampaignRoot.h"
#include "sp/CampaignParts.h"
#include "support/EeRunner.h"

namespace {

TEST(CinematicMission, TheCampaignSwitchesItsMapAndReportsAFailedMission) {
  campaign::Install();
  const CinematicMission* installed = program::Installed().cinematicMission;
  EXPECT_NE(dynamic_cast<const campaign::CampaignCinematicMission*>(installed), nullptr);
  console::test::RunOnEe([] {
    campaign::CampaignMapState state;
    campaign::CampaignCinematicMission mission(state);
    mission.SwitchLevels(vrk::Symbol("dam"));
    EXPECT_TRUE(state.GetCurrentMap().IsEmpty()) << "no map state yet: nothing loads";
    state.Create();
    mission.SwitchLevels(vrk::Symbol("dam"));
    EXPECT_STREQ(state.GetCurrentMap().GetText(), "dam");
    testing::internal::CaptureStderr();
    mission.MissionFailed();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mission failed on map \"dam\""), std::string::npos);
    EXPECT_STREQ(state.GetCurrentMap().GetText(), "dam") << "the report changes nothing";
  });
}

}  // namespace
