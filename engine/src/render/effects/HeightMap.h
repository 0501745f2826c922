// Particle height maps: coarse grids of ground heights over a rectangle of
// the x/y plane, read from "heightmp" chunks and kept by name in the single
// HeightMapType. Particles that collide with height maps die where they sink
// below the ground.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "platform/ResourceType.h"

namespace vrk {

class HeightMap : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemEffectHeightMp;
  static constexpr float kCellSize = 32.0f;
  // Bytes of the header before the samples.
  static constexpr uint32_t kHeaderSize = 32;

  // The map of a chunk body; null with one report when the body is cut
  // short or its grid does not cover its rectangle.
  static HeightMap* Read(ResourceInput& input, const Symbol& name);
  ~HeightMap() override;
  // The last reference's release: leaves the type (and the effect manager's
  // current map) before the object goes.
  void Delete() override;

  // True when the point counts as hit: outside the rectangle (height =
  // defaultHeight, flag untouched) or at or below the ground of a cell that
  // has ground (height = ground, flag = the cell's no-report bit). A cell
  // without ground is never hit.
  static bool Test(const HeightMap& map, const Vector3& point, float& height, uint8_t& flag);

  float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
  int32_t width = 0;
  int32_t count = 0;
  int32_t base = 0;
  int32_t defaultHeight = 0;

 private:
  HeightMap() = default;
  uint16_t* samples_ = nullptr;
};

class HeightMapType : public ::ResourceType, public Singleton<HeightMapType> {
 public:
  static constexpr MemCategory kCategory = kMemEffectHeightMp;

  HeightMapType();
  ~HeightMapType() override;

  RefObject* Read(ResourceInput& input, const Symbol& name) override { return ReadMap(input, name); }
  RefObject* Find(const Symbol& name) override { return FindMap(name); }

  // Reads a map and enters it under the name, replacing an earlier entry.
  HeightMap* ReadMap(ResourceInput& input, const Symbol& name);
  HeightMap* FindMap(const Symbol& name) const;
  // The map of that name through the resource registry, or null.
  static HeightMap* GetMap(const Symbol& name);
  // Clears the effect manager's current map when it is this one, then
  // erases the entry that holds this map, if any.
  void RemoveMap(const HeightMap* map);
  // The map whose rectangle overlaps the box's x/y rectangle with the
  // largest positive area (the earlier map on a tie), or null.
  HeightMap* FindBest(const Vector3& boxMin, const Vector3& boxMax) const;

 private:
  Map<Symbol, HeightMap*, SymbolIndexLess> maps_{kMemStlMap};
};

inline void CreateHeightMapType() { HeightMapType::Create(); }
inline void DestroyHeightMapType() { HeightMapType::Destroy(); }

}  // namespace vrk
