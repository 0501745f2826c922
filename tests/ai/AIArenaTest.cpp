// The AI arena end to end: campaign plays the map "arena" with the player
// standing still in the open at its south end. "arena_west" (a soldier,
// who wants cover from which it sees the player) and "arena_east" (a
// rifleman, who wants full cover) see the player and fight it: each draws
// its weapon and runs to a planner node the cover search chose, a
// different one each, whose wall covers it from the player. There the
// soldier kneels or ducks behind its wall and the rifleman steps out from
// behind its pillar. "arena_scout" stands 110 east of the player, nearer
// than its close range: it backs away before it fires. "arena_rocketeer"
// fires missiles from a launcher. Two runs log the same and draw the same
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
  const MapRun& run = aitest::RunMap("arena", kStandStill, kVblanks);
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
    // It never gives the fight up while the player stands alive in its
    // sight.
    const int stops = Find(run, "AI " + who + ": stops fighting");
    const int death = Find(run, "player player: Idle -> Death");
    EXPECT_TRUE(stops == -1 || (death >= 0 && stops > death)) << run.output;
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
}

// Headless, a run is the same each time: two runs of the arena's first ten
// seconds (cover searches, bursts, missiles) with the same input log the
// same lines and draw the same frames. This pair stands for
// every scenario, whose cases share one run each.
TEST(AIArena, TwoRunsWithTheSameInputLogTheSameAndDrawTheSameFrames) {
  aitest::Extras frames;
  frames.frames = true;
  const MapRun first = aitest::RunMapAfresh("arena", kStandStill, 600, frames);
  const MapRun second = aitest::RunMapAfresh("arena", kStandStill, 600, frames);
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(second.status, 0) << second.output;
  ASSERT_GE(Find(first, "AI arena_west: takes cover at node "), 0) << "the fight is on: " << first.output;
  ASSERT_GE(Find(first, "AI arena_rocketeer: fires a missile"), 0) << first.output;
  EXPECT_EQ(second.lines, first.lines);
  EXPECT_EQ(std::count(first.frames.begin(), first.frames.end(), '\n'), 600) << "a line every VBlank";
  EXPECT_EQ(second.frames, first.frames);
}

}  // namespace

namespace {

struct Shot {
  std::string who;
  std::string kind;  // "a warning shot", "a shot", "a miss"
  float at = 0.0f;
  bool hits = false;
  int health = -1;
  int line = -1;
};

std::vector<Shot> Shots(const MapRun& run, int from, int to) {
  std::vector<Shot> shots;
  for (int i = from; i < to; ++i) {
    const std::string& l = run.lines[i];
    const size_t fires = l.find(": fires ");
    // The shot service's shots; missiles are counted apart.
    if (l.rfind("AI arena_", 0) != 0 || fires == std::string::npos || l.find(": fires a missile") != std::string::npos)
      continue;
    Shot s;
    s.who = l.substr(3, fires - 3);
    const size_t at = l.find(" at ", fires);
    s.kind = l.substr(fires + 8, at - fires - 8);
    s.at = std::stof(l.substr(at + 4));
    s.hits = l.find(" and hits player (health ") != std::string::npos;
    if (s.hits) s.health = std::stoi(l.substr(l.find("(health ") + 8));
    s.line = i;
    shots.push_back(s);
  }
  return shots;
}

// The enemies fire at the player standing still: each draws first; a
// warning shot opens the fight; bursts of 2 to 4 pulls follow, and the
// hits are rationed to at most one in two seconds each (the carbine's 0.5
// hits a second, fired 5 times a second), so most pulls miss and the
// player's health falls a point a hit. Empty clips are reloaded; when the
// player dies, both put their weapons away and end the fight.
TEST(AIArena, EnemiesFireRationedBurstsAndSheatheWhenThePlayerDies) {
  const MapRun& run = aitest::RunMap("arena", kStandStill, kVblanks);
  ASSERT_EQ(run.status, 0) << run.output;
  const int death = Find(run, "player player: Idle -> Death");
  ASSERT_GT(death, 0) << run.output;
  const std::vector<Shot> shots = Shots(run, 0, death);
  ASSERT_FALSE(shots.empty()) << run.output;
  EXPECT_EQ(shots.front().kind, "a warning shot") << run.output;
  EXPECT_FALSE(shots.front().hits);

  int lastHealth = 25;
  for (const std::string who : {"arena_west", "arena_east"}) {
    SCOPED_TRACE(who);
    const int drew = Find(run, "AI " + who + ": draws its weapon");
    ASSERT_GE(drew, 0) << run.output;
    std::vector<Shot> mine;
    for (const Shot& s : shots)
      if (s.who == who) mine.push_back(s);
    ASSERT_GE(mine.size(), 10u) << run.output;
    EXPECT_GT(mine.front().line, drew) << "drawn before the first shot";
    int hits = 0, misses = 0;
    for (const Shot& s : mine) {
      hits += s.hits ? 1 : 0;
      misses += s.kind == "a miss" ? 1 : 0;
      EXPECT_FALSE(s.kind == "a miss" && s.hits) << "a forced miss never hits";
    }
    // The ration: one hit on credit, then at most 0.5 a second.
    const float span = mine.back().at - mine.front().at;
    EXPECT_GE(hits, 2);
    EXPECT_LE(hits, 2 + static_cast<int>(0.5f * span)) << "over " << span << " s";
    EXPECT_GT(misses, hits) << "five pulls a second against half a hit";
    // Bursts: pulls 0.2 s apart come in runs of at most four.
    int streak = 1;
    for (size_t i = 1; i < mine.size(); ++i) {
      streak = mine[i].at - mine[i - 1].at < 0.3f ? streak + 1 : 1;
      EXPECT_LE(streak, 4) << "at " << mine[i].at << " s";
    }
    // The fight ends with the weapon put away.
    const int sheathes = Find(run, "AI " + who + ": sheathes its weapon", mine.back().line);
    ASSERT_GT(sheathes, 0) << run.output;
    EXPECT_GT(Find(run, "AI " + who + ": ends its fight", sheathes), sheathes);
  }
  // A point of health a hit, never rising.
  for (const Shot& s : shots) {
    if (!s.hits) continue;
    EXPECT_LT(s.health, lastHealth);
    lastHealth = s.health;
  }
  EXPECT_EQ(lastHealth, 0);
  // A clip of 15 runs out before the player dies: it is reloaded.
  EXPECT_GT(Find(run, "AI arena_west: reloads"), 0) << run.output;
}

}  // namespace

namespace {

// The scout draws on the player 110 away, nearer than its close range
// (150): its fight ends the pass as too close and it backs away, facing
// the player, until it is 1.5 x its preferred range (225) off; only then
// does it fire.
TEST(AIArena, AnEnemyTooNearBacksAwayBeforeItFires) {
  const MapRun& run = aitest::RunMap("arena", kStandStill, 1200);
  ASSERT_EQ(run.status, 0) << run.output;
  const int fights = Find(run, "AI arena_scout: fights player at 110");
  ASSERT_GE(fights, 0) << run.output;
  const int drawn = Find(run, "AI arena_scout: rangehunt draw -> combat", fights);
  const int retreats = Find(run, "AI arena_scout: retreats from player", drawn);
  ASSERT_GT(drawn, fights) << run.output;
  ASSERT_GT(retreats, drawn) << run.output;
  EXPECT_EQ(Find(run, "AI arena_scout: rangehunt combat -> retreat", drawn), retreats + 1);
  const int clear = Find(run, "AI arena_scout: is clear of player at ", retreats);
  ASSERT_GT(clear, retreats) << run.output;
  const int at = std::atoi(run.lines[clear].c_str() + std::string("AI arena_scout: is clear of player at ").size());
  EXPECT_GT(at, 225);
  EXPECT_LT(at, 240) << "it stops once clear";
  EXPECT_GT(Find(run, "AI arena_scout: rangehunt retreat -> combat", clear), clear);
  // No shot before it is clear; shots after.
  const int firstShot = Find(run, "AI arena_scout: fires ");
  EXPECT_GT(firstShot, clear) << run.output;
}

}  // namespace

namespace {

// The rocketeer's launcher is a missile weapon: each burst is one missile
// of the launcher's projectile class, made in the world, 3 to 4 s apart;
// after the clip of 4 it reloads and fires again.
TEST(AIArena, TheRocketeerFiresMissilesAndReloadsAfterFour) {
  const MapRun& run = aitest::RunMap("arena", kStandStill, 1200);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string fires = "AI arena_rocketeer: fires a missile (arena_rocket) at ";
  const int drawn = Find(run, "AI arena_rocketeer: draws its weapon");
  ASSERT_GE(drawn, 0) << run.output;
  std::vector<float> times;
  std::vector<int> lines;
  for (int i = 0; i < static_cast<int>(run.lines.size()); ++i) {
    const std::string& l = run.lines[i];
    if (l.rfind(fires, 0) != 0) continue;
    EXPECT_EQ(l.find("could not be made"), std::string::npos) << l;
    times.push_back(std::stof(l.substr(fires.size())));
    lines.push_back(i);
  }
  ASSERT_GE(times.size(), 5u) << run.output;
  EXPECT_GT(lines.front(), drawn);
  EXPECT_EQ(Find(run, "AI arena_rocketeer: fires ", 0), lines.front()) << "no gun shots";
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_GE(times[i] - times[i - 1], 2.9f);
    EXPECT_LE(times[i] - times[i - 1], 4.3f);
  }
  const int reloads = Find(run, "AI arena_rocketeer: reloads", lines[3]);
  EXPECT_GT(reloads, lines[3]) << run.output;
  EXPECT_LT(reloads, lines[4]);
}

}  // namespace
