// Enemies in a hazard end to end: campaign plays the map "hazard", where
// "hazard_inside" stands in a damage volume that hurts every creature
// inside by 15 at most once a second, and "hazard_outside" stands near
// enough for the volume to find it but outside its box. The one inside
// takes the hits through its own damage handling (it flinches), loses 15
// a second and dies at the fourth; the other is never hurt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";

// The health after each hit the creature logged.
std::vector<std::string> Hits(const MapRun& run, const std::string& who) {
  std::vector<std::string> hits;
  const std::string prefix = "AI " + who + ": hit for ";
  for (const std::string& line : run.lines)
    if (line.rfind(prefix, 0) == 0) hits.push_back(line.substr(prefix.size()));
  return hits;
}

TEST(AIHazard, AnEnemyInASweepingDamageVolumeLosesHealthAtItsRhythmAndDies) {
  struct Case {
    const char* what;
    int vblanks;
    std::vector<std::string> inside;  // the inside one's hits, in order
    bool dies;
  };
  // The first hit comes about 100 vblanks in, then one every 60.
  const Case cases[] = {
      {"after about a second and a half: two hits", 190,
       {"15.0 (health 35.0 of 50.0)", "15.0 (health 20.0 of 50.0)"}, false},
      {"after ten seconds: dead at the fourth hit", 600,
       {"15.0 (health 35.0 of 50.0)", "15.0 (health 20.0 of 50.0)", "15.0 (health 5.0 of 50.0)",
        "15.0 (health -10.0 of 50.0)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MapRun& run = aitest::RunMap("hazard", kStandStill, c.vblanks);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Hits(run, "hazard_inside"), c.inside) << run.output;
    // The hits go the creature's own way: it reacts to each it survives.
    const int firstHit = Find(run, "AI hazard_inside: hit for ");
    ASSERT_GE(firstHit, 0) << run.output;
    EXPECT_GT(Find(run, "AI hazard_inside: flinches", firstHit), firstHit) << run.output;
    const int killed = Find(run, "AI hazard_inside: killed, dies with ");
    EXPECT_EQ(killed >= 0, c.dies) << run.output;
    if (c.dies) EXPECT_GT(Find(run, "AI hazard_inside: lies dead", killed), killed) << run.output;
    EXPECT_TRUE(Hits(run, "hazard_outside").empty()) << run.output;
    EXPECT_EQ(Find(run, "AI hazard_outside: killed"), -1) << run.output;
  }
}

}  // namespace
