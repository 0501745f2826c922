// Scared states. "civilian_panic": a bystander cowers facing a threat,
// turns its back on it and runs about scared (a scared "guard") until ten
// seconds pass with no alarming event near it. "panic": a creature runs
// about scared for a time, and for as long as a spread bomb holds it.
// "jump_on_grenade": a soldier dives onto a live grenade, lies on it to
// smother the blast and dies prone when it goes off. The dive is played
// as the animation moves the creature (its root travel is not scaled to
// end on the grenade: the animation system does not report it).
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"

namespace sp {

struct CivilianPanicParams {
  AICore* core = nullptr;
  vrk::Vector3 threat;
};

class CivilianPanic : public AIBehavior {
 public:
  // Seconds without an alarming event near it after which it calms down.
  static constexpr float kCalmAfter = 10.0f;
  // Where a class's tune keeps the guard set-up of its panic.
  static constexpr uint32_t kGuardSetup = 0x8C0;

  vrk::String GetTypeName() const override;  // "civilian_panic"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  float GetCalmTime() const { return calm_; }
  // Whether an event of this kind at this distance alarms a creature whose
  // body section (the tune's first) is given.
  static bool Alarming(int32_t kind, float distance, const uint8_t* bodySection);

 private:
  void Process(float dt);

  vrk::Vector3 threat_;
  float calm_ = 0.0f;
};

struct PanicParams {
  AICore* core = nullptr;
  float duration = 0.0f;  // 0 or below: until the holds are let go
};

class Panic : public AIBehavior {
 public:
  static constexpr uint32_t kSpreadBombHold = aimsg::kSpreadBombHolds;
  static constexpr uint32_t kSpreadBombRelease = aimsg::kSpreadBombLets;
  // The tune word that lets a spread bomb hold the panic.
  static constexpr uint32_t kHeldBySpreadBomb = 0x8DC;

  vrk::String GetTypeName() const override;  // "panic"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  float GetTimeLeft() const { return timeLeft_; }
  int32_t GetHoldCount() const { return holds_; }

 private:
  void Process(float dt);

  float timeLeft_ = 0.0f;
  int32_t holds_ = 0;
};

class JumpOnGrenade : public AIBehavior {
 public:
  enum Step : int32_t { kIdle = 0, kDiving = 1, kLying = 2, kLingering = 3 };
  // The grenade counts as covered within this squared distance of the
  // creature's node 2 when the dive ends.
  static constexpr float kCoverSquared = 2500.0f;
  static constexpr int32_t kCoverNode = 2;
  static constexpr float kLinger = 1.0f;

  vrk::String GetTypeName() const override;  // "jump_on_grenade"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // GrenadeReactionParams

  int32_t GetStep() const { return step_; }
  bool HasExploded() const { return exploded_ != 0; }
  float GetDiveScale() const { return diveScale_; }

  // The factor on the dive's root motion that makes it end on the grenade:
  // the horizontal distance from the creature to the grenade over the
  // dive's forward travel. 1 (the motion as the animation gives it) for a
  // dive without forward travel.
  static float DiveScale(const vrk::Vector3& from, const vrk::Vector3& grenade, float travel);
  // Where a dive step from `before` that reached `after` ends with the
  // scale applied.
  static vrk::Vector3 ScaledStep(const vrk::Vector3& before, const vrk::Vector3& after, float scale);

 private:
  void Process(float dt);
  bool Hit(const vrk::CreatureMessage& message);
  void Die();

  int32_t step_ = kIdle;
  vrk::WeakRef grenade_;
  vrk::Vector3 grenadePosition_;
  uint8_t exploded_ = 0;
  float timer_ = 0.0f;
  float diveScale_ = 1.0f;
};

vrk::Behavior* CivilianPanicFactory(vrk::Creature* owner);
vrk::Behavior* JumpOnGrenadeFactory(vrk::Creature* owner);
vrk::Behavior* PanicFactory(vrk::Creature* owner);

}  // namespace sp
