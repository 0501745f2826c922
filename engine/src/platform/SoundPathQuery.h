// Sound path queries: the distance a sound travels to the listener through
// the world's cells and portals rather than along the straight line, and the
// point it then seems to come from. The sound manager makes one for each
// sound instance that asks for it, through the factory it is given at
// construction (CreateSoundPathQuery).
//
// The way-finding belongs to the world's cells, which sit above this layer:
// the world installs it (InstallSoundPathWorld). Without it, or for a point
// in no loaded cell, the way is the straight line.
#pragma once
#include <cstddef>

#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

// A cell of the world (world/Cell.h), opaque here.
class Cell;

struct SoundPathWorld {
  // The first loaded cell holding the point, or null.
  const Cell* (*findCellAtPoint)(const Vector3& point);
  // The length of the way from one point to the other through the portals
  // between their cells, clamped to 0 .. limit; writes the apparent source
  // point (pointList: the portal points passed, or null for none).
  float (*findPortalPath)(const Vector3& from, const Cell* fromCell, const Vector3& to,
                          const Cell* toCell, Vector3* outPoint, void* pointList, float limit);
};

// Installs the way-finding (copied); null functions uninstall it.
void InstallSoundPathWorld(const SoundPathWorld& world);

// d clamped to 0 .. limit (NaN gives the limit).
float ClampSoundPath(float d, float limit);
// The distance between two points.
float SoundPathDistance(const Vector3& a, const Vector3& b);
// The straight way: the distance clamped to 0 .. limit, the apparent source
// the sound itself.
float StraightSoundPath(const Vector3& from, const Vector3& to, Vector3* outPoint, float limit);

class SoundPathQuery {
 public:
  static constexpr MemCategory kCategory = kMemVrkSound;

  explicit SoundPathQuery(float limit);
  virtual ~SoundPathQuery() = default;

  // The distance (0 .. limit) from `from` (the listener) to `to` (the sound)
  // through the portals; stores it and the apparent source point. The time
  // it takes is added to the sound-query timing total.
  virtual float Evaluate(const Vector3& from, const Vector3& to);
  // The last result (0 before the first Evaluate).
  virtual float GetDistance() const;
  virtual void GetPoint(Vector3& out) const;

  float GetLimit() const { return limit_; }

  // Queries live in the default allocator, in the sound's category.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  float limit_;
  float distance_ = 0.0f;
  Vector3 point_;
};

// The factory the sound manager is given: a new query with that limit and
// distance 0 (null when memory is short).
using SoundPathQueryFactory = SoundPathQuery* (*)(float limit);
SoundPathQuery* CreateSoundPathQuery(float limit);

}  // namespace vrk
