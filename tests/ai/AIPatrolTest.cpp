// The AI patrol end to end: campaign plays the map "patrol" with the player
// standing still out of sight. "patrol_guard" walks its four waypoints in
// order and comes round again; the planned route goes round the long wall,
// vaults the low wall and jumps up onto and down from the platform; no
// logged place of the guard lies inside a wall or the platform or below
// the floor. Two runs draw the same frames.
#include <gtest/gtest.h>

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
    {"long wall", {-5, -230, 0}, {5, -90, 80}},
    {"low wall", {90, -5, 0}, {230, 5, 20}},
    {"platform", {-230, -40, 0}, {-130, 40, 40}},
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
  const MapRun run = aitest::RunMap("patrol", "patrol", kStandStill, kVblanks);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GE(Find(run, "AI patrol_guard: patrols 4 waypoints"), 0) << run.output;

  // The waypoints in order, then round again.
  std::vector<int> order;
  for (int i = 0; (i = Find(run, "AI patrol_guard: patrol reaches waypoint ", i)) >= 0; ++i)
    order.push_back(std::atoi(run.lines[i].c_str() + std::strlen("AI patrol_guard: patrol reaches waypoint ")));
  ASSERT_GE(order.size(), 6u) << run.output;
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i % 4)) << i;

  // The vault between waypoints 1 and 2, the jumps between 3 and 0.
  const int reach1 = Find(run, "AI patrol_guard: patrol reaches waypoint 1");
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

  // The same frames each time.
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(aitest::RunMap("patrol", "patrol_again", kStandStill, kVblanks).frames, run.frames);
}

}  // namespace
