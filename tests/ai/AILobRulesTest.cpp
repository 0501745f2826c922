// The rules of the AI's grenades, as tables: where a lob's arc is sampled,
// which elevation the solver takes and how the accuracy record spoils it,
// which way a creature dives from a grenade and where it would rather
// run, and how far a dive onto a grenade is stretched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sp/ai/GrenadeReactions.h"
#include "sp/ai/Lob.h"
#include "sp/ai/Panic.h"

namespace {

constexpr float kPi = 3.1415927f;
const float kNoRandom[3] = {0.0f, 0.0f, 0.0f};

// The height the exact throw (no spoiling) reaches over horizontal
// distance x: the solver's arc must pass through the aim point.
float FlightHeight(const sp::LobSolution& s, float x) {
  const float vh = s.speed * std::cos(s.elevation), vz = s.speed * std::sin(s.elevation);
  const float t = x / vh;
  return vz * t - 0.5f * sp::kLobGravity * t * t;
}

TEST(AILobRules, AnArcIsSampledAtItsThirdsAndItsApexInOrder) {
  struct Case {
    float apex;
    std::vector<float> samples;
  };
  const Case cases[] = {
      {0.5f, {1.0f / 3, 0.5f, 2.0f / 3, 1.0f}},
      {0.35f, {0.35f, 2.0f / 3, 1.0f}},          // a third within 1/15 of the apex is dropped
      {0.0f, {1.0f / 3, 2.0f / 3, 1.0f}},        // no apex on the way: the thirds only
      {-0.2f, {1.0f / 3, 2.0f / 3, 1.0f}},
      {1.5f, {1.0f / 3, 2.0f / 3, 1.0f, 1.0f, 1.5f}},  // apex beyond the target: 1.0 repeats before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apex);
    const std::vector<float> got = sp::LobSampleFractions(c.apex);
    ASSERT_EQ(got.size(), c.samples.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.samples[i], 1e-6f) << i;
  }
}

TEST(AILobRules, TheSolverFindsTheLowestClearArcThatReachesThePoint) {
  struct Case {
    const char* what;
    float range;               // throw range
    vrk::Vector3 aim;          // from a launch point at the origin
    float lowestClear;         // elevations below this are blocked
    bool candidate, found;
  };
  const Case cases[] = {
      {"flat, open", 600.0f, vrk::Vector3(400, 0, 0), -10.0f, true, true},
      {"uphill", 600.0f, vrk::Vector3(0, 300, 100), -10.0f, true, true},
      {"downhill", 600.0f, vrk::Vector3(-250, -250, -80), -10.0f, true, true},
      {"a wall in the way of the low arcs", 600.0f, vrk::Vector3(400, 0, 0), 0.8f, true, true},
      {"every arc blocked", 600.0f, vrk::Vector3(400, 0, 0), 10.0f, true, false},
      {"out of reach", 600.0f, vrk::Vector3(700, 0, 0), -10.0f, false, false},
      {"no throw range", 0.0f, vrk::Vector3(100, 0, 0), -10.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> tried;
    const sp::LobSolution s = sp::SolveLob(
        vrk::Vector3(), c.aim, sp::LobLaunchSpeed(c.range), 0.0f, sp::LobAccuracy{}, kNoRandom,
        [&](float, float elevation) {
          tried.push_back(elevation);
          return elevation >= c.lowestClear;
        });
    EXPECT_EQ(s.candidate, c.candidate);
    EXPECT_EQ(s.found, c.found);
    if (!s.candidate) {
      EXPECT_TRUE(tried.empty());
      continue;
    }
    // Tried from the lowest up; the one taken is the first clear one.
    for (size_t i = 1; i < tried.size(); ++i) EXPECT_GT(tried[i], tried[i - 1]);
    if (c.found) {
      EXPECT_GE(s.elevation, c.lowestClear);
      EXPECT_FLOAT_EQ(s.elevation, tried.back());
    }
    // The exact speed puts the arc through the point, never faster than
    // the weapon throws.
    EXPECT_LE(s.speed, sp::LobLaunchSpeed(c.range) * 1.001f);
    const float x = std::sqrt(c.aim.x * c.aim.x + c.aim.y * c.aim.y);
    EXPECT_NEAR(FlightHeight(s, x), c.aim.z, 0.5f);
    // Without spoiling the velocity heads along the heading given (0: +x)
    // at the exact speed and elevation, even when no arc was clear.
    EXPECT_NEAR(std::sqrt(s.velocity.x * s.velocity.x + s.velocity.y * s.velocity.y + s.velocity.z * s.velocity.z),
                s.speed, 0.01f);
    EXPECT_NEAR(s.velocity.y, 0.0f, 1e-3f);
  }
}

TEST(AILobRules, TheAccuracyRecordSpoilsSpeedElevationAndHeading) {
  const sp::LobAccuracy accuracy{0.1f, 0.05f, 0.2f};
  struct Case {
    float random[3];
  };
  const Case cases[] = {{{1.0f, 1.0f, 1.0f}}, {{-1.0f, 0.5f, -0.25f}}, {{0.0f, 0.0f, 0.0f}}};
  const float heading = 0.5f;
  for (const Case& c : cases) {
    const sp::LobSolution s =
        sp::SolveLob(vrk::Vector3(), vrk::Vector3(300, 0, 0), sp::LobLaunchSpeed(600.0f), heading, accuracy,
                     c.random, nullptr);
    ASSERT_TRUE(s.found);
    const float u = s.speed * (1.0f + 0.1f * c.random[0]);
    const float e = s.elevation + 0.05f * c.random[1];
    const float h = heading + 0.2f * c.random[2];
    EXPECT_NEAR(s.velocity.x, u * std::cos(e) * std::cos(h), 0.01f);
    EXPECT_NEAR(s.velocity.y, u * std::cos(e) * std::sin(h), 0.01f);
    EXPECT_NEAR(s.velocity.z, u * std::sin(e), 0.01f);
  }
}

TEST(AILobRules, ThrowAfterThrowTheAimPointStaysOnTheGroundWhileTheMissAlongItIsLearnt) {
  // Flat ground at height 0 under the whole yard.
  const sp::LobGroundProbe flat = [](const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& hit) {
    if (!(from.z >= 0.0f && to.z <= 0.0f)) return false;
    hit = vrk::Vector3(to.x, to.y, 0.0f);
    return true;
  };
  const vrk::Vector3 target(0.0f, -200.0f, 0.0f);
  vrk::Vector3 correction;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const vrk::Vector3 aim = sp::LobAimPoint(target, correction, flat);
    EXPECT_FLOAT_EQ(aim.z, sp::Lob::kGroundHeight + 1.0f);
    // Each grenade comes to rest 3 up, 20 east and 30 north of where it
    // was aimed; its notice measures from the aim point, 7 lower.
    EXPECT_FLOAT_EQ(aim.x, -20.0f * static_cast<float>(k));
    EXPECT_FLOAT_EQ(aim.y, -200.0f - 30.0f * static_cast<float>(k));
    const vrk::Vector3 miss(20.0f, 30.0f, 3.0f - aim.z - 7.0f);
    correction = sp::LearnLobMiss(correction, miss);
    EXPECT_FLOAT_EQ(correction.z, 0.0f);
  }
  // Without ground under it the aim point keeps the target's height.
  const auto none = [](const vrk::Vector3&, const vrk::Vector3&, vrk::Vector3&) { return false; };
  EXPECT_FLOAT_EQ(sp::LobAimPoint(vrk::Vector3(0, 0, 40.0f), vrk::Vector3(5, 0, 0), none).z, 40.0f);
}

TEST(AIGrenadeRules, ACreatureDivesToItsOwnSideOfTheGrenadesFlight) {
  struct Case {
    vrk::Vector3 self, grenade, direction;
    float heading;
  };
  const Case cases[] = {
      {{0, 10, 0}, {0, 0, 0}, {1, 0, 0}, kPi * 0.5f},    // left of a flight along +x: dives +y
      {{0, -10, 0}, {0, 0, 0}, {1, 0, 0}, -kPi * 0.5f},  // right of it: dives -y
      {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0.0f},           // right of a flight along +y: dives +x
      {{-5, 3, 0}, {0, 0, 0}, {-1, 0, 0}, kPi * 0.5f},   // right of a flight along -x: dives +y
  };
  for (const Case& c : cases) {
    const float got = sp::ReactToGrenade::PreferredDiveHeading(c.self, c.grenade, c.direction);
    EXPECT_NEAR(std::remainder(got - c.heading, 2.0f * kPi), 0.0f, 1e-4f)
        << c.self.x << "," << c.self.y << " from a flight along " << c.direction.x << "," << c.direction.y;
  }
}

TEST(AIGrenadeRules, AnEscapeNodeScoresByDistanceTheThrowerAndTheFlight) {
  const vrk::Vector3 grenade(0, 0, 0), along(1, 0, 0), self(0, 50, 0), thrower(-500, 0, 0);
  struct Case {
    const char* what;
    vrk::Vector3 node;
    const vrk::Vector3* hostile;
    bool preferred;
    float score;
  };
  const Case cases[] = {
      {"beside the flight", {0, 200, 0}, nullptr, false, 40000.0f},
      {"on the preferred side: halved", {0, 200, 0}, nullptr, true, 20000.0f},
      // Straight ahead of the flight: c2 = 1, 4 x 0.5 x score more.
      {"ahead of the flight", {200, 0, 0}, nullptr, false, 40000.0f * 3.0f},
      // Behind the grenade, along its line too; nearer the hostile thrower
      // than the creature is: the difference counts against it.
      {"towards the thrower", {-200, 0, 0}, &thrower, false,
       (40000.0f + (250000.0f + 2500.0f - 90000.0f)) * 3.0f},
      {"a friendly thrower costs nothing", {-200, 0, 0}, nullptr, false, 40000.0f * 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(sp::ReactToGrenade::EscapeScore(c.node, grenade, along, self, c.hostile, c.preferred), c.score, 1.0f);
  }
}

TEST(AIGrenadeRules, ADiveOntoAGrenadeIsStretchedToEndOnIt) {
  struct Case {
    const char* what;
    vrk::Vector3 from, grenade;
    float travel, scale;
  };
  const Case cases[] = {
      {"twice the dive's travel away", {0, 0, 0}, {120, 0, 0}, 60.0f, 2.0f},
      {"nearer than the travel: shortened", {10, 10, 0}, {10, 40, 0}, 60.0f, 0.5f},
      {"only the horizontal distance counts", {0, 0, 100}, {30, 40, -20}, 100.0f, 0.5f},
      {"a dive that travels backwards turns the step round", {0, 0, 0}, {60, 0, 0}, -30.0f, -2.0f},
      {"no forward travel: the motion as the animation gives it", {0, 0, 0}, {120, 0, 0}, 0.0f, 1.0f},
      {"a travel too small to divide by: unscaled", {0, 0, 0}, {3.0e38f, 0, 0}, 1.0e-30f, 1.0f},
      {"on the grenade already: no move", {5, 5, 0}, {5, 5, 0}, 60.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(sp::JumpOnGrenade::DiveScale(c.from, c.grenade, c.travel), c.scale);
  }
  // A step is stretched from where it began, in all three axes.
  const vrk::Vector3 to = sp::JumpOnGrenade::ScaledStep({10, 20, 0}, {13, 24, 1}, 2.0f);
  EXPECT_FLOAT_EQ(to.x, 16.0f);
  EXPECT_FLOAT_EQ(to.y, 28.0f);
  EXPECT_FLOAT_EQ(to.z, 2.0f);
}

}  // namespace
