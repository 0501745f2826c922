// The sweep-and-prune broadphase: an axis-aligned box for every dynamic
// participant and, kept up to date as the boxes move, the pairs whose boxes
// overlap on x and y. The low and high ends of every box are endpoints in
// two doubly linked lists, one sorted by x and one by y, between two sentinel
// entries; a changed box moves its endpoints along the lists, and every
// endpoint passed begins or ends a pair. z is not sorted: users that need it
// test it themselves.
//
// Entries and pair records come from two fixed-block pools made before the
// collision system (CreateBroadphasePools), so updates stay off the general
// heap.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/FixedBlock.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

class CollisionInstance;
class MovingCollisionInstance;
struct BroadphaseEntry;

// A box with its minimum and maximum corners.
struct AxisBox {
  Vector3 min;
  Vector3 max;
};

// Whether min <= max on every axis (false when any is not a number).
bool IsOrderedBox(const AxisBox& box);
// The world box of a local box placed by matrix: the centre transformed,
// the half extents through the absolute values of the 3x3 part.
AxisBox TransformBox(const AxisBox& local, const Matrix& matrix);
// The box swept by a local box over dt: the union of its world box under
// matrix and under matrix moved by linear * dt and, when angular is not
// zero, turned by |angular| * dt about angular's direction.
AxisBox SweptBox(const AxisBox& local, const Matrix& matrix, const Vector3& linear, const Vector3& angular, float dt);

// What takes part in a broadphase. The broadphase asks the first entry's
// owner whether two owners may pair, and tells both owners of a new pair.
class BroadphaseOwner {
 public:
  virtual bool ShouldPair(const BroadphaseOwner* a, const BroadphaseOwner* b) const = 0;
  virtual void PairAdded(BroadphaseOwner* other) = 0;

 protected:
  ~BroadphaseOwner() = default;
};

// One end of a box on both axes.
struct BroadphaseEndpoint {
  static constexpr uint32_t kMin = 1;
  static constexpr uint32_t kMax = 2;

  uint32_t kind = 0;
  float coord[3] = {0.0f, 0.0f, 0.0f};  // x, y, z
  console::Ptr32<BroadphaseEndpoint> prev[2];  // on the x list, the y list
  console::Ptr32<BroadphaseEndpoint> next[2];
  console::Ptr32<BroadphaseEntry> entry;
};

// A record of one overlapping pair in one entry's list; its twin in the
// other entry's list points back. Both twins carry the same dirty byte.
struct BroadphasePair {
  uint8_t dirty = 1;  // the pair must be tested again
  console::Ptr32<BroadphaseEntry> other;
  console::Ptr32<BroadphasePair> twin;
  console::Ptr32<BroadphasePair> prev;  // within this entry's list
  console::Ptr32<BroadphasePair> next;
};

struct BroadphaseEntry {
  console::Ptr32<BroadphaseOwner> owner;
  BroadphaseEndpoint min;
  BroadphaseEndpoint max;
  console::Ptr32<BroadphasePair> pairs;  // newest first

  BroadphaseOwner* GetOwner() const { return owner.get(); }
  BroadphasePair* FirstPair() const { return pairs.get(); }
  AxisBox GetBox() const;
};

// The two pools ("PairRecords" and "AABBs", 200 blocks, growing by 100,
// category vrkSys); made before and destroyed after the collision system.
// Creating them again while they exist keeps them.
void CreateBroadphasePools();
void DestroyBroadphasePools();
FixedBlock* GetBroadphasePairPool();
FixedBlock* GetBroadphaseEntryPool();

class Broadphase {
 public:
  static constexpr MemCategory kCategory = kMemCollNBody;
  static constexpr int kAxes = 2;

  Broadphase();
  ~Broadphase();
  Broadphase(const Broadphase&) = delete;
  Broadphase& operator=(const Broadphase&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // A new entry for owner at the world box of local under matrix, sorted
  // into place with its pairs made. Null (reported) when no entry can be
  // had or the box is not ordered on every axis (NaN included).
  BroadphaseEntry* Insert(BroadphaseOwner* owner, const AxisBox& local, const Matrix& matrix);
  // Insert with the instance as owner and its model's root box.
  BroadphaseEntry* InsertInstance(CollisionInstance* instance, const Matrix& matrix);
  // Takes the entry out of both lists, drops its pairs (no owner is told)
  // and frees it; null is ignored.
  void Remove(BroadphaseEntry* entry);

  // Moves the entry to a new world box, passing pairs in and out; a box not
  // ordered on every axis (NaN included) is refused with a report and the
  // entry keeps its box. UpdateBox ignores a null entry.
  void SetBox(BroadphaseEntry* entry, const AxisBox& world);
  void UpdateBox(BroadphaseEntry* entry, const AxisBox& world);
  // SetBox with the box swept over dt; null ignored.
  void UpdateSwept(BroadphaseEntry* entry, const Matrix& matrix, const AxisBox& local, const Vector3& linear,
                   const Vector3& angular, float dt);
  // The instance's entry to its swept box for its velocities over dt, and
  // to its box at its current matrix.
  void UpdateMovingInstance(MovingCollisionInstance* instance, float dt);
  void UpdateInstance(CollisionInstance* instance);

  // Entries, the two sentinels included.
  int32_t EntryCount() const;
  // The first endpoint of both lists (the low sentinel's min).
  const BroadphaseEndpoint* Head() const { return &low_.min; }

 private:
  void LinkAtLow(BroadphaseEntry* entry);
  void Unlink(BroadphaseEndpoint* e, int axis);
  void Resort(BroadphaseEntry* entry);
  void ResortAxis(BroadphaseEntry* entry, int axis);
  void MoveUp(BroadphaseEndpoint* e, int axis);
  void MoveDown(BroadphaseEndpoint* e, int axis);
  void Move(BroadphaseEndpoint* e, int axis, bool up);
  void BeginOverlap(BroadphaseEntry* a, BroadphaseEntry* b);
  void AddPair(BroadphaseEntry* a, BroadphaseEntry* b);
  void RemovePair(BroadphaseEntry* a, BroadphaseEntry* b);
  void RemoveAllPairs(BroadphaseEntry* entry);

  BroadphaseEntry low_;
  BroadphaseEntry high_;
};

}  // namespace vrk
