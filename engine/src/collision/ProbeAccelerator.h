// A probe accelerator: the persistent place in the collision world of one
// client of the world queries (a player, a creature, a weapon, a camera).
// Its probe instance lives in the collision system's broadphase: a query
// moves the probe's entry to its box and reads the entry's pairs, and a
// client that keeps one accelerator for its life moves it a little each
// time, so each move passes few endpoints. The probe has no owner and the
// moving category, so it pairs with every owned instance and never with
// another probe.
//
// For the queries over registered collideables it also keeps those that
// may be struck within a margin around the last place it was filled for,
// and fills itself again when a query leaves that region or the registered
// set has changed.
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
class MovingCollisionInstance;

class ProbeAccelerator {
 public:
  static constexpr MemCategory kCategory = kMemCollMisc;
  // How far beyond a query's box the candidates are gathered.
  static constexpr float kMargin = 64.0f;

  // Category and mask words of a probe instance, its user word.
  static constexpr uint32_t kProbeCategory = 0x2;
  static constexpr uint32_t kProbeMask = 0xFFFFFFFFu;
  static constexpr uint32_t kProbeUserWord = 1;

  // The probe instance is made in the current collision system's
  // broadphase (none without a system).
  explicit ProbeAccelerator(const Symbol& name);
  // Takes the probe's entry out of the broadphase (with every pair it had)
  // and deletes the probe. A probe whose system is gone has lost its entry
  // with it.
  ~ProbeAccelerator();
  ProbeAccelerator(const ProbeAccelerator&) = delete;
  ProbeAccelerator& operator=(const ProbeAccelerator&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  const Symbol& GetName() const { return name_; }
  // The probe instance, or null.
  MovingCollisionInstance* GetInstance() const { return probe_.get(); }
  // How many times the candidates were gathered afresh.
  int32_t GetFillCount() const { return fills_; }

  // The candidates for a query whose box is min..max, gathered again from
  // the system when they do not cover it.
  const Array<console::Ptr32<Collideable>>& Candidates(const CollisionSystem& system, const Vector3& min,
                                                       const Vector3& max);

 private:
  bool Covers(const CollisionSystem& system, const Vector3& min, const Vector3& max) const;
  void Fill(const CollisionSystem& system, const Vector3& min, const Vector3& max);

  console::Ptr32<MovingCollisionInstance> probe_;
  uint32_t generation_ = 0;  // of the system the probe lives in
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
