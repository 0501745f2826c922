// The cell-group manager: the "cellgrup" resource type, with cell streaming
// on or off, its per-frame operation and the map of the loaded cell groups
// (by name symbol, in symbol index order).
//
// The chunk-file loader hands each "cellgrup" body to BeginLoad, whose
// reader builds the group; a finished group registers itself here and leaves
// when its last reference goes. The map does not hold the groups alive.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace vrk {

class CellGroup;
class SimVolume;

class CellGroupManager : public ::ResourceType, public Singleton<CellGroupManager> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  explicit CellGroupManager(bool streamCells);
  // Empties the maps; groups still held elsewhere no longer find a manager.
  ~CellGroupManager() override;

  // The group of that name when one is loaded already (no second copy is
  // read), else a reader of the body; null when the body's header is refused.
  LoadRequest* BeginLoad(ResourceInput& input, const Symbol& name) override;
  // The loaded group of that name, or null.
  RefObject* Find(const Symbol& name) override;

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
