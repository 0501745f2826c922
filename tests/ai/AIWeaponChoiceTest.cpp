// The fight's weapon choice end to end: campaign plays the map "lobswitch"
// with the player standing still at its south end. "sw_gunner" sees the
// player under a hanging beam, but its carbine's line of fire runs into
// the beam: the player stays behind cover. It holds its fire (no shot into
// the beam), and once the line has been blocked longer than its lobber's
// threshold it switches to the lobber, lobs a grenade that comes down by
// the player, and goes back to its carbine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";

TEST(AIWeaponChoice, AGunnerWhoseTargetStaysInCoverSwitchesToAGrenadeAndBack) {
  const MapRun& run = aitest::RunMap("lobswitch", kStandStill, 900);
  ASSERT_EQ(run.status, 0) << run.output;

  const int fights = Find(run, "AI sw_gunner: rangehunt draw -> combat");
  ASSERT_GE(fights, 0) << run.output;
  const int toGrenade = Find(run, "AI sw_gunner: switches to lobber from sw_gunner (variant 6)", fights);
  ASSERT_GT(toGrenade, fights) << run.output;
  // The lob comes after the switch, and only once the line has been
  // blocked past the threshold of 2 s.
  const int lob = Find(run, "AI sw_gunner: lobs a grenade (sw_grenade) at ", toGrenade);
  ASSERT_GT(lob, toGrenade) << run.output;
  float at = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[lob].c_str(), "AI sw_gunner: lobs a grenade (sw_grenade) at %f", &at), 1);
  EXPECT_GT(at, 2.0f) << run.lines[lob];
  // One throw, then back to the carbine.
  const int back = Find(run, "AI sw_gunner: switches to carbine from sw_gunner (variant 1)", lob);
  ASSERT_GT(back, lob) << run.output;
  const int next = Find(run, "AI sw_gunner: lobs a grenade", lob + 1);
  EXPECT_TRUE(next < 0 || next > back) << "a second throw before the switch back";

  // The grenade goes off by the player's spot (0, -200).
  const int blast = Find(run, "grenade from sw_gunner goes off at ", lob);
  ASSERT_GT(blast, lob) << run.output;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(run.lines[blast].c_str(), "grenade from sw_gunner goes off at %f,%f,%f", &x, &y, &z), 3);
  EXPECT_LT(std::hypot(x, y + 200.0f), 120.0f) << run.lines[blast];

  // The carbine never fires into the beam.
  EXPECT_EQ(Find(run, "AI sw_gunner: fires "), -1) << run.output;
}

}  // namespace
