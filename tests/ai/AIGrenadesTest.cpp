// The enemies' grenades end to end: campaign plays the map "lobyard" with
// the player standing still at its south end. "yard_grenadier" fights it
// with a grenade lobber: it lobs grenades (of the lobber's class, made in
// the world) that come down near the player and go off. "yard_lookout",
// standing beside the player, takes notice of a grenade at rest near it
// and gets away from it: the wall on its side is too near for a dive, so
// it runs to a planner node out of the blast. The same yard walled farther
// off ("lobdive") gives it room to dive, and its grenadier winds up before
// a throw; on "lobkick" a soldier behind the player kicks the grenade back
// and on "lobcover" one with two allies near covers it.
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

// The points of the lines that begin with prefix and go on with "X,Y,Z"
// after the marker (right after the prefix when the marker is empty).
std::vector<Blast> Points(const MapRun& run, const std::string& prefix, const std::string& marker) {
  std::vector<Blast> out;
  for (int i = 0; i < static_cast<int>(run.lines.size()); ++i) {
    const std::string& l = run.lines[i];
    if (l.rfind(prefix, 0) != 0) continue;
    const size_t at = marker.empty() ? prefix.size() : l.find(marker);
    if (at == std::string::npos) continue;
    Blast b;
    b.line = i;
    if (std::sscanf(l.c_str() + at + marker.size(), "%f,%f,%f", &b.x, &b.y, &b.z) == 3) out.push_back(b);
  }
  return out;
}

std::vector<Blast> Blasts(const MapRun& run) {
  return Points(run, "grenade from yard_grenadier goes off at ", "");
}

TEST(AIGrenades, TheGrenadierLobsGrenadesThatGoOffNearThePlayerAndTheLookoutGetsAway) {
  const MapRun& run = aitest::RunMap("lobyard", kStandStill, 1500);
  ASSERT_EQ(run.status, 0) << run.output;

  // It draws the lobber and lobs: grenades of the lobber's class, made.
  const int drawn = Find(run, "AI yard_grenadier: draws its weapon");
  ASSERT_GE(drawn, 0) << run.output;
  const int lob = Find(run, "AI yard_grenadier: lobs a grenade (yard_grenade) at ", drawn);
  ASSERT_GT(lob, drawn) << run.output;
  EXPECT_EQ(run.lines[lob].find("could not be made"), std::string::npos) << run.lines[lob];
  EXPECT_EQ(Find(run, "AI yard_grenadier: fires "), -1) << "a lobber is not fired like a gun";

  // They go off near the player's spot (0, -200), after they were lobbed,
  // and every one of them in the yard: none is launched from inside the
  // grenadier, which would throw it off anywhere.
  const std::vector<Blast> blasts = Blasts(run);
  ASSERT_FALSE(blasts.empty()) << run.output;
  EXPECT_GT(blasts.front().line, lob);
  int near = 0;
  for (const Blast& b : blasts) {
    near += std::hypot(b.x - 0.0f, b.y + 200.0f) < 120.0f ? 1 : 0;
    EXPECT_TRUE(std::fabs(b.x) < 250.0f && std::fabs(b.y) < 250.0f && b.z > -5.0f && b.z < 250.0f)
        << "a grenade went off outside the yard: " << run.lines[b.line];
  }
  EXPECT_GE(near, 1) << run.output;

  // Each throw is aimed at the ground by the player, however far the last
  // ones went: what it learns of its misses does not lift the aim point.
  const std::vector<Blast> aims = Points(run, "AI yard_grenadier: lobs a grenade (yard_grenade) at ", " towards ");
  ASSERT_GE(aims.size(), 3u) << run.output;
  for (const Blast& a : aims) EXPECT_LT(std::fabs(a.z - 11.0f), 2.0f) << run.lines[a.line];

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

// With the wall far off, the lookout dives away from the grenade; the
// grenadier winds its lobber up, with its burst of sparks, before it lobs.
TEST(AIGrenades, WithRoomOnItsSideTheLookoutDivesAndTheLobberWindsUpFirst) {
  const MapRun& run = aitest::RunMap("lobdive", kStandStill, 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  const int winds = Find(run, "AI yard_grenadier: winds up for 0.50 s, dive_windup");
  ASSERT_GE(winds, 0) << run.output;
  const int lob = Find(run, "AI yard_grenadier: lobs a grenade (yard_grenade) at ", winds);
  ASSERT_GT(lob, winds) << run.output;
  const int warned = Find(run, "AI yard_lookout: sees a grenade down near it", lob);
  ASSERT_GT(warned, lob) << run.output;
  const int dives = Find(run, "AI yard_lookout: dives away from the grenade", warned);
  EXPECT_GT(dives, warned) << run.output;
  EXPECT_EQ(Find(run, "AI yard_lookout: runs from the grenade to node "), -1) << run.output;
}

// The kicker behind the player, at which the grenade flew, runs to it and
// kicks it back at the grenadier.
TEST(AIGrenades, TheKickerKicksAGrenadeThatFlewAtItBackAtTheThrower) {
  const MapRun& run = aitest::RunMap("lobkick", kStandStill, 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  const int lob = Find(run, "AI yard_grenadier: lobs a grenade (yard_grenade) at ");
  ASSERT_GE(lob, 0) << run.output;
  const int runs = Find(run, "AI yard_kicker: runs to kick the grenade back", lob);
  ASSERT_GT(runs, lob) << run.output;
  const int kicks = Find(run, "AI yard_kicker: kicks the grenade back at yard_grenadier", runs);
  EXPECT_GT(kicks, runs) << run.output;
}

// The smotherer, two allies beside it, covers the grenade with its body;
// the others do not run from that one.
TEST(AIGrenades, WithTwoAlliesNearTheSmothererCoversTheGrenade) {
  const MapRun& run = aitest::RunMap("lobcover", kStandStill, 1500);
  ASSERT_EQ(run.status, 0) << run.output;
  const int lob = Find(run, "AI yard_grenadier: lobs a grenade (yard_grenade) at ");
  ASSERT_GE(lob, 0) << run.output;
  const int jumps = Find(run, "AI yard_smotherer: dives onto the grenade", lob);
  ASSERT_GT(jumps, lob) << run.output;
  const int covers = Find(run, "AI yard_smotherer: covers the grenade", jumps);
  EXPECT_GT(covers, jumps) << run.output;
  for (const char* other : {"AI yard_lookout_w: runs from the grenade", "AI yard_lookout_n: runs from the grenade"}) {
    const int runs = Find(run, other, lob);
    EXPECT_TRUE(runs == -1 || runs > covers) << run.lines[runs];
  }
}

}  // namespace
