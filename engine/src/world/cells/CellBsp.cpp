#include "world/cells/CellBsp.h"

#include <algorithm>
#include <cmath>

#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"

namespace vrk {

namespace {

enum NodeType : uint8_t { kLeaf = 0, kSplit = 1 };

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether `size` bytes aligned to `alignment` are left in the chunk.
bool Holds(ResourceInput& input, uint32_t alignment, uint32_t size) {
  input.Align(alignment);
  return input.GetLimitRemaining() >= size;
}

void Indent(DebugStream& out, int indent) {
  for (int i = 0; i < indent; ++i) out << " ";
}

}  // namespace

// ---- CellBox ----

void CellBox::Extend(const CellBox& other) {
  if (other.empty) return;
  if (empty) {
    *this = other;
    return;
  }
  min = Vector3(std::min(min.x, other.min.x), std::min(min.y, other.min.y), std::min(min.z, other.min.z));
  max = Vector3(std::max(max.x, other.max.x), std::max(max.y, other.max.y), std::max(max.z, other.max.z));
}

bool CellBox::Overlaps(const CellBox& other) const {
  return !empty && !other.empty && RangesOverlap(min.x, max.x, other.min.x, other.max.x) &&
         RangesOverlap(min.y, max.y, other.min.y, other.max.y) && RangesOverlap(min.z, max.z, other.min.z, other.max.z);
}

// ---- nodes ----

void CellBSPLeaf::Query(const CellBSPQuery& query) const {
  if (cell_ != kNoCell && cell_ < CellBits::kCells) query.bits->Set(cell_);
}

void CellBSPLeaf::Dump(int indent) const {
  DebugStream& out = GetDebugStream();
  Indent(out, indent);
  out << "Leaf Node: cell index = " << static_cast<int>(cell_) << "\n";
}

CellBSPSplit::~CellBSPSplit() {
  delete front_;
  delete back_;
}

void CellBSPSplit::Query(const CellBSPQuery& query) const {
  if (query.kind == CellBSPQuery::kPoints) {
    // Points on the plane go both ways.
    CellBSPQuery front, back;
    front.kind = back.kind = CellBSPQuery::kPoints;
    front.bits = back.bits = query.bits;
    for (const Vector3& p : query.points) {
      const float s = Dot(normal_, p);
      if (s >= d_) front.points.Add(p);
      if (s <= d_) back.points.Add(p);
    }
    if (front.points.GetCount() > 0 && front_ != nullptr) front_->Query(front);
    if (back.points.GetCount() > 0 && back_ != nullptr) back_->Query(back);
    return;
  }
  if (query.kind != CellBSPQuery::kSphere && query.kind != CellBSPQuery::kBox) return;
  const float s = Dot(normal_, query.centre);
  const float r = query.kind == CellBSPQuery::kSphere
                      ? query.radius
                      : std::fabs(normal_.x * query.half.x) + std::fabs(normal_.y * query.half.y) +
                            std::fabs(normal_.z * query.half.z);
  if (d_ < s + r && front_ != nullptr) front_->Query(query);
  if (s - r < d_ && back_ != nullptr) back_->Query(query);
}

void CellBSPSplit::Dump(int indent) const {
  DebugStream& out = GetDebugStream();
  Indent(out, indent);
  out << "Nonleaf Node: plane = (" << normal_.x << ")x + (" << normal_.y << ")y + (" << normal_.z << ")z = " << d_
      << "\n";
  Indent(out, indent);
  out << "Front child:\n";
  if (front_ != nullptr) front_->Dump(indent + 1);
  Indent(out, indent);
  out << "Back child:\n";
  if (back_ != nullptr) back_->Dump(indent + 1);
}

void CellBSPSplit::GatherStats(CellBSPStats& stats) const {
  ++stats.depth;
  stats.deepest = std::max(stats.deepest, stats.depth);
  if (front_ != nullptr) front_->GatherStats(stats);
  if (back_ != nullptr) back_->GatherStats(stats);
  --stats.depth;
}

// ---- the tree ----

CellBSP::CellBSP(CellBSPNode* root) : root_(root) {
  CellBSPStats stats;
  root_->GatherStats(stats);
  leaves_ = stats.leaves;
  deepest_ = stats.deepest;
}

CellBSP::~CellBSP() { delete root_; }

CellBSP* CellBSP::ReadChunk(ResourceInput& input) {
  if (!Holds(input, 4, 4)) {
    ReportError("CellBSP: Unexpected end of chunk\n");
    return nullptr;
  }
  const uint32_t format = static_cast<uint32_t>(input.ReadI32());
  if (format == 0) return nullptr;
  if (format != 1) {
    ReportError("CellBSP: Unrecognized chunk format\n");
    return nullptr;
  }
  return Read(input);
}

CellBSP* CellBSP::Read(ResourceInput& input) {
  CellBSPNode* root = nullptr;
  if (Holds(input, 4, 8)) {
    input.ReadI32();
    const uint32_t depth = static_cast<uint32_t>(input.ReadI32());
    root = ReadNode(input, static_cast<int32_t>(std::min(depth, kDepthLimit)));
  } else {
    ReportError("CellBSP: Unexpected end of chunk\n");
  }
  if (root == nullptr) {
    ReportError("CellBSP: Error reading chunk\n");
    return nullptr;
  }
  auto* tree = new (kCategory) CellBSP(root);
  if (tree == nullptr) delete root;
  return tree;
}

CellBSPNode* CellBSP::ReadNode(ResourceInput& input, int32_t depthLeft) {
  if (depthLeft <= 0) {
    ReportError("CellBSP: Depth on load exceeded maximum expected.\n");
    return nullptr;
  }
  if (input.GetLimitRemaining() == 0) {
    ReportError("CellBSP: Unexpected end of chunk\n");
    return nullptr;
  }
  const uint8_t type = input.ReadU8();
  if (type == kLeaf) {
    if (!Holds(input, 2, 2)) {
      ReportError("CellBSP: Unexpected end of chunk\n");
      return nullptr;
    }
    const uint16_t cell = input.ReadU16();
    // The query's set holds 256 cells.
    if (cell != CellBSPLeaf::kNoCell && cell >= CellBits::kCells) {
      ReportError("CellBSP: Cell index %u out of range\n", cell);
      return nullptr;
    }
    return new CellBSPLeaf(cell);
  }
  if (type != kSplit) {
    ReportError("CellBSP: Encountered invalid node type\n");
    return nullptr;
  }
  if (!Holds(input, 4, 16)) {
    ReportError("CellBSP: Unexpected end of chunk\n");
    return nullptr;
  }
  Vector3 normal;
  input.ReadVector3(normal);
  const float d = input.ReadFloat();
  auto* split = new CellBSPSplit(normal, d);
  // Both children are read even when the first fails.
  CellBSPNode* front = ReadNode(input, depthLeft - 1);
  CellBSPNode* back = ReadNode(input, depthLeft - 1);
  if (split != nullptr) split->SetChildren(front, back);
  if (split == nullptr || front == nullptr || back == nullptr) {
    if (split != nullptr) {
      delete split;
    } else {
      delete front;
      delete back;
    }
    return nullptr;
  }
  return split;
}

void CellBSP::QuerySphere(const Vector3& centre, float radius, CellBits& bits) const {
  CellBSPQuery query;
  query.kind = CellBSPQuery::kSphere;
  query.centre = centre;
  query.radius = radius;
  query.bits = &bits;
  root_->Query(query);
}

void CellBSP::QueryBox(const Vector3& min, const Vector3& max, CellBits& bits) const {
  CellBSPQuery query;
  query.kind = CellBSPQuery::kBox;
  query.centre = Vector3((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f);
  query.half = Vector3((max.x - min.x) / 2.0f, (max.y - min.y) / 2.0f, (max.z - min.z) / 2.0f);
  query.bits = &bits;
  root_->Query(query);
}

void CellBSP::QueryPoints(const Array<Vector3>& points, CellBits& bits) const {
  CellBSPQuery query;
  query.kind = CellBSPQuery::kPoints;
  query.points = points;
  query.bits = &bits;
  if (points.GetCount() > 0) root_->Query(query);
}

void CellBSP::Dump() const { root_->Dump(0); }

}  // namespace vrk
