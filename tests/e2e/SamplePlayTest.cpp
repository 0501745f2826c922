// Playing the sample level as a user does, end to end: a run across the
// yard sounds its footsteps and a fall off its open east side dies at the
// kill height and the player is born again; a pad pulled and plugged back gets the controller message, which
// the pad dismisses, and play goes on; a run without any pad is not asked
// for one; campaign plays the recorded input with the HUD on screen; and
// keys given by level scripts reach the player where the mission has them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "SampleRun.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGone = "controller monitor: the controller is gone; asking for it back";
constexpr const char* kBack = "controller monitor: the controller is back";
constexpr const char* kBorn = "map sample: the player is born again";

// The stick held right strafes the player (facing north) east off the yard
// once the level's cinematic has let it go.
TEST(SamplePlay, AFallOffTheYardDiesAtTheKillHeightAndThePlayerIsBornAgain) {
  e2e::SampleRun run;
  run.name = "fall";
  run.vblanks = 1300;
  run.padScript = "0 0 plug\n560 0 stick left 255 128\n900 0 stick left 128 128\n";
  const e2e::RunResult result = e2e::Run(run);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string& out = result.output;
  const size_t off = out.find("player hero: Run -> Fall");
  ASSERT_NE(off, std::string::npos) << out;
  // The run across the yard's floor sounded its footsteps (the floor's
  // contact sound of surface 0) before the edge.
  const std::string steps = "footsteps hero: ";
  const size_t counted = out.rfind(steps, off);
  ASSERT_NE(counted, std::string::npos) << out;
  int n = 0, surface = -1;
  ASSERT_EQ(std::sscanf(out.c_str() + counted + steps.size(), "%d on surface %d", &n, &surface), 2) << out;
  EXPECT_GE(n, 3);
  EXPECT_EQ(surface, 0);
  const size_t dead = out.find("player hero: Fall -> DeathSurface", off);
  ASSERT_NE(dead, std::string::npos) << "the kill height ends the fall\n" << out;
  const size_t born = out.find(kBorn, dead);
  ASSERT_NE(born, std::string::npos) << out;
  // A new player where the level places it, falling onto the yard again.
  const size_t spawned = out.find("player hero: - -> Fall", born);
  ASSERT_NE(spawned, std::string::npos) << out;
  EXPECT_NE(out.find("player hero: Fall -> Idle", spawned), std::string::npos) << out;
  EXPECT_EQ(e2e::Occurrences(out, kBorn), 1) << out;
}

// Pulled at VBlank 250 and plugged back at 400: the message comes a second
// after the pull; cross at 600 dismisses it (without a jump: the dialog
// takes the press) and the press at 700 makes the player jump.
TEST(SamplePlay, APadPulledAndPluggedBackResumesPlayOnceTheMessageIsDismissed) {
  e2e::SampleRun run;
  run.name = "replug";
  run.vblanks = 800;
  run.padScript = "0 0 plug\n250 0 unplug\n400 0 plug\n600 0 down cross\n620 0 up cross\n700 0 down cross\n706 0 up cross\n";
  const e2e::RunResult result = e2e::Run(run);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string& out = result.output;
  const size_t gone = out.find(kGone);
  ASSERT_NE(gone, std::string::npos) << out;
  const size_t back = out.find(kBack, gone);
  ASSERT_NE(back, std::string::npos) << out;
  EXPECT_EQ(e2e::Occurrences(out, kGone), 1) << "asked once\n" << out;
  const size_t jump = out.find("player hero: Idle -> Jump", back);
  ASSERT_NE(jump, std::string::npos) << "play goes on after the message\n" << out;
  EXPECT_EQ(e2e::Occurrences(out, "player hero: Idle -> Jump"), 1) << "the dismissing press is the dialog's\n" << out;
}

// No pad at all (make run PLAYBACK=, headless): nothing asks for one.
TEST(SamplePlay, ARunWithoutAPadIsNotAskedToReconnectOne) {
  e2e::SampleRun run;
  run.name = "nopad";
  run.vblanks = 400;
  const e2e::RunResult result = e2e::Run(run);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("controller monitor:"), std::string::npos) << result.output;
}

// campaign started as the loader starts it (on the quick disc, whose game
// flow "game" has no title to hand back for): the recorded input plays
// (its start press opens the pause menu and its cross, the jump in
// skirmish, resumes play; the first shot reaches the player) and the
// picture taken at VBlank 360 shows the HUD's health and bio-energy bars
// at the bottom left, with no controller message.
TEST(SamplePlay, CampaignPlaysTheRecordedInputWithTheHUD) {
  const fs::path picture = fs::temp_directory_path() / ("vx_campaign_hud_" + std::to_string(getpid()) + ".png");
  e2e::SampleRun run;
  run.program = "campaign";
  run.name = "hud";
  run.vblanks = 400;
  run.flags = "--screenshot 360:'" + picture.string() + "'";
  run.options = "playbackfile=/proj/vx2/input.ctr";
  run.level = "-fromloader";
  run.disc = support::QuickDisc();
  const e2e::RunResult result = e2e::Run(run);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string& out = result.output;
  EXPECT_NE(out.find("player player: weapon 4 fires"), std::string::npos) << out;
  const size_t paused = out.find("pause menu opened");
  ASSERT_NE(paused, std::string::npos) << out;
  EXPECT_NE(out.find("pause menu closed", paused), std::string::npos) << out;
  EXPECT_EQ(out.find("controller monitor:"), std::string::npos) << out;
  const support::Picture shot = support::ReadPicture(picture);
  fs::remove(picture);
  ASSERT_EQ(shot.width, 512u);
  int red = 0, green = 0;
  for (uint32_t y = 395; y < 430; ++y)
    for (uint32_t x = 20; x < 140; ++x) {
      const uint8_t* p = shot.At(x, y);
      red += p[0] > 180 && p[1] < 120 && p[2] < 120 ? 1 : 0;
      green += p[1] > 160 && p[0] < 120 && p[2] < 140 ? 1 : 0;
    }
  EXPECT_GT(red, 200) << "the health bar";
  EXPECT_GT(green, 200) << "the bio-energy bar";
}

// Keys given by level scripts: campaign's mission "training" defines the
// gate pass that the gate's exit trigger gives, and the player takes it
// before the map is left; skirmish defines no keys, so the pass and code the
// yard's objective giver hands out are refused.
TEST(SamplePlay, KeysGivenByALevelScriptAreTakenOnlyWhereTheMissionDefinesThem) {
  e2e::SampleRun campaign;
  campaign.program = "campaign";
  campaign.name = "keys";
  campaign.vblanks = 600;  // the recorded input pauses for a moment
  campaign.options = "playbackfile=/proj/vx2/input.ctr";
  campaign.level = "-fromloader";
  campaign.disc = support::QuickDisc();  // the gate's exit hands on by itself
  const e2e::RunResult given = e2e::Run(campaign);
  ASSERT_EQ(given.status, 0) << given.output;
  const size_t got = given.output.find("player player: gets nanokey gate_pass");
  ASSERT_NE(got, std::string::npos) << given.output;
  EXPECT_NE(given.output.find("Map \"gate\": exit 2", got), std::string::npos) << given.output;
  EXPECT_EQ(e2e::Occurrences(given.output, ": gets "), 1) << given.output;

  e2e::SampleRun skirmish;
  skirmish.name = "keys";
  skirmish.vblanks = 300;
  const e2e::RunResult refused = e2e::Run(skirmish);
  ASSERT_EQ(refused.status, 0) << refused.output;
  ASSERT_NE(refused.output.find("objective reach_gate revealed"), std::string::npos) << refused.output;
  EXPECT_EQ(refused.output.find(": gets "), std::string::npos) << refused.output;
}

}  // namespace
