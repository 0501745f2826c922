// The bases of the AI's gun fighting. A combat parent switches between
// small children that all work on the core's CombatActorStateData: the
// combat bases carry the range settings, a movement request and the
// parent; the gun behaviour base is what a single trigger pull (gun_shoot)
// derives from, with the flag that says whether its Shutdown clears the
// upper-body layer. The burst and hit-ration rules every trigger pull
// follows are here as plain functions.
#pragma once
#include <cstdint>

#include "sp/ai/AIBehavior.h"
#include "sp/variants/CombatServices.h"

namespace sp {

class CombatActorStateData;
struct SharedRangeData;

// The creation record of the combat children.
struct CombatParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  const SharedRangeData* settings = nullptr;
  MoveRequest* moveRequest = nullptr;  // always null from the callers
  vrk::Behavior* parent = nullptr;
};

class CombatBehaviorBase : public AIBehavior {
 public:
  ~CombatBehaviorBase() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;  // not handled
  void Initialise(const void* parameters) override;                   // CombatParams
  // Replaces the movement request with a fresh one.
  virtual void BeginAttack();

  const SharedRangeData* Settings() const { return settings_; }
  MoveRequest* Move() const { return move_; }

 protected:
  const SharedRangeData* settings_ = nullptr;
  MoveRequest* move_ = nullptr;
};

class RangedCombatBase : public CombatBehaviorBase {
 public:
  void Initialise(const void* parameters) override;
  // Also ends a burst in progress: the pause between bursts starts.
  void BeginAttack() override;

  vrk::Behavior* Parent() const { return parent_; }

 protected:
  vrk::Behavior* parent_ = nullptr;
};

// The base of the trigger pulls: attaches and sets the restore-layer flag.
class GunBehaviorBase : public AIBehavior {
 public:
  void Initialise(const void* parameters) override;  // AIParams first
  void SetRestoreLayerFlag(uint8_t value) { restoreLayer_ = value; }
  uint8_t RestoreLayerFlag() const { return restoreLayer_; }

 protected:
  uint8_t restoreLayer_ = 1;
};

// Stores value as the restore-layer flag of a trigger pull ("gun_shoot",
// "missile_shoot"); any other behaviour is left alone.
void SetRestoreLayer(vrk::Behavior* behaviour, uint8_t value);

// ---- the rules of bursts and hits ----

// The current weapon's burst record in the weapon set (its further words:
// burst size minimum and maximum, pause between bursts minimum and
// maximum as float bits); false when the set has no current weapon.
struct BurstRecord {
  int32_t minimum = 1;
  int32_t maximum = 1;
  float pauseMinimum = 0.0f;
  float pauseMaximum = 0.0f;
};
bool CurrentBurstRecord(const AICore& core, BurstRecord& record);
// A random pause between bursts of the record.
float BurstPause(const BurstRecord& record);

// A new burst's size: minimum + random mod (maximum - minimum + 1), as a
// signed byte.
int32_t DrawBurstSize(int32_t minimum, int32_t maximum, uint32_t random);
// The bookkeeping of one trigger pull: a new burst when none is left (cut
// to the clip plus clipLimit when that is not negative), a round taken
// from the clip (below 0: the pull fires dry), one pull less in the burst.
void CountTriggerPull(CombatActorStateData& state, const BurstRecord& record, int32_t clipLimit, uint32_t random);
// The hit ration of one shot: true for a forced miss. Below the fire rate
// the hits come at most hitRate a second out of the accumulator.
bool RationHit(float& accumulator, float hitRate, float fireRate);
// Whether a pull opens the fight with a warning shot: the mode is on, no
// burst of the sequence has been fired, it is the first pull from a full
// clip and the target is on side 0.
bool IsWarningShot(int32_t mode, int32_t burstsFired, int32_t rounds, int32_t clipSize, int32_t targetSide);

// The weapon AI record's values (0 for a record not given).
int32_t AttackKind(const uint8_t* weaponData);
float FireRate(const uint8_t* weaponData);
float HitRate(const uint8_t* weaponData);
float WeaponMaxRange(const uint8_t* weaponData);
float WeaponLingerTime(const uint8_t* weaponData);
// The counts of the records are bounded as they are read, so that the
// arithmetic on them (a clip less one, the clip plus the bursts' limit)
// cannot overflow: a negative count is -1 (none, or no limit), any other
// at most kMostRounds (rounds, pulls) or kMostBursts.
inline constexpr int32_t kMostRounds = 9999;
inline constexpr int32_t kMostBursts = 9999;
int32_t BoundedCount(int32_t count, int32_t most);
int32_t ClipSize(const uint8_t* weaponData);

// The attack pattern's values (no limit and no reload time without one).
int32_t MaxBursts(const uint8_t* attackPattern);
float ReloadTime(const uint8_t* attackPattern);

}  // namespace sp
