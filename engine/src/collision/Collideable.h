// Collideables: what takes part in collision. A collideable is an object
// of the world that the collision system talks to: it keeps the collision
// instances made for the parts of its collision model (one per part,
// primary first) and answers for its parts' matrices and motion. The world
// queries meet it only through those instances.
//
// Collision instances are the per-part members of the collision world: a
// CollisionInstance for a part that never moves on its own, a
// MovingCollisionInstance for one the simulation moves.
#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/SweepAndPrune.h"
#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "foundation/KeywordSet.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

// Category word bits that registration sets.
inline constexpr uint32_t kCollStatic = 0x1;
inline constexpr uint32_t kCollMoving = 0x2;

class CollisionInstance;
class CollisionModel;
struct CollisionSummary;
struct CollisionSummaryPair;

// A corrected pose the simulation hands back to a collideable: the new root
// matrix, the velocities, and the frame's impacts of the object (a summary
// pair each, the object's side first).
struct SimulatedMotion {
  Matrix root;
  Vector3 linear;
  Vector3 angular;
  const CollisionSummaryPair* impacts = nullptr;
  int32_t impactCount = 0;
};

class Collideable {
 public:
  static constexpr MemCategory kCategory = kMemCollMisc;
  static constexpr MemCategory kListCategory = kMemCollCdLists;
  // State bits.
  static constexpr uint8_t kRegistered = 0x01;
  // The most instances a collideable keeps (the count is a byte).
  static constexpr int32_t kMaxInstances = 255;

  Collideable() = default;
  Collideable(const Collideable&) = delete;
  Collideable& operator=(const Collideable&) = delete;
  // Deletes the object's collision instances (out of the world first while
  // there is a collision system) and lets the handle die: weak references
  // read null from then on.
  virtual ~Collideable();

  // ---- the object's side ----
  // The world matrix of the part named by its part word (bone id, second
  // id); identity unless the object says otherwise.
  virtual void GetPartMatrix(const int16_t* part, Matrix& out);
  // The part's velocities (units and radians per second) from its previous
  // matrix and its pose now over the step; false when it does not move this
  // frame (the default).
  virtual bool GetPartMotion(const int16_t* part, Vector3& linear, Vector3& angular, const Matrix& previous, float dt);
  // The simulation's corrected pose, the frame's contacts (a summary pair
  // per other object touched, the object's side first, earliest first) and
  // each impact (true asks for the object's own reaction); nothing by
  // default.
  virtual void ApplySimulatedMotion(const SimulatedMotion& motion);
  virtual void OnContacts(const CollisionSummaryPair* contacts, int32_t count);
  virtual bool OnImpact(const CollisionSummary& summary, Vector3& out);
  // The object's kind (a creature is 3).
  virtual int32_t GetKind() const;

  Handle GetHandle() const { return handle_; }
  Handle& HandleField() { return handle_; }
  uint8_t GetStateBits() const { return stateBits_; }
  bool IsRegistered() const { return (stateBits_ & kRegistered) != 0; }
  void SetRegistered(bool on) {
    stateBits_ = static_cast<uint8_t>(on ? stateBits_ | kRegistered : stateBits_ & ~kRegistered);
  }

  // The instances, primary first: count receives how many. With fewer than
  // two the list is the one pointer word itself.
  const console::Ptr32<CollisionInstance>* GetInstances(int32_t& count) const;
  CollisionInstance* GetFirstInstance() const;
  // Stores a copy of count instance pointers in order; false (the list left
  // empty) for more than kMaxInstances or when memory is short.
  bool SetInstances(CollisionInstance* const* instances, int32_t count);
  void ClearInstances();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Handle handle_ = 0;
  uint8_t stateBits_ = 0;
  uint8_t instanceCount_ = 0;
  // Count 0: null; 1: the instance; 2 or more: the address of an array of
  // them.
  console::Ptr32<CollisionInstance> instances_;
};

// Deletes a collideable (null is ignored).
void DeleteCollideable(Collideable* collideable);

// One constraint plane an impact gives a moving instance for the frame.
struct CollisionConstraint {
  Vector3 normal;
  float a = 0.0f;
  float b = 0.0f;
};

class CollisionInstance : public BroadphaseOwner {
 public:
  static constexpr MemCategory kInstanceCategory = kMemCollCds;
  // State word.
  static constexpr uint32_t kActive = 0;    // in the broadphase or a static tree
  static constexpr uint32_t kDisabled = 1;
  static constexpr uint32_t kDestroyed = 2;
  // Flags.
  static constexpr uint16_t kProbe = 0x0001;  // a probe accelerator's: not simulated
  static constexpr uint16_t kAtRest = 0x0002;
  static constexpr uint16_t kReportsImpacts = 0x0004;
  static constexpr uint16_t kInStaticTree = 0x0008;
  static constexpr uint16_t kFrozen = 0x0010;
  // Category bits that registration sets.
  static constexpr uint32_t kStatic = kCollStatic;
  static constexpr uint32_t kMoving = kCollMoving;

  // Active and at rest, with the name (counted), the words set through
  // SetCategoryAndMask and a copy of the matrix.
  CollisionInstance(Collideable* owner, const CollisionModel* part, const Matrix& world, uint32_t category,
                    uint32_t mask, const Symbol& name);
  CollisionInstance(const CollisionInstance&) = delete;
  CollisionInstance& operator=(const CollisionInstance&) = delete;
  virtual ~CollisionInstance();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Whether two instances may meet at all: different owners, and at least
  // one of them moving.
  static bool CanPair(const CollisionInstance* a, const CollisionInstance* b);
  // The broadphase pairs instances by the same rule.
  bool ShouldPair(const BroadphaseOwner* a, const BroadphaseOwner* b) const override {
    return CanPair(static_cast<const CollisionInstance*>(a), static_cast<const CollisionInstance*>(b));
  }
  void PairAdded(BroadphaseOwner*) override {}
  // Whether the category of either meets the mask of the other.
  static bool WordsMeet(const CollisionInstance* a, const CollisionInstance* b);
  // Weights of the axes: (1, 1, 0) for every instance.
  Vector3 GetAxisWeights() const { return Vector3(1.0f, 1.0f, 0.0f); }

  // A static instance never moves: zero velocities, its previous matrix is
  // its matrix, it has no frame contacts, constraint slots or user word.
  virtual Vector3& GetLinearVelocity();
  virtual const Vector3& GetLinearVelocity() const;
  virtual Vector3& GetAngularVelocity();
  virtual const Vector3& GetAngularVelocity() const;
  virtual Matrix& GetPreviousMatrix();
  virtual const Matrix& GetPreviousMatrix() const;
  virtual uint32_t& GetFrameContactWord();
  virtual CollisionConstraint* GetConstraintSlots();
  virtual uint32_t GetUserWord() const;
  // Stops the instance (a moving one only).
  virtual void Rest();

  // Stores the category without bits 28 to 30, derived again for a static
  // one (collision/Collideable.h DeriveCategory), and the mask as given.
  void SetCategoryAndMask(uint32_t category, uint32_t mask);

  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  Collideable* GetOwner() const { return owner_.get(); }
  const Matrix& GetMatrix() const { return matrix_; }
  void SetMatrix(const Matrix& m) { matrix_ = m; }
  BroadphaseEntry* GetBroadphaseEntry() const { return entry_.get(); }
  void SetBroadphaseEntry(BroadphaseEntry* entry) { entry_ = entry; }
  const CollisionModel* GetModelPart() const { return part_.get(); }
  void SetModelPart(const CollisionModel* part) { part_ = part; }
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
  static constexpr int32_t kConstraintSlots = 10;
  static constexpr MemCategory kConstraintCategory = kMemCollCdConstr;

  // As a static instance, then the user word, velocities at rest, the
  // previous matrix the matrix, the constraint slots, and impact reports.
  MovingCollisionInstance(Collideable* owner, const CollisionModel* part, const Matrix& world, uint32_t category,
                          uint32_t mask, const Symbol& name, uint32_t userWord);
  ~MovingCollisionInstance() override;

  Vector3& GetLinearVelocity() override { return linear_; }
  const Vector3& GetLinearVelocity() const override { return linear_; }
  Vector3& GetAngularVelocity() override { return angular_; }
  const Vector3& GetAngularVelocity() const override { return angular_; }
  Matrix& GetPreviousMatrix() override { return previous_; }
  const Matrix& GetPreviousMatrix() const override { return previous_; }
  uint32_t& GetFrameContactWord() override { return frameContacts_; }
  CollisionConstraint* GetConstraintSlots() override { return constraints_.get(); }
  uint32_t GetUserWord() const override { return userWord_; }
  // Both velocities to (0, 0, 0, 1), and at rest.
  void Rest() override;

  void SetVelocities(const Vector3& linear, const Vector3& angular) {
    linear_ = linear;
    angular_ = angular;
  }

 private:
  Vector3 linear_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 angular_{0.0f, 0.0f, 0.0f, 1.0f};
  Matrix previous_;
  uint32_t frameContacts_ = 0;
  console::Ptr32<CollisionConstraint> constraints_;
  uint32_t userWord_;
};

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
