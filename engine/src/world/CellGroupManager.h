// The cell-group manager: the "cellgrup" type, with cell streaming on or
// off, its per-frame operation and the map of the loaded cell groups (by
// name symbol, in symbol index order).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {

class CellGroup;
class SimVolume;

class CellGroupManager : public Singleton<CellGroupManager> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  explicit CellGroupManager(bool streamCells) : streamCells_(streamCells) {}

  bool StreamsCells() const { return streamCells_; }
  // The per-frame operation; nothing without a manager.
  static void Update() {
    if (CellGroupManager* manager = Get()) ++manager->frames_;
  }
  uint32_t GetFrameCount() const { return frames_; }

  using GroupMap = Map<Symbol, CellGroup*, SymbolIndexLess>;
  // A group registers when it is finished and unregisters when it goes; a
  // group of a name already held takes its place.
  void Register(CellGroup* group);
  void Unregister(CellGroup* group);
  const GroupMap& GetGroups() const { return groups_; }
  // The registered groups that hold sound volumes, in registration order.
  const Array<CellGroup*>& GetSoundGroups() const { return soundGroups_; }
  // Appends the simulation volumes of every loaded group, in the map's
  // order, each group's in its own order.
  void CollectVolumes(Array<SimVolume*>& out) const;

 private:
  void DropSoundGroup(CellGroup* group);

  bool streamCells_;
  uint32_t frames_ = 0;
  GroupMap groups_{kCategory};
  Array<CellGroup*> soundGroups_{kCategory};
};

}  // namespace vrk
