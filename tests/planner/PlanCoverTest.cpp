// The cover a plan's walls give its nodes: the writer works it out from the
// walls of the plan text, the reader answers the cover class towards a
// point and the step-out masks from it.
#include <gtest/gtest.h>

#include <string>

#include "PlanFixtures.h"
#include "game/planner/PlanCover.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "tools/PlanInfoWriter.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

// A 7 x 7 grid 60 apart round the origin. South of the row y = 60 stand,
// from west to east, a low wall (40 high), a duck-high wall (20) and a
// pillar (80); the enemy is far to the south.
constexpr const char* kText =
    "grid 7 7 -180,-180,0 60\n"
    "wall -150,15,0 -90,25,40\n"
    "wall -30,15,0 30,25,20\n"
    "wall 105,15,0 135,25,80\n";

int32_t NodeAt(const PlanNodeDatabase& db, float x, float y) {
  for (int32_t n = 0; n < db.GetNodeCount(); ++n)
    if (db.Node(n).x == static_cast<int16_t>(x) && db.Node(n).y == static_cast<int16_t>(y)) return n;
  return -1;
}

TEST_F(PlannerTest, WallsGiveTheNodesBehindThemTheirCoverClassAndStepOuts) {
  RunOnEe([] {
    tools::PlanText text;
    std::string why;
    ASSERT_TRUE(tools::ParsePlanText(kText, text, why)) << why;
    PlanRegion* plan = plantest::LoadPlan(text.image);
    ASSERT_NE(plan, nullptr);
    const PlanNodeDatabase& db = *plan->GetDatabase();
    const Vector3 south(0.0f, -2000.0f, 0.0f);
    struct Case {
      const char* what;
      float x, y;
      int32_t towardsSouth, towardsNorth;
    };
    for (const Case& c : {Case{"behind the low wall", -120, 60, 2, 0}, Case{"behind the duck wall", 0, 60, 1, 0},
                          Case{"behind the pillar", 120, 60, 3, 0}, Case{"in the open", -180, -180, 0, 0},
                          Case{"in front of the low wall", -120, 0, 0, 2}}) {
      SCOPED_TRACE(c.what);
      const int32_t n = NodeAt(db, c.x, c.y);
      ASSERT_GE(n, 0);
      EXPECT_EQ(GetCoverClass(db, n, south), c.towardsSouth);
      EXPECT_EQ(GetCoverClass(db, n, Vector3(c.x, 2000.0f, 0.0f)), c.towardsNorth);
    }
    // Nothing covers from a point within 120 of the node, nor for no node.
    const int32_t pillar = NodeAt(db, 120, 60);
    EXPECT_EQ(GetCoverClass(db, pillar, Vector3(120.0f, -50.0f, 0.0f)), 0);
    EXPECT_EQ(GetCoverClass(db, pillar, Vector3(120.0f, -70.0f, 0.0f)), 3);
    EXPECT_EQ(GetCoverClass(db, -1, south), 0);
    EXPECT_EQ(GetCoverClass(db, db.GetNodeCount(), south), 0);

    // Beside the pillar a step either way clears the line south; behind
    // the long low wall no step does (and it is no full cover anyway).
    const uint32_t southBit = 1u << StepOutSector(db, pillar, south);
    EXPECT_EQ(StepOutSector(db, pillar, south), 24u);
    const StepOutMasks masks = GetStepOutMasks(db, pillar);
    EXPECT_NE(masks.left & southBit, 0u);
    EXPECT_NE(masks.right & southBit, 0u);
    const StepOutMasks low = GetStepOutMasks(db, NodeAt(db, -120, 60));
    EXPECT_EQ(low.left | low.right, 0u);
    const StepOutMasks none = GetStepOutMasks(db, -1);
    EXPECT_EQ(none.left | none.right, 0u);
    plan->Release();
  });
}

// Cover a blocking volume adds at run time counts as well as the walls'.
TEST_F(PlannerTest, TheRunTimeCoverMapAddsToTheWalls) {
  RunOnEe([] {
    tools::PlanText text;
    std::string why;
    ASSERT_TRUE(tools::ParsePlanText(kText, text, why)) << why;
    PlanRegion* plan = plantest::LoadPlan(text.image);
    PlanNodeDatabase& db = *plan->GetDatabase();
    const int32_t open = NodeAt(db, -180, -180);
    const Vector3 east(2000.0f, -180.0f, 0.0f);
    EXPECT_EQ(GetCoverClass(db, open, east), 0);
    db.SetCover(open, 3u << 0);  // direction 0: east
    EXPECT_EQ(GetCoverClass(db, open, east), 3);
    EXPECT_EQ(GetCoverClass(db, open, Vector3(-180.0f, 2000.0f, 0.0f)), 0);
    plan->Release();
  });
}

}  // namespace
