// Regions: a loaded part of the world with its cells, its delayed-birth
// creatures (born when a script asks), the names scripts triggered before
// their creature existed and its named items. Loaded regions are
// registered by name.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "world/Cell.h"
#include "world/CellGroup.h"
#include "world/Creature.h"

namespace vrk {

// A named item of a region that scripts look up.
class RegionItem : public RefObject {
 public:
  explicit RegionItem(const char* name) : name_(name) {}
  const String& GetName() const { return name_; }

 private:
  String name_;
};

class Region : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemRegion;

  // A region registers itself as loaded; its destructor withdraws it.
  explicit Region(const Symbol& name);
  ~Region() override;

  const Symbol& GetName() const { return name_; }

  // Cells (held by counted references).
  void AddCell(Cell* cell);
  const Array<RefPtr<Cell>>& GetCells() const { return cells_; }

  // Cell groups: entries in chunk order, each a name and a counted
  // reference to the group (null until the group is resolved).
  struct CellGroupEntry {
    Symbol name;
    RefPtr<CellGroup> group;
  };
  void AddCellGroup(const Symbol& name, CellGroup* group);
  const Array<CellGroupEntry>& GetCellGroups() const { return cellGroups_; }
  // Appends every terrain instance of every resolved cell group to list, in
  // entry order and each group's array order.
  void CollectCellGroupObjects(TerrainInstanceList& list) const;

  // Delayed births: a creature described by setup (its region set to this
  // one) that is born only when asked for by name.
  void AddDelayedBirth(const Symbol& name, const CreatureSetup& setup, bool allowed = true);
  // Creates the delayed-birth creature of that name when its record allows
  // it and no creature of that name lives in the region; the record allows
  // no second birth. The new creature, or null.
  Creature* BirthCreature(const Symbol& name);

  // Sets the trigger mark of the named creature of the region, or records
  // the name when there is none.
  void TriggerCreature(const Symbol& name);
  bool WasTriggered(const Symbol& name) const;

  // Items.
  void AddItem(RegionItem* item);
  // The item whose name equals the text, or null.
  RegionItem* FindItem(const String& name) const;

  // The object list: the creatures linked to the region (held weakly, each
  // once; a creature that has died is dropped when the next one is added).
  void AddObject(Creature* creature);
  bool HasObject(const Creature* creature) const;
  int GetObjectCount() const;

  // The loaded regions.
  static int GetLoadedCount();
  static Region* GetLoaded(int i);

 private:
  struct DelayedBirth {
    Symbol name;
    CreatureSetup setup;
    bool allowed = true;
  };

  Symbol name_;
  console::Ptr32<Region> nextLoaded_;
  Array<RefPtr<Cell>> cells_{kCategory};
  Array<CellGroupEntry> cellGroups_{kCategory};
  Array<DelayedBirth> births_{kCategory};
  Array<Symbol> triggered_{kCategory};
  Array<RefPtr<RegionItem>> items_{kCategory};
  Array<WeakRef> objects_{kCategory};
};

// The loaded region of that name, or null.
Region* FindRegion(const Symbol& name);
// The item of that name in any loaded region, or null.
RegionItem* FindItemInAllRegions(const Symbol& name);

}  // namespace vrk
