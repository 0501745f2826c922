// The collision system: the registered collideables of the world and the
// queries against them. One global system exists between Create and
// Destroy; the queries find nothing without it.
#pragma once
#include <cstdint>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

class ProbeAccelerator;

// What a query struck first.
struct CollisionSummary {
  console::Ptr32<const void> object;  // the owner of the collideable hit
  console::Ptr32<const Collideable> collideable;
  Vector3 point;
  Vector3 normal;
  float planeDistance = 0.0f;  // normal · point: the contact plane
  float fraction = 0.0f;       // along the queried segment
};

class CollisionSystem {
 public:
  static constexpr MemCategory kCategory = kMemCollManager;

  // Creates the global system (a second call keeps the first) and deletes
  // it; the collideables stay their owners'.
  static CollisionSystem* Create();
  static void Destroy();
  // The global system, or null.
  static CollisionSystem* Get();

  CollisionSystem(const CollisionSystem&) = delete;
  CollisionSystem& operator=(const CollisionSystem&) = delete;

  // Takes a collideable into the queries (once) and takes it out again.
  void Register(Collideable* collideable);
  void Remove(Collideable* collideable);
  bool IsRegistered(const Collideable* collideable) const;
  int32_t GetCount() const { return collideables_.GetCount(); }
  // Moves a box; registered or not.
  void UpdateBox(BoxCollideable* box, const Vector3& min, const Vector3& max);

  // The per-frame step of the global system (nothing without one): the
  // system's clock advances by dt.
  static void Update(float dt);
  float GetTime() const { return time_; }
  // Whether the preset shapes that game objects share are built.
  bool HasPresetShapes() const { return presetShapes_; }

  // Bumped by every change of the registered set or of a box, so that query
  // caches know when their candidates are stale.
  uint32_t GetRevision() const { return revision_; }
  const Array<console::Ptr32<Collideable>>& GetCollideables() const { return collideables_; }

 private:
  CollisionSystem() = default;
  ~CollisionSystem() = default;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  friend void BuildPresetCollisionShapes();
  friend void ReleasePresetCollisionShapes();

  Array<console::Ptr32<Collideable>> collideables_{kCategory};
  uint32_t revision_ = 0;
  float time_ = 0.0f;
  bool presetShapes_ = false;
};

// Builds the preset shapes (spheres, boxes, capsules) that game objects
// share, and releases them; nothing without a collision system.
void BuildPresetCollisionShapes();
void ReleasePresetCollisionShapes();

// Query flags.
inline constexpr uint32_t kQueryFirstHit = 2;  // find the nearest hit, not any

// The segment from `from` to `to` against the registered collideables whose
// category shares a bit with mask, skipping those owned by ignore (null
// skips none). With kQueryFirstHit the nearest hit is found; without it the
// query stops at the first collideable hit. On a hit, `to` moves to the hit
// point, the summary (when given) describes it and the answer is true; a
// free segment leaves both alone. The accelerator (or null) caches the
// candidates near the place it is asked from.
bool CollideLineSegmentAndWorld(const Vector3& from, Vector3& to, const void* ignore, ProbeAccelerator* accelerator,
                                CollisionSummary* summary, uint32_t mask, uint32_t flags);

// Whether the model placed at matrix reaches into a registered collideable
// whose category shares a bit with mask (those owned by ignore aside). A
// null model overlaps nothing.
bool IsModelEmbeddedInWorld(const Matrix& matrix, const CollisionModel* model, const void* ignore,
                            ProbeAccelerator* accelerator, uint32_t mask);

// The category and mask words of the registered collideables of owner whose
// part is part (-1: every part); the low two bits of each word are kept.
void SetObjectCollisionFlags(const void* owner, uint32_t category, uint32_t mask, int32_t part);
// The two words of the owner's first registered collideable (0 and 0 when
// it has none).
void GetObjectCollisionFlags(const void* owner, uint32_t& category, uint32_t& mask);

}  // namespace vrk
