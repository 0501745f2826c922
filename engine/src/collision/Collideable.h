// Collideables: the shapes that take part in the world queries. Each belongs
// to an owner object (the one a query may be told to ignore) as one of its
// parts, and carries a category word (what it is) and a mask word (what it
// collides with); a query only considers collideables whose category shares
// a bit with the query's mask.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
// collision instances
#include "collision/CollisionModel.h"
#include "collision/SweepAndPrune.h"
#include "foundation/Alloc.h"
#include "foundation/Matrix.h"
#include "foundation/Symbol.h"

namespace vrk {

class Collideable {
 public:
  static constexpr MemCategory kCategory = kMemCollMisc;

  Collideable(const void* owner, uint32_t category) : owner_(owner), category_(category) {}
  Collideable(const Collideable&) = delete;
  Collideable& operator=(const Collideable&) = delete;
  virtual ~Collideable();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Where the segment from `from` along `delta` first enters the shape: the
  // fraction t of delta (0..1) and the surface normal there. A segment that
  // starts inside hits at t = 0. False when it misses.
  virtual bool IntersectSegment(const Vector3& from, const Vector3& delta, float& t, Vector3& normal) const = 0;
  // The world box around the shape; false for an unbounded shape.
  virtual bool GetBounds(Vector3& min, Vector3& max) const = 0;
  // Whether the solid reaches into the box (touching its faces is not).
  virtual bool OverlapsBox(const Vector3& min, const Vector3& max) const = 0;

  const void* GetOwner() const { return owner_.get(); }
  uint32_t GetCategory() const { return category_; }
  void SetCategory(uint32_t category) { category_ = category; }
  uint32_t GetMask() const { return mask_; }
  void SetMask(uint32_t mask) { mask_ = mask; }
  int32_t GetPart() const { return part_; }
  void SetPart(int32_t part) { part_ = part; }

 private:
  console::Ptr32<const void> owner_;
  uint32_t category_;
  uint32_t mask_ = 0;
  int32_t part_ = 0;
};

// The solid half-space behind a plane {p : normal · p = distance}; normal
// is of unit length, pointing out of the solid.
class PlaneCollideable : public Collideable {
 public:
  PlaneCollideable(const void* owner, uint32_t category, const Vector3& normal, float distance);

  bool IntersectSegment(const Vector3& from, const Vector3& delta, float& t, Vector3& normal) const override;
  bool GetBounds(Vector3& min, Vector3& max) const override;
  bool OverlapsBox(const Vector3& min, const Vector3& max) const override;

 private:
  Vector3 normal_;
  float distance_;
};

// An axis-aligned solid box. It is moved through CollisionSystem::UpdateBox
// while registered, so that query caches see the change.
class BoxCollideable : public Collideable {
 public:
  BoxCollideable(const void* owner, uint32_t category, const Vector3& min, const Vector3& max);

  bool IntersectSegment(const Vector3& from, const Vector3& delta, float& t, Vector3& normal) const override;
  bool GetBounds(Vector3& min, Vector3& max) const override;
  bool OverlapsBox(const Vector3& min, const Vector3& max) const override;
  void SetBox(const Vector3& min, const Vector3& max);

 private:
  Vector3 min_;
  Vector3 max_;
};

// Deletes a collideable (null is ignored).
void DeleteCollideable(Collideable* collideable);

// ---- model records: the least form the narrow phase reads (faces,
// spheres and tree nodes of a collision model) ----
// One triangle: three corners as x, y, z, then the material index (bits 0
// to 9, kNoMaterial for none) and the exposed-edge bits: edge k (corner k
// to corner k+1 mod 3) at bits 10 + 2k and 11 + 2k. The winding gives the
// front: normal = (p1 - p0) x (p2 - p0).
struct CFace {
  static constexpr uint16_t kNoMaterial = 0x3FF;
  static constexpr uint16_t kMaterialMask = 0x3FF;

  int16_t corner[3][3] = {};
  uint16_t bits = kNoMaterial;

  uint16_t GetMaterial() const { return bits & kMaterialMask; }
  Vector3 GetCorner(int k) const { return Vector3(corner[k][0], corner[k][1], corner[k][2]); }
};
static_assert(sizeof(CFace) == 20, "a face is 20 bytes, in memory as stored");

// A sphere: of a model, of a description, or struck by a query.
struct CollisionContact {
  static constexpr uint16_t kNoMaterial = 0xFFFF;

  Vector3 centre;
  float radius = 0.0f;
  uint32_t flags = 0;  // bit 0 solid; bits 2 and 3 further query classes
  uint16_t tag = 0;
  uint16_t material = kNoMaterial;
};

// A node of a model's box tree. A leaf holds faceCount faces from
// firstFace on; an inner node has two children. The box is closed and
// holds everything below the node.
struct CollisionNode {
  static constexpr uint16_t kLeaf = 0x0001;

  int16_t min[3] = {};
  int16_t max[3] = {};
  uint16_t flags = 0;
  uint16_t faceCount = 0;
  console::Ptr32<CFace> firstFace;
  console::Ptr32<CollisionNode> child[2];

  bool IsLeaf() const { return (flags & kLeaf) != 0; }
};
// ---- end of model records ----

// ---- collision instances: the least form the broadphase and the collision
// system need (the per-part members of the collision world) ----
class CollisionInstance : public BroadphaseOwner {
 public:
  static constexpr MemCategory kInstanceCategory = kMemCollCds;
  // State word.
  static constexpr uint32_t kActive = 0;
  static constexpr uint32_t kDisabled = 1;
  static constexpr uint32_t kDestroyed = 2;
  // Flags.
  static constexpr uint16_t kProbe = 0x0001;
  static constexpr uint16_t kAtRest = 0x0002;
  static constexpr uint16_t kReportsImpacts = 0x0004;
  static constexpr uint16_t kInStaticTree = 0x0008;
  static constexpr uint16_t kFrozen = 0x0010;
  // Category bits set by registration.
  static constexpr uint32_t kStatic = 0x1;
  static constexpr uint32_t kMoving = 0x2;

  CollisionInstance(Collideable* owner, const CollisionModel* part, const Matrix& world, uint32_t category,
                    uint32_t mask, const Symbol& name)
      : owner_(owner), part_(part), name_(name) {
    SetCategoryAndMask(category, mask);
    matrix_ = world;
    flags_ = kAtRest;
  }
  CollisionInstance(const CollisionInstance&) = delete;
  CollisionInstance& operator=(const CollisionInstance&) = delete;
  virtual ~CollisionInstance() = default;

  static void* operator new(size_t size) noexcept {
    Alloc::EnsureInit();
    return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kInstanceCategory);
  }
  static void operator delete(void* p) noexcept {
    if (p != nullptr) Alloc::s_defAllocator->Free(p);
  }

  // Different owners, and at least one of them moving.
  static bool CanPair(const CollisionInstance* a, const CollisionInstance* b) {
    return a->owner_ != b->owner_ && ((a->category_ | b->category_) & kMoving) != 0;
  }
  bool ShouldPair(const BroadphaseOwner* a, const BroadphaseOwner* b) const override {
    return CanPair(static_cast<const CollisionInstance*>(a), static_cast<const CollisionInstance*>(b));
  }
  void PairAdded(BroadphaseOwner*) override {}

  // A static instance never moves: zero velocities, its previous matrix is
  // its current one.
  virtual const Vector3& GetLinearVelocity() const { return Vector3::kZero; }
  virtual const Vector3& GetAngularVelocity() const { return Vector3::kZero; }
  virtual const Matrix& GetPreviousMatrix() const { return matrix_; }
  virtual void Rest() {}

  // Bits 28 to 30 are derived, for static instances only, from bits 6, 7
  // and 3.
  void SetCategoryAndMask(uint32_t category, uint32_t mask) {
    category &= 0x8fffffffu;
    if ((category & kStatic) != 0) {
      if ((category & 0x40) != 0) category |= 0x10000000u;
      if ((category & 0x80) != 0) category |= 0x20000000u;
      if ((category & 0x8) != 0) category |= 0x40000000u;
    }
    category_ = category;
    mask_ = mask;
  }

  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  Collideable* GetOwner() const { return owner_.get(); }
  const Matrix& GetMatrix() const { return matrix_; }
  void SetMatrix(const Matrix& m) { matrix_ = m; }
  BroadphaseEntry* GetBroadphaseEntry() const { return entry_.get(); }
  void SetBroadphaseEntry(BroadphaseEntry* entry) { entry_ = entry; }
  const CollisionModel* GetModelPart() const { return part_.get(); }
  uint32_t GetCategory() const { return category_; }
  uint32_t GetMask() const { return mask_; }
  const Symbol& GetName() const { return name_; }
  uint16_t GetFlags() const { return flags_; }
  void SetFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ | bits); }
  void ClearFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ & ~bits); }

 private:
  uint32_t state_ = kActive;
  console::Ptr32<Collideable> owner_;
  Matrix matrix_;
  console::Ptr32<BroadphaseEntry> entry_;
  console::Ptr32<const CollisionModel> part_;
  uint32_t category_ = 0;
  uint32_t mask_ = 0;
  Symbol name_;
  uint16_t flags_ = 0;
};

class MovingCollisionInstance : public CollisionInstance {
 public:
  MovingCollisionInstance(Collideable* owner, const CollisionModel* part, const Matrix& world, uint32_t category,
                          uint32_t mask, const Symbol& name, uint32_t userWord)
      : CollisionInstance(owner, part, world, category, mask, name), userWord_(userWord) {
    previous_ = world;
    SetFlags(kReportsImpacts);
  }

  const Vector3& GetLinearVelocity() const override { return linear_; }
  const Vector3& GetAngularVelocity() const override { return angular_; }
  const Matrix& GetPreviousMatrix() const override { return previous_; }
  void Rest() override {
    linear_ = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
    angular_ = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
    SetFlags(kAtRest);
  }

  void SetVelocities(const Vector3& linear, const Vector3& angular) {
    linear_ = linear;
    angular_ = angular;
  }
  uint32_t GetUserWord() const { return userWord_; }

 private:
  Vector3 linear_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 angular_{0.0f, 0.0f, 0.0f, 1.0f};
  Matrix previous_;
  uint32_t userWord_;
};

// The root box of a model's tree, as floats.
inline void GetCollisionModelExtents(Vector3& min, Vector3& max, const CollisionModel* model) {
  min = model != nullptr ? model->GetMin() : Vector3::kZero;
  max = model != nullptr ? model->GetMax() : Vector3::kZero;
}
// ---- end of collision instances ----


}  // namespace vrk
