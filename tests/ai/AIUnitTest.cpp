// The AI's pieces that need no world: the behaviour catalogue, the aim
// controller's spring-damped aim and the choice a warned creature makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "sp/ai/AIBehavior.h"
#include "sp/ai/AimController.h"
#include "sp/ai/ReactToVehicle.h"

namespace {

TEST(AICatalogue, EveryTypeNameFindsItsOwnFactoryAndAnUnknownNameFindsNone) {
  const sp::AIBehaviorEntry* rows = sp::AIBehaviorCatalogue();
  const int32_t count = sp::AIBehaviorCatalogueCount();
  ASSERT_GT(count, 0);
  std::set<vrk::BehaviorFactory> factories;
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].typeName);
    ASSERT_NE(rows[i].factory, nullptr);
    EXPECT_EQ(sp::FindAIBehavior(rows[i].typeName), rows[i].factory);
    EXPECT_STREQ(sp::AIBehaviorTypeName(rows[i].factory), rows[i].typeName);
    EXPECT_TRUE(factories.insert(rows[i].factory).second) << "two names share a class";
  }
  EXPECT_NE(sp::FindAIBehavior("toplevelai"), nullptr);
  // Names are exact: no case folding, no prefixes, nothing for null.
  for (const char* unknown : {"TopLevelAI", "toplevel", "toplevelai ", "", "nosuchbehaviour"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(sp::FindAIBehavior(unknown), nullptr);
  }
  EXPECT_EQ(sp::FindAIBehavior(nullptr), nullptr);
  EXPECT_EQ(sp::AIBehaviorTypeName(nullptr), nullptr);
}

sp::AimTune Tune(float frequency, float damping) {
  sp::AimTune tune{};
  tune.yawFrequency = tune.pitchFrequency = frequency;
  tune.yawDamping = tune.pitchDamping = damping;
  tune.pitchLimit = 1.5f;
  tune.yawLimit = 3.1f;
  return tune;
}

// A critically damped aim follows e(t) = e0 (1 + w t) exp(-w t) without
// overshoot; a lightly damped one overshoots and still settles.
TEST(AIAim, TheSpringDampedAimConvergesAsItsDampingGives) {
  struct Case {
    float frequency, damping;
    bool overshoots;
  };
  for (const Case c : {Case{6.0f, 1.0f, false}, Case{6.0f, 0.3f, true}, Case{3.0f, 2.0f, false}}) {
    SCOPED_TRACE(c.damping);
    const sp::AimTune tune = Tune(c.frequency, c.damping);
    sp::AimController aim;
    aim.Init(nullptr, &tune);
    const float target = 1.0f;
    bool crossed = false;
    for (int i = 1; i <= 240; ++i) {
      aim.Step(target * 0.5f, target, sp::AimController::kSlice);
      if (aim.GetYaw() > target + 1e-3f) crossed = true;
      if (c.damping == 1.0f) {
        const float t = i * sp::AimController::kSlice;
        const float expected = target - target * (1.0f + c.frequency * t) * std::exp(-c.frequency * t);
        ASSERT_NEAR(aim.GetYaw(), expected, 0.02f) << "at " << t << " s";
      }
    }
    EXPECT_EQ(crossed, c.overshoots);
    EXPECT_NEAR(aim.GetYaw(), target, c.damping > 1.5f ? 0.05f : 0.005f);
    EXPECT_NEAR(aim.GetPitch(), target * 0.5f, c.damping > 1.5f ? 0.05f : 0.005f);
  }
}

TEST(AIAim, TheAimStaysWithinItsLimitsAndAnUntunedAimDoesNotMove) {
  sp::AimTune tune = Tune(8.0f, 1.0f);
  tune.pitchLimit = 0.2f;
  tune.yawLimit = 0.5f;
  sp::AimController aim;
  aim.Init(nullptr, &tune);
  for (int i = 0; i < 300; ++i) aim.Step(1.0f, -2.0f, sp::AimController::kSlice);
  EXPECT_NEAR(aim.GetPitch(), 0.2f, 1e-5f);
  EXPECT_NEAR(aim.GetYaw(), -0.5f, 1e-5f);

  sp::AimController untuned;
  untuned.Init(nullptr, nullptr);
  untuned.Step(1.0f, 1.0f, sp::AimController::kSlice);
  EXPECT_EQ(untuned.GetYaw(), 0.0f);
  EXPECT_EQ(untuned.GetPitch(), 0.0f);
}

// Tune values from data that are not numbers, endless or far too stiff
// leave the aim finite and within its limits.
TEST(AIAim, ADamagedTuneKeepsTheAimFiniteAndWithinItsLimits) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* what;
    float frequency, damping, limit;
  };
  for (const Case c : {Case{"frequency not a number", nan, 1.0f, 1.0f}, Case{"damping not a number", 6.0f, nan, 1.0f},
                       Case{"endless frequency", inf, 1.0f, 1.0f}, Case{"frequency 1e6", 1e6f, 1.0f, 1.0f},
                       Case{"damping 1e6", 6.0f, 1e6f, 1.0f}, Case{"limit not a number", 6.0f, 1.0f, nan},
                       Case{"negative limit", 6.0f, 1.0f, -1.0f}}) {
    SCOPED_TRACE(c.what);
    sp::AimTune tune = Tune(c.frequency, c.damping);
    tune.pitchLimit = tune.yawLimit = c.limit;
    sp::AimController aim;
    aim.Init(nullptr, &tune);
    for (int i = 0; i < 600; ++i) aim.Step(0.5f, 1.0f, sp::AimController::kSlice);
    ASSERT_TRUE(std::isfinite(aim.GetYaw()) && std::isfinite(aim.GetPitch()));
    EXPECT_LE(std::fabs(aim.GetYaw()), 3.1416f);
    EXPECT_LE(std::fabs(aim.GetPitch()), 3.1416f);
  }
}

// A car d away at speed v: the squared time to impact (d / v)^2 decides.
TEST(AIVehicleReaction, TheTimeLeftChoosesDiveRunOrWalkAndTheSideOfTheLineIsTheCreatures) {
  using sp::ReactToVehicle;
  struct Case {
    float distance, speed;
    int32_t state, move;
  };
  const Case cases[] = {
      {10, 30, ReactToVehicle::kNone, ReactToVehicle::kDiving},
      {25, 30, ReactToVehicle::kNone, ReactToVehicle::kRunning},
      {100, 30, ReactToVehicle::kNone, ReactToVehicle::kWalking},
      {100, 30, ReactToVehicle::kRunning, ReactToVehicle::kRunning},  // a runner keeps running
      {10, 30, ReactToVehicle::kWalking, ReactToVehicle::kDiving},
      {15, 30, ReactToVehicle::kNone, ReactToVehicle::kRunning},  // exactly half a second: no dive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " at " + std::to_string(c.speed));
    const float r = (c.distance / c.speed) * (c.distance / c.speed);
    EXPECT_EQ(ReactToVehicle::MoveFor(r, c.state), c.move);
  }
  const vrk::Vector3 p(0, 0, 0), north(0, 1, 0);
  EXPECT_EQ(ReactToVehicle::SideOf(p, north, vrk::Vector3(-5, 10, 0)), 1);
  EXPECT_EQ(ReactToVehicle::SideOf(p, north, vrk::Vector3(5, 10, 0)), -1);
  EXPECT_EQ(ReactToVehicle::SideOf(p, north, vrk::Vector3(0, 10, 0)), 0);
  // Without a vehicle nobody is warned.
  EXPECT_EQ(sp::WarnCreaturesOfVehicle(nullptr, north, 0.7f, 0, 0.0f), 0);
}

}  // namespace
