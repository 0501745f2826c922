// "gun_run_shoot": keeps firing bursts with the upper body, paced by the
// combat state's cooldown and burst counters, while the body does
// something else (moves, or holds a pose). Each trigger pull is a child of
// the weapon's attack kind (a gun's is gun_shoot). When the burst is used
// up, the clip is empty, the target is gone or out of the weapon's range,
// it lingers a moment and finishes; its Shutdown starts the pause between
// bursts.
#pragma once
#include <cstdint>

#include "sp/ai/AIBehavior.h"

namespace sp {

struct SharedRangeData;

struct GunRunShootParams {
  AICore* core = nullptr;
  const SharedRangeData* settings = nullptr;
  int32_t throwTarget = 0;
};

// The trigger behaviour of an attack kind: "gun_shoot" for kind 0; the
// missile and lob kinds have none yet; null for any other.
const char* TriggerBehaviour(int32_t attackKind);

// Whether the creature may pull the trigger now (see the rules in the
// source).
struct MayFireInputs {
  bool targetAlive = false;
  bool aimPoint = false;
  float aimError = 0.0f;
  float targetDistance = 0.0f;
  float closeRange = 0.0f;
  float farAimTolerance = 0.0f;
  int32_t rounds = 0;
  int32_t dryFireAllowance = 0;
  int32_t maxBursts = -1;
  int32_t burstsFired = 0;
  bool holdFire = false;
};
bool MayFire(const MayFireInputs& in);

class GunRunShoot : public AIBehavior {
 public:
  vrk::String GetTypeName() const override;  // "gun_run_shoot"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  bool IsStopping() const { return stopping_ != 0; }

 private:
  void Process(float dt);
  void BeginStopping();
  bool CanFire() const;
  void PullTrigger();
  void PlayReady();

  const SharedRangeData* settings_ = nullptr;
  uint8_t holdFire_ = 0;
  const uint8_t* weaponData_ = nullptr;
  uint8_t stopping_ = 0;
  float stopTimer_ = 0.0f;
  uint8_t noWeapon_ = 0;
  int32_t throwTarget_ = 0;
};

vrk::Behavior* GunRunShootFactory(vrk::Creature* owner);

}  // namespace sp
