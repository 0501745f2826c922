// Bounding-box trees: a binary tree over a set of items, each with its box,
// so that the items near a point are found without testing them all. Every
// inner node's box holds its two children's; a leaf holds one item.
#pragma once
#include <cstddef>
#include <cstdint>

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
  static constexpr MemCategory kCategory = kMemCollMisc;

  // Builds a tree over count items and their boxes (min and max corners);
  // items whose box is not ordered (min > max, NaN) are left out. Null when
  // no item is left or memory is short.
  static BoxTree* Build(const void* const* items, const Vector3* mins, const Vector3* maxs, int32_t count);

  BoxTree(const BoxTree&) = delete;
  BoxTree& operator=(const BoxTree&) = delete;
  ~BoxTree() = default;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // The root is node 0.
  const Array<BoxTreeNode>& GetNodes() const { return nodes_; }
  const BoxTreeNode& GetNode(int32_t i) const { return nodes_[i]; }

 private:
  BoxTree() = default;
  int32_t BuildRange(int32_t* order, int32_t count, const void* const* items, const Vector3* mins,
                     const Vector3* maxs);

  Array<BoxTreeNode> nodes_{kCategory};
};

}  // namespace vrk
