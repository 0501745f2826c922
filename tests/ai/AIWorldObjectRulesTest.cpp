// The rules of the AI's world objects and of ballistic flight, as tables:
// how a gunner slews its gun and when the gun counts as on target (the
// five-degree test is strict), how its bursts alternate, when a hunt's
// search for an emplacement forgets the ones it visited, how a high vault
// runs over its three points, and how fast and which way round a creature
// is thrown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "sp/ai/Death.h"
#include "sp/ai/Emplacements.h"
#include "sp/ai/Traversal.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;

TEST(AIWorldObjectRules, AGunIsOnTargetOnlyWithinFiveDegreesAndSlewsAgainstItsError) {
  struct Case {
    const char* what;
    vrk::Vector3 angles;  // pitch in y, yaw in z
    vrk::Vector3 point;
    bool onTarget;
    float yawRate, pitchRate;
  };
  const vrk::Vector3 pivot(0.0f, 0.0f, 0.0f);
  const float five = sp::GotoEmplacement::kOnTarget;
  const Case cases[] = {
      {"dead ahead", {0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, true, 0.0f, 0.0f},
      {"exactly five degrees off in yaw", {0.0f, 0.0f, five}, {100.0f, 0.0f, 0.0f}, false, -10.0f * five, 0.0f},
      {"just under five degrees", {0.0f, 0.0f, 4.9f * kDegree}, {100.0f, 0.0f, 0.0f}, true, -10.0f * 4.9f * kDegree,
       0.0f},
      {"left of the gun turns it left", {0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}, false, 10.0f * kPi * 0.5f, 0.0f},
      {"the error wraps across the back", {0.0f, 0.0f, kPi - 0.01f}, {-100.0f, -1.0f, 0.0f}, true, 0.0f, 0.0f},
      {"above: the muzzle rises", {0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 10.0f}, false, 0.0f, -10.0f * std::atan(0.1f)},
      {"raised to it", {0.0f, -std::atan(0.1f), 0.0f}, {100.0f, 0.0f, 10.0f}, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float yawRate = 99.0f, pitchRate = 99.0f;
    EXPECT_EQ(sp::GotoEmplacement::Aim(pivot, c.angles, c.point, yawRate, pitchRate), c.onTarget);
    if (std::string(c.what) != "the error wraps across the back") EXPECT_NEAR(yawRate, c.yawRate, 1e-4f);
    else EXPECT_NEAR(yawRate, -10.0f * (kPi - 0.01f - std::atan2(-1.0f, -100.0f) - 2.0f * kPi), 1e-3f);
    EXPECT_NEAR(pitchRate, c.pitchRate, 1e-4f);
  }
}

TEST(AIWorldObjectRules, BurstsAlternateAndDrawTheirNextPeriodWhenTheClockRunsOut) {
  struct Case {
    uint8_t bursting;
    float timer, dt;
    uint8_t bursting2;
    float timer2;
  };
  const Case cases[] = {
      {1, 1.0f, 0.25f, 1, 0.75f},  // still firing
      {1, 0.2f, 0.25f, 0, 0.4f},   // ends: the off period (0.4)
      {0, 0.1f, 0.1f, 1, 0.8f},    // reaching 0 ends too: the on period (0.8)
      {0, 0.3f, 0.1f, 0, 0.2f},
  };
  for (const Case& c : cases) {
    uint8_t bursting = c.bursting;
    float timer = c.timer;
    sp::GotoEmplacement::Burst(c.dt, bursting, timer, 0.8f, 0.4f);
    EXPECT_EQ(bursting, c.bursting2) << c.timer;
    EXPECT_NEAR(timer, c.timer2, 1e-5f) << c.timer;
  }
}

TEST(AIWorldObjectRules, VisitedEmplacementsAreForgottenWhenTheTargetMovedOrLongAfter) {
  struct Case {
    float sinceVisit, targetMoved;
    bool forget;
  };
  const Case cases[] = {
      {3.5f, 61.0f, true},   // moved far, a while ago
      {3.5f, 60.0f, false},  // not moved far enough (the test is strict)
      {3.0f, 200.0f, false}, // too soon, however far it moved
      {10.5f, 0.0f, true},   // long ago
      {10.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sp::SearchPointTracker::ForgetVisits(c.sinceVisit, c.targetMoved), c.forget)
        << c.sinceVisit << " s, " << c.targetMoved;
  }
}

TEST(AIWorldObjectRules, AHighVaultRisesToItsLoweredTopAndLandsOnTheFarSide) {
  const vrk::Vector3 helper(-150.0f, -30.0f, 0.0f), top(-150.0f, 0.0f, 104.0f), landing(-150.0f, 30.0f, 0.0f);
  vrk::Array<vrk::Vector3> path(vrk::kMemAI);
  // From the helper's side: start, top lowered by 24, landing.
  sp::HighVault::BuildPath(path, helper, top, landing, vrk::Vector3(-150.0f, -80.0f, 0.0f));
  ASSERT_EQ(path.GetCount(), 3);
  EXPECT_FLOAT_EQ(path[0].y, -30.0f);
  EXPECT_FLOAT_EQ(path[1].z, 80.0f);
  EXPECT_FLOAT_EQ(path[2].y, 30.0f);
  // From the landing's side the vault is crossed in reverse.
  sp::HighVault::BuildPath(path, helper, top, landing, vrk::Vector3(-150.0f, 80.0f, 0.0f));
  EXPECT_FLOAT_EQ(path[0].y, 30.0f);
  EXPECT_FLOAT_EQ(path[2].y, -30.0f);
  struct Case {
    float elapsed;
    float y, z;
  };
  const Case cases[] = {{0.0f, 30.0f, 0.0f}, {0.25f, 15.0f, 40.0f}, {0.5f, 0.0f, 80.0f},
                        {0.75f, -15.0f, 40.0f}, {1.0f, -30.0f, 0.0f}, {1.5f, -30.0f, 0.0f}};
  for (const Case& c : cases) {
    const vrk::Vector3 at = sp::HighVault::PathAt(path, c.elapsed, 1.0f);
    EXPECT_NEAR(at.y, c.y, 1e-4f) << c.elapsed;
    EXPECT_NEAR(at.z, c.z, 1e-4f) << c.elapsed;
  }
}

TEST(AIWorldObjectRules, AThrownCreatureFliesWithinItsLaunchersSpeedsAndFacesAwayFromABackwardsFlight) {
  struct Case {
    const char* what;
    vrk::Vector3 impulse;
    bool fromVehicle;
    float heading;
    float speed;
    float facing;
  };
  const float back = 100.0f * kDegree;
  const Case cases[] = {
      {"a third of 90000", {90000.0f, 0.0f, 0.0f}, false, 0.0f, 30000.0f, 0.0f},
      {"clamped up from 10000", {30000.0f, 0.0f, 0.0f}, false, 0.0f, 30000.0f, 0.0f},
      {"clamped down to 80000", {0.0f, 0.0f, 600000.0f}, false, 0.0f, 80000.0f, 0.0f},
      {"from a vehicle at most 50000", {300000.0f, 0.0f, 0.0f}, true, 0.0f, 50000.0f, 0.0f},
      {"from a vehicle at least 40000", {60000.0f, 0.0f, 0.0f}, true, 0.0f, 40000.0f, 0.0f},
      {"100 degrees off the heading flies backwards",
       {std::cos(back) * 90000.0f, std::sin(back) * 90000.0f, 0.0f}, false, 0.0f, 30000.0f, back + kPi},
      {"80 degrees off flies forwards",
       {std::cos(80.0f * kDegree) * 90000.0f, std::sin(80.0f * kDegree) * 90000.0f, 0.0f}, false, 0.0f, 30000.0f,
       80.0f * kDegree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vrk::Vector3 velocity;
    float speed = 0.0f, facing = 0.0f;
    ASSERT_TRUE(sp::Ballistic::Launch(c.impulse, c.fromVehicle, c.heading, velocity, speed, facing));
    EXPECT_NEAR(speed, c.speed, 0.5f);
    EXPECT_NEAR(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z), c.speed, 1.0f);
    EXPECT_NEAR(facing, c.facing, 1e-4f);
  }
  vrk::Vector3 velocity;
  float speed = 0.0f, facing = 0.0f;
  EXPECT_FALSE(sp::Ballistic::Launch(vrk::Vector3(), false, 0.0f, velocity, speed, facing)) << "no direction";
  // The spin: 1.5 at the slowest, 5 at the fastest, times the random factor.
  EXPECT_NEAR(sp::Ballistic::SpinRate(30000.0f, false, 1.0f), 1.5f, 1e-5f);
  EXPECT_NEAR(sp::Ballistic::SpinRate(80000.0f, false, 1.0f), 5.0f, 1e-5f);
  EXPECT_NEAR(sp::Ballistic::SpinRate(45000.0f, true, 1.2f), (1.5f + 3.5f * 0.5f) * 1.2f, 1e-5f);
}

}  // namespace
