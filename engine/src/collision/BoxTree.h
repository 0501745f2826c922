// Bounding-box trees. BoxTree is a binary tree over a set of items, each
// with its box, so that the items near a point are found without testing
// them all: every inner node's box holds its two children's, a leaf holds
// one item. The model tree is the quantised tree over a collision model's
// faces (collision/CollisionModel.h), built here from a float tree.
#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/CollisionModel.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

struct BoxTreeNode {
  static constexpr int32_t kNone = -1;
  Vector3 min;
  Vector3 max;
  int32_t child[2] = {kNone, kNone};  // node indices, kNone for a leaf
  const void* item = nullptr;         // a leaf's item
};

class BoxTree {
 public:
  static constexpr MemCategory kCategory = kMemCollTerrTree;

  // Builds a tree over count items and their boxes (min and max corners);
  // items whose box is not ordered (min > max, NaN) are left out. Null when
  // no item is left or memory is short. Each range of items is split at its
  // median along the axis of the widest spread of their centres; the nodes
  // are stored breadth first, root first.
  static BoxTree* Build(const void* const* items, const Vector3* mins, const Vector3* maxs, int32_t count);

  BoxTree(const BoxTree&) = delete;
  BoxTree& operator=(const BoxTree&) = delete;
  ~BoxTree() = default;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // The root is node 0.
  const Array<BoxTreeNode>& GetNodes() const { return nodes_; }
  const BoxTreeNode& GetNode(int32_t i) const { return nodes_[i]; }
  // Empties every leaf that holds item (the leaves stay, holding nothing);
  // false when none did.
  bool ClearItem(const void* item);

 private:
  BoxTree() = default;
  void Flatten(const Array<BoxTreeNode>& built, int32_t root);

  Array<BoxTreeNode> nodes_{kCategory};
};

// A face while a model is built: three vertex indices, the material index
// (-1 none) and per edge 0 (inner) or 2 (exposed).
struct CollisionBuildFace {
  uint16_t vertex[3] = {};
  int16_t material = -1;
  uint32_t edge[3] = {};
};

// A node of the float tree a model tree is built from.
struct ModelTreeNode {
  Vector3 min;
  Vector3 max;
  uint8_t leaf = 0;
  ModelTreeNode* child[2] = {nullptr, nullptr};
  uint16_t faceCount = 0;
  CFace* firstFace = nullptr;
};

// The float tree over faces (vertices indexed by them): leaves of at most 8
// faces unless no axis splits them, at most 16 levels. The faces are
// written to a new CFace array, those of a leaf together in leaf order;
// faces and faceBytes receive it (null and 0 for no faces). Null when
// there are no faces or memory is short.
ModelTreeNode* BuildModelTree(const CollisionBuildFace* faces, int32_t count, const Vector3* vertices, CFace*& out,
                              uint32_t& faceBytes);
// A leaf without faces around min..max (the tree of a model without faces).
ModelTreeNode* NewModelTreeLeaf(const Vector3& min, const Vector3& max);
// The quantised node block of a float tree, written post-order (the root
// last); block and count receive it. Returns the root's node (null when
// memory is short).
CollisionNode* QuantiseModelTree(const ModelTreeNode* root, CollisionNode*& block, uint16_t& count);
void FreeModelTree(ModelTreeNode* root);
// Frees a face array or node block made here that no model took over.
void FreeModelFaces(CFace* faces);
void FreeModelNodes(CollisionNode* block);

// Quantising: a coordinate rounds to the nearest integer within the 16-bit
// range; a box grows by 0.5 each way first, so the integer box holds it.
int16_t QuantiseCoordinate(float x);
void QuantiseBox(const Vector3& min, const Vector3& max, int16_t qmin[3], int16_t qmax[3]);

}  // namespace vrk
