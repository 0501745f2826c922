// The enemies' grenades end to end: campaign plays the map "lobyard" with
// the player standing still at its south end. "yard_grenadier" fights it
// with a grenade lobber: it lobs grenades (of the lobber's class, made in
// the world) that come down near the player and go off. "yard_lookout",
// standing beside the player, takes notice of a grenade at rest near it
// and gets away from it: the wall on its side is too near for a dive, so
// it runs to a planner node out of the blast.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";

struct Blast {
  float x = 0, y = 0, z = 0;
  int line = -1;
};

std::vector<Blast> Blasts(const MapRun& run) {
  std::vector<Blast> out;
  const std::string prefix = "grenade from yard_grenadier goes off at ";
  for (int i = 0; i < static_cast<int>(run.lines.size()); ++i) {
    const std::string& l = run.lines[i];
    if (l.rfind(prefix, 0) != 0) continue;
    Blast b;
    b.line = i;
    if (std::sscanf(l.c_str() + prefix.size(), "%f,%f,%f", &b.x, &b.y, &b.z) == 3) out.push_back(b);
  }
  return out;
}

TEST(AIGrenades, TheGrenadierLobsGrenadesThatGoOffNearThePlayerAndTheLookoutGetsAway) {
  const MapRun run = aitest::RunMap("lobyard", "lobyard", kStandStill, 1500);
  ASSERT_EQ(run.status, 0) << run.output;

  // It draws the lobber and lobs: grenades of the lobber's class, made.
  const int drawn = Find(run, "AI yard_grenadier: draws its weapon");
  ASSERT_GE(drawn, 0) << run.output;
  const int lob = Find(run, "AI yard_grenadier: lobs a grenade (yard_grenade) at ", drawn);
  ASSERT_GT(lob, drawn) << run.output;
  EXPECT_EQ(run.lines[lob].find("could not be made"), std::string::npos) << run.lines[lob];
  EXPECT_EQ(Find(run, "AI yard_grenadier: fires "), -1) << "a lobber is not fired like a gun";

  // They go off near the player's spot (0, -200), after they were lobbed.
  const std::vector<Blast> blasts = Blasts(run);
  ASSERT_FALSE(blasts.empty()) << run.output;
  EXPECT_GT(blasts.front().line, lob);
  int near = 0;
  for (const Blast& b : blasts) near += std::hypot(b.x - 0.0f, b.y + 200.0f) < 120.0f ? 1 : 0;
  EXPECT_GE(near, 1) << run.output;

  // The lookout beside the player notices one at rest, and gets away from
  // it before it goes off.
  const int warned = Find(run, "AI yard_lookout: sees a grenade down near it", lob);
  ASSERT_GT(warned, lob) << run.output;
  const int dives = Find(run, "AI yard_lookout: dives away from the grenade", warned);
  const int runs = Find(run, "AI yard_lookout: runs from the grenade to node ", warned);
  const int cowers = Find(run, "AI yard_lookout: cowers from the grenade", warned);
  const int reacts = dives > 0 ? dives : (runs > 0 ? runs : cowers);
  ASSERT_GT(reacts, warned) << run.output;
  // East of the grenades' line of flight, its dive side, the yard's wall
  // is under 200 off: no room to dive, it runs to a node out of the blast.
  EXPECT_EQ(dives, -1);
  EXPECT_GT(runs, warned) << run.output;
  int blastAfter = -1;
  for (const Blast& b : blasts) blastAfter = blastAfter < 0 && b.line > warned ? b.line : blastAfter;
  EXPECT_GT(blastAfter, reacts) << run.output;
}

}  // namespace
