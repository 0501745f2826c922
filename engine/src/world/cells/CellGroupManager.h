// The cell-group manager: the "cellgrup" resource type, with cell streaming
// on or off, its per-frame operation, the maps of the loaded cell groups and
// of their cells (by name symbol, in symbol index order), the world's extent
// and the renderer's three dynamic point-light slots.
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
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "platform/ResourceType.h"
#include "render/models/Light.h"

namespace vrk {

class Cell;
class CellGroup;
class Portal;
class Scene;
class SceneLight;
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
  // group of a name already held takes its place. Both recompute the world
  // extent.
  void AddCellGroup(CellGroup* group);
  void RemoveCellGroup(CellGroup* group);
  const GroupMap& GetGroups() const { return groups_; }
  // The length of the diagonal of the union of the groups' boxes; 0 when no
  // group has one.
  float GetWorldExtent() const { return worldExtent_; }

  // ---- Cells ----
  using CellMap = Map<Symbol, Cell*, SymbolIndexLess>;
  const CellMap& GetCellMap() const { return cells_; }
  // Registers the cell under its name (nothing when the name is taken),
  // points the portals of the registered cells that lead to it at it, and
  // its own portals at the registered cells they lead to (or at none).
  void AddCell(Cell* cell);
  // Erases the entry that holds this very cell.
  void RemoveCell(Cell* cell);
  // When the cell is the registered one of its name: disconnects the portals
  // that lead to it and erases it (a second cell of that name was never
  // connected and must not cut the first one off).
  void UnregisterCell(Cell* cell);
  // Every portal and child portal of the registered cells that leads to the
  // cell's name loses its target.
  void DisconnectPortalsTo(Cell* cell);
  Cell* FindCell(const Symbol& name) const;
  // The named portal of the named cell, or its portal that leads to the
  // named target; null when either is not found.
  Portal* FindPortalByName(const Symbol& cell, const Symbol& portal) const;
  Portal* FindPortalByTarget(const Symbol& cell, const Symbol& target) const;
  // Appends, group by group in the map's order, the cells of the scene's
  // groups that the sphere (box) may touch.
  void ApplyToSceneGroups(const Vector3& centre, const Scene* scene, Array<Cell*>& out, float radius) const;
  void CollectCellsInBox(const Vector3& min, const Vector3& max, const Scene* scene, Array<Cell*>& out) const;

  // ---- Dynamic point lights ----
  // The renderer's three point-light slots. A light placed with a
  // priority above 0 replaces the lowest-priority light below its own; one
  // of priority 0 or below takes only a free slot.
  static constexpr int kLightSlots = 3;
  struct LightSlot {
    bool used = false;
    WeakRef owner;  // the scene light shown, or none for a light placed by id
    int16_t id = -1;
    int16_t priority = -1;
  };
  const LightSlot& GetLightSlot(int i) const { return slots_[i < 0 || i >= kLightSlots ? 0 : i]; }
  // Frees the slot of that id, then, with a position, places the light
  // there with that id and priority; false when it could not be placed.
  bool SetPointLight(const Vector3* position, const float colour[3], int16_t id, int16_t priority, float range);
  // A point light takes a free slot (never another light's), and every
  // cell its box meets in the world scene gets it in its light set.
  void AddDynamicLight(SceneLight* light);
  // Frees the light's slot and takes it out of the cells' light sets.
  void RemoveDynamicLight(SceneLight* light);
  // The registered groups that hold sound volumes, in registration order.
  const Array<CellGroup*>& GetSoundGroups() const { return soundGroups_; }
  // Appends the simulation volumes of every loaded group, in the map's
  // order, each group's in its own order.
  void CollectVolumes(Array<SimVolume*>& out) const;

 private:
  void DropSoundGroup(CellGroup* group);
  void UpdateWorldExtent();
  bool PlaceLight(const PointLight& data, SceneLight* owner, int16_t id, int16_t priority);
  // The slot of that owner, or without an owner the unowned slot of the id.
  bool ReleaseLight(SceneLight* owner, int16_t id);
  void FreeSlot(int i);
  // Calls f on every cell the light's box meets in the world scene.
  template <class F>
  void ForEachCellOfLight(SceneLight* light, F f);

  bool streamCells_;
  uint32_t frames_ = 0;
  float worldExtent_ = 0.0f;
  GroupMap groups_{kCategory};
  CellMap cells_{kCategory};
  LightSlot slots_[kLightSlots];
  Array<CellGroup*> soundGroups_{kCategory};
};

}  // namespace vrk
