// Following a path: the distance budget along the points, the stop at the
// last point, the game planner interface's limit and penalties.
#include <gtest/gtest.h>

#include "PlanFixtures.h"
#include "game/planner/PlanPath.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

TEST(PathFollowTest, MoveTowardsSpendsWhatItMoves) {
  struct Case {
    Vector3 from;
    float budget;
    float x, left;
  } cases[] = {{Vector3(0, 0, 0), 3, 3, 0}, {Vector3(0, 0, 0), 20, 10, 10}, {Vector3(9.9995f, 0, 0), 5, 9.9995f, 5},
               {Vector3(0, 0, 0), -2, 0, 0}};
  for (const Case& c : cases) {
    Vector3 p = c.from;
    float budget = c.budget;
    MoveTowards(p, Vector3(10, 0, 0), budget);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.from.x << " with " << c.budget;
    EXPECT_FLOAT_EQ(budget, c.left) << c.from.x << " with " << c.budget;
  }
}

TEST_F(PlannerTest, PathFollowSpendsTheBudgetAcrossPoints) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({1, 1, 0, 0, 0, 200}))->GetDatabase();
    PathRequest r(db);
    for (float x : {0.0f, 4.0f, 14.0f, 20.0f}) {
      r.GetPoints().push_back(PathPoint{Vector3(x, 0, 0), PathPointMode::Make(x == 14.0f ? 2 : 0)});
    }
    r.Rewind();
    r.Advance();  // heading for x = 4
    Vector3 at(0, 0, 0);
    float budget = 10.0f;
    PlanPath::Advance(at, budget, r, false);
    EXPECT_FLOAT_EQ(at.x, 10.0f) << "4, then 6 along the next segment";
    EXPECT_FLOAT_EQ(budget, 0.0f);
    budget = 10.0f;
    PlanPath::Advance(at, budget, r, true);
    EXPECT_FLOAT_EQ(at.x, 14.0f) << "stops at the pinned point";
    EXPECT_FLOAT_EQ(budget, 6.0f);
    budget = 10.0f;
    PlanPath::Advance(at, budget, r, false);
    EXPECT_FLOAT_EQ(at.x, 20.0f);
    EXPECT_FLOAT_EQ(budget, 4.0f) << "the rest is unspent at the last point";
    EXPECT_TRUE(r.IsAtLastPoint());
  });
}

TEST(PathFollowTest, GamePlannerInterfaceLimitsAndPenalties) {
  const GamePlannerInterface flyer = GamePlannerInterface::Flyer();
  EXPECT_FLOAT_EQ(flyer.CostLimit(Vector3(0, 0, 0), Vector3(100, 0, 0)), 1900.0f);
  EXPECT_FLOAT_EQ(flyer.CostLimit(Vector3(0, 0, 0), Vector3(0, 3000, 0)), 6000.0f);
  EXPECT_FLOAT_EQ(flyer.KindPenalty(0x03), 2000.0f);
  EXPECT_FLOAT_EQ(flyer.KindPenalty(0x01), 0.0f);
  EXPECT_EQ(flyer.BlockedKinds(), 2u);
  EXPECT_EQ(flyer.SizeClassMask(), 15u);
  EXPECT_FLOAT_EQ(flyer.NodeExtraCost(Vector3(5, 5, 5)), 0.0f);
  EXPECT_TRUE(PlanPath::IsPlainPoint(0));
  EXPECT_TRUE(PlanPath::IsPlainPoint(1));
  EXPECT_FALSE(PlanPath::IsPlainPoint(2));
}

}  // namespace
