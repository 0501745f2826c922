// The plan node database: the "planinfo" format read back from the writer,
// the free lists, refused chunks and chunks not read, node areas, link polylines
// and the reset of run-time marks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlanFixtures.h"
#include "foundation/DebugOutput.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

// Three nodes: 0 and 1 used and linked both ways (1 -> 0 along a shape
// stored reversed), node 2 a free slot.
tools::PlanInfoImage ThreeNodes() {
  tools::PlanInfoImage image;
  for (int i = 0; i < 3; ++i) {
    tools::PlanNodeRecord n;
    n.x = static_cast<int16_t>(100 * i);
    n.y = -50;
    n.z = 7;
    n.flags = tools::kPlanNodeAllBodies | (5 << 6) | 0x30;
    n.component = 4;
    n.extents[0] = 10;
    n.extents[3] = 40;
    image.nodes.push_back(n);
  }
  image.nodes[0].name = "door";
  image.nodes[0].carried[2] = -9;
  image.nodes[0].next = 1;
  image.nodes[1].next = -1;
  image.nodes[2].next = -1;
  image.usedHead = 0;
  image.freeNodeHead = 2;
  image.reservedWord = 0x1234;
  image.carriedValue = 77;
  tools::AddPlanLink(image, 0, 1, tools::kPlanLinkAllBodies | tools::kPlanLinkNoShape | (0x7Fu << 9) | 0x2);
  tools::AddPlanLink(image, 1, 0, tools::kPlanLinkAllBodies | (0u << 18) | (1u << 17));
  image.shapes.push_back({{0, 0, 0, 5, 1, "jump"}, {50, 10, 0, 1, 2, ""}, {100, 0, 0, 0, 3, ""}});
  tools::RebuildPlanBlocks(image);
  return image;
}

TEST_F(PlannerTest, PlanNodeDatabaseReadsBackWhatTheWriterWrote) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(ThreeNodes())->GetDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetNodeCount(), 13) << "the file's 3 nodes and 10 spare";
    EXPECT_EQ(db->GetLinkCount(), 52);
    std::vector<int> free;
    for (int n = db->GetFreeNodeHead(); n != -1 && free.size() < 20; n = db->Node(n).next) free.push_back(n);
    EXPECT_EQ(free, (std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(db->GetReservedWord(), 0x1234);
    EXPECT_EQ(db->GetCarriedValue(), 77);
    const PlanNode& n0 = db->Node(0);
    EXPECT_EQ(n0.x, 0);
    EXPECT_EQ(n0.y, -50);
    EXPECT_STREQ(n0.name.GetText(), "door");
    EXPECT_EQ(n0.carried[2], -9);
    EXPECT_EQ(n0.extents[3], 40);
    EXPECT_EQ(n0.component, 4);
    EXPECT_EQ(n0.Style(), 5);
    EXPECT_EQ(n0.flags & 0x30, 0) << "run-time marks are cleared on loading";
    EXPECT_EQ(n0.openStamp, -1);
    EXPECT_EQ(db->Node(12).component, 0xFFFF) << "an empty slot";
    const uint16_t forward = db->FindLink(0, 1);
    ASSERT_NE(forward, PlanNodeDatabase::kNoLink);
    EXPECT_EQ(db->Link(forward).word & (PlanLink::kBlockingBits | PlanLink::kRunMark), 0u);
    EXPECT_EQ(db->FindReverseLink(0, forward), db->FindLink(1, 0));
    EXPECT_EQ(db->FindLink(0, 2), PlanNodeDatabase::kNoLink);
    ASSERT_EQ(db->GetShapeCount(), 1);
    EXPECT_STREQ(db->Shape(0).points[0].mode.action.GetText(), "jump");
  });
}

TEST_F(PlannerTest, PlanNodeDatabaseReversedShapesKeepEachModeWithItsMovement) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(ThreeNodes())->GetDatabase();
    PathPointList points(vrk::kMemPlanner);
    db->GetLinkPolyline(1, 0, points);  // the shape P0 (5), P1 (1), P2 (0), stored reversed
    ASSERT_EQ(points.size(), 3u);
    std::vector<std::pair<float, int>> got;
    for (const PathPoint& p : points) got.emplace_back(p.position.x, p.mode.Type());
    EXPECT_EQ(got, (std::vector<std::pair<float, int>>{{100, 1}, {50, 5}, {0, 3}}));
    EXPECT_STREQ(std::next(points.begin())->mode.action.GetText(), "jump");
    EXPECT_EQ(points.back().mode.action.GetText()[0], '\0') << "the end carries no action";

    db->GetLinkPolyline(0, 1, points);  // a plain link
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points.front().mode.Type(), 0);
    EXPECT_EQ(points.front().mode.Style(), 5);
    EXPECT_EQ(points.back().mode.Type(), 3);
  });
}

TEST_F(PlannerTest, PlanNodeDatabaseActionLinksPinTheirFirstPointOnlyForSizeClassZero) {
  RunOnEe([this] {
    tools::PlanInfoImage image = ThreeNodes();
    image.links[image.nodes[0].firstLink].word |= 0x1;
    PlanNodeDatabase* db = Plan(image)->GetDatabase();
    PathPointList points(vrk::kMemPlanner);
    db->GetLinkPolyline(0, 1, points);
    EXPECT_EQ(points.front().mode.Type(), PathPointMode::kPinned);
    EXPECT_STREQ(points.front().mode.action.GetText(), "door");
    image.links[image.nodes[0].firstLink].word |= 1u << 4;  // size class 1
    db = Plan(image)->GetDatabase();
    db->GetLinkPolyline(0, 1, points);
    EXPECT_EQ(points.front().mode.Type(), PathPointMode::kPlain);
    EXPECT_EQ(points.front().mode.action.GetIndex(), 0);
  });
}

TEST_F(PlannerTest, PlanNodeDatabaseNodeAreasShrinkByTheBodysRadius) {
  RunOnEe([this] {
    tools::PlanInfoImage image = ThreeNodes();
    image.nodes[0].x = 1000;
    image.nodes[0].y = 0;
    image.nodes[0].z = 0;
    const uint8_t extents[4] = {50, 10, 50, 10};
    std::copy(extents, extents + 4, image.nodes[0].extents);
    PlanNodeDatabase* db = Plan(image)->GetDatabase();
    // Body kind 0's sphere has radius 20: x shrinks to +-30, y (10) to 0;
    // then 2 more on every horizontal side.
    const vrk::AxisBox box = db->GetNodeArea(0, 0);
    EXPECT_FLOAT_EQ(box.min.x, 968.0f);
    EXPECT_FLOAT_EQ(box.max.x, 1032.0f);
    EXPECT_FLOAT_EQ(box.min.y, -2.0f);
    EXPECT_FLOAT_EQ(box.max.y, 2.0f);
    EXPECT_FLOAT_EQ(box.min.z, -72.0f);
    struct Case {
      Vector3 p;
      bool inside;
    } cases[] = {{Vector3(1000, 0, 0), true}, {Vector3(1031.9f, 1.9f, 71), true}, {Vector3(1032, 0, 0), false},
                 {Vector3(1000, 0, 72), false}};
    for (const Case& c : cases) EXPECT_EQ(db->IsPointInNodeArea(0, c.p, 0), c.inside) << c.p.x << "," << c.p.z;
  });
}

TEST_F(PlannerTest, PlanNodeDatabaseResetClearsRunTimeMarks) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(ThreeNodes())->GetDatabase();
    for (int l = db->GetFirstLink(0); l != -1; l = db->Link(l).next) db->Link(l).word |= 0xFE02u;
    db->SetFlags(1, db->GetFlags(1) | 0x30);
    db->ResetDynamicState();
    for (int n : {0, 1}) {
      EXPECT_EQ(db->GetFlags(n) & 0x30, 0);
      for (int l = db->GetFirstLink(n); l != -1; l = db->Link(l).next) {
        EXPECT_EQ(db->Link(l).word & 0xFE02u, 0u);
      }
    }
  });
}

TEST_F(PlannerTest, PlanNodeDatabaseEmptyHasOnlyFreeSlots) {
  RunOnEe([] {
    PlanNodeDatabase db(nullptr);
    EXPECT_TRUE(db.IsLoaded());
    EXPECT_EQ(db.GetFirstNode(), -1);
    EXPECT_EQ(db.GetNodeCount(), 100);
    EXPECT_EQ(db.GetLinkCount(), 500);
    int n = 0, steps = 0;
    for (int i = db.GetFreeNodeHead(); i != -1; i = db.Node(i).next, ++steps) EXPECT_EQ(i, n++);
    EXPECT_EQ(steps, 100);
  });
}

// Reads planinfo chunks one after another into the two slots.
struct Slots {
  PlanNodeDatabase* db = nullptr;
  PlanBlockMap* blocks = nullptr;
  ~Slots() {
    delete db;
    delete blocks;
  }
};

// Another version or tag is reported and read no further: only its header
// is consumed, and the slots keep what they held.
TEST_F(PlannerTest, PlanNodeDatabaseOtherVersionsAndTagsAreNotRead) {
  struct Case {
    const char* what;
    uint32_t version;
    const char* tag;
  };
  const Case cases[] = {{"version 77", 77, "planinfo"}, {"version 79", 79, "planinfo"}, {"another tag", 78, "planinfx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnEe([&] {
      tools::PlanInfoImage image = ThreeNodes();
      image.version = c.version;
      std::vector<uint8_t> bytes = tools::WritePlanInfo(image);
      std::memcpy(bytes.data(), c.tag, 8);
      vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
      Slots slots;
      slots.db = new PlanNodeDatabase(nullptr);
      PlanNodeDatabase* held = slots.db;
      const uint32_t reports = vrk::ErrorReportCount();
      ReadPlanInfo(nullptr, input, slots.db, slots.blocks);
      EXPECT_EQ(vrk::ErrorReportCount(), reports + 1);
      EXPECT_EQ(slots.db, held) << "loads nothing";
      EXPECT_EQ(slots.blocks, nullptr);
      EXPECT_EQ(input.GetPosition(), vrk::ChunkHeader::kSize) << "the header read, the payload not";
    });
  }
}

TEST_F(PlannerTest, PlanNodeDatabaseBadIndicesAndListsAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(tools::PlanInfoImage&);
  } cases[] = {
      {"a link to a node that does not exist", [](tools::PlanInfoImage& i) { i.links[0].target = 40; }},
      {"a link chain past the links", [](tools::PlanInfoImage& i) { i.links[0].next = 9; }},
      {"a used list that loops", [](tools::PlanInfoImage& i) { i.nodes[1].next = 0; }},
      {"a free list past the nodes", [](tools::PlanInfoImage& i) { i.freeNodeHead = 3; }},
      {"a link chain that loops", [](tools::PlanInfoImage& i) { i.links[0].next = 0; }},
      {"a shape that does not exist", [](tools::PlanInfoImage& i) { i.links[0].word &= ~(0x3FFFu << 18); i.links[0].word |= 5u << 18; }},
      {"a used link without a target", [](tools::PlanInfoImage& i) { i.links[0].target = -1; }},
      {"a first link past the links", [](tools::PlanInfoImage& i) { i.nodes[2].firstLink = 2; }},
  };
  for (const Case& c : cases) {
    RunOnEe([&] {
      tools::PlanInfoImage image = ThreeNodes();
      c.damage(image);
      const uint32_t reports = vrk::ErrorReportCount();
      PlanRegion* plan = plantest::LoadPlan(image);
      EXPECT_GT(vrk::ErrorReportCount(), reports) << c.what;
      // Refused data leaves the empty database.
      EXPECT_EQ(plan->GetDatabase()->GetFirstNode(), -1) << c.what;
      EXPECT_EQ(plan->GetDatabase()->GetNodeCount(), 100) << c.what;
      plan->Release();
    });
  }
}

TEST_F(PlannerTest, PlanNodeDatabaseCountsPastTheChunkAreRefusedBeforeReserving) {
  RunOnEe([] {
    tools::PlanInfoImage image = ThreeNodes();
    std::vector<uint8_t> bytes = tools::WritePlanInfo(image);
    // The node count sits after the 16-byte chunk and sub-chunk headers and
    // the 12 bytes of heads.
    bytes[32 + 12] = 0xFF;
    bytes[32 + 13] = 0xFF;
    bytes[32 + 14] = 0x00;
    vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Slots slots;
    const uint32_t reports = vrk::ErrorReportCount();
    ReadPlanInfo(nullptr, input, slots.db, slots.blocks);
    EXPECT_EQ(slots.db, nullptr);
    EXPECT_NE(slots.blocks, nullptr) << "the block sub-chunk still loads";
    EXPECT_GT(vrk::ErrorReportCount(), reports);
  });
}

}  // namespace

namespace {

TEST(PlanInfoWriterTest, PositionsAreClampedToSixteenBits) {
  struct Case {
    float v;
    int16_t stored;
  } cases[] = {{12.4f, 12}, {-12.6f, -13}, {40000.0f, 32767}, {-1e9f, -32768}, {__builtin_nanf(""), -32768}};
  for (const Case& c : cases) EXPECT_EQ(tools::PlanCoordinate(c.v), c.stored) << c.v;
}

// Plan source texts whose grids are out of range are refused with a reason,
// before any product of the counts is taken (which used to overflow).
TEST(PlanInfoWriterTest, PlanTextGridsOutOfRangeAreRefused) {
  const char* bad[] = {
      "grid 4294967297 1 0,0,0 60",  // wraps to 1 through a 32-bit read
      "grid 65536 65536 0,0,0 60",   // the product wraps a 32-bit int
      "grid 3x 3 0,0,0 60",          "grid -2 -2 0,0,0 60",
      "grid 3 3 0,0,0 1e39",         "grid 3 3 0,0,0 inf",
      "grid 3 3 3e38,0,0 1e38",      "grid 3 3 0,0,nan 60",
  };
  for (const char* text : bad) {
    tools::PlanText plan;
    std::string why;
    EXPECT_FALSE(tools::ParsePlanText(text, plan, why)) << text;
    EXPECT_NE(why.find("line 1"), std::string::npos) << text;
  }
  tools::PlanText plan;
  std::string why;
  EXPECT_TRUE(tools::ParsePlanText("grid 3 2 0,0,0 60\n", plan, why)) << why;
  EXPECT_EQ(plan.image.nodes.size(), 6u);
}

}  // namespace
