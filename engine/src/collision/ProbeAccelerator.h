// A probe accelerator: the query cache of one object that asks the world
// from about the same place frame after frame. It keeps the collideables
// that may be struck within a margin around the last place it was filled
// for, and fills itself again when a query leaves that region or the
// registered set has changed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class Collideable;
class CollisionSystem;

class ProbeAccelerator {
 public:
  static constexpr MemCategory kCategory = kMemCollMisc;
  // How far beyond a query's box the candidates are gathered.
  static constexpr float kMargin = 64.0f;

  explicit ProbeAccelerator(const Symbol& name);
  ProbeAccelerator(const ProbeAccelerator&) = delete;
  ProbeAccelerator& operator=(const ProbeAccelerator&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  const Symbol& GetName() const { return name_; }
  // How many times the candidates were gathered afresh.
  int32_t GetFillCount() const { return fills_; }

  // The candidates for a query whose box is min..max, gathered again from
  // the system when they do not cover it.
  const Array<console::Ptr32<Collideable>>& Candidates(const CollisionSystem& system, const Vector3& min,
                                                       const Vector3& max);

 private:
  bool Covers(const CollisionSystem& system, const Vector3& min, const Vector3& max) const;
  void Fill(const CollisionSystem& system, const Vector3& min, const Vector3& max);

  Symbol name_;
  Vector3 min_;
  Vector3 max_;
  console::Ptr32<const CollisionSystem> system_;
  uint32_t revision_ = 0;
  int32_t fills_ = 0;
  Array<console::Ptr32<Collideable>> candidates_{kCategory};
};

// A new accelerator named after its user (category Coll misc), and its end;
// null is ignored.
ProbeAccelerator* CreateProbeAccelerator(const Symbol& name);
void DestroyProbeAccelerator(ProbeAccelerator* accelerator);

// Whether a collideable's box meets min..max (unbounded shapes always do).
bool CollideableMeetsBox(const Collideable& collideable, const Vector3& min, const Vector3& max);

}  // namespace vrk
