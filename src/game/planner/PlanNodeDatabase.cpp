#include "game/planner/PlanNodeDatabase.h"

#include <vector>

#include "collision/CollisionModel.h"
#include "collision/PresetShapes.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "game/planner/PlanBlockMap.h"

namespace {

constexpr uint32_t kPlanInfoVersion = 78;
// The smallest node, link and shape records a payload can hold: a count
// larger than the bytes left allow is refused before memory is reserved.
constexpr uint32_t kMinNodeBytes = 36;
constexpr uint32_t kMinLinkBytes = 8;
constexpr uint32_t kMinShapeBytes = 2;
constexpr uint32_t kMinShapePointBytes = 16;

int16_t Truncate16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

void ReadName(vrk::ResourceInput& input, vrk::Symbol& out) {
  vrk::String text;
  input.ReadString(text);
  out = text.IsEmpty() ? vrk::Symbol() : vrk::Symbol(text.CStr());
}

// An index that is -1 or names one of count slots.
bool IndexOk(int32_t i, int32_t count) { return i == -1 || (i >= 0 && i < count); }

// Walks a chain from head through next() and answers whether it stays in
// range and ends within count steps without meeting a slot twice.
template <class Next>
bool ChainOk(int32_t head, int32_t count, std::vector<uint8_t>& seen, Next next) {
  for (int32_t i = head, steps = 0; i != -1; i = next(i), ++steps) {
    if (i < 0 || i >= count || steps > count || seen[i] != 0) return false;
    seen[i] = 1;
  }
  return true;
}

}  // namespace

bool PlanNode::UsableBy(int32_t bodyKind) const {
  if (bodyKind == kAnyBody) return (flags & 0xF000) != 0;
  if (bodyKind < 0 || bodyKind > 3) return false;
  return (flags & (1u << (12 + bodyKind))) != 0;
}

bool PlanLink::UsableBy(int32_t bodyKind) const {
  if (bodyKind == kAnyBody) return (word & 0x1C0) != 0;
  if (bodyKind < 0 || bodyKind > 2) return false;
  return (word & (1u << (6 + bodyKind))) != 0;
}

uint32_t PlanLink::KindsFor(int32_t bodyKind) const {
  if (bodyKind == 0 || bodyKind == 2) return (word >> 9) & 0x1F;
  if (bodyKind == 1) return ((word & (1u << 15)) != 0 ? 0x02u : 0u) | ((word & (1u << 14)) != 0 ? 0x10u : 0u);
  return 0;
}

void PlanLink::SetKindsFor(int32_t bodyKind, uint32_t kinds) {
  if (bodyKind == 0) {
    word = (word & ~(0x1Fu << 9)) | ((kinds & 0x1F) << 9);
  } else if (bodyKind == 1) {
    word &= ~((1u << 15) | (1u << 14));
    if ((kinds & 0x02) != 0) word |= 1u << 15;
    if ((kinds & 0x10) != 0) word |= 1u << 14;
  }
}

float PresetBodyRadius(int32_t bodyKind) {
  const vrk::CollisionModel* model = vrk::GetPresetShape(bodyKind);
  if (model == nullptr || model->GetSphereCount() == 0) return 0.0f;
  return model->GetSpheres()[0].radius;
}

void* PlanNodeDatabase::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void PlanNodeDatabase::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

PlanNodeDatabase::PlanNodeDatabase(PlanRegion* owner) : owner_(owner) {
  nodes_.Resize(kEmptyNodes);
  links_.Resize(kEmptyLinks);
  for (int32_t i = 0; i < kEmptyNodes; ++i) nodes_[i].next = static_cast<int16_t>(i + 1 < kEmptyNodes ? i + 1 : -1);
  for (int32_t i = 0; i < kEmptyLinks; ++i) links_[i].next = static_cast<int16_t>(i + 1 < kEmptyLinks ? i + 1 : -1);
  Finish();
}

PlanNodeDatabase::PlanNodeDatabase(PlanRegion* owner, vrk::ResourceInput& input) : owner_(owner) {
  usedHead_ = static_cast<int16_t>(input.ReadU16());
  freeNodeHead_ = static_cast<int16_t>(input.ReadU16());
  freeLinkHead_ = Truncate16(input.ReadI32());
  reservedWord_ = input.ReadU16();
  if (!ReadNodes(input) || !ReadLinks(input) || !ReadShapes(input)) return;
  carriedValue_ = input.ReadI32();
  if (!Validate()) {
    vrk::ReportError("ERROR: plan nodes: an index or list of the node database is bad; not loaded\n");
    return;
  }
  FillFreeLists(nodes_.GetCount(), links_.GetCount());
  ResetDynamicState();
  Finish();
}

void PlanNodeDatabase::Finish() {
  probe_ = vrk::CreateProbeAccelerator(vrk::Symbol("plannodedbase"));
  loaded_ = 1;
}

PlanNodeDatabase::~PlanNodeDatabase() { vrk::DestroyProbeAccelerator(probe_); }

bool PlanNodeDatabase::ReadNodes(vrk::ResourceInput& input) {
  const uint32_t count = static_cast<uint32_t>(input.ReadI32());
  if (count > 0x7FFFu - kSpareNodes || count * kMinNodeBytes > input.GetLimitRemaining()) {
    vrk::ReportError("ERROR: plan nodes: %u nodes do not fit the chunk; not loaded\n", count);
    return false;
  }
  if (!nodes_.Reserve(static_cast<int32_t>(count) + kSpareNodes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    PlanNode n;
    n.x = static_cast<int16_t>(input.ReadU16());
    n.y = static_cast<int16_t>(input.ReadU16());
    n.z = static_cast<int16_t>(input.ReadU16());
    n.next = static_cast<int16_t>(input.ReadU16());
    ReadName(input, n.name);
    for (uint8_t& e : n.extents) e = input.ReadU8();
    for (int32_t& c : n.carried) c = input.ReadI32();
    n.firstLink = Truncate16(input.ReadI32());
    n.flags = input.ReadU16();
    n.component = input.ReadU16();
    nodes_.Add(n);
  }
  return true;
}

bool PlanNodeDatabase::ReadLinks(vrk::ResourceInput& input) {
  const uint32_t count = static_cast<uint32_t>(input.ReadI32());
  if (count > 0x7FFFu - kSpareLinks || count * kMinLinkBytes > input.GetLimitRemaining()) {
    vrk::ReportError("ERROR: plan nodes: %u links do not fit the chunk; not loaded\n", count);
    return false;
  }
  if (!links_.Reserve(static_cast<int32_t>(count) + kSpareLinks)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    PlanLink l;
    l.target = static_cast<int16_t>(input.ReadU16());
    l.next = Truncate16(input.ReadI32());
    l.word = static_cast<uint32_t>(input.ReadI32());
    links_.Add(l);
  }
  return true;
}

bool PlanNodeDatabase::ReadShapes(vrk::ResourceInput& input) {
  const uint32_t count = static_cast<uint32_t>(input.ReadI32());
  if (count >= PlanLink::kNoShape || count * kMinShapeBytes > input.GetLimitRemaining()) {
    vrk::ReportError("ERROR: plan nodes: %u link shapes do not fit the chunk; not loaded\n", count);
    return false;
  }
  if (!shapes_.Reserve(static_cast<int32_t>(count) + kSpareLinks)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    shapes_.Add(LinkShape());
    LinkShape& shape = shapes_[shapes_.GetCount() - 1];
    shape.count = static_cast<int16_t>(input.ReadU16());
    if (shape.count < 0 || static_cast<uint32_t>(shape.count) * kMinShapePointBytes > input.GetLimitRemaining()) {
      vrk::ReportError("ERROR: plan nodes: link shape %u has %d points; not loaded\n", i, shape.count);
      return false;
    }
    LinkShapePoint fresh;
    fresh.mode.bits = 0x50;
    shape.points.Resize(shape.count, fresh);
    for (LinkShapePoint& p : shape.points) {
      p.x = static_cast<int16_t>(input.ReadU16());
      p.y = static_cast<int16_t>(input.ReadU16());
      p.z = static_cast<int16_t>(input.ReadU16());
      const uint32_t type = static_cast<uint32_t>(input.ReadI32());
      const uint32_t style = static_cast<uint32_t>(input.ReadI32());
      p.mode = PathPointMode::Make(static_cast<uint16_t>(type & 0xF), static_cast<uint16_t>(style & 0x3F));
      ReadName(input, p.mode.action);
    }
  }
  return true;
}

bool PlanNodeDatabase::Validate() const {
  const int32_t nodeCount = nodes_.GetCount();
  const int32_t linkCount = links_.GetCount();
  if (!IndexOk(usedHead_, nodeCount) || !IndexOk(freeNodeHead_, nodeCount) || !IndexOk(freeLinkHead_, linkCount)) {
    return false;
  }
  for (const PlanNode& n : nodes_) {
    if (!IndexOk(n.next, nodeCount) || !IndexOk(n.firstLink, linkCount)) return false;
  }
  for (const PlanLink& l : links_) {
    if (!IndexOk(l.target, nodeCount) || !IndexOk(l.next, linkCount)) return false;
    if (l.ShapeIndex() != PlanLink::kNoShape && static_cast<int32_t>(l.ShapeIndex()) >= shapes_.GetCount()) {
      return false;
    }
  }
  std::vector<uint8_t> usedNodes(nodeCount, 0), freeNodes(nodeCount, 0), freeLinks(linkCount, 0);
  auto nodeNext = [this](int32_t i) { return nodes_[i].next; };
  auto linkNext = [this](int32_t i) { return links_[i].next; };
  if (!ChainOk(usedHead_, nodeCount, usedNodes, nodeNext)) return false;
  if (!ChainOk(freeNodeHead_, nodeCount, freeNodes, nodeNext)) return false;
  if (!ChainOk(freeLinkHead_, linkCount, freeLinks, linkNext)) return false;
  // The links of every used node: a chain that ends, targets that exist.
  // Each link is marked with the node whose chain met it last, so a chain
  // that loops is found without clearing the marks between nodes.
  std::vector<int32_t> metBy(linkCount, -1);
  for (int32_t n = usedHead_; n != -1; n = nodes_[n].next) {
    for (int32_t l = nodes_[n].firstLink, steps = 0; l != -1; l = links_[l].next, ++steps) {
      if (l < 0 || l >= linkCount || steps > linkCount || metBy[l] == n || links_[l].target < 0) return false;
      metBy[l] = n;
    }
  }
  return true;
}

void PlanNodeDatabase::FillFreeLists(int32_t fileNodes, int32_t fileLinks) {
  for (int32_t i = fileNodes; i < fileNodes + kSpareNodes; ++i) {
    PlanNode empty;
    empty.next = freeNodeHead_;
    nodes_.Add(empty);
    freeNodeHead_ = static_cast<int16_t>(i);
  }
  for (int32_t i = fileLinks; i < fileLinks + kSpareLinks; ++i) {
    PlanLink empty;
    empty.next = freeLinkHead_;
    links_.Add(empty);
    freeLinkHead_ = static_cast<int16_t>(i);
  }
}

void PlanNodeDatabase::ResetDynamicState() {
  for (int32_t n = usedHead_; n != -1; n = nodes_[n].next) {
    nodes_[n].flags &= static_cast<uint16_t>(~0x30u);
    for (int32_t l = nodes_[n].firstLink; l != -1; l = links_[l].next) {
      links_[l].word &= ~(PlanLink::kRunMark | PlanLink::kBlockingBits);
    }
  }
}

uint16_t PlanNodeDatabase::FindLink(int32_t a, int32_t b) const {
  for (int32_t l = nodes_[a].firstLink; l != -1; l = links_[l].next) {
    if (links_[l].target == b) return static_cast<uint16_t>(l);
  }
  return kNoLink;
}

uint16_t PlanNodeDatabase::FindReverseLink(int32_t a, int32_t l) const {
  const int32_t t = links_[l].target;
  return t < 0 ? kNoLink : FindLink(t, a);
}

vrk::AxisBox PlanNodeDatabase::GetNodeArea(int32_t n, int32_t bodyKind) const {
  const PlanNode& node = nodes_[n];
  vrk::AxisBox box;
  box.min = vrk::Vector3(-static_cast<float>(node.extents[0]), -static_cast<float>(node.extents[1]), -72.0f);
  box.max = vrk::Vector3(static_cast<float>(node.extents[2]), static_cast<float>(node.extents[3]), 72.0f);
  const float r = PresetBodyRadius(bodyKind);
  box.min.x = box.min.x < -r ? box.min.x + r : 0.0f;
  box.min.y = box.min.y < -r ? box.min.y + r : 0.0f;
  box.max.x = box.max.x > r ? box.max.x - r : 0.0f;
  box.max.y = box.max.y > r ? box.max.y - r : 0.0f;
  const vrk::Vector3 p = node.Position();
  box.min = vrk::Vector3(box.min.x + p.x - 2.0f, box.min.y + p.y - 2.0f, box.min.z + p.z);
  box.max = vrk::Vector3(box.max.x + p.x + 2.0f, box.max.y + p.y + 2.0f, box.max.z + p.z);
  return box;
}

bool PlanNodeDatabase::IsPointInNodeArea(int32_t n, const vrk::Vector3& p, int32_t bodyKind) const {
  const vrk::AxisBox b = GetNodeArea(n, bodyKind);
  return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y && p.z > b.min.z && p.z < b.max.z;
}

void PlanNodeDatabase::GetLinkPolyline(int32_t a, int32_t b, PathPointList& out) const {
  out.clear();
  const uint16_t l = FindLink(a, b);
  if (l == kNoLink) return;
  const PlanLink& link = links_[l];
  const PlanNode& from = nodes_[a];
  const PlanNode& to = nodes_[b];
  if ((link.word & PlanLink::kAction) != 0) {
    PathPoint first{from.Position(), PathPointMode::Make(PathPointMode::kPlain, from.Style())};
    if (link.SizeClass() == 0) {
      first.mode = PathPointMode::Make(PathPointMode::kPinned, from.Style());
      first.mode.action = from.name;
    }
    out.push_back(first);
    out.push_back(PathPoint{to.Position(), PathPointMode::Make(PathPointMode::kEnd)});
    return;
  }
  if (link.ShapeIndex() != PlanLink::kNoShape) {
    PathPointList points(vrk::kMemPlanner);
    for (const LinkShapePoint& p : shapes_[link.ShapeIndex()].points) {
      points.push_back(PathPoint{vrk::Vector3(p.x, p.y, p.z), p.mode});
    }
    if (link.ShapeReversed()) {
      ReversePolyline(points, out);
    } else {
      out.splice(out.end(), points);
    }
    return;
  }
  out.push_back(PathPoint{from.Position(), PathPointMode::Make(PathPointMode::kPlain, from.Style())});
  out.push_back(PathPoint{to.Position(), PathPointMode::Make(PathPointMode::kEnd)});
}

void ReversePolyline(const PathPointList& source, PathPointList& destination) {
  destination.clear();
  PathPointMode previous = PathPointMode::Make(PathPointMode::kEnd);
  for (const PathPoint& p : source) {
    destination.push_front(PathPoint{p.position, previous});
    previous = p.mode;
  }
}

namespace {

// Replaces a slot's object with what make builds; one that did not load
// leaves the slot null.
template <class T, class Make>
void Rebuild(T*& slot, Make make) {
  delete slot;
  slot = make();
  if (slot != nullptr && !slot->IsLoaded()) {
    delete slot;
    slot = nullptr;
  }
}

// A "planinfo" chunk cut short: reported, and nothing of it is used.
void RefuseCutPlanInfo(PlanNodeDatabase*& database, PlanBlockMap*& blocks, const char* what, uint32_t wanted,
                       uint32_t there) {
  vrk::ReportError("ERROR: plan data: the \"planinfo\" chunk is cut short (%s: %u bytes, %u there); the plan is left "
                   "empty\n",
                   what, wanted, there);
  delete database;
  database = nullptr;
  delete blocks;
  blocks = nullptr;
}

}  // namespace

void ReadPlanInfo(PlanRegion* owner, vrk::ResourceInput& input, PlanNodeDatabase*& database, PlanBlockMap*& blocks) {
  vrk::ChunkHeader header;
  if (const uint32_t there = input.GetLimitRemaining(); !header.Read(input))
    return RefuseCutPlanInfo(database, blocks, "its header", vrk::ChunkHeader::kSize, there);
  // Another chunk or version is not read: its header is consumed and its
  // payload left where it is (the resource's own chunk ends past it).
  if (header.tag != vrk::ChunkTag("planinfo") || header.version != kPlanInfoVersion) {
    vrk::ReportError("ERROR: plan data: chunk \"%.8s\" version %u is not planinfo version %u; not read\n",
                     header.tag.text, header.version, kPlanInfoVersion);
    return;
  }
  if (header.GetBodySize() > input.GetLimitRemaining())
    return RefuseCutPlanInfo(database, blocks, "its body", header.GetBodySize(), input.GetLimitRemaining());
  input.BeginChunk(header);
  while (input.GetLimitRemaining() > 0) {
    vrk::ChunkHeader sub;
    const uint32_t there = input.GetLimitRemaining();
    if (!sub.Read(input) || sub.GetBodySize() > input.GetLimitRemaining()) {
      const bool whole = there >= vrk::ChunkHeader::kSize;
      RefuseCutPlanInfo(database, blocks, whole ? "a part's body" : "a part's header",
                        whole ? sub.size : vrk::ChunkHeader::kSize, there);
      input.EndChunk();
      return;
    }
    input.BeginChunk(sub);
    if (sub.tag == vrk::ChunkTag("plannode")) {
      Rebuild(database, [&] { return new PlanNodeDatabase(owner, input); });
    } else if (sub.tag == vrk::ChunkTag("planblok")) {
      Rebuild(blocks, [&] { return new PlanBlockMap(input); });
    }
    input.EndChunk();
  }
  input.EndChunk();
}
