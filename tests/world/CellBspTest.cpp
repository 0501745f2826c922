// The cell BSP: reading trees (formats, depth limits, cut and corrupted
// bodies), the cells a sphere, box or point list may touch, and the cell
// group's spatial queries with and without trees.
#include "world/cells/CellBsp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/CellGroupWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupManager.h"

#include "CellFixtures.h"
#include "CellGroupStream.h"

namespace {

using console::test::RunOnEe;
using tools::CellBsp;
using tools::CellBspNode;
using vrk::CellBits;
using vrk::Vector3;

CellBspNode Leaf(uint16_t cell) { return CellBspNode{0, cell, {}, 0.0f}; }
CellBspNode Split(tools::Float3 normal, float d) { return CellBspNode{1, 0, normal, d}; }

// The plane x = 10: cell 1 in front, cell 0 behind.
CellBsp AcrossX(uint16_t front = 1, uint16_t back = 0, float x = 10.0f) {
  return CellBsp{1, 2, {Split({1.0f, 0.0f, 0.0f}, x), Leaf(front), Leaf(back)}};
}

// Reads a tree from the body the writer makes of bsp, cut by `cut` bytes.
vrk::CellBSP* ReadTree(const CellBsp& bsp, size_t cut = 0) {
  tools::CellGroupWriter w;
  w.Bsp(bsp);
  worldtest::Bytes bytes = w.Out().Data();
  bytes.resize(bytes.size() - cut);
  // The chunk's size stays as written; the input ends where the bytes do.
  worldtest::TrickleInput input(bytes);
  vrk::ChunkHeader header;
  header.Read(input);
  input.PushLimit(static_cast<uint32_t>(bytes.size()) - vrk::ChunkHeader::kSize);
  return vrk::CellBSP::ReadChunk(input);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<int> Cells(const CellBits& bits) {
  std::vector<int> out;
  for (int i = 0; i < CellBits::kCells; ++i)
    if (bits.Test(static_cast<uint32_t>(i))) out.push_back(i);
  return out;
}

TEST(CellBspTest, TreesReadWithinTheirDepthAndBadOnesAreReported) {
  struct Case {
    const char* what;
    CellBsp bsp;
    size_t cut;
    int leaves;  // -1: no tree
    int depth;
    std::vector<std::pair<const char*, int>> messages;
  };
  CellBsp deep{1, 0xFFFFFFFFu, {}};
  for (int i = 0; i < 300; ++i) {
    deep.nodes.push_back(Split({1.0f, 0.0f, 0.0f}, static_cast<float>(i)));
    deep.nodes.push_back(Leaf(0));
  }
  deep.nodes.push_back(Leaf(1));
  const std::vector<Case> cases = {
      {"format 0", CellBsp{0, 0, {}}, 0, -1, 0, {}},
      {"format 2", CellBsp{2, 0, {}}, 0, -1, 0, {{"Unrecognized chunk format", 1}}},
      {"one leaf", CellBsp{1, 1, {Leaf(4)}}, 0, 1, 1, {}},
      {"a split", AcrossX(), 0, 2, 2, {}},
      {"a split too deep", CellBsp{1, 1, AcrossX().nodes}, 0, -1, 0,
       {{"Depth on load exceeded maximum expected", 2}, {"Error reading chunk", 1}}},
      {"ends after the plane", AcrossX(), 8, -1, 0, {{"Unexpected end of chunk", 2}, {"Error reading chunk", 1}}},
      {"node type 7", CellBsp{1, 2, {Split({1.0f, 0.0f, 0.0f}, 1.0f), Leaf(0), CellBspNode{7, 0, {}, 0.0f}}}, 0, -1,
       0, {{"Encountered invalid node type", 1}, {"Error reading chunk", 1}}},
      {"cell past the query set", CellBsp{1, 1, {Leaf(300)}}, 0, -1, 0,
       {{"out of range", 1}, {"Error reading chunk", 1}}},
      {"deeper than any file may go", deep, 0, -1, 0,
       {{"Depth on load exceeded maximum expected", 2}, {"Error reading chunk", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    RunOnEe([&] {
      vrk::RefPtr<vrk::CellBSP> tree(ReadTree(c.bsp, c.cut));
      if (c.leaves < 0) {
        EXPECT_FALSE(tree);
        return;
      }
      ASSERT_TRUE(tree);
      EXPECT_EQ(tree->GetLeafCount(), c.leaves);
      EXPECT_EQ(tree->GetDepth(), c.depth);
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (const auto& [text, n] : c.messages) {
      EXPECT_EQ(Count(errors, text), n) << text;
      lines += n;
    }
    EXPECT_EQ(Count(errors, "CellBSP: "), lines) << errors;
  }
}

TEST(CellBspTest, ShapesVisitTheSidesTheyReach) {
  RunOnEe([] {
    vrk::RefPtr<vrk::CellBSP> tree(ReadTree(AcrossX()));
    ASSERT_TRUE(tree);
    struct Probe {
      const char* what;
      std::vector<int> cells;
      std::function<void(CellBits&)> query;
    };
    const std::vector<Probe> probes = {
        {"sphere on the plane, radius 0", {}, [&](CellBits& b) { tree->QuerySphere(Vector3(10, 5, 5), 0.0f, b); }},
        {"sphere on the plane, radius 0.001", {0, 1},
         [&](CellBits& b) { tree->QuerySphere(Vector3(10, 5, 5), 0.001f, b); }},
        {"sphere behind", {0}, [&](CellBits& b) { tree->QuerySphere(Vector3(5, 5, 5), 1.0f, b); }},
        {"sphere touching from in front", {1}, [&](CellBits& b) { tree->QuerySphere(Vector3(11, 5, 5), 1.0f, b); }},
        {"box across", {0, 1}, [&](CellBits& b) { tree->QueryBox(Vector3(9, 0, 0), Vector3(11, 1, 1), b); }},
        {"box in front", {1}, [&](CellBits& b) { tree->QueryBox(Vector3(11, 0, 0), Vector3(12, 1, 1), b); }},
        {"point on the plane", {0, 1},
         [&](CellBits& b) {
           vrk::Array<Vector3> points(vrk::kMemCell);
           points.Add(Vector3(10, 0, 0));
           tree->QueryPoints(points, b);
         }},
        {"points on both sides", {0, 1},
         [&](CellBits& b) {
           vrk::Array<Vector3> points(vrk::kMemCell);
           points.Add(Vector3(3, 0, 0));
           points.Add(Vector3(30, 0, 0));
           tree->QueryPoints(points, b);
         }},
    };
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.what);
      CellBits bits;
      p.query(bits);
      EXPECT_EQ(Cells(bits), p.cells);
    }
    testing::internal::CaptureStdout();
    tree->Dump();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("Nonleaf Node: plane = (1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Front child:\n Leaf Node: cell index = 1\nBack child:\n Leaf Node: cell index = 0\n"),
              std::string::npos)
        << dump;
    // Space of no cell sets nothing.
    vrk::RefPtr<vrk::CellBSP> open(ReadTree(AcrossX(vrk::CellBSPLeaf::kNoCell, 2)));
    ASSERT_TRUE(open);
    CellBits bits;
    open->QuerySphere(Vector3(10, 5, 5), 100.0f, bits);
    EXPECT_EQ(Cells(bits), std::vector<int>{2});
  });
}

TEST(CellBspTest, BoxesExtendAndOverlapStrictly) {
  vrk::CellBox a;
  vrk::CellBox b{false, Vector3(0, 0, 0), Vector3(1, 1, 1)};
  EXPECT_FALSE(a.Overlaps(b)) << "an empty box overlaps nothing";
  a.Extend(b);
  EXPECT_FALSE(a.empty);
  EXPECT_EQ(a.max.x, 1.0f);
  a.Extend(vrk::CellBox{false, Vector3(-2, 0.5f, 0), Vector3(0.5f, 3, 1)});
  EXPECT_EQ(a.min.x, -2.0f);
  EXPECT_EQ(a.max.y, 3.0f);
  a.Extend(vrk::CellBox{});
  EXPECT_EQ(a.min.x, -2.0f) << "an empty box widens nothing";
  EXPECT_TRUE(a.Overlaps(b));
  EXPECT_FALSE(b.Overlaps(vrk::CellBox{false, Vector3(1, 0, 0), Vector3(2, 1, 1)})) << "touching is not overlapping";
  EXPECT_TRUE(vrk::RangesOverlap(0.0f, 1.0f, 0.5f, 2.0f));
  EXPECT_FALSE(vrk::RangesOverlap(0.0f, 1.0f, 1.0f, 2.0f));
}

class CellGroupQueryTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
    });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
      vrk::CellManager::RemoveAllLoadedCells();
    });
  }
};

std::vector<std::string> Names(const vrk::Array<vrk::Cell*>& cells) {
  std::vector<std::string> out;
  for (const vrk::Cell* c : cells) out.push_back(c->GetName().GetText());
  return out;
}

TEST_F(CellGroupQueryTest, GroupsFindCellsThroughTheirTreesAndChildTrees) {
  RunOnEe([] {
    // a and b (x 0..5 and 5..10) are children of room (x 0..10), whose
    // tree splits them at x = 5; the group's tree is room alone.
    tools::CellGroupBody body;
    body.cells = {worldtest::BoxCell("a", 0.0f, 5.0f), worldtest::BoxCell("b", 5.0f, 10.0f),
                  worldtest::BoxCell("room", 0.0f, 10.0f)};
    body.cells[2].childCells = {0, 1};
    body.cells[2].hasChildBsp = true;
    body.cells[2].childBsp = AcrossX(1, 0, 5.0f);
    body.hasBsp = true;
    body.bsp = CellBsp{1, 1, {Leaf(2)}};
    vrk::RefPtr<vrk::CellGroup> group = worldtest::Build(body);
    ASSERT_TRUE(group);
    ASSERT_NE(group->GetBSP(), nullptr);
    ASSERT_NE(group->FindCell(vrk::Symbol("room"))->GetChildTree(), nullptr);
    EXPECT_EQ(group->FindCell(vrk::Symbol("room"))->GetChildCells().GetCount(), 2);

    vrk::Array<vrk::Cell*> found(vrk::kMemCell);
    group->FindCellsInSphere(Vector3(2, 5, 5), 1.0f, found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"a"}));
    found.Clear();
    group->FindCellsInBox(Vector3(4, 4, 4), Vector3(6, 6, 6), found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"a", "b"}));
    found.Clear();
    group->FindCellsInSphere(Vector3(50, 5, 5), 1.0f, found);
    EXPECT_TRUE(found.IsEmpty()) << "outside the group's box";
    group = nullptr;

    // A child tree that leads back to its own cell gives that cell.
    body.cells[2].childBsp = CellBsp{1, 1, {Leaf(2)}};
    group = worldtest::Build(body);
    ASSERT_TRUE(group);
    found.Clear();
    group->FindCellsInSphere(Vector3(2, 5, 5), 1.0f, found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"room"}));
    group = nullptr;

    // Without a tree every cell whose box overlaps is found; a tree that
    // does not read leaves the group without one.
    body.bsp = CellBsp{2, 0, {}};
    body.cells[2].hasChildBsp = false;
    testing::internal::CaptureStderr();
    group = worldtest::Build(body);
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "CellBSP: "), 1);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetBSP(), nullptr);
    found.Clear();
    group->FindCellsInBox(Vector3(4, 4, 4), Vector3(6, 6, 6), found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"a", "b", "room"}));
    group = nullptr;

    // A group whose cells have no box finds nothing.
    body = tools::CellGroupBody();
    body.cells = {worldtest::BoxCell("void", 0.0f, 1.0f)};
    body.cells[0].hasBounds = false;
    group = worldtest::Build(body);
    ASSERT_TRUE(group);
    found.Clear();
    group->FindCellsInSphere(Vector3(), 1000.0f, found);
    EXPECT_TRUE(found.IsEmpty());
    group = nullptr;
  });
}

}  // namespace
