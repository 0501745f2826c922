// A probe accelerator: the persistent place in the collision world of one
// client of the world queries (a player, a creature, a weapon, a camera).
// Its probe instance lives in the collision system's broadphase: a query
// moves the probe's entry to its box and reads the entry's pairs, and a
// client that keeps one accelerator for its life moves it a little each
// time, so each move passes few endpoints. The probe has no owner and the
// moving category, so it pairs with every owned instance and never with
// another probe.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

namespace vrk {

class CollisionSystem;
class MovingCollisionInstance;

class ProbeAccelerator {
 public:
  static constexpr MemCategory kCategory = kMemCollMisc;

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
  // The probe a query in system uses: this one when it lives there, else
  // (null, or made in a system that is gone) the system's default probe.
  static ProbeAccelerator* ForQuery(ProbeAccelerator* probe, const CollisionSystem& system);

 private:
  console::Ptr32<MovingCollisionInstance> probe_;
  uint32_t generation_ = 0;  // of the system the probe lives in
  Symbol name_;
};

// A new accelerator named after its user (category Coll misc), and its end;
// null is ignored.
ProbeAccelerator* CreateProbeAccelerator(const Symbol& name);
void DestroyProbeAccelerator(ProbeAccelerator* accelerator);

}  // namespace vrk
