// The collision system: the collision world. One global system exists
// between InitCollision and ShutdownCollision (Create and Destroy are the
// same steps under the start-up sequence's names). It owns the sweep-and-
// prune broadphase in which active collision instances live, the list of
// moving instances, the static instance trees of loaded regions and cell
// groups, the default model and the default probe accelerator. The world
// queries (collision/WorldSweep.h, collision/Overlap.h) answer from these
// instances; they find nothing without a system.
#pragma once
#include <cstdint>

#include "collision/BoxTree.h"
#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/SweepAndPrune.h"
#include "collision/WorldSweep.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"

namespace vrk {

class ProbeAccelerator;
class String;

// CollisionSummary, what a query struck, is in collision/WorldSweep.h.

// A static instance tree's place in the system's list: what
// EndStaticBatch gives and RemoveStaticTree takes.
using StaticTreeHandle = console::Ptr32<BoxTree>*;

class CollisionSystem {
 public:
  static constexpr MemCategory kCategory = kMemCollManager;
  // The class word of the default model: the part of every probe instance.
  static constexpr uint32_t kDefaultModelClass = 11;

  // InitCollision and ShutdownCollision (a second Create keeps the first);
  // the collideables and instances stay their owners'.
  static CollisionSystem* Create();
  static void Destroy();
  // The global system, or null (also while it is being destroyed).
  static CollisionSystem* Get();

  // The broadphase pools, made before the system and destroyed after it.
  static void CreatePools();
  static void DestroyPools();

  CollisionSystem(const CollisionSystem&) = delete;
  CollisionSystem& operator=(const CollisionSystem&) = delete;

  Broadphase* GetBroadphase() const { return broadphase_; }
  const CollisionModel* GetDefaultModel() const { return defaultModel_; }
  ProbeAccelerator* GetDefaultProbe() const { return defaultProbe_; }
  // Which system this is: never the same for two systems, even at one
  // address.
  uint32_t GetGeneration() const { return generation_; }
  const List<console::Ptr32<MovingCollisionInstance>>& GetMovingInstances() const { return moving_; }
  const List<console::Ptr32<BoxTree>>& GetStaticTrees() const { return staticTrees_; }

  // Places a new instance in the world: a moving one (category bit 1) joins
  // the moving list; a static one (bit 0) joins the open static batch;
  // anything else gets its broadphase entry at its matrix now.
  void AddInstance(CollisionInstance* instance);
  // Takes an instance out of the moving list, the open batch and the
  // broadphase. A member of a static tree stays until its tree is removed:
  // false (reported) for one, and nothing changes.
  bool RemoveInstance(CollisionInstance* instance);

  // Static batches: while one is open, static instances are collected
  // instead of entering the broadphase, and closing it builds them into one
  // static instance tree. The handle is null when nothing was built (no
  // batch open, an empty one). Opening a batch while one is open keeps
  // collecting into the first (reported).
  void BeginStaticBatch();
  StaticTreeHandle EndStaticBatch();
  bool IsStaticBatchOpen() const { return pending_ != nullptr; }
  // Frees the tree of handle; a handle not in the list changes nothing.
  void RemoveStaticTree(StaticTreeHandle handle);

  // ---- Objects' collision (collision/CollisionRegistration.h) ----
  // The object's instances, one per part of chain with the same words:
  // the part with the primary bit (the last such) first, the others in
  // chain order. An object that has instances keeps them. Returns the
  // primary instance (null when it got none); the object is marked
  // registered in any case.
  CollisionInstance* AddObject(Collideable* object, const CollisionModel* chain, uint32_t category, uint32_t mask,
                               const String* name, uint32_t userWord);
  // One instance for part at the object's matrix for it, placed in the
  // world (AddInstance). Null for category 0 with mask 0.
  CollisionInstance* CreateInstance(Collideable* object, const CollisionModel* part, uint32_t category,
                                    uint32_t mask, const String* name, uint32_t userWord);
  void RemoveObject(Collideable* object);
  void DisableObject(Collideable* object);
  void EnableObject(Collideable* object);
  void FreezeObject(Collideable* object, bool freeze);
  // ---- end of objects' collision ----

  // The per-frame step of the global system (nothing without one): the
  // system's clock advances by dt and the moving instances are simulated
  // over it (collision/MovingSim.h).
  static void Update(float dt);
  float GetTime() const { return time_; }

 private:
  using InstanceArray = Array<console::Ptr32<CollisionInstance>>;

  CollisionSystem();
  ~CollisionSystem();
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  friend void InitCollision();
  friend void ShutdownCollision();

  // The static instance tree over a batch: each instance's root box placed
  // by its matrix; the members get the static-tree flag. Null for an empty
  // batch.
  static BoxTree* BuildStaticTree(const InstanceArray& batch);
  bool InStaticTree(const CollisionInstance* instance) const;
  // Objects' collision: the object's nodes off the moving list; instance
  // off the open batch and out of every static tree (leaves kept, empty).
  void RemoveMovingNodes(const Collideable* object);
  void LeaveStaticTrees(CollisionInstance* instance);

  List<console::Ptr32<MovingCollisionInstance>> moving_{kMemCollCdLists};
  Broadphase* broadphase_ = nullptr;
  CollisionModel* defaultModel_ = nullptr;
  ProbeAccelerator* defaultProbe_ = nullptr;
  List<console::Ptr32<BoxTree>> staticTrees_{kMemCollTerrTree};
  InstanceArray* pending_ = nullptr;
  uint32_t generation_ = 0;
  int timer_ = -1;  // the "Collision" timer, when there is a timing display
  float time_ = 0.0f;
};

// Start-up and shutdown: the pools, then the system with its broadphase,
// default model and default probe; and the reverse.
void InitCollision();
void ShutdownCollision();
// The frame's collision step (the system's Update).
void UpdateCollision(float dt);

}  // namespace vrk
