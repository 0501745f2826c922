// "use_electrical_storm": a creature charges up an electrical storm and
// lets it go, hurting every hostile creature around it. It first walks
// into range of its target (to a planner node it holds while it goes),
// charges for a random time with an effect on it, then releases the storm
// with a second effect: each hostile creature within the damage radius
// takes 100 damage of kind 5 and shows the victim effect. A hit while it
// charges lengthens the charge and plays a hit reaction. The range-combat
// ready state starts it against a close target; the core's storm cooldown
// keeps it from coming again too soon.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace vrk {
struct CreatureMessage;
}

namespace sp {

// The storm's words in the creature's tune record.
namespace AIStormOffset {
inline constexpr uint32_t kAllowed = 0x1E4;        // word: 1 sets AI flag 3
inline constexpr uint32_t kEmpThreshold = 0x1E8;   // seconds since the last EMP hit
inline constexpr uint32_t kCooldownMin = 0x1EC;
inline constexpr uint32_t kCooldownMax = 0x1F0;
inline constexpr uint32_t kChargeMin = 0x1F4;
inline constexpr uint32_t kChargeMax = 0x1F8;
inline constexpr uint32_t kNearDistance = 0x1FC;   // while cooling down, only nearer
inline constexpr uint32_t kFarDistance = 0x200;
inline constexpr uint32_t kRange = 0x204;          // it charges once this near
inline constexpr uint32_t kDamageRadius = 0x208;
inline constexpr uint32_t kChargeBonus = 0x20C;    // charge lengthened per share of health lost
inline constexpr uint32_t kEmpCooldown = 0x210;    // the shot cooldown an EMP hit sets
inline constexpr uint32_t kChargeEffect = 0x214;   // name word, then its node
inline constexpr uint32_t kReleaseEffect = 0x21C;
inline constexpr uint32_t kVictimEffect = 0x224;
}  // namespace AIStormOffset

inline constexpr uint32_t kAIFlagStormAllowed = 1u << 3;
inline constexpr float kStormDamage = 100.0f;
inline constexpr int32_t kStormDamageKind = 5;

// Whether the ready state uses the storm now: allowed by the class, EMP
// reserve left, no EMP hit for longer than the threshold, and the target
// within the far distance (within the near one while the cooldown runs).
bool StormWanted(uint32_t aiFlags, float empReserve, float empClock, float threshold, float d2, float nearDistance,
                 float farDistance, float cooldown);
// How much longer a hit of amount makes a charge of total seconds.
float StormChargeBonus(float bonus, float total, float amount, float maxHealth);

class UseElectricalStorm : public AIBehavior {
 public:
  enum State : int32_t { kApproach = 0, kCharge = 1, kRelease = 2, kHitReaction = 3, kFinish = 4 };
  static constexpr float kReleaseTime = 1.0f;

  ~UseElectricalStorm() override;
  vrk::String GetTypeName() const override;  // "use_electrical_storm"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // AIParams
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  int32_t GetSavedState() const { return savedState_; }
  float GetChargeTimer() const { return chargeTimer_; }
  float GetChargeTotal() const { return chargeTotal_; }

 private:
  void StartApproach();
  void Process(float dt);
  bool StateDone(float dt);
  void StartCharge();
  void Release();
  void Finish();
  bool OnDamage(const vrk::CreatureMessage& message);
  void Play(const char* name, int32_t loops);
  void RestartEffect(uint32_t nameOffset);
  void StopEffect();
  void ReleaseNode();
  float Tune(uint32_t offset, float hi) const;

  int32_t state_ = kApproach;
  int32_t savedState_ = kApproach;
  float chargeTimer_ = 0.0f;
  float chargeTotal_ = 0.0f;
  vrk::WeakRef effect_;
  int16_t node_ = -1;
};

vrk::Behavior* UseElectricalStormFactory(vrk::Creature* owner);

}  // namespace sp
