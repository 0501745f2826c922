// Named points: a position in the world with names, numbers and an optional
// sound, as scripts ("waypoints" values) and game code describe places.
// NamedPointList is a count and an engine array of points; the count is the
// number of points the list was made with.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class NamedPoint {
 public:
  // Every member at its default: no names, values 0, value E 100, no sound.
  explicit NamedPoint(const Vector3& position);
  // Stores everything; a non-empty sound name is resolved to the sound
  // definition of that name, held by a counted reference (none when the
  // sound manager does not know it).
  NamedPoint(const Vector3& position, const Symbol& nameA, const Symbol& nameB, int32_t valueA, float valueB,
             float valueC, const Symbol& nameC, const Symbol& nameD, int32_t valueD, const String& soundName,
             float valueE, bool flag);
  NamedPoint(const NamedPoint& other) = default;
  NamedPoint& operator=(const NamedPoint& other) = default;
  ~NamedPoint() = default;

  // Values A to D and the flag become 0, value E 100, the sound is dropped;
  // names and the sound name stay.
  void Reset();

  Vector3 position;
  Symbol nameA;
  Symbol nameB;
  int32_t valueA = 0;
  float valueB = 0.0f;
  float valueC = 0.0f;
  Symbol nameC;
  Symbol nameD;
  int32_t valueD = 0;
  String soundName;
  float valueE = 100.0f;
  RefPtr<RefObject> sound;
  uint8_t flag = 0;
};

// Positions as game data packs them: a count and the address of count
// vectors of 4 floats.
struct PackedPositions {
  int32_t count = 0;
  console::Ptr32<const Vector3> positions;
};
static_assert(sizeof(PackedPositions) == 8, "a packed list is a count and a pointer");

class NamedPointList {
 public:
  NamedPointList() = default;
  // One default point per packed position, in order; null, a count of 0 or
  // below, or no positions give an empty list.
  explicit NamedPointList(const PackedPositions* packed);
  NamedPointList(const NamedPointList& other) = default;
  // Destroys the old points and copies the new ones.
  NamedPointList& operator=(const NamedPointList& other) = default;
  ~NamedPointList() = default;

  int32_t count = 0;
  Array<NamedPoint> points;
};

static_assert(sizeof(NamedPointList) == 16 && alignof(NamedPointList) == 4,
              "a point list is a count and a three-word array");

}  // namespace vrk
