// The hunt after a target that gets out of range, end to end: campaign
// plays the map "pursuit". The player starts 280 from "pu_hunter", within
// its carbine's range of 300, and walks back out of it; the hunter, free
// to chase and with no home to keep to, runs after it, firing on the run
// once the player is within reach, and fights on. A
// player who stands still is fought from where the hunter stands. A
// player who fires back at the running hunter makes it flinch beside the
// chase, which goes on; the third hit kills it. One who fires back at a
// hunter that stands makes it reel within the fight, which goes on.
#include <gtest/gtest.h>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";
// From 4 s the player walks back for 6 s.
constexpr const char* kWalkBack = "0 0 plug\n240 0 stick left 128 255\n600 0 stick left 128 128\n";
// The same walk, with three shots (R2) while the hunter runs after it.
constexpr const char* kWalkBackFiring =
    "0 0 plug\n240 0 stick left 128 255\n400 0 down r2\n404 0 up r2\n440 0 down r2\n444 0 up r2\n"
    "480 0 down r2\n484 0 up r2\n600 0 stick left 128 128\n";

TEST(AIPursuit, AHunterRunsAfterAPlayerWhoWalksOutOfRangeAndFightsOn) {
  const MapRun& run = aitest::RunMap("pursuit", kWalkBack, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  const int fights = Find(run, "AI pu_hunter: rangehunt draw -> combat");
  ASSERT_GE(fights, 0) << run.output;
  const int out = Find(run, "AI pu_hunter: player is out of range", fights);
  ASSERT_GT(out, fights) << run.output;
  // The fight goes on as a chase, not a sheathe.
  const int chase = Find(run, "AI pu_hunter: rangehunt combat -> chase", out);
  ASSERT_GT(chase, out) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: rangehunt ", out), chase) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: rangehunt combat -> sheathe", out), -1) << run.output;
  const int ends = Find(run, "AI pu_hunter: rangehunt chase -> ", chase);
  ASSERT_GT(ends, chase) << run.output;
  // It fires on the run once the player is within its reach again.
  const int onTheMove = Find(run, "AI pu_hunter: fires on the move at player", chase);
  ASSERT_GT(onTheMove, chase) << run.output;
  EXPECT_LT(onTheMove, ends) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: fires ", onTheMove + 1), onTheMove) << run.output;
  // Near again, it fires at the player once more.
  EXPECT_GT(Find(run, "AI pu_hunter: fires ", ends), ends) << run.output;
}

TEST(AIPursuit, AHunterShotWhileItChasesFlinchesBesideTheChase) {
  const MapRun& run = aitest::RunMap("pursuit", kWalkBackFiring, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  const int chase = Find(run, "AI pu_hunter: rangehunt combat -> chase");
  ASSERT_GE(chase, 0) << run.output;
  const int first = Find(run, "AI pu_hunter: hit for ", chase);
  const int second = Find(run, "AI pu_hunter: hit for ", first + 1);
  const int third = Find(run, "AI pu_hunter: hit for ", second + 1);
  ASSERT_GT(third, second) << run.output;
  EXPECT_EQ(aitest::Count(run, "AI pu_hunter: hit for "), 3) << "each shot is taken once: " << run.output;
  // The first two flinch beside the chase, which runs on between them.
  for (const int hit : {first, second}) {
    EXPECT_EQ(Find(run, "AI pu_hunter: flinches on the move (chase)", hit), hit + 1) << run.output;
    EXPECT_GT(Find(run, "AI pu_hunter: walks at ", hit), hit) << run.output;
  }
  EXPECT_LT(Find(run, "AI pu_hunter: walks at ", first), second) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: rangehunt chase -> ", chase), -1) << "the chase is not broken off: " << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: flinches, "), -1) << "no whole-body reaction: " << run.output;
  // The fatal one is the brain's: the hunter dies, once.
  EXPECT_EQ(Find(run, "AI pu_hunter: flinches on the move", third), -1) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: killed, dies with ", third), third + 1) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: lies dead", third), third) << run.output;
}

// Three quick shots (a tenth of a second apart): the second and the third
// land while the first flinch plays; the second is taken by it, the fatal
// third ends it and the hunter dies.
TEST(AIPursuit, AFatalHitDuringTheFlinchKillsTheHunter) {
  const char* quick =
      "0 0 plug\n240 0 stick left 128 255\n400 0 down r2\n402 0 up r2\n406 0 down r2\n408 0 up r2\n"
      "412 0 down r2\n414 0 up r2\n600 0 stick left 128 128\n";
  const MapRun& run = aitest::RunMap("pursuit", quick, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(aitest::Count(run, "AI pu_hunter: hit for "), 3) << run.output;
  EXPECT_EQ(aitest::Count(run, "AI pu_hunter: flinches on the move"), 1) << run.output;
  const int third = Find(run, "AI pu_hunter: hit for 20.0 (health -10.0");
  ASSERT_GE(third, 0) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: killed, dies with ", third), third + 1) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: lies dead", third), third) << run.output;
}

// A player who stands and fires back at the hunter, which fights from where
// it stands: each hit that does not kill it makes it reel within the fight,
// which then goes on; the third kills it.
TEST(AIPursuit, AHunterShotWhereItStandsReelsAndFightsOn) {
  const char* firing =
      "0 0 plug\n400 0 down r2\n404 0 up r2\n500 0 down r2\n504 0 up r2\n600 0 down r2\n604 0 up r2\n";
  const MapRun& run = aitest::RunMap("pursuit", firing, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(aitest::Count(run, "AI pu_hunter: hit for "), 3) << "each shot is taken once: " << run.output;
  EXPECT_EQ(aitest::Count(run, "AI pu_hunter: reels from the hit (combat)"), 2) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: flinches on the move"), -1) << run.output;
  int from = 0;
  for (int i = 0; i < 2; ++i) {
    const int reel = Find(run, "AI pu_hunter: reels from the hit (combat)", from);
    ASSERT_GE(reel, 0) << run.output;
    EXPECT_EQ(Find(run, "AI pu_hunter: hit for ", reel), reel + 2) << run.output;
    const int into = Find(run, "AI pu_hunter: rangehunt combat -> hit", reel);
    EXPECT_EQ(into, reel + 4) << "the whole-body reaction is the fight's state: " << run.output;
    // Recovered, it takes up the fight again, not its script's.
    const int back = Find(run, "AI pu_hunter: rangehunt hit -> ", into);
    ASSERT_GT(back, into) << run.output;
    EXPECT_EQ(Find(run, "AI pu_hunter: rangehunt start -> draw", reel), -1) << run.output;
    from = back;
  }
  const int fatal = Find(run, "AI pu_hunter: hit for 20.0 (health -10.0", from);
  ASSERT_GT(fatal, from) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: killed, dies with ", fatal), fatal + 1) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: lies dead", fatal), fatal) << run.output;
}

// Three quick shots: the second and the fatal third land while the hunter
// reels from the first; the reaction takes them, and the fight ends so that
// the hunter dies.
TEST(AIPursuit, AFatalHitWhileTheHunterReelsKillsIt) {
  const char* quick =
      "0 0 plug\n400 0 down r2\n402 0 up r2\n406 0 down r2\n408 0 up r2\n412 0 down r2\n414 0 up r2\n";
  const MapRun& run = aitest::RunMap("pursuit", quick, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(aitest::Count(run, "AI pu_hunter: hit for "), 3) << run.output;
  EXPECT_EQ(aitest::Count(run, "AI pu_hunter: reels from the hit"), 1) << run.output;
  const int fatal = Find(run, "AI pu_hunter: hit for 20.0 (health -10.0");
  ASSERT_GE(fatal, 0) << run.output;
  const int falls = Find(run, "AI pu_hunter: falls from the hit", fatal);
  EXPECT_EQ(falls, fatal + 1) << run.output;
  const int dies = Find(run, "AI pu_hunter: killed, dies with ", fatal);
  EXPECT_GT(dies, falls) << run.output;
  EXPECT_EQ(aitest::Count(run, "AI pu_hunter: killed, dies with "), 1) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: lies dead", dies), dies) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: fires ", dies), -1) << "the dead fight no more: " << run.output;
}

TEST(AIPursuit, APlayerWithinRangeIsNotChased) {
  const MapRun& run = aitest::RunMap("pursuit", kStandStill, 600);
  ASSERT_EQ(run.status, 0) << run.output;
  const int fights = Find(run, "AI pu_hunter: rangehunt draw -> combat");
  ASSERT_GE(fights, 0) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: fires ", fights), fights) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: player is out of range"), -1) << run.output;
  EXPECT_EQ(Find(run, "AI pu_hunter: rangehunt combat -> chase"), -1) << run.output;
  // The hunt hands the fight its return order whenever its second alert
  // cue comes on again (a second apart at the least).
  const int order = Find(run, "AI pu_hunter: takes its return order", fights);
  ASSERT_GT(order, fights) << run.output;
  EXPECT_GT(Find(run, "AI pu_hunter: takes its return order", order + 1), order) << run.output;
}

}  // namespace
