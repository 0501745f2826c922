// Cell group building: turns the records of a "cellgrup" body, as the chunk
// reader hands them over in file order, into the objects of one CellGroup,
// and keeps the index tables later records refer to (cooked models and
// terrain instances by their position in their lists).
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "world/cells/CellGroup.h"
#include "world/models/Model.h"

namespace vrk {

class AnimReelData;
class Cell;
class CellModelInstance;
struct CameraRecord;
struct CellRecord;
struct LightRecord;
struct CookedModelRecord;
struct MapPlaneRecord;
struct MarkerRecord;
struct OriginRecord;
struct SplineRecord;
struct TerrainRecord;
struct Volume;

// Set from a "cellgrup" header (and by the game around synchronous loads):
// markers read while it is set are not activated at load time.
bool GetHoldActivation();
void SetHoldActivation(bool hold);

// A cooked model of the group as the builder indexes it: an unnamed model
// (it takes the name of the first instance that uses it by index) whose
// flags come from its record: renderable with flag A or a render mesh, flag
// B, and value C as the render pass.
class CookedModel : public Model {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  explicit CookedModel(CookedModelRecord* record);
  ~CookedModel() override;
  const CookedModelRecord& GetRecord() const { return *record_; }

 private:
  CookedModelRecord* record_;
};

class CellGroupBuilder {
 public:
  static constexpr MemCategory kCategory = kMemCell;

  // Creates the empty group under the name.
  explicit CellGroupBuilder(const Symbol& name);
  // Destroys the group when the builder still holds it.
  ~CellGroupBuilder();
  CellGroupBuilder(const CellGroupBuilder&) = delete;
  CellGroupBuilder& operator=(const CellGroupBuilder&) = delete;

  CellGroup* GetGroup() const { return group_.Get(); }

  void ReserveModels(uint32_t n);
  // Takes the record; a record that is not valid leaves a null entry.
  void AddModel(CookedModelRecord* record);
  int GetModelCount() const { return models_.GetCount(); }
  CookedModel* GetModel(int i) const { return models_[i].Get(); }

  // Animations ("cellanim"), indexed by their place in the list: each
  // record's reel wrapped as an animation named "default"; a record of an
  // unknown format (null) leaves an empty entry.
  void ReserveAnimations(uint32_t n);
  void AddAnimation(AnimReelData* record);
  int GetAnimationCount() const { return animations_.GetCount(); }

  void ReserveTerrains(uint32_t n);
  // An instance of a cooked model (by index) or of a model the world knows
  // by name; a model that cannot be found leaves a null entry in the terrain
  // list. Without cell streaming a renderable instance is linked at once.
  void AddTerrain(TerrainRecord& record);
  int GetTerrainCount() const { return terrains_.GetCount(); }

  void ReserveMarkers(uint32_t n);
  // A marker instance with the models its indexes (or, without indexes,
  // its names) resolve to; shown at once when nothing holds activation,
  // cells do not stream and its first model is renderable. The record's
  // data blocks are taken.
  void AddMarker(MarkerRecord& record);
  void ReserveOrigins(uint32_t n);
  void AddOrigin(const OriginRecord& record);
  void ReserveMapPlanes(uint32_t n);
  void AddMapPlane(const MapPlaneRecord& record);

  // Builds the spline and copies it into the world's spline list when
  // there is one; a spline without points is not built. The group keeps
  // nothing.
  void AddSpline(const SplineRecord& record);

  // A camera view from the record, kept under the record's name unless the
  // group holds that name already.
  void AddCamera(const CameraRecord& record);
  void ReserveLights(uint32_t n);
  // A point, spot or directional light (other types add nothing), into the
  // group's override light set when the record says so, else its light set.
  // Its animations are the group's from index value B on, one for each name
  // of the record, or the one at value B without names.
  void AddLight(const LightRecord& record);
  // Replaces the group's cell BSP (null: none).
  void SetBSP(CellBSP* tree);
  // The colour of the group's light set; alpha becomes 1.
  void SetAmbient(const Vector4& colour);

  // Checks a cell's indexes against what was read: terrain instances, the
  // group's markers, and child cells, which must come before the cell
  // (cellIndex) in the list; false names a corrupt body.
  bool CheckCell(const CellRecord& record, int cellIndex) const;
  // A cell with its box, portals, occluders, child cells, instances and
  // markers (which learn that a cell lists them), kept by the group.
  void AddCell(const CellRecord& record);

  // The volume's shape, with its simulation and sound roles; a record that
  // gives no shape adds nothing.
  void AddVolume(const Volume& record);

  // Hands the group's lights to the cells they reach, finishes the group
  // (which links its volumes and registers it), loads its cells unless
  // cells stream (else gives the renderable markers no cell lists their
  // render data), and hands the group over; the builder no longer holds it.
  RefPtr<CellGroup> Finish();

 private:
  void DistributeLights();
  void AttachUnlistedMarkers();

  RefPtr<CellGroup> group_;
  // The animations from index first: one for each of names, or one.
  Array<RefPtr<AnimationRef>> CollectAnimations(int32_t first, int names) const;

  Array<RefPtr<CookedModel>> models_{kCategory};
  Array<RefPtr<AnimationRef>> animations_{kCategory};
  Array<CellModelInstance*> terrains_{kCategory};
};

}  // namespace vrk
