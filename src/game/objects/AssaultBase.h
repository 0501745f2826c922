// A team's base in a networked "at" or "tat" match ("assaultbase"): a
// generator with health that the other team shoots down. It registers as
// its team's base with the session, whose base object keeps the health in
// percent for every station: the master's creature takes the hits and
// writes its health back; on the other stations the local player's hits
// go to the master and the creature follows the object. Outside a network
// game it is a target that takes no hits.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

// The class record (12 bytes): the base's full health, its team (0 or 1)
// and its armour class.
struct AssaultBaseRecord {
  float maxHealth;
  int32_t team;
  int32_t armourClass;
};
static_assert(sizeof(AssaultBaseRecord) == 12);

// The record at p when it lies in the extent, its health is above 0 and
// finite and its team 0 or 1; null (reported) otherwise.
const AssaultBaseRecord* CheckAssaultBaseRecord(const void* p, const vrk::RecordExtent& extent);

class AssaultBase : public vrk::Behavior {
 public:
  // Added to the creature's collision category: shots find it.
  static constexpr uint32_t kCategory = 0x100000;
  static constexpr int32_t kMapIcon = 52;
  // The damage type that never hurts a base.
  static constexpr int32_t kIgnoredDamageType = 7;

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  int32_t GetTeam() const { return team_; }
  float GetHealth() const { return health_; }
  float GetMaxHealth() const { return maxHealth_; }
  // The health in whole percent, rounded up (a base with any health left
  // shows at least 1), at most 100.
  int32_t HealthPct() const;

 private:
  bool TakeDamage(const vrk::CreatureMessage& message);
  void Lose(float amount);
  // The duplica's health follows the base object's percentage.
  void Follow();

  int32_t team_ = 0;
  int32_t armourClass_ = 0;
  float maxHealth_ = 1.0f;
  float health_ = 1.0f;
  bool registered_ = false;
};

vrk::Behavior* AssaultBaseFactory(vrk::Creature* owner);

}  // namespace game
