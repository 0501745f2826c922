// Cells of the world: each has a bounding box, holds its terrain models
// (found by name or by group number for the scripts that change how they are
// drawn) and its portals to other cells (which scripts enable and disable).
// The cell manager keeps the loaded cells and answers the sound path
// queries: a point belongs to the first loaded cell whose box holds it, and
// a sound travels between cells through their enabled portals.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/KeywordSet.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "render/screen/FullScreenEffect.h"
#include "render/device/RenderObject.h"
#include "render/models/SceneLight.h"
#include "foundation/String.h"
#include "world/cells/CellBsp.h"
#include "world/cells/CellRef.h"
#include "world/regions/MarkerInstance.h"

class ChunkFileLoader;

namespace vrk {

class CellModelInstance;
class CellOccupant;
class Region;
class RenderGroup;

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

class Cell;

// A portal of a cell: its own name, the name of the cell it leads to and
// that cell once loaded, the cell that owns it, its polygon (seen through
// only from the side its normal points to) with the sphere around it, its
// mask and whether it is open. A sound passes through the sphere's centre;
// a closed portal blocks sound as well.
class Portal : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  using RefObject::operator new;
  using RefObject::operator delete;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  Portal() = default;
  Portal(const Symbol& name, const Symbol& adjacentCell, Cell* owner)
      : name(name), adjacentCell(adjacentCell), owner(owner) {}

  // Copies the points and the normal; the sphere's centre becomes the
  // centre of the points' box and its radius the distance to the farthest
  // point (both kept for a polygon without points).
  bool SetPolygon(const Vector3* points, int32_t count, const Vector3& normal);
  // The distance from the point to the polygon: the least distance to the
  // triangles of its fan (point 0, i + 1, i + 2), at most 1000 (so 1000 for
  // fewer than three points).
  float DistanceTo(const Vector3& point) const;

  Symbol name;
  Symbol adjacentCell;
  console::Ptr32<Cell> target;
  console::Ptr32<Cell> owner;
  Array<Vector3> points{kCategory};
  Vector3 normal;
  Vector3 centre;
  float radius = 0.0f;
  int32_t mask = -1;
  bool enabled = true;
};

class Cell : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  // Allocated in the cell category unless another is given.
  using RefObject::operator new;
  using RefObject::operator delete;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Load states and the steps of a load.
  enum LoadState : int32_t { kNotLoaded = 0, kResident = 1, kLoading = 3 };
  enum LoadStep : int32_t { kPumpFile = 0, kLink = 1, kIdle = 2 };

  // A cell without a box holds no point.
  explicit Cell(const Symbol& name);
  Cell(const Symbol& name, const Vector3& min, const Vector3& max)
      : name_(name), min_(min), max_(max), hasBox_(true) {}
  // The registered cell of its name leaves the cell-group manager, and the
  // portals that led to it lose their target; an open bigfile is closed.
  ~Cell() override;

  const Symbol& GetName() const { return name_; }
  // The owning group's name and the cell's index in it (-1 until built).
  const Symbol& GetGroupName() const { return groupName_; }
  int16_t GetNumber() const { return number_; }
  void SetGroup(const Symbol& groupName, int16_t number) {
    groupName_ = groupName;
    number_ = number;
  }

  // ---- Record settings ----
  // Flag bits.
  static constexpr uint64_t kAlwaysResident = 1u << 2;      // record flag bit 0
  static constexpr uint64_t kParentPortalsOpen = 1u << 3;   // record flag bit 1
  static constexpr uint64_t kFogEnabled = 1u << 4;
  static constexpr uint64_t kClipEnabled = 1u << 5;
  // The clip distance "ClipEnable" gives without "ClipFar".
  static constexpr float kDefaultClipFar = 3333.3333f;
  struct Fog {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    Vector3 colour;
    bool enabled = false;
  };
  uint64_t GetFlags() const { return flags_; }
  // Takes the record's flag bits 0 and 1 as bits 2 and 3, its value and
  // colour, and from its attributes the fog, the clipping and the ambient
  // colour (the group's unless "AmbientEnable" gives "AmbientColor").
  void ApplyRecord(uint32_t recordFlags, float value, const Vector4& colour, const KeywordSet& attributes,
                   const Vector4& groupAmbient);
  float GetRecordValue() const { return recordValue_; }
  const Vector4& GetColour() const { return colour_; }
  const Fog& GetFog() const { return fog_; }
  void SetFogEnabled(uint32_t on);
  bool IsClipEnabled() const { return (flags_ & kClipEnabled) != 0; }
  void SetClipEnabled(bool on);
  void GetClipFar(float& out) const { out = clipFar_; }
  void SetClipFar(float distance) { clipFar_ = distance; }

  // ---- Streaming ----
  // The cells to keep loaded while this one is in use, each with a rank.
  struct PredictedCell {
    CellRef cell;
    int32_t rank = 0;
  };
  void AddPredictedCell(const Symbol& name);
  Array<PredictedCell>& GetPredictedCells() { return predicted_; }
  // The entry of that cell name, or null.
  PredictedCell* FindPredictedCell(const Symbol& name);

  int32_t GetLoadState() const { return loadState_; }
  int32_t GetLoadStep() const { return loadStep_; }
  // Opens the cell's bigfile and starts loading; gives the state the cell
  // had, so a loading or resident cell opens nothing. A bigfile that cannot
  // be opened is reported and the cell stays not loaded.
  int32_t OpenBigFile();
  // One step of a load: pumps the bigfile until it is finished (failed
  // counts as finished), then links the cell's instances, activates its
  // markers and makes it resident. 1 while there is work this frame, else 0.
  int32_t UpdateLoad();
  // With cell streaming on, takes a loading or resident cell back to not
  // loaded: the bigfile is closed and the instances and markers the cell
  // used lose a user (the last user unlinks or deactivates them).
  void Dump();
  bool HasBox() const { return hasBox_; }
  const Vector3& GetBoxMin() const { return min_; }
  const Vector3& GetBoxMax() const { return max_; }
  // Whether the box (bounds included) holds the point.
  bool Contains(const Vector3& p) const;
  void AddTerrainModel(TerrainModel* model);
  const Array<RefPtr<TerrainModel>>& GetTerrainModels() const { return terrain_; }
  // Adds a portal (open, owned by this cell, mask all bits) through centre
  // and gives it; null when memory is short.
  Portal* AddPortal(const Symbol& name, const Symbol& adjacentCell, const Vector3& centre = Vector3());
  // The same with its polygon, its normal and its mask.
  Portal* AddPortal(const Symbol& name, const Symbol& adjacentCell, const Array<Vector3>& points,
                    const Vector3& normal, int32_t mask);
  // A portal of one of the cell's children, held by this cell.
  Portal* AddChildPortal(const Symbol& name, const Symbol& adjacentCell, const Array<Vector3>& points,
                         const Vector3& normal, int32_t mask);
  int32_t GetPortalCount() const { return portals_.GetCount(); }
  Portal* GetPortal(int32_t i) const { return i >= 0 && i < portals_.GetCount() ? portals_[i].Get() : nullptr; }
  int32_t GetChildPortalCount() const { return childPortals_.GetCount(); }
  Portal* GetChildPortal(int32_t i) const {
    return i >= 0 && i < childPortals_.GetCount() ? childPortals_[i].Get() : nullptr;
  }
  // The group's model instances that lie in the cell, each held by a
  // reference; while the cell is resident it is one of their users (linked
  // when it becomes resident, unlinked when it is dumped or destroyed).
  void AddInstance(CellModelInstance* instance);
  const Array<CellModelInstance*>& GetInstances() const { return instances_; }
  // The group's marker instances that lie in the cell (not owned: the
  // group clears the list before its markers go).
  void AddMarker(MarkerInstance* marker);
  const Array<MarkerInstance*>& GetMarkers() const { return markers_; }
  void ClearMarkers() { markers_.Clear(); }
  // The cell's occluding boxes.
  bool AddOccluder(const Occluder& occluder) {
    const int count = occluders_.GetCount();
    return occluders_.Add(occluder) > count;
  }
  const Array<Occluder>& GetOccluders() const { return occluders_; }
  // The child cells (counted), each a cell of the same group.
  void AddChildCell(Cell* child);
  const Array<RefPtr<Cell>>& GetChildCells() const { return childCells_; }
  // The BSP of the child cells (counted), or null.
  void SetChildTree(CellBSP* tree);
  CellBSP* GetChildTree() const { return childTree_.Get(); }
  // The ambient colour with the lights that reach the cell, and the lights
  // of render overrides.
  LightSet& GetLightSet() { return lights_; }
  const LightSet& GetLightSet() const { return lights_; }
  LightSet& GetOverrideLightSet() { return overrideLights_; }
  const LightSet& GetOverrideLightSet() const { return overrideLights_; }

  // The portal of that name; null when there is none, or when the cell's
  // first portal has no name (such a cell's portals are not named).
  Portal* FindPortal(const Symbol& name);
  // The first portal that leads to the named cell, or null.
  Portal* FindPortalTo(const Symbol& adjacentCell);

  // ---- Full-screen effects ----
  // The cell's own effects with their weights (filled by game code).
  struct WeightedEffect {
    RefPtr<FullScreenEffect> effect;
    float weight = 0.0f;
  };
  void AddFullScreenEffect(FullScreenEffect* effect, float weight);
  int32_t GetFullScreenEffectCount() const { return effects_.GetCount(); }
  // ---- cell helper: the list is set anew from the level's cell records ----
  void ClearFullScreenEffects() { effects_.Clear(); }
  const WeightedEffect& GetFullScreenEffect(int i) const { return effects_[i]; }
  // ---- end of cell helper ----
  // Requests this frame's effects for a viewpoint in the cell: its own,
  // weighted by how far the viewpoint is from every portal, and those of
  // the cells behind the portals within 128 units, by nearness.
  void ApplyFullScreenEffects(const Vector3& viewpoint) const;

  // ---- Render group ----
  // The batch of the cell's instances that can be drawn now (their model
  // has a render model and they have a render instance), each at its
  // transform; built in place of an earlier one, and dropped before the
  // instances lose their render instances.
  enum RenderGroupPass : int32_t { kFirstPass = 1, kSecondPass = 2 };
  void BuildRenderGroup();
  void DestroyRenderGroup();
  RenderGroup* GetRenderGroup() const { return renderGroup_; }
  // Draws the group in the current view's pass and counts what it drew.
  void DrawRenderGroup();
  // One of the extra passes of the group, given the pass number of the view
  // it follows: the group's result (0 without a group), or, when the view
  // culls the cell's box, the non-zero result of that test.
  int32_t DrawRenderGroupPass(int32_t pass, int32_t viewPass);

  // ---- World view drawing ----
  // The objects registered with the cell (not owned: each leaves its cells
  // when it goes), and the draw key of the view that drew the cell last.
  Array<CellOccupant*>& GetOccupants() { return occupants_; }
  int32_t GetLastDrawKey() const { return lastDrawKey_; }
  void SetLastDrawKey(int32_t key) { lastDrawKey_ = key; }

 private:
  friend class CellManager;

  void CloseLoader();

  Symbol name_;
  Symbol groupName_;
  int16_t number_ = -1;
  uint64_t flags_ = 0;
  float recordValue_ = 0.0f;
  float clipFar_ = 0.0f;
  Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
  Fog fog_;
  Vector3 min_;
  Vector3 max_;
  bool hasBox_ = false;
  bool loaded_ = false;
  Array<PredictedCell> predicted_{kCategory};
  ChunkFileLoader* loader_ = nullptr;
  RenderGroup* renderGroup_ = nullptr;
  int32_t loadState_ = kNotLoaded;
  int32_t loadStep_ = kIdle;
  console::Ptr32<Cell> nextLoaded_;
  Array<RefPtr<TerrainModel>> terrain_{kCategory};
  Array<RefPtr<Portal>> portals_{kCategory};
  Array<RefPtr<Portal>> childPortals_{kCategory};
  Array<CellModelInstance*> instances_{kCategory};
  Array<MarkerInstance*> markers_{kCategory};
  Array<Occluder> occluders_{kCategory};
  Array<RefPtr<Cell>> childCells_{kCategory};
  RefPtr<CellBSP> childTree_;
  LightSet lights_{kCategory, Vector4(0.3f, 0.3f, 0.3f, 1.0f)};
  LightSet overrideLights_{kCategory, Vector4(0.0f, 0.0f, 0.0f, 1.0f)};
  Array<WeightedEffect> effects_{kCategory};
  // World view drawing.
  Array<CellOccupant*> occupants_{kCategory};
  int32_t lastDrawKey_ = -1;
};

// How many instances the cells' render groups have drawn, over all views.
uint32_t GetDrawnCellInstanceCount();

// The effect a cell without effects of its own requests, and its weight
// (null: none).
void SetDefaultFullScreenEffect(FullScreenEffect* effect, float weight);
// ---- cell helper: the default effect (null: none) and its weight ----
FullScreenEffect* GetDefaultFullScreenEffect(float* weight);
// ---- end of cell helper ----
// The weight every cell effect request is scaled by until the next
// request (the UI sets it; it returns to 1 after each), and whether cells
// request their effects at all.
void SetFullScreenEffectWeight(float weight);
float GetFullScreenEffectWeight();
void SetCellFullScreenEffectsEnabled(bool enabled);
// The flag word behind that: cells request nothing while it is not 0. Bit 0
// is the HUD overlay's (a screen showing its own effect), bit 1 a
// cinematic's (SetCellFullScreenEffectsEnabled).
inline constexpr uint32_t kCellEffectsHudOverlay = 1, kCellEffectsCinematic = 2;
void SetCellFullScreenEffectFlags(uint32_t bits, bool on);
uint32_t GetCellFullScreenEffectFlags();

// The loaded cells, in load order (each held by a counted reference while
// loaded).
class CellManager {
 public:
  // Create hands the way-finding to the sound path queries; Destroy takes it
  // back and drops every loaded cell.
  static void Create();
  static void Destroy();

  // Loading a cell connects the portals of the loaded cells that lead to
  // it (and have no target yet) and its own portals to the loaded cells.
  static void AddLoadedCell(Cell* cell);
  static void RemoveLoadedCell(Cell* cell);
  static void RemoveAllLoadedCells();
  static int GetLoadedCellCount();
  static Cell* GetLoadedCell(int i);
  // The loaded cell of that name, or null.
  static Cell* FindCell(const Symbol& name);

  // Sets the enabled flag of the named portal of the named cell the cell
  // group manager holds; false (and nothing) when either name is empty or
  // the portal is not found.
  static bool SetPortalEnabled(const Symbol& cell, const Symbol& portal, bool enabled);
  // The same for the portal of cell that leads to the adjacent cell.
  static bool SetPortalEnabledByAdjacentCell(const Symbol& cell, const Symbol& adjacent, bool enabled);

  // The sound paths' way-finding runs over the world's cells as the cell
  // group manager holds them (all of them, or with cell streaming the
  // resident ones), in its order.
  // The first such cell whose box holds the point tested 0.1 above it, or
  // null.
  static const Cell* FindCellAtPoint(const Vector3& point);
  // The way from `from` to `to` leaving fromCell through its enabled
  // portals, cell by cell, until a portal leads into toCell; clamped to
  // 0 .. limit. The apparent source point lies at that distance from `from`,
  // towards the first portal of the way (the sound itself when both points
  // share a cell or either lies in none; the sound itself at the limit when
  // no way joins the cells). pointList is not filled.
  static float FindPortalPath(const Vector3& from, const Cell* fromCell, const Vector3& to, const Cell* toCell,
                              Vector3* outPoint, void* pointList, float limit);
};

using TerrainList = List<TerrainModel*>;

// The path of the cell's bigfile: the group's name resolved as a resource
// path, cut before its last '.', then "_" and the cell's name and ".bg2",
// or, for a name with a '/', "_", the cell number in three digits and
// ".bg2" (levels/dam.rgn gives levels/dam_lobby.bg2 or levels/dam__007.bg2).
String GetCellBigFilePath(const Cell& cell);

// Appends every terrain model of that name found in the cells of region,
// or of all loaded cells when region is null.
void CollectTerrainByName(const Symbol& name, TerrainList& out, Region* region);
// The same for terrain models whose group number equals group.
void CollectTerrainByGroup(int32_t group, TerrainList& out, Region* region);

}  // namespace vrk
