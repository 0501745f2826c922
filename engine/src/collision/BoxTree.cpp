#include "collision/BoxTree.h"

#include <algorithm>

#include "foundation/Alloc.h"

namespace vrk {

namespace {

float Axis(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
bool Ordered(const Vector3& lo, const Vector3& hi) { return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z; }

}  // namespace

void* BoxTree::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void BoxTree::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

BoxTree* BoxTree::Build(const void* const* items, const Vector3* mins, const Vector3* maxs, int32_t count) {
  if (items == nullptr || mins == nullptr || maxs == nullptr || count <= 0) return nullptr;
  BoxTree* tree = new BoxTree;
  Array<int32_t> order(kCategory);
  // A tree over n items has 2n - 1 nodes; reserving them up front keeps the
  // node indices stable while building.
  if (tree == nullptr || !order.Resize(count, 0) || !tree->nodes_.Reserve(2 * count - 1)) {
    delete tree;
    return nullptr;
  }
  // An item whose box is not ordered (NaN from a bad file) holds no point;
  // it is left out so that it cannot spoil the boxes above it.
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (Ordered(mins[i], maxs[i])) order[kept++] = i;
  }
  if (kept == 0) {
    delete tree;
    return nullptr;
  }
  tree->BuildRange(&order[0], kept, items, mins, maxs);
  return tree;
}

// Adds the node over the items order[0 .. count) and returns its index: a
// leaf for one item, else the items split at the median of their centres
// along the longest axis of the node's box.
int32_t BoxTree::BuildRange(int32_t* order, int32_t count, const void* const* items, const Vector3* mins,
                            const Vector3* maxs) {
  BoxTreeNode node;
  node.min = mins[order[0]];
  node.max = maxs[order[0]];
  for (int32_t i = 1; i < count; ++i) {
    const Vector3& lo = mins[order[i]];
    const Vector3& hi = maxs[order[i]];
    node.min = Vector3(std::min(node.min.x, lo.x), std::min(node.min.y, lo.y), std::min(node.min.z, lo.z));
    node.max = Vector3(std::max(node.max.x, hi.x), std::max(node.max.y, hi.y), std::max(node.max.z, hi.z));
  }
  if (count == 1) node.item = items[order[0]];
  const int32_t index = nodes_.GetCount();
  nodes_.Add(node);
  if (count == 1) return index;

  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (Axis(node.max, a) - Axis(node.min, a) > Axis(node.max, axis) - Axis(node.min, axis)) axis = a;
  }
  // Infinite boxes may still give a NaN centre (inf - inf): it sorts as 0,
  // so that the order stays a strict weak one.
  auto centre = [&](int32_t i) {
    const float c = Axis(mins[i], axis) + Axis(maxs[i], axis);
    return c == c ? c : 0.0f;
  };
  std::sort(order, order + count, [&](int32_t a, int32_t b) {
    return centre(a) < centre(b) || (centre(a) == centre(b) && a < b);
  });
  const int32_t half = count / 2;
  const int32_t first = BuildRange(order, half, items, mins, maxs);
  const int32_t second = BuildRange(order + half, count - half, items, mins, maxs);
  nodes_[index].child[0] = first;
  nodes_[index].child[1] = second;
  return index;
}

}  // namespace vrk
