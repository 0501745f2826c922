#include "collision/BoxTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "foundation/Alloc.h"

namespace vrk {

namespace collision_detail {
void* AllocBlock(uint32_t bytes, const MemCategory& category);
void FreeBlock(void* p);
}  // namespace collision_detail

using collision_detail::AllocBlock;
using collision_detail::FreeBlock;

namespace {

float Axis(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
bool Ordered(const Vector3& lo, const Vector3& hi) { return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z; }
Vector3 Min(const Vector3& a, const Vector3& b) {
  return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3 Max(const Vector3& a, const Vector3& b) {
  return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The axis of the largest of three extents: x when strictly the largest,
// else y when z is strictly smaller than y, else z.
int WidestAxis(float x, float y, float z) {
  if (x > y && x > z) return 0;
  return z < y ? 1 : 2;
}

// An item's centre on an axis. Infinite boxes may give a NaN centre
// (inf - inf): it counts as 0, so that sorting stays a strict weak order.
float Centre(const Vector3& lo, const Vector3& hi, int axis) {
  const float c = (Axis(lo, axis) + Axis(hi, axis)) * 0.5f;
  return c == c ? c : 0.0f;
}

}  // namespace

// ---- The instance tree ----

void* BoxTree::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void BoxTree::operator delete(void* p) noexcept { FreeBlock(p); }

BoxTree* BoxTree::Build(const void* const* items, const Vector3* mins, const Vector3* maxs, int32_t count) {
  if (items == nullptr || mins == nullptr || maxs == nullptr || count <= 0) return nullptr;
  Array<int32_t> order(kMemCollTemp);
  Array<BoxTreeNode> built(kMemCollTemp);
  if (!order.Reserve(count) || !built.Reserve(2 * count - 1)) return nullptr;
  // An item whose box is not ordered (NaN from a bad file) holds no point;
  // it is left out so that it cannot spoil the boxes above it.
  for (int32_t i = 0; i < count; ++i) {
    if (Ordered(mins[i], maxs[i])) order.Add(i);
  }
  if (order.GetCount() == 0) return nullptr;

  // Builds the node over order[first, last) and returns its index in built.
  auto build = [&](auto& self, int32_t first, int32_t last) -> int32_t {
    BoxTreeNode node;
    if (last - first == 1) {
      const int32_t i = order[first];
      node.min = mins[i];
      node.max = maxs[i];
      node.item = items[i];
      return built.Add(node) - 1;
    }
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t k = first; k < last; ++k) {
      for (int a = 0; a < 3; ++a) {
        const float c = Centre(mins[order[k]], maxs[order[k]], a);
        lo[a] = std::min(lo[a], c);
        hi[a] = std::max(hi[a], c);
      }
    }
    const int axis = WidestAxis(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    std::sort(&order[first], &order[0] + last, [&](int32_t a, int32_t b) {
      return Centre(mins[a], maxs[a], axis) < Centre(mins[b], maxs[b], axis);
    });
    const int32_t median = first + (last - first) / 2;
    node.child[0] = self(self, first, median);
    node.child[1] = self(self, median, last);
    node.min = Min(built[node.child[0]].min, built[node.child[1]].min);
    node.max = Max(built[node.child[0]].max, built[node.child[1]].max);
    return built.Add(node) - 1;
  };
  const int32_t root = build(build, 0, order.GetCount());

  BoxTree* tree = new BoxTree;
  if (tree == nullptr || !tree->nodes_.Reserve(built.GetCount())) {
    delete tree;
    return nullptr;
  }
  tree->Flatten(built, root);
  return tree;
}

// Stores the built nodes breadth first from the root, children renumbered.
bool BoxTree::ClearItem(const void* item) {
  bool found = false;
  for (BoxTreeNode& node : nodes_) {
    if (node.item != item || node.child[0] != BoxTreeNode::kNone) continue;
    node.item = nullptr;
    found = true;
  }
  return found;
}

void BoxTree::Flatten(const Array<BoxTreeNode>& built, int32_t root) {
  Array<int32_t> queue(kMemStlList);
  queue.Add(root);
  for (int32_t head = 0; head < queue.GetCount(); ++head) {
    BoxTreeNode node = built[queue[head]];
    for (int32_t& child : node.child) {
      if (child == BoxTreeNode::kNone) continue;
      queue.Add(child);
      child = queue.GetCount() - 1;
    }
    nodes_.Add(node);
  }
}

// ---- The model tree ----

int16_t QuantiseCoordinate(float x) {
  const float r = std::floor(x + 0.5f);
  if (r != r) return 0;
  return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

void QuantiseBox(const Vector3& min, const Vector3& max, int16_t qmin[3], int16_t qmax[3]) {
  for (int a = 0; a < 3; ++a) {
    qmin[a] = QuantiseCoordinate(Axis(min, a) - 0.5f);
    qmax[a] = QuantiseCoordinate(Axis(max, a) + 0.5f);
  }
}

namespace {

constexpr int32_t kLeafFaces = 8;
constexpr int32_t kMaxDepth = 16;

ModelTreeNode* NewNode() {
  void* p = AllocBlock(sizeof(ModelTreeNode), kMemCollTemp);
  return p != nullptr ? new (p) ModelTreeNode : nullptr;
}

class ModelTreeBuilder {
 public:
  ModelTreeBuilder(const CollisionBuildFace* faces, const Vector3* vertices, CFace* out)
      : faces_(faces), vertices_(vertices), cursor_(out) {}

  ModelTreeNode* Build(const Array<int32_t>& list, int32_t depth, bool forced) {
    Vector3 lo, hi;
    Bounds(list, lo, hi);
    if (forced || list.GetCount() <= kLeafFaces || depth >= kMaxDepth) return Leaf(list, lo, hi);
    Array<int32_t> low(kMemStlList), high(kMemStlList);
    const Vector3 size(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    int axis = WidestAxis(size.x, size.y, size.z);
    for (int tries = 0; tries < 3; ++tries, axis = (axis + 1) % 3) {
      const float middle = (Axis(lo, axis) + Axis(hi, axis)) * 0.5f;
      low.Clear();
      high.Clear();
      for (int32_t f : list) {
        (Axis(vertices_[faces_[f].vertex[0]], axis) < middle ? low : high).Add(f);
      }
      if (low.GetCount() > 0 && high.GetCount() > 0) break;
    }
    if (low.GetCount() == 0 || high.GetCount() == 0) return Build(list, depth, true);
    ModelTreeNode* node = NewNode();
    if (node == nullptr) return nullptr;
    node->min = lo;
    node->max = hi;
    node->child[0] = Build(low, depth + 1, false);
    node->child[1] = Build(high, depth + 1, false);
    return node;
  }

 private:
  void Bounds(const Array<int32_t>& list, Vector3& lo, Vector3& hi) const {
    lo = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    hi = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int32_t f : list) {
      for (uint16_t v : faces_[f].vertex) {
        lo = Min(lo, vertices_[v]);
        hi = Max(hi, vertices_[v]);
      }
    }
  }

  ModelTreeNode* Leaf(const Array<int32_t>& list, const Vector3& lo, const Vector3& hi) {
    ModelTreeNode* node = NewNode();
    if (node == nullptr) return nullptr;
    node->min = lo;
    node->max = hi;
    node->leaf = 1;
    node->firstFace = cursor_;
    node->faceCount = static_cast<uint16_t>(list.GetCount());
    for (int32_t f : list) *cursor_++ = Quantise(faces_[f]);
    return node;
  }

  CFace Quantise(const CollisionBuildFace& face) const {
    CFace out;
    for (int k = 0; k < 3; ++k) {
      const Vector3& v = vertices_[face.vertex[k]];
      for (int a = 0; a < 3; ++a) out.corner[k][a] = QuantiseCoordinate(Axis(v, a));
    }
    uint32_t bits = static_cast<uint16_t>(face.material) & CFace::kMaterialMask;
    for (int k = 0; k < 3; ++k) {
      if (face.edge[k] == 1) bits |= 1u << (10 + 2 * k);
      if (face.edge[k] == 2) bits |= 1u << (11 + 2 * k);
    }
    out.bits = static_cast<uint16_t>(bits);
    return out;
  }

  const CollisionBuildFace* faces_;
  const Vector3* vertices_;
  CFace* cursor_;
};

int32_t CountNodes(const ModelTreeNode* node) {
  if (node == nullptr) return 0;
  return 1 + CountNodes(node->child[0]) + CountNodes(node->child[1]);
}

CollisionNode* WritePostOrder(const ModelTreeNode* node, CollisionNode*& cursor) {
  CollisionNode out;
  if (!node->leaf) {
    out.child[0] = WritePostOrder(node->child[0], cursor);
    out.child[1] = WritePostOrder(node->child[1], cursor);
  } else {
    out.flags = CollisionNode::kLeaf;
    out.faceCount = node->faceCount;
    out.firstFace = node->faceCount > 0 ? node->firstFace : nullptr;
  }
  QuantiseBox(node->min, node->max, out.min, out.max);
  CollisionNode* at = cursor++;
  *at = out;
  return at;
}

bool Complete(const ModelTreeNode* node) {
  if (node == nullptr) return false;
  return node->leaf || (Complete(node->child[0]) && Complete(node->child[1]));
}

}  // namespace

ModelTreeNode* BuildModelTree(const CollisionBuildFace* faces, int32_t count, const Vector3* vertices, CFace*& out,
                              uint32_t& faceBytes) {
  out = nullptr;
  faceBytes = 0;
  if (faces == nullptr || vertices == nullptr || count <= 0) return nullptr;
  const uint32_t bytes = static_cast<uint32_t>(count) * sizeof(CFace);
  auto* block = static_cast<CFace*>(AllocBlock(bytes, kMemCModelFace));
  Array<int32_t> list(kMemStlList);
  if (block == nullptr || !list.Reserve(count)) {
    FreeBlock(block);
    return nullptr;
  }
  for (int32_t i = 0; i < count; ++i) list.Add(i);
  ModelTreeBuilder builder(faces, vertices, block);
  ModelTreeNode* root = builder.Build(list, 1, false);
  if (!Complete(root)) {
    FreeModelTree(root);
    FreeBlock(block);
    return nullptr;
  }
  out = block;
  faceBytes = bytes;
  return root;
}

ModelTreeNode* NewModelTreeLeaf(const Vector3& min, const Vector3& max) {
  ModelTreeNode* node = NewNode();
  if (node == nullptr) return nullptr;
  node->min = min;
  node->max = max;
  node->leaf = 1;
  return node;
}

CollisionNode* QuantiseModelTree(const ModelTreeNode* root, CollisionNode*& block, uint16_t& count) {
  block = nullptr;
  count = 0;
  const int32_t n = CountNodes(root);
  if (n == 0 || n > UINT16_MAX) return nullptr;
  auto* nodes = static_cast<CollisionNode*>(AllocBlock(static_cast<uint32_t>(n) * sizeof(CollisionNode), kMemCModelBsp));
  if (nodes == nullptr) return nullptr;
  for (int32_t i = 0; i < n; ++i) new (&nodes[i]) CollisionNode;
  CollisionNode* cursor = nodes;
  CollisionNode* top = WritePostOrder(root, cursor);
  block = nodes;
  count = static_cast<uint16_t>(n);
  return top;
}

void FreeModelFaces(CFace* faces) { FreeBlock(faces); }

void FreeModelNodes(CollisionNode* block) { FreeBlock(block); }

void FreeModelTree(ModelTreeNode* root) {
  if (root == nullptr) return;
  FreeModelTree(root->child[0]);
  FreeModelTree(root->child[1]);
  FreeBlock(root);
}

}  // namespace vrk
