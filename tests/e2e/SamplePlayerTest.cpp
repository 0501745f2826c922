// The sample level's player end to end: skirmish runs headless into the
// level and the run's log names each change of the player's state. The
// input `make run` replays (the sample disc's recorded pad input) must reach
// the player while it can act, before the level cinematic freezes it: the
// recorded jump shows as Idle -> Jump ahead of the cinematic.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SampleRun.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJump = "player hero: Idle -> Jump";
constexpr const char* kCinematic = "level cinematic sample/gate_flyby started";

// Runs skirmish on the sample level for 600 VBlanks (or as many as asked)
// with the extra program arguments or console flags given (placed before
// the program's own).
std::string RunLevel(const std::string& name, const std::string& flags, const std::string& options, int& status,
                     int vblanks = 600) {
  e2e::SampleRun run;
  run.name = "player_" + name;
  run.flags = flags;
  run.options = options;
  run.vblanks = vblanks;
  const e2e::RunResult result = e2e::Run(run);
  status = result.status;
  return result.output;
}

TEST(SamplePlayer, TheRecordedJumpReachesThePlayerBeforeTheCinematic) {
  int status = 0;
  const std::string out = RunLevel("recorded", "", "playbackfile=/proj/vx2/input.ctr", status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_NE(out.find(kCinematic), std::string::npos) << out;
  const size_t jump = out.find(kJump);
  ASSERT_NE(jump, std::string::npos) << "the recorded cross never made the player jump\n" << out;
  EXPECT_LT(jump, out.find(kCinematic)) << out;
  // It lands: the jump ends in a standing state again.
  EXPECT_NE(out.find("player hero: Jump -> ", jump), std::string::npos) << out;
}

TEST(SamplePlayer, APadPressMakesThePlayerJumpOnce) {
  // Cross goes down at VBlank 200, once the level is on screen, and is let go.
  const fs::path script = fs::temp_directory_path() / ("vx_player_pad_" + std::to_string(getpid()) + ".txt");
  std::ofstream(script) << "0 0 plug\n200 0 down cross\n206 0 up cross\n";
  int status = 0;
  const std::string out = RunLevel("pad", "--pad-script '" + script.string() + "'", "", status);
  fs::remove(script);
  ASSERT_EQ(status, 0) << out;
  const size_t jump = out.find(kJump);
  ASSERT_NE(jump, std::string::npos) << out;
  EXPECT_EQ(out.find(kJump, jump + 1), std::string::npos) << "one press, one jump\n" << out;
  EXPECT_EQ(out.find("player hero: - -> Fall"), out.find("player hero: ")) << "the log starts with the spawn\n" << out;
}

// Circle crouches the player where it landed, before the level cinematic:
// the view settles at the crouched eye, 2.4 below the standing one (the
// sample's eye heights 5.6 and 3.2).
TEST(SamplePlayer, CrouchingLowersTheView) {
  e2e::SampleRun run;
  run.name = "player_crouch";
  run.vblanks = 320;
  run.padScript = "0 0 plug\n200 0 down circle\n204 0 up circle\n";
  const e2e::RunResult result = e2e::Run(run);
  const std::string& out = result.output;
  ASSERT_EQ(result.status, 0) << out;
  const size_t crouched = out.find("player hero: crouches");
  ASSERT_NE(crouched, std::string::npos) << out;
  const size_t lowered = out.find("player hero: view 3.2 above the origin", crouched);
  ASSERT_NE(lowered, std::string::npos) << "the view stays at the standing eye\n" << out;
  EXPECT_EQ(out.find("player hero: ", crouched + 1), lowered) << "the view settles nowhere else first\n" << out;
  EXPECT_EQ(out.find("player hero: view "), out.find("player hero: view ", crouched)) << out;
}

// R3 with the sniper rifle the player holds steps the scope through its
// three levels (fields of view 40, 20 and 10) and back to the normal view.
// The sample's player body has no zoom animations: the scope comes on at
// the press instead of waiting for them.
TEST(SamplePlayer, TheScopeStepsThroughItsZoomLevelsAndBack) {
  e2e::SampleRun run;
  run.name = "player_scope";
  run.vblanks = 380;
  for (int f = 200; f <= 320; f += 40)
    run.padScript += std::to_string(f) + " 0 down r3\n" + std::to_string(f + 4) + " 0 up r3\n";
  run.padScript = "0 0 plug\n" + run.padScript;
  const e2e::RunResult result = e2e::Run(run);
  const std::string& out = result.output;
  ASSERT_EQ(result.status, 0) << out;
  size_t at = out.find("player hero: Fall -> Idle");
  ASSERT_NE(at, std::string::npos) << out;
  for (const char* step : {"scope on", "field of view 40", "field of view 20", "field of view 10", "scope off",
                           "field of view 57"}) {
    const size_t next = out.find(std::string("player hero: ") + step, at + 1);
    ASSERT_NE(next, std::string::npos) << "missing, in order: " << step << "\n" << out;
    EXPECT_EQ(out.find("player hero: ", at + 1), next) << "nothing comes between\n" << out;
    at = next;
  }
}

// The melee punch: with L3 held, pressing L2 strikes once (the punch's
// event sweeps ahead of the eye); L2 alone and L3 alone strike nothing.
TEST(SamplePlayer, HoldingL3AndPressingL2StrikesOnce) {
  e2e::SampleRun run;
  run.name = "player_melee";
  run.vblanks = 380;
  run.padScript =
      "0 0 plug\n200 0 down l3\n201 0 down l2\n204 0 up l2\n206 0 up l3\n"
      "260 0 down l2\n264 0 up l2\n300 0 down l3\n304 0 up l3\n";
  const e2e::RunResult result = e2e::Run(run);
  const std::string& out = result.output;
  ASSERT_EQ(result.status, 0) << out;
  const size_t landed = out.find("player hero: Fall -> Idle");
  ASSERT_NE(landed, std::string::npos) << out;
  EXPECT_EQ(out.find("player hero: ", landed + 1), out.find("player hero: melee strike", landed)) << out;
  EXPECT_EQ(e2e::Occurrences(out, "player hero: melee strike"), 1) << out;
}

// The whole recorded input: the player walks off the yard's open west side,
// falls onto the ledge below and stands there; it fires once, the action
// button, with nothing in reach to use, reloads the clip, and at the
// ammunition station it walks up to the action button refills the reserve.
TEST(SamplePlayer, TheRecordedInputFallsOntoTheLedgeFiresReloadsAndPicksUpAmmunition) {
  int status = 0;
  const std::string out = RunLevel("ledge", "", "playbackfile=/proj/vx2/input.ctr", status, 2000);
  ASSERT_EQ(status, 0) << out;
  const size_t fall = out.find("player hero: Run -> Fall");
  ASSERT_NE(fall, std::string::npos) << out;
  const size_t landed = out.find("player hero: Fall -> Idle", fall);
  ASSERT_NE(landed, std::string::npos) << "the ledge catches the fall\n" << out;
  const size_t fired = out.find("player hero: weapon 4 fires, clip 7", landed);
  ASSERT_NE(fired, std::string::npos) << out;
  EXPECT_EQ(out.find("player hero: ", landed + 1), fired) << "nothing else happens on the ledge before the shot\n" << out;
  const size_t reloaded = out.find("player hero: weapon 4 reloads, clip 8", fired);
  ASSERT_NE(reloaded, std::string::npos) << out;
  const size_t refilled = out.find("player hero: picks up ammunition 4", reloaded);
  ASSERT_NE(refilled, std::string::npos) << out;
  // Strafing right from the station, the player walks over the shotgun
  // and then its rounds lying on the ledge.
  const size_t gun = out.find("player hero: picks up weapon 6", refilled);
  ASSERT_NE(gun, std::string::npos) << out;
  EXPECT_NE(out.find("player hero: picks up ammunition 6, reserve 8", gun), std::string::npos) << out;
}

// The recorded shots start at the player's eye, 5.6 units above its feet:
// the first three strike the yard's north wall, and each leaves its mark
// there (logged once a frame has projected it) before the next shot, the
// first at the eye's height.
TEST(SamplePlayer, TheRecordedShotsLeaveTheirMarksOnTheYardsWalls) {
  int status = 0;
  const std::string out = RunLevel("marks", "", "playbackfile=/proj/vx2/input.ctr", status, 700);
  ASSERT_EQ(status, 0) << out;
  const std::string fires = "player hero: weapon 4 fires", mark = "shot mark at ";
  size_t shot = out.find(fires);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(shot, std::string::npos) << out;
    const size_t next = out.find(fires, shot + 1);
    const size_t marked = out.find(mark, shot);
    ASSERT_NE(marked, std::string::npos) << out;
    EXPECT_LT(marked, next) << out;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(out.c_str() + marked + mark.size(), "%f, %f, %f", &x, &y, &z), 3) << out;
    EXPECT_EQ(y, 50.0f) << "the north wall";
    EXPECT_GT(z, 0.0f);
    EXPECT_LT(z, 20.0f);
    if (i == 0) {
      EXPECT_GT(z, 5.6f);
      EXPECT_LT(z, 8.0f) << "at the eye's height above the floor";
    }
    shot = next;
  }
}

// After the ammunition pickup the recorded input turns to the ledge car,
// boards it, drives, fires the gun until it overheats, launches, sounds the
// horn and leaves; the player steps out onto the ledge and stays on it. The
// car is left north of where it stood (y 31): it was driven.
TEST(SamplePlayer, TheRecordedInputBoardsTheLedgeCarFiresAndLeavesOntoTheLedge) {
  int status = 0;
  const std::string out = RunLevel("ledge_car", "", "playbackfile=/proj/vx2/input.ctr", status, 2300);
  ASSERT_EQ(status, 0) << out;
  size_t at = out.find("player hero: picks up ammunition 4");
  ASSERT_NE(at, std::string::npos) << out;
  for (const char* step : {"vehicle ledge_car_1: hero enters seat 0", "player hero: Idle -> Vehicle",
                           "vehicle ledge_car_1: gun overheats", "vehicle ledge_car_1: launches",
                           "vehicle ledge_car_1: sounds the horn", "vehicle ledge_car_1: the occupant leaves seat 0",
                           "player hero: Vehicle -> Idle"}) {
    at = out.find(step, at);
    ASSERT_NE(at, std::string::npos) << "missing, in order: " << step << "\n" << out;
  }
  EXPECT_EQ(out.find("player hero: ", at + 1), std::string::npos) << "the player stands where it got out\n" << out;
  const std::string left = "vehicle ledge_car_1: the occupant leaves seat 0 at ";
  const size_t leave = out.find(left);
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(out.c_str() + leave + left.size(), "%f %f %f", &x, &y, &z), 3) << out;
  EXPECT_GT(y, 32.0f) << "driven north from y 31";
}

// After leaving the ledge car the recorded input looks down at the light
// crate ahead, picks it up with the action button and throws it with the
// attack button, without a shot.
TEST(SamplePlayer, TheRecordedInputPicksUpTheLedgeCrateAndThrowsIt) {
  int status = 0;
  const std::string out = RunLevel("carry", "", "playbackfile=/proj/vx2/input.ctr", status, 2700);
  ASSERT_EQ(status, 0) << out;
  const size_t out_of_car = out.find("player hero: Vehicle -> Idle");
  ASSERT_NE(out_of_car, std::string::npos) << out;
  const size_t picked = out.find("player hero: picks up carry_crate", out_of_car);
  ASSERT_NE(picked, std::string::npos) << "the use ray finds the placed crate\n" << out;
  const size_t thrown = out.find("player hero: throws carry_crate", picked);
  ASSERT_NE(thrown, std::string::npos) << out;
  // The attack press that throws is the throw's: the shotgun in the hands
  // does not fire with it.
  const size_t next = out.find('\n', thrown) + 1;
  const std::string following = out.substr(next, out.find('\n', next) - next);
  EXPECT_EQ(following.find(" fires, clip "), std::string::npos) << following;
}

// ---- rec ----
// After the throw the recorded input walks to the ladder at the ledge's
// east edge and climbs it: the climb and its dismount carry the player over
// the yard's floor, 28 units above the ledge, and it comes to stand there.
// There it turns to the riot door's panel, whose first action press brings
// out the multitool, and the attack button hacks the door to the end.
TEST(SamplePlayer, TheRecordedInputClimbsIntoTheYardAndHacksTheRiotDoor) {
  int status = 0;
  const std::string out = RunLevel("rec", "", "playbackfile=/proj/vx2/input.ctr", status, 3500);
  ASSERT_EQ(status, 0) << out;
  size_t at = out.find("player hero: throws carry_crate");
  ASSERT_NE(at, std::string::npos) << out;
  at = out.find("player hero: Idle -> Ladder", at);
  ASSERT_NE(at, std::string::npos) << "the action button takes the ledge's ladder\n" << out;
  at = out.find("player hero: Ladder -> ", at);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string climbs = "player hero: climbs ";
  at = out.find(climbs, at);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GT(std::stof(out.substr(at + climbs.size())), 28.0f) << "up past the yard's floor\n" << out;
  const size_t idle = out.find(" -> Idle", at);
  ASSERT_NE(idle, std::string::npos) << out;
  const size_t hack = out.find("player hero: hacks birthed door_panel_001", idle);
  ASSERT_NE(hack, std::string::npos) << out;
  const size_t done = out.find("player hero: the hack ", hack);
  ASSERT_NE(done, std::string::npos) << out;
  EXPECT_EQ(out.find("player hero: the hack completes", hack), done) << out;
}
// ---- end of rec ----

}  // namespace
