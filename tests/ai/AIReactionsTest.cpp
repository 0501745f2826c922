// The AI's reactions in the sample campaign end to end: campaign plays its
// game flow from the loader (on the quick disc, whose first map hands on by
// itself), and in the first map, "gate", the player
// fires its gun as it lands. The bystander by the crate hears the shot:
// it cowers from where the player stands, turns its back on it and runs
// about scared; the soldier, who carries a gun, does not panic. On the map
// "ambush" one shot kills the soldier in front of the player: the lurker
// that hears it lies in wait behind a low wall until it sees the player,
// and the guard that watched the victim finds the body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

// Two single shots (short presses of the primary trigger, R2) once the
// player has landed in "gate".
constexpr const char* kFireTwice = "0 0 plug\n180 0 down r2\n184 0 up r2\n230 0 down r2\n234 0 up r2\n";

TEST(AIReactions, TheBystanderInTheGatePanicsAtAShotNearIt) {
  // The game flow starts as the loader starts it (no map of its own).
  const MapRun& run = aitest::RunMap("-fromloader", kFireTwice, 450, {.disc = support::QuickDisc()});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(aitest::Shots(run), 2) << run.output;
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

namespace {

// One single shot (the primary trigger) once the player has landed in
// "ambush".
constexpr const char* kFireOnce = "0 0 plug\n240 0 down r2\n244 0 up r2\n";

TEST(AIReactions, TheShotKillsTheVictimTheLurkerLiesInWaitAndTheGuardFindsTheBody) {
  const MapRun& run = aitest::RunMap("ambush", kFireOnce, 1200);
  ASSERT_EQ(run.status, 0) << run.output;
  // The shot's hit is logged before the shot itself.
  const int killed = Find(run, "AI ambush_victim: killed");
  ASSERT_GE(killed, 0) << run.output;
  const int fires = Find(run, "player player: weapon 4 fires", killed);
  ASSERT_GT(fires, killed) << run.output;
  EXPECT_EQ(aitest::Shots(run), 1) << run.output;

  // The lurker hears the shot, plans its way towards it, takes a node
  // behind the low wall (the row north of it) and faces the way the player
  // comes: the player in its view springs the ambush.
  const int waits = Find(run, "AI ambush_lurker: lies in wait towards ", killed);
  ASSERT_GT(waits, killed) << run.output;
  const int runs = Find(run, "AI ambush_lurker: runs to node ", waits);
  ASSERT_GT(runs, waits) << run.output;
  int node = 0;
  float x = 0.0f, y = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[runs].c_str(), "AI ambush_lurker: runs to node %d at %f,%f", &node, &x, &y), 3);
  EXPECT_FLOAT_EQ(y, 120.0f) << run.lines[runs];
  EXPECT_LE(std::fabs(x), 60.0f) << run.lines[runs];
  const int sprung = Find(run, "AI ambush_lurker: turns to player (sight)", runs);
  EXPECT_GT(sprung, runs) << run.output;
  EXPECT_EQ(Find(run, "AI ambush_lurker: turns to player"), sprung) << "not before it lay in wait";

  // The guard, deaf and looking at the victim, sees the body once, calls
  // out and goes to check the place; the player stays out of its view.
  const int body = Find(run, "AI ambush_guard: sees the body of ambush_victim", killed);
  ASSERT_GT(body, killed) << run.output;
  EXPECT_GT(Find(run, "AI ambush_guard: finds a body at ", body), body) << run.output;
  EXPECT_GT(Find(run, "AI ambush_guard: checks the place of the body", body), body) << run.output;
  EXPECT_EQ(Find(run, "AI ambush_guard: sees the body", body + 1), -1) << "once per body";
  EXPECT_EQ(Find(run, "AI ambush_guard: turns to player"), -1) << run.output;
}

}  // namespace
