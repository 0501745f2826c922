// The rules of the fight's moves and of the electrical storm that need no
// world: the gait of a move to a point, the planner that keeps a move off
// a creature, when the ready state uses the storm and how a hit lengthens
// its charge.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "sp/ai/AITune.h"
#include "sp/ai/CombatManeuvers.h"
#include "sp/ai/ElectricalStorm.h"

namespace {

constexpr float kPi = 3.1415927f;

TEST(AIManeuver, TheGaitFollowsDistanceSideStyleAndClass) {
  struct Row {
    float distance, angle;
    int32_t sideStyle, alwaysRun, movementClass;
    const char* gait;
  };
  // Run distance 200 throughout.
  const Row rows[] = {
      {300, 0.0f, 0, 0, 0, "run"},
      {150, 0.0f, 0, 0, 0, "hunt"},
      {150, 0.7f, 0, 0, 0, "hunt"},  // within a quarter turn ahead
      {150, 1.0f, 0, 0, 0, "step_left_loop"},
      {150, -1.0f, 0, 0, 0, "step_right_loop"},
      {300, 2.3f, 1, 0, 0, "run_left_loop"},
      {300, -2.3f, 1, 0, 0, "run_right_loop"},
      {150, 2.5f, 0, 0, 0, "retreat"},
      {150, kPi, 0, 0, 0, "retreat"},  // exactly behind, both styles
      {150, kPi, 1, 0, 0, "retreat"},
      {150, kPi, 1, 1, 0, "run"},      // a class that always runs
      {150, -1.0f, 0, 1, 1, "run"},
      {150, 1.2f, 0, 0, 1, "hunt"},    // movement class 1: no side gaits
      {300, 1.6f, 0, 0, 1, "retreat"},
      {300, 1.2f, 1, 0, 1, "run"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.distance) + " at " + std::to_string(r.angle));
    EXPECT_STREQ(sp::ManeuverGait(r.distance * r.distance, 200.0f, r.angle, r.sideStyle, r.alwaysRun,
                                  r.movementClass),
                 r.gait);
  }
}

TEST(AIManeuver, TheAvoidancePlannerChargesOnlyNodesWithinItsRadius) {
  const sp::AITune none;
  const sp::AvoidancePlanner avoid(none, vrk::Vector3(100.0f, 0.0f, 0.0f), 50.0f * 50.0f, false);
  EXPECT_EQ(avoid.NodeExtraCost(vrk::Vector3(100.0f, 40.0f, 0.0f)), sp::AvoidancePlanner::kInsideCost);
  EXPECT_EQ(avoid.NodeExtraCost(vrk::Vector3(100.0f, 50.0f, 0.0f)), 0.0f) << "the edge is outside";
  EXPECT_EQ(avoid.NodeExtraCost(vrk::Vector3(0.0f, 0.0f, 0.0f)), 0.0f);
  const sp::AvoidancePlanner forbid(none, vrk::Vector3(), 10.0f * 10.0f, true);
  EXPECT_EQ(forbid.NodeExtraCost(vrk::Vector3(1.0f, 1.0f, 0.0f)), FLT_MAX);
  // Without a route section the class's route limits apply: every size
  // class, no kinds blocked.
  EXPECT_EQ(avoid.SizeClassMask(), 15u);
  EXPECT_EQ(avoid.BlockedKinds(), 0u);
  // No creature to keep off (radius 0): nothing costs more.
  const sp::AvoidancePlanner open(none, vrk::Vector3(), 0.0f, false);
  EXPECT_EQ(open.NodeExtraCost(vrk::Vector3()), 0.0f);
}

TEST(AIStorm, TheReadyStateUsesTheStormOnlyWhenEveryConditionHolds) {
  constexpr uint32_t kAllowed = sp::kAIFlagStormAllowed;
  struct Row {
    uint32_t flags;
    float reserve, empClock, distance, cooldown;
    bool wanted;
  };
  // Threshold 5 s, near 150, far 600.
  const Row rows[] = {
      {kAllowed, 10, 9, 500, 0, true},
      {0, 10, 9, 500, 0, false},          // the class does not allow it
      {kAllowed, 0, 9, 500, 0, false},    // no EMP reserve left
      {kAllowed, 10, 4, 500, 0, false},   // an EMP hit too recently
      {kAllowed, 10, 9, 600, 0, false},   // not within the far distance
      {kAllowed, 10, 9, 500, 3, false},   // cooling down: only near
      {kAllowed, 10, 9, 100, 3, true},
      {kAllowed, 10, 9, 100, -2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.distance) + " cooldown " + std::to_string(r.cooldown));
    EXPECT_EQ(sp::StormWanted(r.flags, r.reserve, r.empClock, 5.0f, r.distance * r.distance, 150.0f, 600.0f,
                              r.cooldown),
              r.wanted);
  }
}

TEST(AIStorm, AHitLengthensTheChargeByItsShareOfHealth) {
  // A hit of the whole health lengthens the charge by bonus x total.
  EXPECT_FLOAT_EQ(sp::StormChargeBonus(0.5f, 2.0f, 50.0f, 50.0f), 1.0f);
  EXPECT_FLOAT_EQ(sp::StormChargeBonus(0.5f, 2.0f, 5.0f, 50.0f), 0.1f);
  // Released (total 0): no longer lengthened.
  EXPECT_EQ(sp::StormChargeBonus(0.5f, 0.0f, 50.0f, 50.0f), 0.0f);
  // A creature without health is not divided by.
  EXPECT_EQ(sp::StormChargeBonus(0.5f, 2.0f, 50.0f, 0.0f), 0.0f);
}

}  // namespace
