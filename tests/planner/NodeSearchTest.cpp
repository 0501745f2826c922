// The node graph search: routes, body kinds, blocking kinds, restricted
// links, the open list's order, shorter routes to open nodes and the stamp.
#include <gtest/gtest.h>

#include <vector>

#include "PlanFixtures.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanPath.h"

namespace {

using plantest::PlannerTest;

constexpr uint32_t kAllBodies = tools::kPlanLinkAllBodies | tools::kPlanLinkNoShape;

tools::PlanNodeRecord NodeAt(int16_t x, int16_t y) {
  tools::PlanNodeRecord n;
  n.x = x;
  n.y = y;
  n.flags = tools::kPlanNodeAllBodies;
  return n;
}

// Nodes at the positions, used in order, without links.
tools::PlanInfoImage Nodes(const std::vector<std::pair<int16_t, int16_t>>& at) {
  tools::PlanInfoImage image;
  for (const auto& [x, y] : at) image.nodes.push_back(NodeAt(x, y));
  for (size_t i = 0; i < image.nodes.size(); ++i) {
    image.nodes[i].next = static_cast<int16_t>(i + 1 < image.nodes.size() ? i + 1 : -1);
  }
  image.usedHead = 0;
  return image;
}

std::vector<int16_t> Route(PlanNodeDatabase& db, int from, int to, const PlannerInterface* planner = nullptr,
                           uint32_t flags = 0, int32_t bodyKind = 0) {
  vrk::List<int16_t> out(vrk::kMemPlanner);
  const bool found = FindNodePath(db, from, to, out, planner, flags, bodyKind);
  EXPECT_EQ(found, !out.empty());
  return std::vector<int16_t>(out.begin(), out.end());
}

TEST_F(PlannerTest, NodeSearchFindsTheShortRouteAndTheSameNode) {
  RunOnEe([this] {
    PlanRegion* plan = Plan(tools::BuildPlanGrid({3, 3, 0, 0, 0, 100}));
    PlanNodeDatabase& db = *plan->GetDatabase();
    EXPECT_EQ(Route(db, 4, 4), (std::vector<int16_t>{4}));
    const std::vector<int16_t> r = Route(db, 0, 8);
    ASSERT_EQ(r.size(), 5u) << "four steps of 100";
    EXPECT_EQ(r.front(), 0);
    EXPECT_EQ(r.back(), 8);
  });
}

TEST_F(PlannerTest, NodeSearchHonoursBodyKindsBlockingAndRestrictions) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t flags;
    int32_t bodyKind;
    bool found;
  } cases[] = {
      {"a link for body kind 0 only, kind 0", (1u << 6) | tools::kPlanLinkNoShape, 0, 0, true},
      {"a link for body kind 0 only, kind 1", (1u << 6) | tools::kPlanLinkNoShape, 0, 1, false},
      {"a link for body kind 0 only, any kind", (1u << 6) | tools::kPlanLinkNoShape, 0, kAnyBody, true},
      {"blocked for kinds 0 and 2", kAllBodies | (1u << 9), 0, 0, false},
      {"blocked, with blocking ignored", kAllBodies | (1u << 9), kSearchIgnoreBlocking, 0, true},
      {"blocked for kinds 0 and 2 only, kind 1", kAllBodies | (1u << 9), 0, 1, true},
      {"kind 0x02 for body kind 1", kAllBodies | (1u << 15), 0, 1, false},
      {"restricted", kAllBodies | 0x4, 0, 0, false},
      {"restricted, allowed", kAllBodies | 0x4, kSearchRestrictedLinks, 0, true},
  };
  for (const Case& c : cases) {
    RunOnEe([&] {
      tools::PlanInfoImage image = Nodes({{0, 0}, {100, 0}});
      tools::AddPlanLink(image, 0, 1, c.word);
      PlanRegion* plan = plantest::LoadPlan(image);
      // The file's blocking bits are cleared on loading: set them now.
      PlanNodeDatabase& db = *plan->GetDatabase();
      db.Link(db.GetFirstLink(0)).word = c.word;
      EXPECT_EQ(Route(db, 0, 1, nullptr, c.flags, c.bodyKind).size() == 2, c.found) << c.what;
      plan->Release();
    });
  }
}

TEST_F(PlannerTest, NodeSearchUsesTheInterfacesMasksAndLimit) {
  RunOnEe([this] {
    // 0 -> 1 -> 2 straight (200), and 0 -> 3 -> 2 round (about 447).
    tools::PlanInfoImage image = Nodes({{0, 0}, {100, 0}, {200, 0}, {100, 200}});
    tools::AddPlanLink(image, 0, 3, kAllBodies);
    tools::AddPlanLink(image, 3, 2, kAllBodies);
    tools::AddPlanLink(image, 0, 1, kAllBodies | (1u << 4));  // size class 1
    tools::AddPlanLink(image, 1, 2, kAllBodies);
    PlanNodeDatabase& db = *Plan(image)->GetDatabase();
    EXPECT_EQ(Route(db, 0, 2), (std::vector<int16_t>{0, 1, 2}));
    const GamePlannerInterface classZero(0x1F, 0, 0x1, 1800.0f);
    EXPECT_EQ(Route(db, 0, 2, &classZero), (std::vector<int16_t>{0, 3, 2})) << "size class 1 not allowed";
    const GamePlannerInterface tight(0x1F, 0, 0x1, 0.0f);
    EXPECT_TRUE(Route(db, 0, 2, &tight).empty()) << "the round route passes the limit of 2 x 200";
  });
}

TEST_F(PlannerTest, NodeSearchServesEqualKeysFirstInFirstOut) {
  // Two routes of equal length through 1 and 2: the link met first wins.
  for (bool oneFirst : {true, false}) {
    RunOnEe([&] {
      tools::PlanInfoImage image = Nodes({{0, 0}, {100, 100}, {100, -100}, {200, 0}});
      tools::AddPlanLink(image, 1, 3, kAllBodies);
      tools::AddPlanLink(image, 2, 3, kAllBodies);
      // Links are pushed on the front of the chain.
      tools::AddPlanLink(image, 0, oneFirst ? 2 : 1, kAllBodies);
      tools::AddPlanLink(image, 0, oneFirst ? 1 : 2, kAllBodies);
      PlanRegion* plan = plantest::LoadPlan(image);
      EXPECT_EQ(Route(*plan->GetDatabase(), 0, 3)[1], oneFirst ? 1 : 2);
      plan->Release();
    });
  }
}

// Costs 70 to stand at one position.
class CostlyPlace : public GamePlannerInterface {
 public:
  explicit CostlyPlace(const vrk::Vector3& at) : GamePlannerInterface(0x1F, 0, 0xF, 1800.0f), at_(at) {}
  float NodeExtraCost(const vrk::Vector3& p) const override {
    return p.x == at_.x && p.y == at_.y ? 70.0f : 0.0f;
  }

 private:
  vrk::Vector3 at_;
};

TEST_F(PlannerTest, NodeSearchShortensTheRouteToAnOpenNode) {
  RunOnEe([this] {
    // Node 2 is opened first through 1 (f 657.8 is served before 3's 670,
    // which pays 70 to stand there), then 3 offers it a shorter route.
    tools::PlanInfoImage image = Nodes({{0, 0}, {150, 120}, {300, 0}, {150, 0}, {600, 0}});
    tools::AddPlanLink(image, 1, 2, kAllBodies);
    tools::AddPlanLink(image, 3, 2, kAllBodies);
    tools::AddPlanLink(image, 2, 4, kAllBodies);
    tools::AddPlanLink(image, 0, 3, kAllBodies);
    tools::AddPlanLink(image, 0, 1, kAllBodies);
    PlanNodeDatabase& db = *Plan(image)->GetDatabase();
    const CostlyPlace planner(vrk::Vector3(150, 0, 0));
    EXPECT_EQ(Route(db, 0, 4, &planner), (std::vector<int16_t>{0, 3, 2, 4}));
  });
}

TEST_F(PlannerTest, NodeSearchResetsEveryStampWhenTheCounterWraps) {
  RunOnEe([this] {
    PlanNodeDatabase& db = *Plan(tools::BuildPlanGrid({3, 1, 0, 0, 0, 100}))->GetDatabase();
    db.Node(2).openStamp = 0;
    db.Node(2).closedStamp = 0;
    SetSearchStamp(32767);
    EXPECT_EQ(Route(db, 0, 0).size(), 1u);
    EXPECT_EQ(GetSearchStamp(), 0);
    EXPECT_EQ(db.Node(0).openStamp, 0);
    EXPECT_EQ(db.Node(2).openStamp, -1) << "an old mark is not taken for this search's";
    EXPECT_EQ(db.Node(2).closedStamp, -1);
    EXPECT_FALSE(IsNodeOpenedThisSearch(db, 2));
    SetSearchStamp(1);
  });
}

}  // namespace
