// An enemy that chases and then stalks, end to end: campaign plays the map
// "chase". "chase_soldier" sees the player at the south end and fights it;
// the player side-steps west behind a tall wall. Out of sight and moved
// away from where it was last seen, the player is chased (the class may
// chase); the chase cannot reach it (no node of the sparse plan lies near
// enough), so the soldier has lost it, and its script stalks it: it plans
// its way to the first point of the route from which the player is in
// sight, beyond the wall, and runs there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

// At 5 s the player side-steps west for 10 s, behind the wall.
constexpr const char* kSlipAway = "0 0 plug\n300 0 stick left 0 128\n900 0 stick left 128 128\n";

TEST(AIChase, ATargetThatSlipsOutOfSightIsChasedAndThenStalked) {
  const MapRun run = aitest::RunMap("chase", "chase", kSlipAway, 2400);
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
  // It goes there: from its post at y 200 it comes past the middle.
  bool came = false;
  for (int i = to + 1; i < static_cast<int>(run.lines.size()) && !came; ++i) {
    float w[3];
    came = std::sscanf(run.lines[i].c_str(), "AI chase_soldier: walks at %f,%f,%f", &w[0], &w[1], &w[2]) == 3 &&
           w[1] < 0.0f;
  }
  EXPECT_TRUE(came) << run.output;
}

}  // namespace
