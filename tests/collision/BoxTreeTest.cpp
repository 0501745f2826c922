// Box trees: the instance tree over boxes (split axis, breadth-first
// layout, boxes that hold their children) and the quantised model tree over
// faces (leaf size, depth limit, post-order block, contiguous leaf faces).
#include "collision/BoxTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using vrk::BoxTree;
using vrk::BoxTreeNode;
using vrk::Vector3;

struct Items {
  std::vector<int> ids;
  std::vector<const void*> items;
  std::vector<Vector3> mins, maxs;

  // An item whose box is centre +- 1.
  void Add(const Vector3& centre) {
    ids.push_back(static_cast<int>(ids.size()));
    mins.push_back(Vector3(centre.x - 1, centre.y - 1, centre.z - 1));
    maxs.push_back(Vector3(centre.x + 1, centre.y + 1, centre.z + 1));
  }
  BoxTree* Build() {
    items.clear();
    for (const int& id : ids) items.push_back(&id);
    return BoxTree::Build(items.data(), mins.data(), maxs.data(), static_cast<int32_t>(ids.size()));
  }
  int IdOf(const BoxTreeNode& leaf) const { return *static_cast<const int*>(leaf.item); }
};

bool Holds(const BoxTreeNode& outer, const BoxTreeNode& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
         outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
}

TEST(BoxTreeTest, OneItemIsALeafWithExactlyItsBox) {
  RunOnEe([] {
    Items in;
    in.ids = {7};
    in.mins = {Vector3(0.1f, -3.3f, 2.7f)};
    in.maxs = {Vector3(0.3f, 5.1f, 2.9f)};
    BoxTree* tree = in.Build();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetNodes().GetCount(), 1);
    const BoxTreeNode& leaf = tree->GetNode(0);
    EXPECT_EQ(in.IdOf(leaf), 7);
    EXPECT_EQ(leaf.child[0], BoxTreeNode::kNone);
    EXPECT_EQ(leaf.min.x, 0.1f);
    EXPECT_EQ(leaf.min.y, -3.3f);
    EXPECT_EQ(leaf.max.z, 2.9f);
    delete tree;
  });
}

// The first split sorts along the widest spread of the centres; with three
// items the first child holds the lowest one alone.
TEST(BoxTreeTest, TheFirstSplitSortsAlongTheWidestSpreadOfCentres) {
  struct Case {
    const char* what;
    std::vector<Vector3> centres;
    int alone;  // the item of the first child
  };
  const Case cases[] = {
      {"spread along z only", {Vector3(0, 0, 50), Vector3(0, 0, -20), Vector3(0, 0, 10)}, 1},
      {"x strictly widest", {Vector3(30, 0, 0), Vector3(-5, 9, 1), Vector3(0, -9, 2)}, 1},
      {"x and y equal, z smaller: y", {Vector3(0, 5, 0), Vector3(10, 0, 0), Vector3(5, 10, 1)}, 1},
      {"y and z equal: z", {Vector3(0, 0, 5), Vector3(1, 10, 0), Vector3(2, 5, 10)}, 1},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      Items in;
      for (const Vector3& v : c.centres) in.Add(v);
      BoxTree* tree = in.Build();
      ASSERT_NE(tree, nullptr) << c.what;
      ASSERT_EQ(tree->GetNodes().GetCount(), 5) << c.what;
      const BoxTreeNode& first = tree->GetNode(tree->GetNode(0).child[0]);
      EXPECT_EQ(first.child[0], BoxTreeNode::kNone) << c.what;
      EXPECT_EQ(in.IdOf(first), c.alone) << c.what;
      delete tree;
    }
  });
}

// Nodes come breadth first: children after their parent, each level in
// order; every inner box holds its children; every kept item is one leaf.
TEST(BoxTreeTest, NodesAreStoredBreadthFirstAndBoxesNest) {
  RunOnEe([] {
    Items in;
    for (int i = 0; i < 37; ++i) in.Add(Vector3(static_cast<float>((i * 17) % 23), static_cast<float>((i * 5) % 7), 0));
    in.Add(Vector3());
    in.mins.back().x = std::numeric_limits<float>::quiet_NaN();  // left out
    BoxTree* tree = in.Build();
    ASSERT_NE(tree, nullptr);
    const int32_t n = tree->GetNodes().GetCount();
    EXPECT_EQ(n, 2 * 37 - 1);
    std::vector<int> seen(in.ids.size(), 0);
    int32_t expectedChild = 1;
    for (int32_t i = 0; i < n; ++i) {
      const BoxTreeNode& node = tree->GetNode(i);
      if (node.child[0] == BoxTreeNode::kNone) {
        ++seen[in.IdOf(node)];
        continue;
      }
      for (int32_t c : node.child) {
        EXPECT_EQ(c, expectedChild++) << "node " << i;
        EXPECT_TRUE(Holds(node, tree->GetNode(c))) << "node " << i;
      }
    }
    for (int i = 0; i < 37; ++i) EXPECT_EQ(seen[i], 1) << i;
    EXPECT_EQ(seen[37], 0) << "the box with a NaN corner";
    delete tree;

    Items none;
    none.Add(Vector3());
    none.maxs[0].y = -5;  // min above max
    EXPECT_EQ(none.Build(), nullptr);
  });
}

// ---- The model tree ----

struct Faces {
  std::vector<Vector3> vertices;
  std::vector<vrk::CollisionBuildFace> faces;

  void Add(const Vector3& a, const Vector3& b, const Vector3& c, int16_t material = -1) {
    vrk::CollisionBuildFace f;
    const Vector3 corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      f.vertex[k] = static_cast<uint16_t>(vertices.size());
      vertices.push_back(corners[k]);
    }
    f.material = material;
    faces.push_back(f);
  }
};

int Depth(const vrk::ModelTreeNode* node) {
  if (node == nullptr || node->leaf) return 1;
  return 1 + std::max(Depth(node->child[0]), Depth(node->child[1]));
}

// The model tree of some faces, freed with the test.
struct Built {
  vrk::CFace* faces = nullptr;
  uint32_t bytes = 0;
  vrk::ModelTreeNode* root = nullptr;

  explicit Built(Faces& in) {
    root = vrk::BuildModelTree(in.faces.data(), static_cast<int32_t>(in.faces.size()), in.vertices.data(), faces,
                               bytes);
  }
  ~Built() {
    vrk::FreeModelTree(root);
    vrk::FreeModelFaces(faces);
  }
};

TEST(BoxTreeTest, ModelTreeLeavesHoldEightFacesUnlessNothingSplitsThem) {
  RunOnEe([] {
    // Nine faces whose first corners coincide: no axis splits them.
    Faces fan;
    for (int i = 0; i < 9; ++i) {
      fan.Add(Vector3(0, 0, 0), Vector3(10.0f + i, 0, 0), Vector3(0, 10.0f + i, static_cast<float>(i)), 3);
    }
    Built nine(fan);
    ASSERT_NE(nine.root, nullptr);
    EXPECT_TRUE(nine.root->leaf);
    EXPECT_EQ(nine.root->faceCount, 9);
    EXPECT_EQ(nine.bytes, 9u * 20u);
    EXPECT_EQ(nine.faces[8].corner[1][0], 18);
    EXPECT_EQ(nine.faces[8].GetMaterial(), 3);

    // Nine faces side by side split in two.
    Faces row;
    for (int i = 0; i < 9; ++i) row.Add(Vector3(10.0f * i, 0, 0), Vector3(10.0f * i + 5, 0, 0), Vector3(10.0f * i, 5, 0));
    Built split(row);
    ASSERT_NE(split.root, nullptr);
    EXPECT_FALSE(split.root->leaf);
    EXPECT_EQ(split.root->child[0]->faceCount + split.root->child[1]->faceCount, 9);
  });
}

// Leaf faces lie together in the face array in the order the leaves were
// built (first subtree first); the quantised block ends with the root, and
// every quantised box holds the faces below it.
TEST(BoxTreeTest, AThousandFacesKeepToSixteenLevelsAndAPostOrderBlock) {
  RunOnEe([] {
    Faces many;
    for (int i = 0; i < 1000; ++i) {
      const float x = static_cast<float>((i * 37) % 101), y = static_cast<float>((i * 53) % 97);
      const float z = static_cast<float>(i % 13) * 0.5f;
      many.Add(Vector3(x, y, z), Vector3(x + 2.5f, y, z), Vector3(x, y + 2.5f, z + 1));
    }
    // A thousand copies of one face: nothing splits them, one leaf.
    Faces same;
    for (int i = 0; i < 1000; ++i) same.Add(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    Built one(same);
    ASSERT_NE(one.root, nullptr);
    EXPECT_TRUE(one.root->leaf);

    Built tree(many);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_LE(Depth(tree.root), 16);
    vrk::CollisionNode* block = nullptr;
    uint16_t count = 0;
    const vrk::CollisionNode* root = vrk::QuantiseModelTree(tree.root, block, count);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, &block[count - 1]) << "the root is written last";

    // Depth first, first child first: the leaves' faces follow each other.
    std::vector<std::pair<const vrk::CollisionNode*, int>> stack{{root, 1}};
    const vrk::CFace* next = tree.faces;
    int leaves = 0;
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      EXPECT_LE(depth, 16);
      if (node->IsLeaf()) {
        ++leaves;
        EXPECT_EQ(node->firstFace.get(), next);
        EXPECT_TRUE(node->faceCount <= 8 || depth == 16) << node->faceCount << " faces at depth " << depth;
        for (int f = 0; f < node->faceCount; ++f) {
          for (const auto& corner : next[f].corner)
            for (int a = 0; a < 3; ++a) {
              EXPECT_LE(node->min[a], corner[a]);
              EXPECT_GE(node->max[a], corner[a]);
            }
        }
        next += node->faceCount;
        continue;
      }
      EXPECT_LT(node->child[0].get(), node) << "children come before their parent";
      stack.push_back({node->child[1].get(), depth + 1});
      stack.push_back({node->child[0].get(), depth + 1});
    }
    EXPECT_EQ(next, tree.faces + 1000);
    EXPECT_EQ(count, 2 * leaves - 1);
    vrk::FreeModelNodes(block);
  });
}

TEST(BoxTreeTest, QuantisingRoundsClampsAndWidensBoxes) {
  struct Case {
    float x;
    int16_t q;
  };
  const Case points[] = {{0.49f, 0}, {0.5f, 1}, {-0.5f, 0}, {-0.51f, -1}, {40000.0f, 32767}, {-1e9f, -32768},
                         {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : points) EXPECT_EQ(vrk::QuantiseCoordinate(c.x), c.q) << c.x;
  int16_t lo[3], hi[3];
  vrk::QuantiseBox(Vector3(0.2f, -3.0f, 7.6f), Vector3(0.3f, -3.0f, 7.9f), lo, hi);
  EXPECT_EQ(std::vector<int>(lo, lo + 3), (std::vector<int>{0, -3, 7}));
  EXPECT_EQ(std::vector<int>(hi, hi + 3), (std::vector<int>{1, -2, 8}));
}

}  // namespace
