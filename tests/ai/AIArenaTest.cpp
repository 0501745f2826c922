// The AI arena end to end: campaign plays the map "arena" with the player
// standing still in the open at its south end. "arena_west" (a soldier,
// who wants cover from which it sees the player) and "arena_east" (a
// rifleman, who wants full cover) see the player and fight it: each draws
// its weapon and runs to a planner node the cover search chose, a
// different one each, whose wall covers it from the player. There the
// soldier kneels or ducks behind its wall and the rifleman steps out from
// behind its pillar. Two runs draw the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";
constexpr int kVblanks = 2400;

struct CoverChoice {
  int node = -1;
  int coverClass = -1;
  int line = -1;
};

CoverChoice FirstCover(const MapRun& run, const std::string& who) {
  CoverChoice c;
  c.line = Find(run, "AI " + who + ": takes cover at node ");
  if (c.line >= 0)
    std::sscanf(run.lines[c.line].c_str(), ("AI " + who + ": takes cover at node %d (class %d").c_str(), &c.node,
                &c.coverClass);
  return c;
}

TEST(AIArena, TwoEnemiesDrawTakeDifferentCoverAndFightFromIt) {
  const MapRun run = aitest::RunMap("arena", "arena", kStandStill, kVblanks);
  ASSERT_EQ(run.status, 0) << run.output;

  for (const std::string who : {"arena_west", "arena_east"}) {
    SCOPED_TRACE(who);
    // It sees the player, fights it and draws first.
    const int fights = Find(run, "AI " + who + ": fights player at ");
    ASSERT_GE(fights, 0) << run.output;
    EXPECT_GT(fights, Find(run, "AI " + who + ": sees player at "));
    const int draw = Find(run, "AI " + who + ": rangehunt start -> draw", fights);
    ASSERT_GT(draw, fights) << run.output;
    EXPECT_GT(Find(run, "AI " + who + ": rangehunt draw -> combat", draw), draw);
    // A covered node, reached.
    const CoverChoice cover = FirstCover(run, who);
    ASSERT_GT(cover.line, draw) << run.output;
    EXPECT_GT(cover.coverClass, 0) << "the chosen node covers it from the player";
    const int reached = std::max(Find(run, "AI " + who + ": reaches node " + std::to_string(cover.node), cover.line),
                                 Find(run, "AI " + who + ": in cover at node " + std::to_string(cover.node), cover.line));
    EXPECT_GT(reached, cover.line) << run.output;
    // It never gives the fight up while the player stands in its sight.
    EXPECT_EQ(Find(run, "AI " + who + ": stops fighting"), -1) << run.output;
  }
  // Never the same spot.
  EXPECT_NE(FirstCover(run, "arena_west").node, FirstCover(run, "arena_east").node);

  // The soldier behind its wall kneels or ducks; the rifleman's pillar is
  // full cover: it steps out to fire.
  const int westCover = FirstCover(run, "arena_west").line;
  const int kneels = Find(run, "AI arena_west: stand -> kneel", westCover);
  const int ducks = Find(run, "AI arena_west: stand -> duck", westCover);
  EXPECT_TRUE(kneels > westCover || ducks > westCover) << run.output;
  const CoverChoice east = FirstCover(run, "arena_east");
  EXPECT_EQ(east.coverClass, 3);
  const int stepsOut = std::max(Find(run, "AI arena_east: steps out left", east.line),
                                Find(run, "AI arena_east: steps out right", east.line));
  ASSERT_GT(stepsOut, east.line) << run.output;
  EXPECT_GT(Find(run, "AI arena_east: rangehunt combat -> strafe_", east.line), east.line);

  // The same frames each time.
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(aitest::RunMap("arena", "arena_again", kStandStill, kVblanks).frames, run.frames);
}

}  // namespace
