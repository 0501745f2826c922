// An enemy that chases and then stalks, end to end: campaign plays the map
// "chase". "chase_soldier" sees the player at the south end and fights it;
// the player side-steps west behind a tall wall. Out of sight and moved
// away from where it was last seen, the player is chased (the class may
// chase); the chase cannot reach it (no node of the sparse plan lies near
// enough), so the soldier has lost it; the player is within its weapon's
// reach, so the fight ends and its script stalks it: it plans
// its way to the first point of the route from which the player is in
// sight, beyond the wall, and runs there. "chase_penned", an ambusher shut
// in a pen of the north-east corner, hears the player's shot and finds no
// way towards it to lie in wait: it keeps watch where it stands, turning to
// look towards one nearby node after another for its ambush time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

// At 5 s the player side-steps west for 10 s, behind the wall.
constexpr const char* kSlipAway = "0 0 plug\n300 0 stick left 0 128\n900 0 stick left 128 128\n";

TEST(AIChaseMap, ATargetThatSlipsOutOfSightIsChasedAndThenStalked) {
  const MapRun& run = aitest::RunMap("chase", kSlipAway, 2400);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI chase_soldier: ";
  const int fights = Find(run, who + "fights player");
  const int lost = Find(run, who + "lost sight of player", fights);
  const int chases = Find(run, who + "chases player", lost);
  const int ends = Find(run, who + "chase of player ends", chases);
  const int hasLost = Find(run, who + "has lost player", ends);
  const int stalks = Find(run, who + "stalks player", hasLost);
  const int to = Find(run, who + "stalks to ", stalks);
  ASSERT_GE(fights, 0) << run.output;
  ASSERT_GT(lost, fights) << run.output;
  ASSERT_GT(chases, lost) << run.output;
  ASSERT_GT(ends, chases) << run.output;
  ASSERT_GT(hasLost, ends) << run.output;
  ASSERT_GT(stalks, hasLost) << run.output;
  ASSERT_GT(to, stalks) << run.output;
  // The stalk's goal lies beyond the wall (y -180 to -160), where the
  // player is in sight.
  float p[3] = {};
  ASSERT_EQ(std::sscanf(run.lines[to].c_str(), "AI chase_soldier: stalks to %f,%f,%f", &p[0], &p[1], &p[2]), 3);
  EXPECT_LT(p[1], -180.0f) << run.lines[to];
  // It goes there: from its post (0,200, over 350 away) it comes within
  // 250 of the goal.
  bool came = false;
  for (int i = to + 1; i < static_cast<int>(run.lines.size()) && !came; ++i) {
    float w[3];
    if (std::sscanf(run.lines[i].c_str(), "AI chase_soldier: walks at %f,%f,%f", &w[0], &w[1], &w[2]) != 3) continue;
    came = std::hypot(w[0] - p[0], w[1] - p[1]) < 250.0f;
  }
  EXPECT_TRUE(came) << run.output;
}

// One single shot (the primary trigger, R2) once the player has landed.
constexpr const char* kFireOnce = "0 0 plug\n240 0 down r2\n244 0 up r2\n";

TEST(AIChaseMap, AnAmbusherWithNoWayTowardsTheNoiseKeepsWatchTurningBetweenNearbyNodes) {
  const MapRun& run = aitest::RunMap("chase", kFireOnce, 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI chase_penned: ";
  const int hears = Find(run, who + "hears event 7 of player");
  const int waits = Find(run, who + "lies in wait towards", hears);
  const int noWay = Find(run, who + "finds no way to lie in wait", waits);
  const int watch = Find(run, who + "keeps watch where it stands", noWay);
  const int over = Find(run, who + "guards its post", watch);
  ASSERT_GE(hears, 0) << run.output;
  ASSERT_GT(waits, hears) << run.output;
  ASSERT_GT(noWay, waits) << run.output;
  ASSERT_GT(watch, noWay) << run.output;
  int ways = 0;
  ASSERT_EQ(std::sscanf(run.lines[watch].c_str(), "AI chase_penned: keeps watch where it stands, %d", &ways), 1);
  EXPECT_GE(ways, 2) << run.lines[watch];
  // It looks one way after another, each a node of the pen beside the one
  // it stands at (180,180 between nodes 120 apart), and stays put.
  std::set<int> nodes;
  int looks = 0;
  const int end = over > watch ? over : static_cast<int>(run.lines.size());
  for (int i = noWay; i < end; ++i) {
    int node = 0;
    float p[3];
    if (std::sscanf(run.lines[i].c_str(), "AI chase_penned: turns to look towards node %d at %f,%f,%f", &node, &p[0],
                    &p[1], &p[2]) == 4) {
      ++looks;
      nodes.insert(node);
      EXPECT_GT(p[0], 65.0f) << run.lines[i];
      EXPECT_GT(p[1], 65.0f) << run.lines[i];
    }
    EXPECT_NE(run.lines[i].rfind(who + "walks at", 0), 0u) << run.lines[i];
  }
  EXPECT_GE(looks, 3) << run.output;
  EXPECT_GE(nodes.size(), 2u) << "between nodes, at random";
  EXPECT_LE(static_cast<int>(nodes.size()), ways);
  // The watch lasts the class's ambush time (8 s), then it guards its post.
  EXPECT_GT(over, watch) << run.output;
}

}  // namespace
