// Cell groups: the runtime form of one region's (or streamed piece's) group
// of cells together with what is placed in it. This holds the placed world
// objects (terrain instances) and their lookups by name; a group registers
// with the cell-group manager's map while it lives.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

class Cell;
class SimVolume;

// A placed world object: its name and its 8-bit kind.
class TerrainInstance : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  TerrainInstance(const Symbol& name, uint8_t kind) : name_(name), kind_(kind) {}
  const Symbol& GetName() const { return name_; }
  uint8_t GetKind() const { return kind_; }

 private:
  Symbol name_;
  uint8_t kind_;
};

using TerrainInstanceList = List<TerrainInstance*>;

class CellGroup : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  // Registers the group with the cell-group manager, when there is one.
  explicit CellGroup(const Symbol& name);
  ~CellGroup() override;

  const Symbol& GetName() const { return name_; }

  // Adds a terrain instance (held by counted reference) to the array and to
  // the head of the list of recordName, the name its record gave it (the
  // instance's own name may carry a suffix that tells repeats apart).
  void AddInstance(TerrainInstance* instance, const Symbol& recordName);
  const Array<RefPtr<TerrainInstance>>& GetInstances() const { return instances_; }
  // The first terrain instance whose name is name, or null.
  TerrainInstance* FindInstance(const Symbol& name) const;
  // The instances held under a record name, the last added first; null
  // when there are none.
  const TerrainInstanceList* FindInstancesByName(const Symbol& name) const;

  // Simulation volumes, in the group's order; the group owns them.
  void AddSimVolume(SimVolume* volume);
  const Array<SimVolume*>& GetSimVolumes() const { return simVolumes_; }

  // The group's cells, in file order (held by counted references). Cells
  // the group made loaded leave the loaded cells with it.
  void AddCell(Cell* cell);
  const Array<RefPtr<Cell>>& GetCells() const { return cells_; }
  // The first cell of that name, or null.
  Cell* FindCell(const Symbol& name) const;

 private:
  Symbol name_;
  Array<RefPtr<TerrainInstance>> instances_{kCategory};
  Map<Symbol, TerrainInstanceList, SymbolIndexLess> byName_{kCategory};
  Array<SimVolume*> simVolumes_{kMemVrkScene};
  Array<RefPtr<Cell>> cells_{kCategory};
};

}  // namespace vrk
