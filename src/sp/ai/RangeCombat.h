// The ranged fight's decision states. "range_combat" is started by
// rangehunt with a target: it turns to the target, checks that the target
// can be fought from here (not too far, not too close, still hostile) and
// runs "range_combat_ready", which holds the weapon raised at the target
// and decides shot by shot when to fire through the trigger behaviour of
// the weapon's attack kind (gun_shoot for a gun). Both end with a result
// code their parent reads.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "sp/ai/CombatBases.h"

namespace vrk {
class SoundInst;
}

namespace sp {

// What the weapon's AI record holds for the ready state, in words the shot
// leaves free.
namespace AIReadyOffset {
inline constexpr uint32_t kUsesEnergy = 0x04;       // word: 1 fires only on EMP reserve
inline constexpr uint32_t kWindUpTime = 0x08;       // seconds
inline constexpr uint32_t kMinFireDistance = 0x0C;  // no shot nearer than this
inline constexpr uint32_t kWindUpSound = 0x40;      // name word
inline constexpr uint32_t kWindUpEffect = 0x54;     // name word
inline constexpr uint32_t kWindUpEffectNode = 0x58; // the owner's node it plays at
}  // namespace AIReadyOffset

// The tune's hold before a first shot.
namespace AIHoldOffset {
inline constexpr uint32_t kHoldMin = 0x10C;
inline constexpr uint32_t kHoldMax = 0x110;
inline constexpr uint32_t kExtraWindUpA = 0x114;
inline constexpr uint32_t kExtraWindUpB = 0x16C;
}  // namespace AIHoldOffset

// The clip is empty and no burst is under way (for the attack kinds that
// have a clip).
bool CombatReloadNeeded(const CombatActorStateData* state);

// Whether a target at squared distance d2 is out of range (2), too close
// (3) or can be fought (0): the fight's own range counts only for a
// creature without a leash; the close range is scaled against a target
// whose weapon is of class 2.
int32_t RangeVerdict(float d2, const SharedRangeData& settings, bool leashed, float weaponRange,
                     int32_t targetWeaponClass);
// The ready state's sight rule: the target seen and the line of fire clear
// now or within the tolerance; a throw needs neither.
bool SightAllowsFire(bool visible, float sinceVisible, bool clear, float sinceClear, float tolerance,
                     int32_t attackKind);

class RangeCombatReady : public RangedCombatBase {
 public:
  enum Mode : int32_t { kReadyMode = 0, kGun = 1, kMissile = 2, kLob = 3, kStorm = 4, kWindUp = 5, kHoldMode = 6 };
  enum Result : int32_t { kReload = 0, kLost = 1, kRunning = 2 };
  static constexpr float kIdleLimit = 2.0f;

  ~RangeCombatReady() override;
  vrk::String GetTypeName() const override;  // "range_combat_ready"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // CombatParams
  void Shutdown() override;

  int32_t GetResult() const { return result_; }
  int32_t GetMode() const { return mode_; }

 private:
  void Process(float dt);
  bool TargetValid() const;
  bool CanFire() const;
  void ChooseAction();
  // The storm instead of a shot, when it is wanted now.
  bool StartStorm();
  void StartFiringChild();
  void ResetCooldown();
  void LostSightTest();
  void PlayReady(const char* suffix);
  void DrawSightTolerance();
  void LoopSound(const char* name);
  void OnHit(const vrk::CreatureMessage& message);
  void OnWeaponChanged();
  void NotifyParentIdle();

  int32_t mode_ = kReadyMode;
  int32_t result_ = kRunning;
  uint8_t burstEnded_ = 0;
  uint8_t skipSightTest_ = 0;
  vrk::SoundInst* loopSound_ = nullptr;
  vrk::Symbol loopName_;
  float idleTime_ = 0.0f;
  float sightTolerance_ = 0.0f;
};

class RangeCombat : public RangedCombatBase {
 public:
  enum State : int32_t { kChoose = 0, kReady = 1, kDone = 3 };
  enum Result : int32_t {
    kRunning = 0, kNotHostile = 1, kOutOfRange = 2, kTooClose = 3, kReadyDone = 4, kReloadNeeded = 5
  };

  vrk::String GetTypeName() const override;  // "range_combat"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // CombatParams

  int32_t GetResult() const { return result_; }
  bool IsReadying() const { return state_ == kReady; }

 private:
  void Process(float dt);
  void Choose();
  bool TargetGone() const;
  bool AllegianceChanged(const vrk::CreatureMessage& message);

  int32_t state_ = kChoose;
  int32_t result_ = kRunning;
};

vrk::Behavior* RangeCombatReadyFactory(vrk::Creature* owner);
vrk::Behavior* RangeCombatFactory(vrk::Creature* owner);

}  // namespace sp
