// The floor probes of path planning and following: SnapToFloor and
// DropToGround over a static floor and over a gap.
#include <gtest/gtest.h>

#include "PlanFixtures.h"
#include "collision/Collideable.h"
#include "collision/CollisionSystem.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanPath.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

// A static solid floor at z = 0 from -100 to 100: its category takes the
// static-solid bits both probes ask for.
class GroundTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    RunOnEe([this] {
      vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
      floor_ = Box(Vector3(-100, -100, -10), Vector3(100, 100, 0));
      owner_ = new vrk::Collideable;
      system->BeginStaticBatch();
      system->AddObject(owner_, floor_, vrk::kCollStatic | vrk::kCollSolid | vrk::kCollSolidEnd, 0, nullptr, 0);
      tree_ = system->EndStaticBatch();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::CollisionSystem::Get()->RemoveStaticTree(tree_);
      vrk::DeleteCollideable(owner_);
    });
    PlannerTest::TearDown();
  }

  vrk::CollisionModel* floor_ = nullptr;
  vrk::Collideable* owner_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
};

TEST_F(GroundTest, SnapToFloorLooksJustAboveAndBelow) {
  struct Case {
    Vector3 at;
    bool found;
    float z;
  } cases[] = {{Vector3(0, 0, 50), true, 0},      // the first probe: 24 above down to 72 below
               {Vector3(0, 0, -60), true, 0},     // the second: 72 above down to 24 above
               {Vector3(0, 0, 150), false, 150},  // out of both
               {Vector3(500, 0, 10), false, 10}}; // beside the floor
  for (const Case& c : cases) {
    RunOnEe([&] {
      Vector3 p = c.at;
      EXPECT_EQ(SnapToFloor(p, nullptr), c.found) << c.at.x << "," << c.at.z;
      EXPECT_FLOAT_EQ(p.z, c.z) << c.at.x << "," << c.at.z;
    });
  }
}

TEST_F(GroundTest, DropToGroundReachesDownOnly192) {
  struct Case {
    Vector3 at;
    float z;
  } cases[] = {{Vector3(0, 0, 100), 0}, {Vector3(0, 0, 191), 0}, {Vector3(0, 0, 300), 300}, {Vector3(500, 0, 5), 5}};
  for (const Case& c : cases) {
    RunOnEe([&] {
      Vector3 p = c.at;
      DropToGround(p, nullptr, nullptr);
      EXPECT_FLOAT_EQ(p.z, c.z) << c.at.x << "," << c.at.z;
    });
  }
}

TEST_F(GroundTest, PathRequestWalksFromAStartOutsideEveryNodeArea) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({2, 1, -50, 0, 0, 100}))->GetDatabase();
    PathRequest* r = PlanPathTo(Vector3(-50, 70, 5), Vector3(50, 0, 0), db, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetStatus(), PathRequest::kComplete);
    const PathPointList& points = r->GetPoints();
    ASSERT_GE(points.size(), 2u);
    EXPECT_FLOAT_EQ(points.front().position.y, 70.0f);
    EXPECT_FLOAT_EQ(points.front().position.z, 0.0f) << "snapped to the floor";
    EXPECT_FLOAT_EQ(points.back().position.x, 50.0f);
    for (const PathPoint& p : points) EXPECT_FLOAT_EQ(p.position.z, 0.0f) << "walked on the floor";
    delete r;
    EXPECT_EQ(PlanPathTo(Vector3(-50, 70, 150), Vector3(50, 0, 0), db, 0, 0, nullptr, nullptr, nullptr), nullptr)
        << "a start without a floor fails";
  });
}

}  // namespace
