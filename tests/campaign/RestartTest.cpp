// A restart within the running game flow (a failed mission, or the end of
// the player's life after a death): the map is left by exit kind 1, and the
// game state captured when the map was entered comes back: the same map,
// entered afresh at its entry, with the player's carried state as it was
// when the map was entered. A state captured while
// the map runs comes back with the map's time and the player's state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "campaign/CampaignRoot.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerStates.h"
#include "platform/EngineMain.h"
#include "platform/PS2System.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveManager.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "world/creatures/Creature.h"

namespace {

namespace fs = std::filesystem;

// Frames of the running program until done() holds; false after limit.
bool TickUntil(GameApplication& app, const std::function<bool()>& done, int limit = 900) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    app.Tick(1.0f / 30.0f);
  }
  return done();
}

const char* CurrentMapName() {
  sp::MapState* map = sp::GetCurrentMap();
  return map != nullptr && map->GetState() == sp::MapState::kRunning ? map->GetName().GetText() : "";
}

game::PlayerBehavior* Player() {
  sp::PlayerStateStore* store = sp::GetPlayerStateStore();
  vrk::Creature* creature = store != nullptr ? store->GetPlayer() : nullptr;
  return creature != nullptr ? game::GetPlayerBehavior(creature->GetMainBehavior()) : nullptr;
}

TEST(CampaignRestart, AFailedMissionComesBackToTheMapsEntryWithTheStateCarriedIn) {
  const fs::path host = fs::temp_directory_path() / ("vx_campaign_restart_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  console::Settings settings = console::GetSettings();
  settings.discDir = support::QuickDisc().string();
  settings.hostDir = host.string();
  console::SetSettings(settings);
  campaign::Install();

  console::test::RunOnEe([] {
    CreatePS2System();
    const char* argv[] = {"cdrom0:\\CAMPAIGN.ELF;1", "-fromloader"};
    GetPS2System()->SelectBootSource(2, argv);
    vrk::CommandLine::s_instance->SetProgramName(argv[0]);
    vrk::CommandLine::s_instance->Parse(1, argv + 1);
    sceSifInitRpc(0);
    GetPS2System()->LoadControllerModules();
    // The application the program would run, as engine main makes it.
    SetApplicationFactory(&CreateGameApplication);
    CreateApplication();
    GameApplication* app = GetGameApplication();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->Init(), 1);
    EXPECT_EQ(app->GetPlayState(), sp::kStatePromptOpen) << "started by the loader";

    // Hurt in the first map, the player carries its health into the second.
    ASSERT_TRUE(TickUntil(*app, [] { return std::string(CurrentMapName()) == "gate" && Player() != nullptr; }));
    Player()->Data().health = 17.0f;
    ASSERT_TRUE(TickUntil(*app, [] { return std::string(CurrentMapName()) == "court"; }));
    ASSERT_NE(Player(), nullptr);
    const float carried = Player()->Data().health;
    EXPECT_FLOAT_EQ(carried, 17.0f);
    ASSERT_EQ(sp::SaveManager::Get()->GetState(), sp::SaveManager::kHeld) << "captured when the map was entered";

    // The player is hurt again; the mission fails and the map restarts.
    Player()->Data().health = 3.0f;
    testing::internal::CaptureStdout();
    sp::GameFlowManager::Get()->QueueRestart();
    // The restored map births a new player, with the carried health.
    const bool restarted = TickUntil(*app, [] {
      return std::string(CurrentMapName()) == "court" && Player() != nullptr && Player()->Data().health != 3.0f;
    });
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(restarted) << printed;
    EXPECT_NE(printed.find("Map \"court\" finished (exit 1)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Game flow \"game\" restored"), std::string::npos) << printed;
    ASSERT_NE(Player(), nullptr);
    EXPECT_FLOAT_EQ(Player()->Data().health, carried) << "the state carried into the map, not the one at the failure";
    EXPECT_EQ(sp::GetCurrentMissionState()->GetMapIndex(), 1);
    // The restored global and mission states run their scripts again.
    EXPECT_NE(sp::GameFlowManager::Get()->GetGlobalState()->GetScript(), nullptr);
    EXPECT_NE(sp::GetCurrentMissionState()->GetScript(), nullptr);
    EXPECT_LT(sp::GetCurrentMap()->GetLevelTime(), 1.0f) << "the map starts over";

    // A death's end (once the map's intro has given the player back) asks
    // the program for the player: campaign restarts the map the same way.
    ASSERT_TRUE(TickUntil(*app, [] { return Player() != nullptr && Player()->Data().seated == 0; }, 60));
    Player()->Data().health = 4.0f;
    testing::internal::CaptureStdout();
    game::FinishPlayerDeath(*Player());
    const bool reborn = TickUntil(*app, [] {
      return std::string(CurrentMapName()) == "court" && Player() != nullptr && Player()->Data().health != 4.0f;
    });
    const std::string afterDeath = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reborn) << afterDeath;
    EXPECT_NE(afterDeath.find("Map \"court\" finished (exit 1)"), std::string::npos) << afterDeath;
    EXPECT_FLOAT_EQ(Player()->Data().health, carried);

    // A capture while the map runs (as a save point asks for one) comes back
    // with the map's time and the player as they were then.
    for (int i = 0; i < 45; ++i) app->Tick(1.0f / 30.0f);
    ASSERT_STREQ(CurrentMapName(), "court");
    Player()->Data().health = 9.0f;
    sp::SaveManager* saves = sp::SaveManager::Get();
    saves->SetPendingOp(sp::SaveManager::kCaptureOp);
    app->Tick(1.0f / 30.0f);
    const float time = sp::GetCurrentMap()->GetLevelTime();
    EXPECT_GT(time, 0.0f);
    Player()->Data().health = 2.0f;
    saves->SetPendingOp(sp::SaveManager::kRestoreOp);
    app->Tick(1.0f / 30.0f);
    ASSERT_STREQ(CurrentMapName(), "court");
    ASSERT_NE(Player(), nullptr);
    EXPECT_FLOAT_EQ(Player()->Data().health, 9.0f);
    EXPECT_NEAR(sp::GetCurrentMap()->GetLevelTime(), time, 0.05f);

    app->Shutdown();
    DestroyApplication();
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
