// Cells of the world: each holds its terrain models (found by name or by
// group number for the scripts that change how they are drawn) and its
// portals to other cells (which scripts enable and disable). The cell
// manager keeps the loaded cells.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "render/RenderObject.h"

namespace vrk {

class Region;

// A terrain model placed in a cell: its name, its 8-bit group number and
// its render object.
class TerrainModel : public RefObject {
 public:
  TerrainModel(const Symbol& name, uint8_t group, RenderObject* renderObject)
      : name_(name), group_(group), renderObject_(renderObject) {}

  const Symbol& GetName() const { return name_; }
  uint8_t GetGroup() const { return group_; }
  RenderObject* GetRenderObject() const { return renderObject_.Get(); }
  // Set when a script changed how the model is drawn.
  bool IsChanged() const { return changed_; }
  void MarkChanged() { changed_ = true; }

 private:
  Symbol name_;
  uint8_t group_;
  RefPtr<RenderObject> renderObject_;
  bool changed_ = false;
};

// A portal of a cell: its name, the cell it leads to and whether it is
// open for visibility.
struct Portal {
  Symbol name;
  Symbol adjacentCell;
  bool enabled = true;
};

class Cell : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;

  explicit Cell(const Symbol& name) : name_(name) {}

  const Symbol& GetName() const { return name_; }
  void AddTerrainModel(TerrainModel* model);
  const Array<RefPtr<TerrainModel>>& GetTerrainModels() const { return terrain_; }
  // Adds a portal (open) and gives it.
  Portal& AddPortal(const Symbol& name, const Symbol& adjacentCell);
  // The portal of that name, or the first that leads to the adjacent cell;
  // null when there is none.
  Portal* FindPortal(const Symbol& name);
  Portal* FindPortalTo(const Symbol& adjacentCell);

 private:
  friend class CellManager;

  Symbol name_;
  bool loaded_ = false;
  console::Ptr32<Cell> nextLoaded_;
  Array<RefPtr<TerrainModel>> terrain_{kCategory};
  Array<Portal> portals_{kCategory};
};

// The loaded cells, in load order (each held by a counted reference while
// loaded).
class CellManager {
 public:
  static void AddLoadedCell(Cell* cell);
  static void RemoveLoadedCell(Cell* cell);
  static void RemoveAllLoadedCells();
  static int GetLoadedCellCount();
  static Cell* GetLoadedCell(int i);
  // The loaded cell of that name, or null.
  static Cell* FindCell(const Symbol& name);

  // Sets the enabled flag of the named portal of the named cell; false (and
  // nothing) when either name is empty or the portal is not found.
  static bool SetPortalEnabled(const Symbol& cell, const Symbol& portal, bool enabled);
  // The same for the portal of cell that leads to the adjacent cell.
  static bool SetPortalEnabledByAdjacentCell(const Symbol& cell, const Symbol& adjacent, bool enabled);
};

using TerrainList = List<TerrainModel*>;

// Appends every terrain model of that name found in the cells of region,
// or of all loaded cells when region is null.
void CollectTerrainByName(const Symbol& name, TerrainList& out, Region* region);
// The same for terrain models whose group number equals group.
void CollectTerrainByGroup(int32_t group, TerrainList& out, Region* region);

}  // namespace vrk
