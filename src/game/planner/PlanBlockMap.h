// The spatial index of a region's plan nodes: a sparse grid of 360 x 360 x
// 180 cells (blocks), each listing the nodes whose positions lie in it. It
// visits the nodes of a box and finds the k nearest accepted nodes to a
// point. Its "planblok" payload gives the blocks; the node lists are
// rebuilt from the node positions when the plan data loads.
#pragma once
#include <cstdint>

#include "collision/SweepAndPrune.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/ResourceInput.h"
#include "foundation/Vector.h"

class PlanNodeDatabase;

// The 30-bit key of a cell: each coordinate keeps its low 10 bits.
inline uint32_t PlanBlockKey(int32_t x, int32_t y, int32_t z) {
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y), uz = static_cast<uint32_t>(z);
  return (ux & 0x3FF) | ((uy << 10) & 0xFFC00) | ((uz << 20) & 0x3FF00000);
}

struct PlanCell {
  int32_t x = 0, y = 0, z = 0;
};
// Whether a position lies where cells are mapped (|x|, |y| below
// 360 x 32767, |z| below 180 x 32767), and its cell.
bool IsMappable(const vrk::Vector3& p);
PlanCell CellOf(const vrk::Vector3& p);

struct PlanBlock {
  int16_t x = 0, y = 0, z = 0;
  uint16_t value = 0x7FFF;
  uint32_t word = 0;
  vrk::Array<int16_t> nodes{vrk::kMemPlannerBlock};

  // Appends a node index unless it is listed already.
  void AddNode(int16_t node);
};

class PlanBlockMap {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlannerBlock;
  using Blocks = vrk::Map<uint32_t, PlanBlock>;

  PlanBlockMap();
  // Reads a "planblok" payload; the records' node lists are read and
  // dropped. A count the payload cannot hold is reported and leaves the
  // map not loaded.
  explicit PlanBlockMap(vrk::ResourceInput& input);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  bool IsLoaded() const { return loaded_ != 0; }
  // The block of a cell, made (value 0x7FFF, no nodes) when absent.
  PlanBlock& GetBlock(int32_t x, int32_t y, int32_t z);
  // The block of a position's cell; null outside the mappable range.
  PlanBlock* GetBlockAt(const vrk::Vector3& position);
  // The block stored under the cell's key, or null.
  const PlanBlock* FindBlock(int32_t x, int32_t y, int32_t z) const;
  const Blocks& GetBlocks() const { return blocks_; }

 private:
  uint8_t loaded_ = 0;
  Blocks blocks_{vrk::kMemPlannerBlock};
};

class NodeFilter {
 public:
  virtual ~NodeFilter() = default;
  virtual bool Accept(int32_t node) const = 0;
};

// Nodes usable by the body kind, and with excludeMarked those without flag
// bit 4.
class CandidateNodeFilter : public NodeFilter {
 public:
  CandidateNodeFilter(const PlanNodeDatabase& database, int32_t bodyKind, bool excludeMarked)
      : database_(database), bodyKind_(bodyKind), excludeMarked_(excludeMarked) {}
  bool Accept(int32_t node) const override;

 private:
  const PlanNodeDatabase& database_;
  int32_t bodyKind_;
  bool excludeMarked_;
};

// Nodes usable by the body kind in one component, and with requireOpened
// only those the last search opened.
class ReachableNodeFilter : public NodeFilter {
 public:
  ReachableNodeFilter(const PlanNodeDatabase& database, int32_t bodyKind, uint16_t component, bool requireOpened)
      : database_(database), bodyKind_(bodyKind), component_(component), requireOpened_(requireOpened) {}
  bool Accept(int32_t node) const override;

 private:
  const PlanNodeDatabase& database_;
  int32_t bodyKind_;
  uint16_t component_;
  bool requireOpened_;
};

// Visits every node index of every non-empty block whose cell lies in a
// world box. A box spanning many cells over a sparse map walks the stored
// blocks instead of the cells.
class BoxNodeIterator {
 public:
  BoxNodeIterator(const PlanBlockMap& map, const vrk::AxisBox& box);
  // The current node index, -1 at the end.
  int32_t Current() const;
  void Next();
  bool AtEnd() const { return block_ == nullptr; }

 private:
  void AdvanceBlock();
  bool InRange(const PlanBlock& b) const;

  const PlanBlockMap& map_;
  PlanCell lo_, hi_;
  bool scan_ = false;
  PlanBlockMap::Blocks::const_iterator scanAt_;
  PlanCell cellAt_;
  bool cellsDone_ = false;
  const PlanBlock* block_ = nullptr;
  int32_t index_ = 0;
};

// The nearest accepted nodes to centre within radius (strictly), at most
// maxCount, nearest first (out is cleared first).
void FindNearestNodes(const PlanBlockMap& map, const PlanNodeDatabase& database, vrk::Array<int16_t>& out,
                      const vrk::Vector3& centre, int32_t maxCount, const NodeFilter& filter, float radius);
// The same over the block map of the database's owner with a candidate
// filter; nothing when the owner has no block map.
void FindCandidateNodes(const PlanNodeDatabase& database, vrk::Array<int16_t>& out, const vrk::Vector3& centre,
                        int32_t maxCount, int32_t bodyKind, bool excludeMarked, float radius);
