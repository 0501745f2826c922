#include "game/planner/PlanBlockMap.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>
#include <utility>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"

namespace {

constexpr float kCellXY = 360.0f;
constexpr float kCellZ = 180.0f;
constexpr float kMaxXY = 11796120.0f;
constexpr float kMaxZ = 5898060.0f;
// Keys keep 10 bits a coordinate: a box this many cells wide has met
// every key on that axis.
constexpr int32_t kKeySpan = 1024;
constexpr uint32_t kMinBlockBytes = 12;

int32_t ClampCell(float v) {
  const float f = std::floor(v);
  if (!(f > -32768.0f)) return -32768;
  if (f > 32767.0f) return 32767;
  return static_cast<int32_t>(f);
}

}  // namespace

bool IsMappable(const vrk::Vector3& p) {
  return std::fabs(p.x) < kMaxXY && std::fabs(p.y) < kMaxXY && std::fabs(p.z) < kMaxZ;
}

PlanCell CellOf(const vrk::Vector3& p) {
  return PlanCell{ClampCell(p.x * 0.0027777778f), ClampCell(p.y * 0.0027777778f), ClampCell(p.z * 0.0055555557f)};
}

void PlanBlock::AddNode(int16_t node) {
  for (int16_t n : nodes) {
    if (n == node) return;
  }
  nodes.Add(node);
}

void* PlanBlockMap::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void PlanBlockMap::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

PlanBlockMap::PlanBlockMap() : loaded_(1) {}

PlanBlockMap::PlanBlockMap(vrk::ResourceInput& input) {
  const uint32_t count = static_cast<uint32_t>(input.ReadI32());
  if (count > input.GetLimitRemaining() / kMinBlockBytes) {
    vrk::ReportError("ERROR: plan blocks: %u blocks do not fit the chunk; not loaded\n", count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int16_t x = static_cast<int16_t>(input.ReadU16());
    const int16_t y = static_cast<int16_t>(input.ReadU16());
    const int16_t z = static_cast<int16_t>(input.ReadU16());
    const uint16_t value = input.ReadU16();
    const uint16_t nodes = input.ReadU16();
    if (static_cast<uint32_t>(nodes) * 2 > input.GetLimitRemaining()) {
      vrk::ReportError("ERROR: plan blocks: block %u lists %u nodes past the chunk's end; not loaded\n", i, nodes);
      return;
    }
    // The node lists are rebuilt from the node positions.
    input.Skip(static_cast<uint32_t>(nodes) * 2);
    GetBlock(x, y, z).value = value;
  }
  loaded_ = 1;
}

PlanBlock& PlanBlockMap::GetBlock(int32_t x, int32_t y, int32_t z) {
  auto [it, fresh] = blocks_.try_emplace(PlanBlockKey(x, y, z));
  if (fresh) {
    it->second.x = static_cast<int16_t>(x);
    it->second.y = static_cast<int16_t>(y);
    it->second.z = static_cast<int16_t>(z);
  }
  return it->second;
}

PlanBlock* PlanBlockMap::GetBlockAt(const vrk::Vector3& position) {
  if (!IsMappable(position)) return nullptr;
  const PlanCell c = CellOf(position);
  return &GetBlock(c.x, c.y, c.z);
}

const PlanBlock* PlanBlockMap::FindBlock(int32_t x, int32_t y, int32_t z) const {
  auto it = blocks_.find(PlanBlockKey(x, y, z));
  return it == blocks_.end() ? nullptr : &it->second;
}

bool CandidateNodeFilter::Accept(int32_t node) const {
  const PlanNode& n = database_.Node(node);
  return n.UsableBy(bodyKind_) && !(excludeMarked_ && (n.flags & 0x10) != 0);
}

bool ReachableNodeFilter::Accept(int32_t node) const {
  const PlanNode& n = database_.Node(node);
  if (!n.UsableBy(bodyKind_) || n.component != component_) return false;
  return !requireOpened_ || IsNodeOpenedThisSearch(database_, node);
}

BoxNodeIterator::BoxNodeIterator(const PlanBlockMap& map, const vrk::AxisBox& box)
    : map_(map), lo_(CellOf(box.min)), hi_(CellOf(box.max)) {
  const double cells = std::trunc((static_cast<double>(box.max.x) - box.min.x) / kCellXY) *
                       std::trunc((static_cast<double>(box.max.y) - box.min.y) / kCellXY) *
                       std::trunc((static_cast<double>(box.max.z) - box.min.z) / kCellZ);
  scan_ = static_cast<double>(map.GetBlocks().size() / 20) < cells;
  scanAt_ = map.GetBlocks().begin();
  cellAt_ = lo_;
  cellsDone_ = lo_.x > hi_.x || lo_.y > hi_.y || lo_.z > hi_.z;
  AdvanceBlock();
}

bool BoxNodeIterator::InRange(const PlanBlock& b) const {
  return b.x >= lo_.x && b.x <= hi_.x && b.y >= lo_.y && b.y <= hi_.y && b.z >= lo_.z && b.z <= hi_.z;
}

void BoxNodeIterator::AdvanceBlock() {
  block_ = nullptr;
  index_ = 0;
  if (scan_) {
    while (scanAt_ != map_.GetBlocks().end()) {
      const PlanBlock& b = (scanAt_++)->second;
      if (InRange(b) && b.nodes.GetCount() != 0) {
        block_ = &b;
        return;
      }
    }
    return;
  }
  while (!cellsDone_) {
    const PlanBlock* b = map_.FindBlock(cellAt_.x, cellAt_.y, cellAt_.z);
    if (++cellAt_.x > hi_.x) {
      cellAt_.x = lo_.x;
      if (++cellAt_.y > hi_.y) {
        cellAt_.y = lo_.y;
        if (++cellAt_.z > hi_.z) cellsDone_ = true;
      }
    }
    if (b != nullptr && b->nodes.GetCount() != 0) {
      block_ = b;
      return;
    }
  }
}

int32_t BoxNodeIterator::Current() const { return block_ == nullptr ? -1 : block_->nodes[index_]; }

void BoxNodeIterator::Next() {
  if (block_ == nullptr) return;
  if (++index_ >= block_->nodes.GetCount()) AdvanceBlock();
}

namespace {

// The growing box of cells around the centre of a nearest-node search.
class CellShell {
 public:
  CellShell(const PlanBlockMap& map, const vrk::Vector3& c) : map_(map), c_(c), lo_(CellOf(c)), hi_(lo_) {}

  // The smallest of the six distances from the centre to the box's faces.
  float FaceDistance() const {
    const Face f = Faces();
    return std::min({f.min[0], f.min[1], f.min[2], f.max[0], f.max[1], f.max[2]});
  }
  // Whether the box has met every key on every axis.
  bool Exhausted() const {
    return hi_.x - lo_.x + 1 >= kKeySpan && hi_.y - lo_.y + 1 >= kKeySpan && hi_.z - lo_.z + 1 >= kKeySpan;
  }
  // Adds the layer nearest the centre and visits its blocks.
  template <class Visit>
  void Grow(Visit visit) {
    const Face f = Faces();
    int axis = 2;
    if (Below(f, 0, {f.min[1], f.min[2], f.max[1], f.max[2]})) {
      axis = 0;
    } else if (Below(f, 1, {f.min[2], f.max[2]})) {
      axis = 1;
    }
    const bool low = f.min[axis] < f.max[axis];
    int32_t* loA = &lo_.x + axis;
    int32_t* hiA = &hi_.x + axis;
    const int32_t layer = low ? --*loA : ++*hiA;
    const int a = axis == 0 ? 1 : 0;  // outer
    const int b = axis == 2 ? 1 : 2;  // inner
    for (int32_t i = (&lo_.x)[a]; i <= (&hi_.x)[a]; ++i) {
      for (int32_t j = (&lo_.x)[b]; j <= (&hi_.x)[b]; ++j) {
        int32_t cell[3];
        cell[axis] = layer;
        cell[a] = i;
        cell[b] = j;
        if (const PlanBlock* block = map_.FindBlock(cell[0], cell[1], cell[2])) visit(*block);
      }
    }
  }
  const PlanBlock* Centre() const { return map_.FindBlock(lo_.x, lo_.y, lo_.z); }

 private:
  struct Face {
    float min[3], max[3];
  };
  Face Faces() const {
    const float size[3] = {kCellXY, kCellXY, kCellZ};
    const float c[3] = {c_.x, c_.y, c_.z};
    Face f;
    for (int k = 0; k < 3; ++k) {
      f.min[k] = c[k] - static_cast<float>((&lo_.x)[k]) * size[k];
      f.max[k] = static_cast<float>((&hi_.x)[k] + 1) * size[k] - c[k];
    }
    return f;
  }
  static bool Below(const Face& f, int axis, std::initializer_list<float> others) {
    for (float side : {f.min[axis], f.max[axis]}) {
      bool smaller = true;
      for (float o : others) smaller = smaller && side < o;
      if (smaller) return true;
    }
    return false;
  }

  const PlanBlockMap& map_;
  vrk::Vector3 c_;
  PlanCell lo_, hi_;
};

float DistanceSquared(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void FindNearestNodes(const PlanBlockMap& map, const PlanNodeDatabase& database, vrk::Array<int16_t>& out,
                      const vrk::Vector3& centre, int32_t maxCount, const NodeFilter& filter, float radius) {
  out.Clear();
  if (!IsMappable(centre) || maxCount <= 0 || !(radius > 0.0f)) return;
  std::vector<std::pair<int16_t, float>> results;
  float worst = 0.0f;
  const float r2 = radius * radius;
  auto visit = [&](const PlanBlock& block) {
    for (int16_t n : block.nodes) {
      if (n < 0 || n >= database.GetNodeCount()) continue;
      const float s = DistanceSquared(centre, database.Node(n).Position());
      if (!(s < r2) || !filter.Accept(n)) continue;
      // Keys wrap, so a very wide box may meet a block twice.
      if (std::any_of(results.begin(), results.end(), [n](const auto& r) { return r.first == n; })) continue;
      if (static_cast<int32_t>(results.size()) < maxCount) {
        results.emplace_back(n, s);
      } else if (s < worst) {
        results.back() = {n, s};
      } else {
        continue;
      }
      std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      worst = results.back().second;
    }
  };
  CellShell shell(map, centre);
  if (const PlanBlock* first = shell.Centre()) visit(*first);
  float d = shell.FaceDistance();
  while (!(d > radius) && !(static_cast<int32_t>(results.size()) == maxCount && std::sqrt(worst) < d) &&
         !shell.Exhausted()) {
    d = shell.FaceDistance();
    shell.Grow(visit);
  }
  for (const auto& r : results) out.Add(r.first);
}

void FindCandidateNodes(const PlanNodeDatabase& database, vrk::Array<int16_t>& out, const vrk::Vector3& centre,
                        int32_t maxCount, int32_t bodyKind, bool excludeMarked, float radius) {
  out.Clear();
  const PlanRegion* owner = database.GetOwner();
  const PlanBlockMap* map = owner != nullptr ? owner->GetBlocks() : nullptr;
  if (map == nullptr) return;
  FindNearestNodes(*map, database, out, centre, maxCount, CandidateNodeFilter(database, bodyKind, excludeMarked),
                   radius);
}
