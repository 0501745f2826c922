// TopLevelAI ("toplevelai"): the main behaviour, the brain, of every AI
// creature. It is made when the creature is born from its class and holds
// the AICore that all the creature's AI behaviours work on; it answers the
// questions other objects ask an AI (its side, its condition pools, whether
// a point lies in its guard zones, how it reacts to a grenade, which impact
// a hit on it makes), owns the creature's weapons, and renews the
// creature's watchable entry when its allegiance changes. The activities
// (idle, combat, death...) run as children in the creature's behaviour
// chain; every message the brain does not consume it reports as not
// handled, so it goes on down the chain.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"

class ProximitySensor;

namespace sp {

// Sides from the tune's enumerated side.
int32_t SideFromTune(int32_t enumerated);
// The side flag of a side (1 friendly kinds, 0 hostile kinds, -1 when the
// side leaves it as it was).
int32_t SideFlagOf(int32_t side);

// The base of the brain: the message handling that does not need the whole
// record (weapon requests, the killed notice, out of world, lip-sync, the
// entity and animation-name queries).
class TopLevelAIBase : public AIBehavior {
 public:
  ~TopLevelAIBase() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // The four condition pools {A max, A, B max, B}.
  virtual float* GetConditionPools() = 0;
  virtual float* GetConditionPoolsForWrite() { return GetConditionPools(); }

 protected:
  // The message gate of a dead brain: only these pass.
  static bool PassesDeadGate(uint32_t id);
  virtual AICore& Core() = 0;
};

class TopLevelAI : public TopLevelAIBase {
 public:
  TopLevelAI();
  ~TopLevelAI() override;

  vrk::String GetTypeName() const override;  // "toplevelai"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  float* GetConditionPools() override { return core_.pools; }

  AICore& GetAICore() { return core_; }
  bool IsReady() const { return ready_; }
  float GetAliveTime() const { return aliveTime_; }
  int32_t GetSideFlag() const { return sideFlag_[0]; }
  int32_t GetGuardZoneCount() const { return static_cast<int32_t>(guardZones_.size()); }

  // The brain of a creature, or null when its main behaviour is not one.
  static TopLevelAI* Of(const vrk::Creature* creature);

  // Where the creature was placed (a reviving creature comes back there).
  const vrk::Vector3& GetSavedPosition() const { return savedPosition_; }
  const vrk::Vector3& GetSavedOrientation() const { return savedOrientation_; }
  // The class resource's revive words: the creature comes back after its
  // death, and waits for the revive signal first.
  bool RevivesAfterDeath() const;
  bool RevivesOnSignal() const;
  // Once per life: true the first time a death asks (the script's death
  // event is raised then).
  bool TakeDeathEvent();
  // Back to life as placed: health and reserve full, active, the side, the
  // death value and the sighting reaction from the class again, a new set
  // of weapons.
  void Revive();

 protected:
  AICore& Core() override { return core_; }

 private:
  void ChangeAllegiance(int32_t value);
  void GrenadeReaction(game::GrenadeThreatQuery& query);
  int32_t ImpactKind(int32_t current) const;
  bool PointInGuardZones(const vrk::Vector3& point) const;
  void SetUpGuardZones();
  void SendDomination(int32_t value);
  void ReleaseHazardSensor();

  AICore core_;
  bool ready_ = false;
  int32_t longRange_ = 0;
  int32_t sideFlag_[2] = {0, 0};
  float timeScaleFactor_ = 1.0f;
  int32_t deathValue_ = 0;
  uint8_t deathPending_ = 1;
  vrk::Vector3 homeOrientation_;
  vrk::Vector3 savedPosition_;
  vrk::Vector3 savedOrientation_;
  float classFloat_ = 0.0f;
  vrk::Vector3 returnPosition_;
  vrk::Vector3 zoneMin_;
  vrk::Vector3 zoneMax_;
  vrk::List<vrk::WeakRef> guardZones_{vrk::kMemAI};
  int32_t sightingReactionMode_ = 0;
  float aliveTime_ = 0.0f;
  vrk::List<vrk::WeakRef> dominationListeners_{vrk::kMemCreature};
  vrk::WeakRef dominator_;
  // Where the damage volumes that hurt every creature inside find it.
  ProximitySensor* hazardSensor_ = nullptr;
};

vrk::Behavior* TopLevelAIFactory(vrk::Creature* owner);

}  // namespace sp
