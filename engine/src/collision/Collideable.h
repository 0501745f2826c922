// Collideables: the shapes that take part in the world queries. Each belongs
// to an owner object (the one a query may be told to ignore) as one of its
// parts, and carries a category word (what it is) and a mask word (what it
// collides with); a query only considers collideables whose category shares
// a bit with the query's mask.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/KeywordSet.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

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

// A keyword set that a model part carries: the part's properties, or one of
// its materials (game code reads "GameSurface" of a material).
class CollisionAttributeSet {
 public:
  static constexpr MemCategory kCategory = kMemCModelAttr;

  explicit CollisionAttributeSet(const KeywordSet& set) : set_(set) {}
  CollisionAttributeSet(const CollisionAttributeSet&) = delete;
  CollisionAttributeSet& operator=(const CollisionAttributeSet&) = delete;
  virtual ~CollisionAttributeSet();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  const KeywordSet& GetKeywordSet() const { return set_; }
  // Whether key holds a true boolean.
  bool GetBool(const Symbol& key) const { return set_.GetBool(key); }

 private:
  KeywordSet set_;
};

class CollisionMaterial : public CollisionAttributeSet {
 public:
  using CollisionAttributeSet::CollisionAttributeSet;
};

class CollisionPartProperties : public CollisionAttributeSet {
 public:
  using CollisionAttributeSet::CollisionAttributeSet;
};

// Makes the materials and part properties of model parts from their
// keyword sets; a game may put its own in place of the default.
class CollisionMaterialFactory {
 public:
  virtual ~CollisionMaterialFactory();
  virtual CollisionMaterial* CreateMaterial(const KeywordSet& set) const;
  virtual CollisionPartProperties* CreatePartProperties(const KeywordSet& set) const;

  // The factory used when none is given.
  static const CollisionMaterialFactory& GetDefault();
};

// Category word bits.
inline constexpr uint32_t kCollStatic = 0x1;
inline constexpr uint32_t kCollMoving = 0x2;
inline constexpr uint32_t kCollBlocksLight = 0x4;
inline constexpr uint32_t kCollBlocksSight = 0x8;
inline constexpr uint32_t kCollSolid = 0x40;
inline constexpr uint32_t kCollSolidEnd = 0x80;
inline constexpr uint32_t kCollStaticSolid = 0x10000000;  // derived for static instances

// The category and mask a model part gets from its properties (null: none).
void GetPartCategoryAndMask(const CollisionPartProperties* properties, uint32_t& category, uint32_t& mask);
// The stored form of a requested category: bits 28 to 30 dropped, then
// derived again for a static one from bits 6, 7 and 3.
uint32_t DeriveCategory(uint32_t category);

}  // namespace vrk
