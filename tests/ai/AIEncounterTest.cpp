// The AI meeting others end to end: campaign plays the maps "stranger" and
// "crossing". On "stranger" the sentry sees the player standing 400 away,
// checks it as a stranger (weapon out, a watch, a walk towards it),
// recognises it once near, reports it, goes to it and turns on it. On
// "crossing" the player boards the car in front of it and drives north
// across the walker's patrol: the walker is warned and gets out of the
// car's way to the side it stands on, then reports the car and walks on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

struct Place {
  float x = 0, y = 0, z = 0;
};

// The last logged place of the creature at or before line `before`.
bool LastPlace(const MapRun& run, const std::string& who, int before, Place& at) {
  bool found = false;
  const std::string pattern = "AI " + who + ": walks at %f,%f,%f";
  for (int i = 0; i < static_cast<int>(run.lines.size()) && i <= before; ++i) {
    Place p;
    if (std::sscanf(run.lines[i].c_str(), pattern.c_str(), &p.x, &p.y, &p.z) == 3) {
      at = p;
      found = true;
    }
  }
  return found;
}

TEST(AIEncounter, TheSentryChecksTheStrangerRecognisesReportsAndGoesToIt) {
  const MapRun& run = aitest::RunMap("stranger", "0 0 plug\n", 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  const int checks = Find(run, "AI stranger_sentry: checks stranger player at ");
  const int bark = Find(run, "voice: stranger_sentry barks \"stranger\"", checks);
  const int walks = Find(run, "AI stranger_sentry: walks towards player", checks);
  const int recognises = Find(run, "AI stranger_sentry: recognises player", walks);
  const int recogBark = Find(run, "voice: stranger_sentry barks \"stranger_recog\"", walks);
  const int reports = Find(run, "AI stranger_sentry: reports player (event 10)", recognises);
  const int goes = Find(run, "AI stranger_sentry: goes to player", reports);
  const int reaches = Find(run, "AI stranger_sentry: reaches player", goes);
  const int aims = Find(run, "AI stranger_sentry: faces player, aims", reaches);
  ASSERT_GE(checks, 0) << run.output;
  EXPECT_GT(bark, checks) << run.output;
  ASSERT_GT(walks, checks) << run.output;
  ASSERT_GT(recognises, walks) << run.output;
  EXPECT_GT(recogBark, walks) << run.output;
  ASSERT_GT(reports, recognises) << run.output;
  ASSERT_GT(goes, reports) << run.output;
  ASSERT_GT(reaches, goes) << run.output;
  EXPECT_GT(aims, reaches) << run.output;
  // It was still far when it recognised the player (the recognition range
  // is 200, the player stands at 0,-200) and ended near it.
  Place at;
  ASSERT_TRUE(LastPlace(run, "stranger_sentry", recognises, at)) << run.output;
  EXPECT_LT(std::hypot(at.x, at.y + 200.0f), 205.0f);
  EXPECT_GT(std::hypot(at.x, at.y + 200.0f), 100.0f);
  ASSERT_TRUE(LastPlace(run, "stranger_sentry", reaches, at)) << run.output;
  EXPECT_LT(std::hypot(at.x, at.y + 200.0f), 80.0f);
  // Never given up: the stranger stayed in sight.
  EXPECT_EQ(Find(run, "AI stranger_sentry: gives up the stranger"), -1) << run.output;
}

// The player jumps (cross) to bring its use ray up to the car's body,
// boards it with square in the air and drives north (cross) across the
// walker's patrol.
constexpr const char* kDriveNorth =
    "0 0 plug\n0 0 analog\n200 0 down cross\n204 0 up cross\n212 0 down square\n218 0 up square\n"
    "260 0 down cross\n700 0 up cross\n";

TEST(AIEncounter, ACarDrivenAtTheWalkerMakesItGetOutOfTheWay) {
  const MapRun& run = aitest::RunMap("crossing", kDriveNorth, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  const int boards = Find(run, "vehicle crossing_car_1: player enters seat 0");
  const int warned = Find(run, "AI crossing_walker: sees crossing_car_1 coming", boards);
  ASSERT_GE(boards, 0) << run.output;
  ASSERT_GT(warned, boards) << run.output;
  // Away to a node off the car's line (x = 0) on its own side (west), or
  // a dive to that side.
  const int away = Find(run, "AI crossing_walker: walks out of the way of crossing_car_1 to ", warned);
  const int runs = Find(run, "AI crossing_walker: runs out of the way of crossing_car_1 to ", warned);
  const int moves = away < 0 ? runs : (runs < 0 ? away : std::min(away, runs));
  ASSERT_GT(moves, warned) << run.output;
  float x = 0, y = 0, z = 0;
  const std::string& line = run.lines[moves];
  ASSERT_EQ(std::sscanf(line.c_str() + line.find(" to ") + 4, "%f,%f,%f", &x, &y, &z), 3) << line;
  EXPECT_LT(x, -60.0f) << line;
  // Once out of the way it reports the car, which is still about, and
  // walks its patrol on; it was never run over.
  const int reports = Find(run, "AI crossing_walker: reports crossing_car_1 passed", moves);
  ASSERT_GT(reports, moves) << run.output;
  EXPECT_GT(Find(run, "AI crossing_walker: patrol reaches waypoint ", reports), reports) << run.output;
  EXPECT_EQ(Find(run, "AI crossing_walker: killed"), -1) << run.output;
  for (const std::string& l : run.lines) {
    float px = 0, py = 0, pz = 0;
    if (std::sscanf(l.c_str(), "AI crossing_walker: walks at %f,%f,%f", &px, &py, &pz) == 3) {
      EXPECT_GT(pz, -0.5f) << l;
    }
  }
}

}  // namespace
