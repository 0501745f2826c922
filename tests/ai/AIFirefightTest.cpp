// The AI firefight end to end: campaign plays the map "firefight" with the
// player standing still in the open at its south end. "ff_gunner" stands
// behind a hanging beam: it sees the player under it but its carbine's
// line of fire runs into the beam, so it does not fire from there; after a
// second of a blocked shot it runs at the player until its line of fire
// has been clear for half a second, and fights from there.
// "ff_stormer" closes in on the player, charges an electrical storm and
// lets it go: the player, within its radius, is struck.
#include <gtest/gtest.h>

#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";
constexpr int kVblanks = 1800;

// The first line at or after from that starts with prefix and holds part.
int FindWith(const MapRun& run, const std::string& prefix, const std::string& part, int from = 0) {
  for (int i = Find(run, prefix, from); i >= 0; i = Find(run, prefix, i + 1))
    if (run.lines[i].find(part) != std::string::npos) return i;
  return -1;
}

TEST(AIFirefight, ABlockedGunnerRunsForALineOfFireAndAStormerStrikesThePlayer) {
  const MapRun& run = aitest::RunMap("firefight", kStandStill, kVblanks);
  ASSERT_EQ(run.status, 0) << run.output;

  // The gunner sees the player under the beam, draws, and holds its fire:
  // no shot before it has moved for a line of fire.
  const int sees = Find(run, "AI ff_gunner: sees player");
  ASSERT_GE(sees, 0) << run.output;
  const int runs = Find(run, "AI ff_gunner: runs for a line of fire on player", sees);
  ASSERT_GT(runs, sees) << run.output;
  EXPECT_EQ(FindWith(run, "AI ff_gunner: fires ", " at "), FindWith(run, "AI ff_gunner: fires ", " at ", runs))
      << "no shot through the beam";
  // It gets its line of fire, then fights from where it stands.
  const int clear = Find(run, "AI ff_gunner: has a line of fire", runs);
  ASSERT_GT(clear, runs) << run.output;
  const int fights = Find(run, "AI ff_gunner: rangehunt line_of_fire -> combat", clear);
  ASSERT_GT(fights, clear) << run.output;
  EXPECT_GT(FindWith(run, "AI ff_gunner: fires ", " at ", fights), fights) << run.output;

  // The stormer closes in, charges, releases, and strikes the player.
  const int closes = Find(run, "AI ff_stormer: closes in for a storm");
  ASSERT_GE(closes, 0) << run.output;
  const int charges = Find(run, "AI ff_stormer: charges a storm for ", closes);
  ASSERT_GT(charges, closes) << run.output;
  const int releases = Find(run, "AI ff_stormer: releases its storm", charges);
  ASSERT_GT(releases, charges) << run.output;
  EXPECT_GT(Find(run, "AI ff_stormer: storm strikes player", releases), releases) << run.output;
  // It never strikes one of its own.
  EXPECT_EQ(Find(run, "AI ff_stormer: storm strikes ff_"), -1);
}

}  // namespace
