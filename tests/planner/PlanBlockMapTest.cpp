// The plan block grid: keys, the "planblok" payload, the box visit in both
// of its walks and the nearest-node search.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "PlanFixtures.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

TEST(PlanBlockMapTest, KeysKeepTenBitsOfEachCoordinate) {
  struct Case {
    int x, y, z;
    uint32_t key;
  } cases[] = {{1, 2, 3, 1 + 2 * 1024 + 3 * 1048576}, {-1, 0, 0, 0x3FF}, {0, -1, 0, 0xFFC00},
               {1025, 0, 0, 1}, {0, 0, -1, 0x3FF00000}};
  for (const Case& c : cases) EXPECT_EQ(PlanBlockKey(c.x, c.y, c.z), c.key) << c.x << "," << c.y << "," << c.z;
}

TEST_F(PlannerTest, PlanBlockMapNodeListsComeFromPositionsNotTheFile) {
  RunOnEe([this] {
    tools::PlanInfoImage image = tools::BuildPlanGrid({2, 1, 0, 0, 0, 200});
    image.blocks = {{5, 5, 0, 9, {4, 9}}, {0, 0, 0, 3, {}}};
    PlanRegion* plan = Plan(image);
    const PlanBlock* listed = plan->GetBlocks()->FindBlock(5, 5, 0);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->value, 9);
    EXPECT_EQ(listed->nodes.GetCount(), 0) << "the file's node list is dropped";
    const PlanBlock* home = plan->GetBlocks()->FindBlock(0, 0, 0);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->value, 3);
    EXPECT_EQ(std::vector<int16_t>(home->nodes.begin(), home->nodes.end()), (std::vector<int16_t>{0, 1}));
  });
}

// Every node the box iterator visits.
std::set<int> Visit(const PlanBlockMap& map, const Vector3& lo, const Vector3& hi) {
  std::set<int> seen;
  for (BoxNodeIterator it(map, vrk::AxisBox{lo, hi}); !it.AtEnd(); it.Next()) seen.insert(it.Current());
  return seen;
}

TEST_F(PlannerTest, PlanBlockMapBoxVisitFindsTheSameNodesByEitherWalk) {
  RunOnEe([this] {
    // 10 x 10 nodes 400 apart: one node a block.
    PlanRegion* plan = Plan(tools::BuildPlanGrid({10, 10, 0, 0, 10, 400}));
    const PlanBlockMap& map = *plan->GetBlocks();
    // A small box walks its cells: nodes 11, 12, 21, 22.
    EXPECT_EQ(Visit(map, Vector3(390, 390, 0), Vector3(810, 810, 20)), (std::set<int>{11, 12, 21, 22}));
    // A tall box over the sparse map scans the stored blocks instead.
    EXPECT_EQ(Visit(map, Vector3(390, 390, -100000), Vector3(810, 810, 100000)), (std::set<int>{11, 12, 21, 22}));
    EXPECT_TRUE(Visit(map, Vector3(5000, 5000, 0), Vector3(6000, 6000, 20)).empty());
  });
}

TEST_F(PlannerTest, PlanBlockMapNearestNodesComeNearestFirstWithinTheRadius) {
  RunOnEe([this] {
    PlanRegion* plan = Plan(tools::BuildPlanGrid({10, 10, 0, 0, 0, 100}));
    const PlanNodeDatabase& db = *plan->GetDatabase();
    const CandidateNodeFilter any(db, 0, false);
    vrk::Array<int16_t> out(vrk::kMemPlanner);
    auto find = [&](const Vector3& c, int k, float r, const NodeFilter& f) {
      FindNearestNodes(*plan->GetBlocks(), db, out, c, k, f, r);
      return std::vector<int16_t>(out.begin(), out.end());
    };
    // Around (10, 0): node 0 at 10, node 1 at 90, node 10 at 100.5.
    EXPECT_EQ(find(Vector3(10, 0, 0), 5, 101, any), (std::vector<int16_t>{0, 1, 10}));
    EXPECT_EQ(find(Vector3(10, 0, 0), 2, 101, any), (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(find(Vector3(10, 0, 0), 5, 90, any), (std::vector<int16_t>{0})) << "a node at exactly R is left out";
    EXPECT_TRUE(find(Vector3(12000000, 0, 0), 5, 1e9f, any).empty()) << "outside the mapped range";
    // Far from a block boundary: the search grows through many cells.
    EXPECT_EQ(find(Vector3(450, 450, 0), 1, 1000, any), (std::vector<int16_t>{44}));
    plan->GetDatabase()->SetFlags(0, plan->GetDatabase()->GetFlags(0) | 0x10);
    EXPECT_EQ(find(Vector3(10, 0, 0), 1, 101, CandidateNodeFilter(db, 0, true)), (std::vector<int16_t>{1}))
        << "a marked node is excluded when asked";
    plan->GetDatabase()->SetFlags(1, 0);
    EXPECT_EQ(find(Vector3(60, 0, 0), 1, 101, CandidateNodeFilter(db, 0, false)), (std::vector<int16_t>{0}))
        << "a node no body may use is never a candidate";
  });
}

}  // namespace
