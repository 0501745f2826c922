// The world's loaded cells as the sound path queries see them: boxes joined
// by portals. A point belongs to the first loaded cell whose box holds it
// (tested 0.1 above the point); the way between two cells runs through their
// enabled portals.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "platform/SoundPathQuery.h"

namespace vrk {

class WorldCell {
 public:
  WorldCell(const Vector3& min, const Vector3& max) : min_(min), max_(max) {}
  // Whether the box (bounds included) holds the point.
  bool Contains(const Vector3& p) const;

 private:
  Vector3 min_;
  Vector3 max_;
};

struct CellPortal {
  const WorldCell* a;
  const WorldCell* b;
  Vector3 centre;  // where a sound passes through
  bool enabled;
};

class CellManager {
 public:
  static constexpr MemCategory kCategory = kMemCell;

  // The global manager: Create also hands the way-finding to the sound path
  // queries; Destroy takes it back and drops every cell.
  static void Create();
  static void Destroy();
  static CellManager* Get();

  // Cells and portals stay where they are until the manager goes.
  WorldCell* AddCell(const Vector3& min, const Vector3& max);
  // Null when either cell is null or both are the same cell.
  CellPortal* AddPortal(const WorldCell* a, const WorldCell* b, const Vector3& centre);

  const WorldCell* FindCellAtPoint(const Vector3& point) const;
  float FindPortalPath(const Vector3& from, const WorldCell* fromCell, const Vector3& to,
                       const WorldCell* toCell, Vector3* outPoint, float limit) const;

 private:
  List<WorldCell> cells_{kCategory};
  List<CellPortal> portals_{kCategory};
};

// The global manager's answers; null and the straight way without one.
const WorldCell* FindCellAtPoint(const Vector3& point);
// The way from `from` to `to` through the portals between their cells,
// clamped to 0 .. limit. The apparent source point lies at that distance
// from `from`, towards the first portal of the way (the sound itself when
// both points share a cell or either lies in none; the sound itself at the
// limit when no way joins the cells). pointList is not filled.
float FindPortalPath(const Vector3& from, const WorldCell* fromCell, const Vector3& to,
                     const WorldCell* toCell, Vector3* outPoint, void* pointList, float limit);

}  // namespace vrk
