// Proximity sensors: a box of a fixed radius around a creature in one of
// the game's proximity sets (sweep-and-prune pair finders). A sensor is a
// trigger (mines, dispatchers, gas clouds), an activator (the player,
// vehicles) or both; pairs form only between a trigger and an activator of
// different creatures, and trigger objects poll the creatures that overlap
// them instead of searching the world. The AI's creatures are swept
// sensors: only a sweeping trigger (a damage volume that hurts every
// creature inside) finds them, so they set off no mine or pickup.
#pragma once
#include <cstdint>

#include "collision/SweepAndPrune.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"

namespace vrk {
class Creature;
}  // namespace vrk

// One proximity set.
class ProximitySet {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCollNBody;

  ProximitySet();
  ~ProximitySet();
  ProximitySet(const ProximitySet&) = delete;
  ProximitySet& operator=(const ProximitySet&) = delete;

  vrk::Broadphase* GetPairs() const { return pairs_; }

 private:
  vrk::Broadphase* pairs_ = nullptr;
};

class ProximitySensor : public vrk::BroadphaseOwner {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlanner;
  static constexpr uint32_t kTrigger = 0x1;
  static constexpr uint32_t kActivator = 0x2;
  static constexpr uint32_t kSwept = 0x4;
  static constexpr uint32_t kSweeper = 0x8;

  // A sensor registered in the set at once, around the creature's position.
  static ProximitySensor* Create(ProximitySet* set, vrk::Creature* creature, uint32_t flags, float radius);
  ProximitySensor(ProximitySet* set, vrk::Creature* creature, uint32_t flags, float radius);
  // Leaves the set.
  virtual ~ProximitySensor();
  ProximitySensor(const ProximitySensor&) = delete;
  ProximitySensor& operator=(const ProximitySensor&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Not for one creature's own sensors; otherwise a trigger and an
  // activator, or a sweeper and a swept sensor.
  bool ShouldPair(const vrk::BroadphaseOwner* self, const vrk::BroadphaseOwner* other) const override;
  void PairAdded(vrk::BroadphaseOwner*) override {}

  // The box moved to the creature's current position.
  void UpdateBounds();
  // Appends the creature, or the sensor, of every pair (boxes overlapping
  // on every axis).
  void CollectOverlappingCreatures(vrk::Array<vrk::Creature*>& out) const;
  void CollectOverlappingSensors(vrk::Array<ProximitySensor*>& out) const;

  vrk::Creature* GetCreature() const { return creature_; }
  uint32_t GetFlags() const { return flags_; }
  float GetRadius() const { return radius_; }

 private:
  vrk::AxisBox Box() const;
  template <class Visit>
  void ForEachPair(Visit visit) const;

  ProximitySet* set_;
  vrk::Creature* creature_;
  float radius_;
  uint32_t flags_;
  vrk::BroadphaseEntry* proxy_ = nullptr;
};

// The game-wide set of triggers (mines, dispatchers, gas clouds),
// activators (the player, vehicles) and the AI's swept creatures; null
// until the game installs one.
ProximitySet* GetTriggerProximitySet();
void SetTriggerProximitySet(ProximitySet* set);
