// The cell BSP: a tree of planes, read from a cell group's "cellbsp" chunk
// (or a cell's "childbsp"), whose leaves name the cells of the group. A
// query sets, in a 256-bit set, the bit of every cell that a sphere, a box
// or a list of points may touch. Cell boxes and their overlap test live
// here too.
//
// Body: u32 format (0: no tree; 1: a tree follows), u32 reserved, u32
// maximum depth, then the nodes in pre-order: u8 type (0 leaf: u16 cell
// index, 0xFFFF for space of no cell; 1 split: plane normal and d as four
// floats, then the front and the back subtree). Values are aligned to their
// size. A tree that does not read is reported and dropped.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

namespace vrk {

class ResourceInput;

// Whether [minA, maxA] and [minB, maxB] overlap, touching not counted.
inline bool RangesOverlap(float minA, float maxA, float minB, float maxB) { return minB < maxA && minA < maxB; }

// An axis-aligned box that may be empty (a new box is).
struct CellBox {
  bool empty = true;
  Vector3 min;
  Vector3 max;

  // An empty box takes the other's corners; else each side widens to hold
  // the other. An empty other changes nothing.
  void Extend(const CellBox& other);
  // Overlap on every axis, strictly; an empty box overlaps nothing.
  bool Overlaps(const CellBox& other) const;
};

// The result of a query: bit i set when cell i may be touched.
struct CellBits {
  static constexpr int kCells = 256;
  uint32_t words[kCells / 32] = {};
  void Set(uint32_t i) { words[i >> 5] |= 1u << (i & 31); }
  bool Test(uint32_t i) const { return i < kCells && (words[i >> 5] & (1u << (i & 31))) != 0; }
};

// A query in progress.
struct CellBSPQuery {
  enum Kind : int32_t { kSphere = 1, kBox = 2, kPoints = 3 };
  Kind kind = kSphere;
  Vector3 centre;
  float radius = 0.0f;
  Vector3 half;
  Array<Vector3> points{kMemCell};
  CellBits* bits = nullptr;
};

// The counts a walk over a tree gathers.
struct CellBSPStats {
  int32_t leaves = 0;
  int32_t depth = 1;
  int32_t deepest = 1;
};

class CellBSPNode : public CategoryAllocated<CellBSPNode> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  virtual ~CellBSPNode() = default;
  virtual void Query(const CellBSPQuery& query) const = 0;
  // Writes the subtree to the debug log, indent spaces before each line.
  virtual void Dump(int indent) const = 0;
  virtual void GatherStats(CellBSPStats& stats) const = 0;
};

class CellBSPLeaf : public CellBSPNode {
 public:
  static constexpr uint16_t kNoCell = 0xFFFF;
  explicit CellBSPLeaf(uint16_t cell) : cell_(cell) {}
  uint16_t GetCell() const { return cell_; }
  void Query(const CellBSPQuery& query) const override;
  void Dump(int indent) const override;
  void GatherStats(CellBSPStats& stats) const override { ++stats.leaves; }

 private:
  uint16_t cell_;
};

// A plane normal . p = d with the subtree in front (normal . p > d) and
// the one behind; it owns both.
class CellBSPSplit : public CellBSPNode {
 public:
  CellBSPSplit(const Vector3& normal, float d) : normal_(normal), d_(d) {}
  ~CellBSPSplit() override;
  void SetChildren(CellBSPNode* front, CellBSPNode* back) {
    front_ = front;
    back_ = back;
  }
  void Query(const CellBSPQuery& query) const override;
  void Dump(int indent) const override;
  void GatherStats(CellBSPStats& stats) const override;

 private:
  Vector3 normal_;
  float d_;
  CellBSPNode* front_ = nullptr;
  CellBSPNode* back_ = nullptr;
};

class CellBSP : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  // Deeper trees are refused whatever the file allows: reading, querying
  // and freeing a tree recurse once per level.
  static constexpr uint32_t kDepthLimit = 256;

  // The tree of a body, or null: format 0 (no message), another format, or
  // a tree that does not read (each reported).
  static CellBSP* ReadChunk(ResourceInput& input);
  // The rest of a format 1 body.
  static CellBSP* Read(ResourceInput& input);
  ~CellBSP() override;

  void QuerySphere(const Vector3& centre, float radius, CellBits& bits) const;
  void QueryBox(const Vector3& min, const Vector3& max, CellBits& bits) const;
  void QueryPoints(const Array<Vector3>& points, CellBits& bits) const;
  void Dump() const;
  int32_t GetLeafCount() const { return leaves_; }
  int32_t GetDepth() const { return deepest_; }

 private:
  explicit CellBSP(CellBSPNode* root);
  static CellBSPNode* ReadNode(ResourceInput& input, int32_t depthLeft);

  CellBSPNode* root_;
  int32_t leaves_ = 0;
  int32_t deepest_ = 0;
};

}  // namespace vrk
