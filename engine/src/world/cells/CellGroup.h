// Cell groups: the runtime form of one region's (or streamed piece's) group
// of cells together with what is placed in it: the cells (a cell's number is
// its index), the placed world objects (terrain instances) with their
// lookups by name, its cameras by name, its lights (with the ambient
// colour) and the lights that override the cells', its marker instances,
// origin points and map planes, and the group's volumes with their
// simulation and sound roles. The builder fills a group and finishes it once, which links its
// volumes and registers it with the cell-group manager's map.
#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/CollisionSystem.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "render/device/CameraView.h"
#include "render/models/SceneLight.h"
#include "world/cells/Cell.h"
#include "world/cells/CellBsp.h"
#include "world/regions/MarkerInstance.h"

namespace vrk {

class BoxTree;
class Scene;
class SimVolume;
class SoundVolume;
class VolumeShape;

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
  // The colour of both light sets until an "ambient" attribute sets it.
  static constexpr Vector4 kDefaultAmbient{0.3f, 0.3f, 0.3f, 1.0f};
  // Allocated in the cell category unless another is given.
  using RefObject::operator new;
  using RefObject::operator delete;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  explicit CellGroup(const Symbol& name);
  // Takes the collision tree out of the collision system, unregisters the
  // group and frees its volumes with their roles and links.
  ~CellGroup() override;

  const Symbol& GetName() const { return name_; }

  // ---- Cells ----
  // Appends a cell (counted); its box widens the group's box. Cells the
  // group made loaded leave the loaded cells with it.
  void AddCell(Cell* cell);
  const Array<RefPtr<Cell>>& GetCells() const { return cells_; }
  // The cell of that number, or null.
  Cell* GetCell(int32_t index) const;
  // The first cell of that name, or null.
  Cell* FindCell(const Symbol& name) const;
  // The union of the boxes of the cells that have one.
  bool HasBox() const { return !box_.empty; }
  const Vector3& GetBoxMin() const { return box_.min; }
  const Vector3& GetBoxMax() const { return box_.max; }

  // ---- Spatial queries ----
  // Appends every cell the box (sphere) may touch: none when the shape's
  // box does not overlap the group's box (strictly, per axis). With a cell
  // BSP, the cells its leaves give in index order, a cell with child cells
  // and a child tree of its own giving the cells of that tree instead;
  // without, every cell whose own box overlaps the shape's box.
  void FindCellsInBox(const Vector3& min, const Vector3& max, Array<Cell*>& out) const;
  void FindCellsInSphere(const Vector3& centre, float radius, Array<Cell*>& out) const;
  // The group's cell BSP (counted; replacing it releases the old one), or
  // null.
  void SetBSP(CellBSP* tree);
  CellBSP* GetBSP() const { return bsp_.Get(); }

  // ---- Terrain instances ----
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

  // ---- Markers, origins and map planes ----
  // Appends a new, empty marker instance (owned by the group) and gives it;
  // null when memory is short.
  MarkerInstance* AddMarker();
  bool ReserveMarkers(int n) { return markers_.Reserve(markers_.GetCount() + n); }
  int GetMarkerCount() const { return markers_.GetCount(); }
  MarkerInstance* GetMarker(int32_t index) const {
    return index >= 0 && index < markers_.GetCount() ? markers_[index] : nullptr;
  }
  // The first marker whose (lower-case) name is name, or null.
  MarkerInstance* FindMarker(const Symbol& name) const;
  void AddOrigin(OriginPoint* origin);
  bool ReserveOrigins(int n) { return origins_.Reserve(origins_.GetCount() + n); }
  const Array<RefPtr<OriginPoint>>& GetOrigins() const { return origins_; }
  // The first origin whose (lower-case) name is name, or null.
  OriginPoint* FindOrigin(const char* name) const;
  void AddMapPlane(MapPlane* plane);
  bool ReserveMapPlanes(int n) { return mapPlanes_.Reserve(mapPlanes_.GetCount() + n); }
  const Array<RefPtr<MapPlane>>& GetMapPlanes() const { return mapPlanes_; }
  // The first map plane of that name, or null.
  MapPlane* FindMapPlane(const Symbol& name) const;

  // ---- Cameras and lights ----
  // Keeps the view under the name unless the name is taken (then the first
  // view stays and false is returned).
  bool AddCamera(const Symbol& name, CameraView* view);
  // The camera of that name, or null.
  CameraView* FindCamera(const Symbol& name) const;
  int GetCameraCount() const { return static_cast<int>(cameras_.size()); }
  // The camera whose name comes first in the map's order, or null.
  CameraView* GetFirstCamera() const { return cameras_.empty() ? nullptr : cameras_.begin()->second.Get(); }
  // The group's lights with its ambient colour, and the lights that
  // override those of the cells they reach.
  LightSet& GetLightSet() { return lights_; }
  const LightSet& GetLightSet() const { return lights_; }
  LightSet& GetOverrideLightSet() { return overrideLights_; }
  const LightSet& GetOverrideLightSet() const { return overrideLights_; }
  // Steps the animations of the lights of both sets by dt seconds (the
  // cells hold the same lights, so each light moves once).
  void ScaleLights(float dt) {
    lights_.Update(dt);
    overrideLights_.Update(dt);
  }

  // ---- Volumes ----
  // Takes a volume's shape; as its flags say (bit 0, bit 1) it becomes a
  // simulation volume and/or a sound volume that lists the named volumes
  // (linked when the group is finished). False (shape freed) when memory
  // is short; a null shape adds nothing.
  bool AddVolume(VolumeShape* shape, const Array<Symbol>& links);
  const Array<VolumeShape*>& GetVolumes() const { return volumes_; }
  const Array<SimVolume*>& GetSimVolumes() const { return simVolumes_; }
  const Array<SoundVolume*>& GetSoundVolumes() const { return soundVolumes_; }
  // The first simulation (sound) volume whose shape has that name, or null.
  SimVolume* FindSimVolume(const Symbol& name) const;
  SoundVolume* FindSoundVolume(const Symbol& name) const;
  // The sound volume that holds the point, found through the group's box
  // tree of sound volumes (points on a node's box face are outside it);
  // null before the group is finished or when none holds it.
  SoundVolume* FindSoundVolumeAt(const Vector3& point) const;
  const BoxTree* GetSoundVolumeTree() const { return soundTree_; }

  // ---- Finishing ----
  // Links the simulation volumes (each reaches itself, then the listed
  // ones that exist), then the sound volumes (each opens onto itself, then
  // the listed ones that exist, with a link to each), builds the sound
  // volume tree and registers the group with the cell-group manager. Once:
  // a second call only registers again.
  void Finish();
  bool IsFinished() const { return finished_; }

  // ---- Owners ----
  // The scene the group belongs to (set by its region), or null.
  Scene* GetScene() const { return scene_; }
  void SetScene(Scene* scene) { scene_ = scene; }
  // The group's static instance tree in the current collision system; the
  // group owns it and removes it from that system when it goes (a tree of a
  // system that is gone went with it). Setting another removes the old one.
  void SetCollisionTree(StaticTreeHandle tree);
  StaticTreeHandle GetCollisionTree() const { return collisionTree_; }

 private:
  // A sphere (centre, radius) or a box (min, max); min and max bound
  // either.
  struct Shape {
    bool sphere;
    Vector3 centre;
    float radius;
    Vector3 min;
    Vector3 max;
  };
  struct TreePath;
  void QueryTree(const CellBSP& tree, const Shape& shape, const TreePath* path, Array<Cell*>& out) const;
  void FindCells(const Shape& shape, Array<Cell*>& out) const;
  void LinkSimVolumes();
  void LinkSoundVolumes();
  void BuildSoundVolumeTree();
  void ReleaseCollisionTree();

  Symbol name_;
  Array<RefPtr<TerrainInstance>> instances_{kCategory};
  Array<RefPtr<Cell>> cells_{kCategory};
  Scene* scene_ = nullptr;
  CellBox box_;
  bool finished_ = false;
  Map<Symbol, TerrainInstanceList, SymbolIndexLess> byName_{kCategory};
  StaticTreeHandle collisionTree_ = nullptr;
  uint32_t collisionGeneration_ = 0;  // of the system the tree lives in
  Map<Symbol, RefPtr<CameraView>, SymbolIndexLess> cameras_{kCategory};
  Array<MarkerInstance*> markers_{kCategory};
  Array<RefPtr<OriginPoint>> origins_{kCategory};
  Array<RefPtr<MapPlane>> mapPlanes_{kCategory};
  RefPtr<CellBSP> bsp_;
  LightSet lights_{kCategory, kDefaultAmbient};
  LightSet overrideLights_{kCategory, kDefaultAmbient};
  Array<VolumeShape*> volumes_{kMemVrkScene};
  Array<SimVolume*> simVolumes_{kMemVrkScene};
  Array<Array<Symbol>> simLinks_{kCategory};
  Array<SoundVolume*> soundVolumes_{kMemVrkScene};
  Array<Array<Symbol>> soundLinks_{kCategory};
  BoxTree* soundTree_ = nullptr;
};

// The first sound volume, over the groups that hold sound volumes in the
// order they registered, that holds the point raised by 0.1; null when none.
SoundVolume* FindSoundVolumeAtPoint(const Vector3& point);

}  // namespace vrk
