// Path requests: unusable starts, straight lines inside one node's area,
// routes through the graph with smoothing, partial routes, multi-target
// routes, following and simplifying points.
#include <gtest/gtest.h>

#include <vector>

#include "PlanFixtures.h"
#include "game/planner/PathRequest.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

// No floor tests: the plans float in empty space.
constexpr uint32_t kNoFloors = kPlanNoStartFloor | kPlanNoGoalFloor;

std::vector<int> Types(const PathRequest& r) {
  std::vector<int> types;
  for (const PathPoint& p : r.GetPoints()) types.push_back(p.mode.Type());
  return types;
}

TEST_F(PlannerTest, PathRequestStartInsideABlockedVolumeFails) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({4, 1, 0, 0, 0, 200}))->GetDatabase();
    Volume(nullptr, Vector3(-12, -12, 0), Vector3(12, 12, 100), 0x01);  // through the body's sphere
    PathRequest r(db);
    EXPECT_EQ(r.GetStatus(), PathRequest::kCreated);
    EXPECT_FALSE(r.PlanSegment(Vector3(0, 0, 0), Vector3(600, 0, 0), kNoFloors, nullptr, 0x10000000, nullptr, 0,
                               nullptr));
    EXPECT_EQ(r.GetStatus(), PathRequest::kFailed);
    EXPECT_TRUE(r.GetPoints().empty());
    EXPECT_TRUE(r.PlanSegment(Vector3(0, 0, 0), Vector3(600, 0, 0), kNoFloors | kPlanIgnoreBlocking, nullptr,
                              0x10000000, nullptr, 0, nullptr))
        << "flag 0x4 ignores the volume";
    EXPECT_EQ(r.GetStatus(), PathRequest::kComplete);
  });
}

TEST_F(PlannerTest, PathRequestInsideOneNodesAreaGoesStraight) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({1, 1, 0, 0, 0, 400}))->GetDatabase();
    PathRequest r(db);
    ASSERT_TRUE(r.PlanSegment(Vector3(10, 10, 0), Vector3(50, -30, 0), kNoFloors, nullptr, 0x10000000, nullptr, 0,
                              nullptr));
    EXPECT_EQ(r.GetStatus(), PathRequest::kComplete);
    EXPECT_EQ(Types(r), (std::vector<int>{0, 3}));
    EXPECT_EQ(r.GetFirstPosition().x, 10.0f);
    EXPECT_FALSE(r.IsAtLastPoint());
    EXPECT_TRUE(r.Advance());
    EXPECT_TRUE(r.IsAtLastPoint());
    EXPECT_FALSE(r.Advance()) << "the last point stays current";
    EXPECT_EQ(r.GetCurrentPoint().position.x, 50.0f);
  });
}

TEST_F(PlannerTest, PathRequestRoutesThroughTheGraphAndKeepsPinnedPoints) {
  RunOnEe([this] {
    tools::PlanInfoImage image = tools::BuildPlanGrid({4, 2, 0, 0, 0, 200});
    image.nodes[1].name = "vault";
    // The link 1 -> 2 is an action link: its first point is pinned.
    for (int l = image.nodes[1].firstLink; l != -1; l = image.links[l].next) {
      if (image.links[l].target == 2) image.links[l].word |= 0x1;
    }
    PlanNodeDatabase* db = Plan(image)->GetDatabase();
    PathRequest* r = PlanPathTo(Vector3(0, 60, 0), Vector3(600, 60, 0), db, 0, kNoFloors | kPlanNoStraightLine,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetStatus(), PathRequest::kComplete);
    const PathPointList& points = r->GetPoints();
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.front().position.y, 60.0f);
    EXPECT_EQ(points.back().position.x, 600.0f);
    EXPECT_NE(points.front().mode.bits & PathPointMode::kBoundary, 0);
    EXPECT_NE(points.back().mode.bits & PathPointMode::kBoundary, 0);
    EXPECT_EQ(points.back().mode.Type(), PathPointMode::kEnd);
    int pinned = 0;
    for (const PathPoint& p : points) {
      if (p.mode.Type() == PathPointMode::kPinned) {
        ++pinned;
        EXPECT_EQ(p.position.x, 200.0f);
        EXPECT_STREQ(p.mode.action.GetText(), "vault");
      }
    }
    EXPECT_EQ(pinned, 1) << "smoothing never removes the pinned point";
    delete r;
  });
}

TEST_F(PlannerTest, PathRequestToABlockedGoalEndsAtItsNode) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({4, 1, 0, 0, 0, 200}))->GetDatabase();
    Volume(nullptr, Vector3(590, 50, 0), Vector3(610, 70, 100), 0x01);
    PathRequest r(db);
    ASSERT_TRUE(r.PlanSegment(Vector3(0, 0, 0), Vector3(600, 60, 0), kNoFloors, nullptr, 0x10000000, nullptr, 0,
                              nullptr));
    EXPECT_EQ(r.GetStatus(), PathRequest::kPartial);
    EXPECT_EQ(r.GetPoints().back().position.x, 600.0f);
    EXPECT_EQ(r.GetPoints().back().position.y, 0.0f) << "the goal approach is not appended";
  });
}

TEST_F(PlannerTest, PathRequestRouteSkipsAPartialTargetBeforeTheLast) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({4, 2, 0, 0, 0, 200}))->GetDatabase();
    Volume(nullptr, Vector3(590, 50, 0), Vector3(610, 70, 100), 0x01);
    vrk::Array<Vector3> targets(vrk::kMemPlanner);
    targets.Add(Vector3(600, 60, 0));   // blocked: partial
    targets.Add(Vector3(400, 200, 0));  // complete
    const int32_t live = PathRequest::CountLive();
    PathRequest* r = PlanRoute(Vector3(0, 0, 0), targets, db, 0, kNoFloors, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PathRequest::CountLive(), live + 1) << "segment requests are gone";
    EXPECT_EQ(r->GetStatus(), PathRequest::kComplete);
    for (const PathPoint& p : r->GetPoints()) EXPECT_LT(p.position.x, 550.0f) << "A was skipped";
    EXPECT_EQ(r->GetPoints().back().position.y, 200.0f);
    delete r;
    EXPECT_EQ(PlanRoute(Vector3(0, 0, 0), targets, nullptr, 0, kNoFloors, nullptr, nullptr, nullptr), nullptr);
  });
}

TEST_F(PlannerTest, PathRequestSimplifyDropsRepeatsAndCollinearPoints) {
  RunOnEe([] {
    PathPointList points(vrk::kMemPlanner);
    auto add = [&](float x, float y, uint16_t type, uint16_t extra = 0) {
      PathPoint p{Vector3(x, y, 0), PathPointMode::Make(type)};
      p.mode.bits |= extra;
      points.push_back(p);
    };
    add(0, 0, 0);
    add(0.005f, 0, 0);  // a repeat of the point before
    add(10, 0, 0);      // on the line from the first to the next
    add(20, 0, 0, PathPointMode::kBoundary);  // on the line but a boundary
    add(30, 0, 1);      // on the line, another mode than its predecessor
    add(40, 0, 1);
    add(40, 10, 3);
    SimplifyPoints(points);
    std::vector<float> xs;
    for (const PathPoint& p : points) xs.push_back(p.position.x);
    EXPECT_EQ(xs, (std::vector<float>{0, 20, 30, 40, 40}));
  });
}

// A corner at a link point is where a traversal starts: smoothing cuts
// the plain corner of the same shape but leaves the link point in place.
TEST_F(PlannerTest, PathRequestSmoothingNeverCutsALinkPointsCorner) {
  RunOnEe([] {
    for (const uint16_t type : {PathPointMode::kPlain, PathPointMode::kPinned}) {
      SCOPED_TRACE(type);
      PathPointList points(vrk::kMemPlanner);
      points.push_back(PathPoint{Vector3(0, 60, 0), PathPointMode::Make(0)});
      points.push_back(PathPoint{Vector3(0, 0, 0), PathPointMode::Make(type)});
      points.push_back(PathPoint{Vector3(60, 0, 0), PathPointMode::Make(3)});
      const vrk::AxisBox box{Vector3(-10, -10, -10), Vector3(10, 10, 10)};
      EXPECT_EQ(PullThroughBox(points, box, 0, 0, kPlanIgnoreBlocking), type == PathPointMode::kPlain ? 0 : 1);
      bool corner = false;
      for (const PathPoint& p : points) corner = corner || (p.position.x == 0 && p.position.y == 0);
      EXPECT_EQ(corner, type == PathPointMode::kPinned);
    }
  });
}

TEST_F(PlannerTest, PathRequestDirectPathsNeedADatabase) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(tools::BuildPlanGrid({1, 1, 0, 0, 0, 200}))->GetDatabase();
    PathRequest* r = MakeDirectPath(db, Vector3(1, 2, 3), Vector3(4, 5, 6));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetStatus(), PathRequest::kDirect);
    EXPECT_EQ(Types(*r), (std::vector<int>{4, 3}));
    delete r;
    EXPECT_EQ(MakeDirectPath(static_cast<PlanNodeDatabase*>(nullptr), Vector3(), Vector3()), nullptr);
  });
}

}  // namespace
