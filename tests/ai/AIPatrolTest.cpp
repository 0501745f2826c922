// The AI patrol end to end: campaign plays the map "patrol" with the player
// standing still out of sight. "patrol_guard" walks its four waypoints in
// order and comes round again; the planned route goes round the long wall,
// vaults the low wall and jumps up onto and down from the platform; no
// logged place of the guard lies inside a wall or the platform or below
// the floor. "patrol_sentry" guards its post east of the hut and takes
// cover behind the long wall from a shot it hears; "patrol_watch", whose
// post has no radius, only stands. On the map "sweep", "sweep_guard" fires
// at the player while it walks its route, reloads on the move, and takes a
// hit beside the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";
constexpr int kVblanks = 3600;

// The solids of the map (the plan's walls), as placed in the archive.
struct Box {
  const char* name;
  float min[3];
  float max[3];
};
constexpr Box kSolids[] = {
    {"long wall", {-5, -230, 0}, {5, -110, 80}},
    {"low wall", {90, -5, 0}, {230, 5, 20}},
    {"platform", {-230, -40, 0}, {-130, 40, 40}},
    {"hut north", {-42, 38, 0}, {42, 42, 80}},
    {"hut west", {-42, -38, 0}, {-38, 38, 80}},
    {"hut east", {38, -38, 0}, {42, 38, 80}},
    {"hut south-west", {-42, -42, 0}, {-14, -38, 80}},
    {"hut south-east", {14, -42, 0}, {42, -38, 80}},
};

struct Place {
  std::string how;  // "walks", "jumpdown", "ambleover"
  float p[3];
};

std::vector<Place> Places(const MapRun& run) {
  std::vector<Place> places;
  for (const std::string& line : run.lines) {
    char how[32] = {};
    Place at;
    if (std::sscanf(line.c_str(), "AI patrol_guard: %31s at %f,%f,%f", how, &at.p[0], &at.p[1], &at.p[2]) == 4) {
      at.how = how;
      places.push_back(at);
    }
  }
  return places;
}

bool Inside(const Box& b, const float p[3]) {
  // Half a unit of slack for the rounding of the log.
  for (int k = 0; k < 3; ++k)
    if (!(p[k] > b.min[k] + 0.5f && p[k] < b.max[k] - 0.5f)) return false;
  return true;
}

TEST(AIPatrol, TheGuardWalksItsLoopRoundTheWallOverTheVaultAndTheJumps) {
  const MapRun& run = aitest::RunMap("patrol", kStandStill, kVblanks);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GE(Find(run, "AI patrol_guard: patrols 4 waypoints"), 0) << run.output;

  // The waypoints in order from the one after its post, then round again.
  std::vector<int> order;
  for (int i = 0; (i = Find(run, "AI patrol_guard: patrol reaches waypoint ", i)) >= 0; ++i)
    order.push_back(std::atoi(run.lines[i].c_str() + std::strlen("AI patrol_guard: patrol reaches waypoint ")));
  ASSERT_GE(order.size(), 6u) << run.output;
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>((i + 1) % 4)) << i;

  // The vault between waypoints 1 and 2, the jumps between 3 and 0.
  const int reach1 = Find(run, "AI patrol_guard: patrol reaches waypoint 1");
  ASSERT_GE(reach1, 0) << run.output;
  const int reach2 = Find(run, "AI patrol_guard: patrol reaches waypoint 2");
  const int reach3 = Find(run, "AI patrol_guard: patrol reaches waypoint 3");
  const int vault = Find(run, "AI patrol_guard: crosses vault_low by ambleover", reach1);
  EXPECT_GT(vault, reach1);
  EXPECT_LT(vault, reach2);
  const int up = Find(run, "AI patrol_guard: crosses jump_up by jumpdown", reach3);
  const int down = Find(run, "AI patrol_guard: crosses jump_down by jumpdown", up);
  ASSERT_GT(up, reach3) << run.output;
  ASSERT_GT(down, up) << run.output;
  EXPECT_LT(down, Find(run, "AI patrol_guard: patrol reaches waypoint 0", reach3));

  // Round the long wall: the walk from waypoint 0 to 1 leaves the line
  // y = -180 that the wall stands across.
  const std::vector<Place> places = Places(run);
  ASSERT_GT(places.size(), 100u) << run.output;
  bool round = false;
  for (const Place& at : places) round = round || (at.how == "walks" && std::fabs(at.p[0]) < 10 && at.p[1] < -225);
  EXPECT_TRUE(round) << "the route passes the wall's south end";

  // Never inside a solid or under the floor; a vault passes over its wall
  // (the animation lifts the body), a jump flies over the platform.
  float highest = 0.0f;
  for (const Place& at : places) {
    SCOPED_TRACE(at.how + " at " + std::to_string(at.p[0]) + "," + std::to_string(at.p[1]) + "," +
                 std::to_string(at.p[2]));
    EXPECT_GT(at.p[2], -0.5f) << "under the floor";
    for (const Box& b : kSolids) {
      if (at.how == "ambleover" && std::string(b.name) == "low wall") continue;
      EXPECT_FALSE(Inside(b, at.p)) << b.name;
    }
    if (at.how == "jumpdown") highest = std::fmax(highest, at.p[2]);
  }
  EXPECT_GT(highest, 50.0f) << "the jump down rises before it falls";
}

}  // namespace

namespace {

// The player fires a single shot (the primary trigger, R2) from inside the
// hut (facing its north wall).
constexpr const char* kFireOnce = "0 0 plug\n200 0 down r2\n204 0 up r2\n";
// The player backs out of the hut's south door towards the watch, whose
// steps the watch hears.
constexpr const char* kBackOut = "0 0 plug\n60 0 stick left 128 255\n400 0 stick left 128 128\n";

TEST(AIPatrol, AShotIsInvestigatedSearchedRoundGivenUpAndThePatrolRejoined) {
  const MapRun& run = aitest::RunMap("patrol", kFireOnce, kVblanks);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(aitest::Shots(run), 1) << run.output;
  const int heard = Find(run, "AI patrol_guard: hears event 7 of player");
  const int goes = Find(run, "AI patrol_guard: investigates 0.0,0.0,0.0", heard);
  const int searches = Find(run, "AI patrol_guard: searches round 0.0,0.0,0.0", goes);
  const int looks = Find(run, "AI patrol_guard: looks round at node ", searches);
  const int gives = Find(run, "AI patrol_guard: gives up the investigation", looks);
  const int back = Find(run, "AI patrol_guard: goes back to its post", gives);
  ASSERT_GE(heard, 0) << run.output;
  ASSERT_GT(goes, heard) << run.output;
  ASSERT_GT(searches, goes) << run.output;
  ASSERT_GT(looks, searches) << run.output;
  ASSERT_GT(gives, looks) << run.output;
  ASSERT_GT(back, gives) << run.output;
  // Back on its route: waypoints are reached again, in order.
  const int rejoined = Find(run, "AI patrol_guard: patrol reaches waypoint ", back);
  ASSERT_GT(rejoined, back) << run.output;
  const int first = std::atoi(run.lines[rejoined].c_str() + std::strlen("AI patrol_guard: patrol reaches waypoint "));
  const int second = Find(run, "AI patrol_guard: patrol reaches waypoint ", rejoined + 1);
  ASSERT_GT(second, rejoined) << run.output;
  EXPECT_EQ(std::atoi(run.lines[second].c_str() + std::strlen("AI patrol_guard: patrol reaches waypoint ")),
            (first + 1) % 4);
  // It never saw the player in the shut hut, nor walked into a solid.
  EXPECT_EQ(Find(run, "AI patrol_guard: sees player"), -1) << run.output;
  for (const Place& at : Places(run)) {
    if (at.how != "walks") continue;
    for (const Box& b : kSolids) EXPECT_FALSE(Inside(b, at.p)) << b.name << " " << at.p[0] << "," << at.p[1];
  }
}

TEST(AIPatrol, TheWatchThatSpotsThePlayerRunsToTheAlarmAndRaisesIt) {
  const MapRun& run = aitest::RunMap("patrol", kBackOut, 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  // Heard or seen coming out, the player is the intruder.
  const int seen = Find(run, "AI patrol_watch: sees player at ");
  const int heard = Find(run, "AI patrol_watch: hears event 17 of player");
  const int sees = seen < 0 ? heard : (heard < 0 ? seen : std::min(seen, heard));
  const int runs = Find(run, "AI patrol_watch: runs to the alarm at patrol_alarm", sees);
  const int raised = Find(run, "alarm patrol_alarm: raised by patrol_watch for player", runs);
  ASSERT_GE(sees, 0) << run.output;
  ASSERT_GT(runs, sees) << run.output;
  EXPECT_EQ(Find(run, "voice: patrol_watch barks \"alarm\"", sees), runs - 1) << run.output;
  ASSERT_GT(raised, runs) << run.output;
  // Its allies are told once, and the watch then turns on the intruder.
  const int told = Find(run, "voice: patrol_watch barks \"intruder\"", runs);
  EXPECT_GT(told, runs);
  EXPECT_LT(told, raised);
  EXPECT_EQ(Find(run, "voice: patrol_watch barks \"intruder\"", told + 1), -1);
  EXPECT_GT(Find(run, "AI patrol_watch: faces player, aims", raised), raised) << run.output;
  // The switch stands in the north-east: the watch ran there.
  bool there = false;
  for (const std::string& line : run.lines) {
    float x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "AI patrol_watch: walks at %f,%f,%f", &x, &y, &z) == 3)
      there = there || (std::fabs(x - 120) < 30 && std::fabs(y - 120) < 30);
  }
  EXPECT_TRUE(there) << run.output;
}

// The sentry walks only to plan nodes within 70 of its post until the shot,
// then waits, runs to a node whose cover hides it from the shot and holds
// there facing it before it leaves cover and guards again.
TEST(AIPatrol, TheSentryGuardsItsPostAndTakesCoverFromAShot) {
  const MapRun& run = aitest::RunMap("patrol", kFireOnce, 1200);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(aitest::Shots(run), 1) << run.output;
  const int guards = Find(run, "AI patrol_sentry: guards its post within 70");
  const int heard = Find(run, "AI patrol_sentry: hears event 7 of player", guards);
  ASSERT_GE(guards, 0) << run.output;
  ASSERT_GT(heard, guards) << run.output;
  int walks = 0;
  for (int i = guards; (i = Find(run, "AI patrol_sentry: guard walks to ", i)) >= 0 && i < heard; ++i) {
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(run.lines[i].c_str(), "AI patrol_sentry: guard walks to %f,%f,%f", &x, &y, &z), 3);
    EXPECT_LT(std::hypot(x - 120.0f, y + 60.0f), 70.0f) << run.lines[i];
    ++walks;
  }
  EXPECT_GT(walks, 0) << run.output;

  const int takes = Find(run, "AI patrol_sentry: takes cover from player", heard);
  const int runs = Find(run, "AI patrol_sentry: runs to cover at ", takes);
  const int hides = Find(run, "AI patrol_sentry: hides, ready", runs);
  const int leaves = Find(run, "AI patrol_sentry: leaves cover", hides);
  const int again = Find(run, "AI patrol_sentry: guards its post", leaves);
  ASSERT_EQ(takes, heard + 1) << run.output;
  ASSERT_GT(runs, takes) << run.output;
  ASSERT_GT(hides, runs) << "full cover: it holds standing";
  ASSERT_GT(leaves, hides) << run.output;
  EXPECT_GT(again, leaves) << run.output;
  // The node it ran to lies behind the long wall (x -5 to 5, y -230 to
  // -110) as seen from the hut.
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(run.lines[runs].c_str(), "AI patrol_sentry: runs to cover at %f,%f,%f", &x, &y, &z), 3);
  EXPECT_LT(y, -110.0f) << run.lines[runs];
  EXPECT_LT(std::fabs(x), 65.0f) << run.lines[runs];

  // A post without a radius: the watch stands, never walks, never hides.
  EXPECT_GE(Find(run, "AI patrol_watch: guards its post within 0"), 0) << run.output;
  EXPECT_EQ(Find(run, "AI patrol_watch: guard walks"), -1) << run.output;
  EXPECT_EQ(Find(run, "AI patrol_watch: takes cover"), -1) << run.output;
}

}  // namespace

namespace {

// "campaign sweep": "sweep_guard" walks a triangle on the open yard and
// fires while it walks. Standing still at the south end, the player is in
// its view on the leg from the north corner to the south-east one.
struct Step {
  int line;
  float x, y;
};

std::vector<Step> SweepSteps(const MapRun& run) {
  std::vector<Step> steps;
  for (int i = 0; i < static_cast<int>(run.lines.size()); ++i) {
    Step s{i, 0, 0};
    float z = 0;
    if (std::sscanf(run.lines[i].c_str(), "AI sweep_guard: walks at %f,%f,%f", &s.x, &s.y, &z) == 3) {
      EXPECT_GT(z, -0.5f) << run.lines[i];
      EXPECT_LT(std::fabs(s.x), 250.0f) << run.lines[i];
      EXPECT_LT(std::fabs(s.y), 250.0f) << run.lines[i];
      steps.push_back(s);
    }
  }
  return steps;
}

// How far the guard walked between two lines of the log.
float Walked(const std::vector<Step>& steps, int from, int to) {
  const Step* a = nullptr;
  const Step* b = nullptr;
  for (const Step& s : steps) {
    if (s.line <= from) a = &s;
    if (s.line <= to) b = &s;
  }
  return a != nullptr && b != nullptr ? std::hypot(b->x - a->x, b->y - a->y) : 0.0f;
}

TEST(AIPatrol, TheSweepGuardFiresWhileItWalksItsRouteAndReloadsOnTheMove) {
  const MapRun& run = aitest::RunMap("sweep", kStandStill, 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GE(Find(run, "AI sweep_guard: patrols 3 waypoints"), 0) << run.output;
  const std::vector<Step> steps = SweepSteps(run);

  // The route in order, round and round, whatever the shooting.
  std::vector<int> order;
  for (int i = 0; (i = Find(run, "AI sweep_guard: patrol reaches waypoint ", i)) >= 0; ++i)
    order.push_back(std::atoi(run.lines[i].c_str() + std::strlen("AI sweep_guard: patrol reaches waypoint ")));
  ASSERT_GE(order.size(), 6u) << run.output;
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>((i + 1) % 3)) << i;

  // It takes the player as its target, fires, and has walked on between
  // its first shot and the end of the leg.
  const int targets = Find(run, "AI sweep_guard: patrol targets player");
  const int opens = Find(run, "AI sweep_guard: opens fire on player on the move", targets);
  const int shot = Find(run, "AI sweep_guard: fires a ", opens);
  const int corner = Find(run, "AI sweep_guard: patrol reaches waypoint 1", shot);
  ASSERT_GE(targets, 0) << run.output;
  ASSERT_GT(opens, targets) << run.output;
  ASSERT_GT(shot, opens) << run.output;
  ASSERT_GT(corner, shot) << run.output;
  EXPECT_GT(Walked(steps, shot, corner), 60.0f) << run.output;

  // The clip of 6 runs out: it reloads with its upper body and fires again
  // on a later leg, still walking its route.
  int shots = 0;
  const int reloads = Find(run, "AI sweep_guard: reloads on the move");
  for (int i = 0; (i = Find(run, "AI sweep_guard: fires a ", i)) >= 0 && (reloads < 0 || i < reloads); ++i) ++shots;
  ASSERT_GT(reloads, shot) << run.output;
  EXPECT_EQ(shots, 6) << run.output;
  const int again = Find(run, "AI sweep_guard: fires a ", reloads);
  ASSERT_GT(again, reloads) << run.output;
  EXPECT_GT(Find(run, "AI sweep_guard: patrol reaches waypoint ", again), again) << run.output;

  // The patrol never gave way to turning and aiming where it stands.
  EXPECT_EQ(Find(run, "AI sweep_guard: turns to player"), -1) << run.output;
  EXPECT_EQ(Find(run, "AI sweep_guard: faces player, aims"), -1) << run.output;
}

// The player fires back at the guard walking towards it: the first hit's
// reaction plays beside the walk, which goes on.
TEST(AIPatrol, AHitWhileTheGuardWalksPlaysBesideTheWalk) {
  const MapRun& run = aitest::RunMap("sweep", "0 0 plug\n240 0 down r2\n244 0 up r2\n", 600);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(aitest::Shots(run), 1) << "a single shot (the primary trigger): " << run.output;
  const std::vector<Step> steps = SweepSteps(run);
  const int hit = Find(run, "AI sweep_guard: hit for ");
  const int beside = Find(run, "AI sweep_guard: takes a hit and walks on", hit);
  ASSERT_GE(hit, 0) << run.output;
  ASSERT_EQ(beside, hit + 1) << run.output;
  const int next = Find(run, "AI sweep_guard: hit for ", beside);
  const int until = next >= 0 ? next : static_cast<int>(run.lines.size()) - 1;
  EXPECT_GT(Walked(steps, beside, until), 20.0f) << "the walk goes on";
  const int flinch = Find(run, "AI sweep_guard: flinches", hit);
  EXPECT_TRUE(flinch < 0 || flinch > until) << "no whole-body reaction stops it";
}

}  // namespace
