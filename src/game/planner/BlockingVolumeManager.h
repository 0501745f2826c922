// Blocking volumes: the collision shapes of barriers, physical objects and
// vehicles that travellers treat as obstacles of given kinds (bits 0x01 ..
// 0x10; 0x02 also counts as cover). The manager keeps every volume in a
// broad-phase box set of its own and answers whether a sphere, a body or a
// swept body is blocked; adding or removing a volume recomputes the
// blocking bits of the node-graph links around it and, for cover volumes,
// the cover maps of the nodes around it.
//
// The queries share one probe entry of the box set, so they must not
// interleave (checked in debug builds).
#pragma once
#include <cstdint>

#include "collision/CollisionModel.h"
#include "collision/SweepAndPrune.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "game/planner/PlanNodeDatabase.h"

namespace vrk {
class Creature;
}  // namespace vrk

class BlockingVolumeManager;

class BlockingVolume : public vrk::BroadphaseOwner {
 public:
  static constexpr uint32_t kCreatureVolume = 0;
  static constexpr uint32_t kProbeVolume = 2;

  // identity: the creature, or for a volume without one the volume itself.
  BlockingVolume(BlockingVolumeManager* manager, uint32_t kind, const void* identity)
      : manager_(manager), kind_(kind), identity_(identity) {}
  virtual ~BlockingVolume() = default;

  // Volumes of one creature never pair, nor two creature volumes: only a
  // creature volume and the probe.
  bool ShouldPair(const vrk::BroadphaseOwner* a, const vrk::BroadphaseOwner* b) const override;
  void PairAdded(vrk::BroadphaseOwner*) override {}
  // Debug drawing: yellow volumes; the probe is black and draws nothing.
  virtual vrk::Vector3 GetDebugColour() const;
  virtual void DebugDraw() const {}
  uint32_t GetKind() const { return kind_; }
  const void* GetIdentity() const { return identity_; }

 protected:
  BlockingVolumeManager* manager_;
  uint32_t kind_;
  const void* identity_;
};

class CreatureBlockingVolume : public BlockingVolume {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCollNBody;

  // A creature's volume: its matrix and its region's node database are
  // read from the creature on every Insert.
  CreatureBlockingVolume(BlockingVolumeManager* manager, vrk::Creature* creature, uint32_t kinds,
                         const vrk::CollisionModel* model, bool providesCover);
  // A volume of scenery without a creature: a fixed matrix and database.
  CreatureBlockingVolume(BlockingVolumeManager* manager, PlanNodeDatabase* database, const vrk::Matrix& world,
                         uint32_t kinds, const vrk::CollisionModel* model, bool providesCover);
  ~CreatureBlockingVolume() override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Enters the box set at the creature's current matrix and marks the
  // graph (nothing without a model or when already in).
  void Insert();
  // Leaves the box set and unmarks the graph (nothing when not in).
  void Remove();
  bool IsInserted() const { return entry_ != nullptr; }
  // The volume's collision model at its matrix, in draw mode 2.
  void DebugDraw() const override;

  const vrk::CollisionModel* GetModel() const { return model_; }
  const vrk::Matrix& GetInverse() const { return inverse_; }
  uint32_t GetKinds() const { return kinds_; }
  bool ProvidesCover() const { return providesCover_ != 0; }

 private:
  PlanNodeDatabase* CurrentDatabase() const;

  vrk::Creature* owner_ = nullptr;
  PlanNodeDatabase* fixedDatabase_ = nullptr;
  const vrk::CollisionModel* model_ = nullptr;
  vrk::BroadphaseEntry* entry_ = nullptr;
  vrk::Matrix world_;
  vrk::Matrix inverse_;
  uint32_t kinds_ = 0;
  uint8_t providesCover_ = 0;
};

class BlockingVolumeManager : public vrk::CategoryAllocated<BlockingVolumeManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // Sweep flags.
  static constexpr uint32_t kProbePlaced = 0x1;
  static constexpr uint32_t kBothWays = 0x2;

  BlockingVolumeManager();
  ~BlockingVolumeManager();
  BlockingVolumeManager(const BlockingVolumeManager&) = delete;
  BlockingVolumeManager& operator=(const BlockingVolumeManager&) = delete;

  CreatureBlockingVolume* AddVolume(vrk::Creature* creature, uint32_t kinds, const vrk::CollisionModel* model,
                                    bool providesCover);
  // Entries in the box set, the probe included.
  int32_t CountEntries() const;

  bool IsSphereBlocked(const vrk::Vector3& centre, uint32_t kinds, float radius);
  bool IsModelBlocked(const vrk::Vector3& position, const vrk::CollisionModel* model, uint32_t kinds);
  bool IsShapeBlocked(const vrk::Vector3& position, int32_t bodyKind, uint32_t kinds);
  uint32_t SweepSphere(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t kinds, uint32_t flags, float radius);
  uint32_t SweepModel(const vrk::Vector3& from, const vrk::Vector3& to, const vrk::CollisionModel* model,
                      uint32_t kinds, uint32_t flags);
  uint32_t SweepShape(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t kinds, int32_t bodyKind);
  uint32_t SweepPolyline(const PathPointList& points, uint32_t kinds, const vrk::CollisionModel* model,
                         uint32_t flags);
  uint32_t SweepPolylineForKind(const PathPointList& points, int32_t bodyKind);

  // Moves the probe to a world box (the queries read its pairs).
  void PlaceProbe(const vrk::AxisBox& box);

  vrk::Broadphase* GetBoxes() const { return boxes_; }

 private:
  friend class CreatureBlockingVolume;
  // The volumes the probe overlaps (in z too) whose kinds meet mask.
  template <class Visit>
  bool ForEachNear(uint32_t mask, Visit visit);

  vrk::Broadphase* boxes_ = nullptr;
  BlockingVolume* probe_ = nullptr;
  vrk::BroadphaseEntry* probeEntry_ = nullptr;
  vrk::AxisBox probeBox_;
  bool querying_ = false;
};

// The game's one manager (null before start-up made it).
BlockingVolumeManager* GetBlockingVolumeManager();
void SetBlockingVolumeManager(BlockingVolumeManager* manager);

// 0x1F for body kind 0, 0x12 for body kind 1, 0 for any other.
uint32_t PresetKindBits(int32_t bodyKind);

// Graph upkeep: set 1 adds a volume's kinds to the links (and cover) its
// box reaches, 0 removes them, 2 re-evaluates every kind.
void UpdateBlockingForModel(PlanNodeDatabase* database, const vrk::CollisionModel* model, const vrk::Matrix& world,
                            int32_t set, uint32_t kinds, bool providesCover);
void UpdateBlockingInBox(PlanNodeDatabase* database, const vrk::AxisBox& box, int32_t set, uint32_t kinds,
                         bool providesCover);

// The three shared collision shapes made at start-up.
class GameCollisionShape : public vrk::CategoryAllocated<GameCollisionShape> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCollNBody;
};
