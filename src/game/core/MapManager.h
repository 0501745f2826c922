// The current map's plan and the HUD radar's projection: world positions to
// radar coordinates (viewer at the origin, its forward axis towards +y, one
// unit = `range`) and to map coordinates ((0,0) at the plan's minimum corner,
// (1,1) at its maximum), and the registry of creatures that show an icon.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "platform/TuneData.h"
#include "world/regions/MarkerInstance.h"

namespace vrk {
class Collideable;
class Creature;
class Region;
}  // namespace vrk

class MapManager : public vrk::Singleton<MapManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemLevelMap;
  static constexpr const char* kTuneName = "MapManager";
  static constexpr float kDefaultRange = 1024.0f;

  struct MapIcon {
    uint32_t creature = 0;  // its address: the registry's order
    int32_t type = 0;
  };

  MapManager();

  // The region's first cell group with map plans gives its plan 0; without
  // one the previous plan stays.
  void OnMapLoaded(const vrk::Region* region);
  void OnMapUnloaded();
  // Takes the plan (null: none) and rebuilds the world-to-map matrix.
  void SetMapPlan(vrk::MapPlane* plan);
  // Rebuilds the radar matrices around the viewer (the local player, else
  // the active camera's creature); nothing changes without a viewer or
  // with `range` 0.
  void UpdateView();
  void UpdateView(const vrk::Creature* viewer);

  vrk::Vector3 WorldToRadar(const vrk::Vector3& point) const;
  // As WorldToRadar, pulled onto the rim when outside it.
  vrk::Vector3 WorldToRadarClamped(const vrk::Vector3& point) const;
  // A world direction turned into radar coordinates, normalised (a zero
  // direction stays zero).
  vrk::Vector3 DirectionToRadar(const vrk::Vector3& direction) const;
  vrk::Vector3 WorldToMap(const vrk::Vector3& point) const;
  // The plan's texture, or null.
  vrk::RefObject* GetMapTexture() const;
  vrk::MapPlane* GetMapPlan() const { return mapPlan_.Get(); }
  vrk::TuneData* GetTuneRecord() const { return tuneRecord_.Get(); }

  float range = kDefaultRange;
  const vrk::Matrix& GetWorldToMap() const { return worldToMap_; }
  const vrk::Matrix& GetRadarToMap() const { return radarToMap_; }
  const vrk::Matrix& GetWorldToRadar() const { return worldToRadar_; }

  // Map icons of creatures, one per creature: adding one again replaces its
  // type. A null creature counts as one, registered under the empty handle
  // (creature 0, first in the order), behind which no creature is found.
  void AddMapIcon(const vrk::Collideable* creature, int32_t type);
  void RemoveMapIcon(const vrk::Collideable* creature);
  // The creature's icon type, -1 when it has none.
  int32_t GetMapIconType(const vrk::Collideable* creature) const;
  int GetMapIconCount() const { return icons_.GetCount(); }
  // The icons in order of their creatures' addresses.
  const MapIcon* IconsBegin() const { return icons_.begin(); }
  const MapIcon* IconsEnd() const { return icons_.end(); }

 private:
  int FindIcon(uint32_t key) const;

  vrk::RefPtr<vrk::TuneData> tuneRecord_;
  vrk::RefPtr<vrk::MapPlane> mapPlan_;
  vrk::Matrix worldToMap_ = vrk::Matrix::kIdentity;
  vrk::Matrix radarToMap_ = vrk::Matrix::kIdentity;
  vrk::Matrix worldToRadar_ = vrk::Matrix::kIdentity;
  vrk::Array<MapIcon> icons_{vrk::kMemStlMap};
};
