// The navigation graph of one region: nodes (a position, a free area around
// it, a connectivity component, flags and a name), directed links between
// them (per-body-kind usability, run-time blocking bits, an optional walked
// shape) and the link shapes. It is read from the "plannode" sub-chunk of a
// region's "planinfo" chunk; searches, blocking volumes and path building
// read and mark it.
//
// Node positions are stored as signed 16-bit world units. A body kind picks
// one of the three preset body shapes (0, 1, 2); kAnyBody means any kind.
#pragma once
#include <cstdint>

#include "collision/ProbeAccelerator.h"
#include "collision/SweepAndPrune.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

class PlanRegion;
class PlanBlockMap;

inline constexpr int32_t kAnyBody = 1000;

// How a path point is left: bit 0 the segment boundary, bits 4-7 the point
// type, bits 8-13 the style; action names what to do there.
struct PathPointMode {
  static constexpr uint16_t kBoundary = 0x1;
  // Point types.
  static constexpr uint16_t kPlain = 0;
  static constexpr uint16_t kStep = 1;
  static constexpr uint16_t kPinned = 2;
  static constexpr uint16_t kEnd = 3;
  static constexpr uint16_t kDirectStart = 4;
  static constexpr uint16_t kShape = 5;

  uint16_t bits = 0;
  vrk::Symbol action;

  static PathPointMode Make(uint16_t type, uint16_t style = 0) {
    PathPointMode m;
    m.bits = static_cast<uint16_t>(((type & 0xF) << 4) | ((style & 0x3F) << 8));
    return m;
  }
  uint16_t Type() const { return (bits >> 4) & 0xF; }
  uint16_t Style() const { return (bits >> 8) & 0x3F; }
  bool operator==(const PathPointMode& o) const { return bits == o.bits && action == o.action; }
};

struct PathPoint {
  vrk::Vector3 position;
  PathPointMode mode;
};
using PathPointList = vrk::List<PathPoint>;

struct PlanNode {
  int16_t x = 0, y = 0, z = 0;
  int16_t next = -1;
  int32_t carried[4] = {0, 0, 0, 0};
  uint32_t cover = 0;
  uint8_t extents[4] = {0, 0, 0, 0};  // towards -x, -y, +x, +y
  int16_t firstLink = -1;
  uint16_t flags = 0;
  vrk::Symbol name;
  uint16_t component = 0xFFFF;
  int16_t openStamp = -1;
  int16_t closedStamp = -1;

  vrk::Vector3 Position() const {
    return vrk::Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  uint16_t Style() const { return (flags >> 6) & 0x3F; }
  // Flags bit 12 + kind; any of bits 12-15 for kAnyBody.
  bool UsableBy(int32_t bodyKind) const;
};

struct PlanLink {
  // Word bits.
  static constexpr uint32_t kAction = 1u << 0;
  static constexpr uint32_t kRunMark = 1u << 1;
  static constexpr uint32_t kRestricted = 1u << 2;
  static constexpr uint32_t kScratch = 1u << 3;
  static constexpr uint32_t kBlockingBits = 0x7Fu << 9;  // bits 9-15
  static constexpr uint32_t kShapeReversed = 1u << 17;
  static constexpr uint32_t kNoShape = 0x3FFF;

  uint32_t word = 0;
  int16_t target = -1;
  int16_t next = -1;

  uint32_t SizeClass() const { return (word >> 4) & 3; }
  uint32_t ShapeIndex() const { return word >> 18; }
  bool ShapeReversed() const { return (word & kShapeReversed) != 0; }
  // Word bit 6 + kind; any of bits 6-8 for kAnyBody.
  bool UsableBy(int32_t bodyKind) const;
  // The blocking kinds recorded for a body kind: bits 9-13 for kinds 0 and
  // 2; 0x02 for bit 15 and 0x10 for bit 14 for kind 1; none otherwise.
  uint32_t KindsFor(int32_t bodyKind) const;
  // Writes the kinds back for a body kind (kind 2 is never written).
  void SetKindsFor(int32_t bodyKind, uint32_t kinds);
};

struct LinkShapePoint {
  int16_t x = 0, y = 0, z = 0;
  PathPointMode mode;
};

struct LinkShape {
  int16_t count = 0;
  int16_t unused = -1;
  vrk::Array<LinkShapePoint> points{vrk::kMemPlannerEci};
};

class PlanNodeDatabase {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlanner;
  static constexpr int32_t kEmptyNodes = 100;
  static constexpr int32_t kEmptyLinks = 500;
  static constexpr int32_t kSpareNodes = 10;
  static constexpr int32_t kSpareLinks = 50;
  static constexpr uint16_t kNoLink = 0xFFFF;

  // An empty database: 100 free node slots and 500 free link slots.
  explicit PlanNodeDatabase(PlanRegion* owner);
  // Reads a "plannode" payload. Bad data (an index out of range, a list
  // that loops, a count the payload cannot hold) is reported and leaves the
  // database not loaded.
  PlanNodeDatabase(PlanRegion* owner, vrk::ResourceInput& input);
  ~PlanNodeDatabase();
  PlanNodeDatabase(const PlanNodeDatabase&) = delete;
  PlanNodeDatabase& operator=(const PlanNodeDatabase&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  bool IsLoaded() const { return loaded_ != 0; }
  PlanRegion* GetOwner() const { return owner_; }

  int16_t GetFirstNode() const { return usedHead_; }
  int16_t GetFreeNodeHead() const { return freeNodeHead_; }
  int16_t GetFreeLinkHead() const { return freeLinkHead_; }
  uint16_t GetReservedWord() const { return reservedWord_; }
  int32_t GetCarriedValue() const { return carriedValue_; }

  int32_t GetNodeCount() const { return nodes_.GetCount(); }
  int32_t GetLinkCount() const { return links_.GetCount(); }
  int32_t GetShapeCount() const { return shapes_.GetCount(); }
  PlanNode& Node(int32_t i) { return nodes_[i]; }
  const PlanNode& Node(int32_t i) const { return nodes_[i]; }
  PlanLink& Link(int32_t i) { return links_[i]; }
  const PlanLink& Link(int32_t i) const { return links_[i]; }
  const LinkShape& Shape(int32_t i) const { return shapes_[i]; }

  uint16_t GetFlags(int32_t n) const { return nodes_[n].flags; }
  void SetFlags(int32_t n, uint16_t flags) { nodes_[n].flags = flags; }
  bool TestFlags(int32_t n, uint16_t mask) const { return (nodes_[n].flags & mask) != 0; }
  vrk::Symbol* GetNameAddress(int32_t n) { return &nodes_[n].name; }
  uint16_t GetStyle(int32_t n) const { return nodes_[n].Style(); }
  uint32_t GetCover(int32_t n) const { return nodes_[n].cover; }
  void SetCover(int32_t n, uint32_t cover) { nodes_[n].cover = cover; }
  uint16_t GetComponent(int32_t n) const { return nodes_[n].component; }
  int16_t GetFirstLink(int32_t n) const { return nodes_[n].firstLink; }
  void SetNext(int32_t n, int16_t next) { nodes_[n].next = next; }
  void SetLinkNext(int32_t l, int16_t next) { links_[l].next = next; }

  // The link of a whose target is b, or kNoLink.
  uint16_t FindLink(int32_t a, int32_t b) const;
  // The link of link l's target that leads back to a, or kNoLink.
  uint16_t FindReverseLink(int32_t a, int32_t l) const;

  // The free area of a node for a body kind, shrunk by the body's radius
  // and widened by 2 horizontally.
  vrk::AxisBox GetNodeArea(int32_t n, int32_t bodyKind) const;
  bool IsPointInNodeArea(int32_t n, const vrk::Vector3& p, int32_t bodyKind) const;
  // The points walked from a to b along their link (out is cleared); empty
  // when a has no link to b.
  void GetLinkPolyline(int32_t a, int32_t b, PathPointList& out) const;

  // Clears the run-time node marks (flag bits 4, 5) and link bits 1 and
  // 9-15 of every used node.
  void ResetDynamicState();

  vrk::ProbeAccelerator* GetProbe() const { return probe_; }

 private:
  bool ReadNodes(vrk::ResourceInput& input);
  bool ReadLinks(vrk::ResourceInput& input);
  bool ReadShapes(vrk::ResourceInput& input);
  bool Validate() const;
  void FillFreeLists(int32_t fileNodes, int32_t fileLinks);
  void Finish();

  int16_t usedHead_ = -1;
  int16_t freeNodeHead_ = 0;
  int16_t freeLinkHead_ = 0;
  uint16_t reservedWord_ = 0xFFFF;
  vrk::Array<PlanNode> nodes_{vrk::kMemPlannerNode};
  vrk::Array<PlanLink> links_{vrk::kMemPlannerConnect};
  vrk::Array<LinkShape> shapes_{vrk::kMemPlannerEci};
  int32_t carriedValue_ = 0;
  uint8_t loaded_ = 0;
  PlanRegion* owner_ = nullptr;
  // Kept empty here for users of the database.
  vrk::Array<int16_t> userArray_{vrk::kMemStlList};
  vrk::Map<int16_t, int16_t> userMap_{vrk::kMemStlList};
  vrk::List<int16_t> userList_{vrk::kMemStlList};
  vrk::ProbeAccelerator* probe_ = nullptr;
};

// The path-point list reversed: each point keeps the mode of the movement
// it now starts, and the old first point ends the list with type 3.
void ReversePolyline(const PathPointList& source, PathPointList& destination);

// Reads one "planinfo" chunk (header included) into the two slots. A wrong
// tag or version is reported and read no further: the header is consumed,
// the payload is not, and the slots are left alone. A sub-chunk that does
// not load leaves its slot null.
void ReadPlanInfo(PlanRegion* owner, vrk::ResourceInput& input, PlanNodeDatabase*& database, PlanBlockMap*& blocks);

// The radius of the first sphere of a preset body kind (0 without one).
float PresetBodyRadius(int32_t bodyKind);
