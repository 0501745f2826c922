// The AI's reactions in the sample campaign end to end: campaign plays its
// game flow from the loader, and in the first map, "gate", the player
// fires its gun as it lands. The bystander by the crate hears the shot:
// it cowers from where the player stands, turns its back on it and runs
// about scared; the soldier, who carries a gun, does not panic.
#include <gtest/gtest.h>

#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

// Two shots once the player has landed in "gate".
constexpr const char* kFireTwice = "0 0 plug\n180 0 down r1\n184 0 up r1\n230 0 down r1\n234 0 up r1\n";

TEST(AIReactions, TheBystanderInTheGatePanicsAtAShotNearIt) {
  // The game flow starts as the loader starts it (no map of its own).
  const MapRun run = aitest::RunMap("-fromloader", "gate_panic", kFireTwice, 450);
  ASSERT_EQ(run.status, 0) << run.output;
  const int fires = Find(run, "player player: weapon 4 fires");
  ASSERT_GE(fires, 0) << run.output;
  const int panics = Find(run, "AI gate_civilian: panics, cowers from 0,-10,");
  ASSERT_GT(panics, fires) << run.output;
  const int turns = Find(run, "AI gate_civilian: turns its back on the threat", panics);
  EXPECT_GT(turns, panics) << run.output;
  EXPECT_GT(Find(run, "AI gate_civilian: runs about scared", turns), turns) << run.output;
  // One panic: the second shot finds it panicking already.
  EXPECT_LT(Find(run, "AI gate_civilian: panics", panics + 1), 0) << run.output;
  EXPECT_LT(Find(run, "AI gate_guard: panics"), 0) << run.output;
  EXPECT_LT(Find(run, "AI gate_civilian: calms down"), 0) << "the map ends before ten quiet seconds";
}

}  // namespace
