// Scared states. "civilian_panic": a bystander cowers facing a threat,
// turns its back on it and runs about scared (a scared "guard") until ten
// seconds pass with no alarming event near it. "panic": a creature runs
// about scared for a time, and for as long as a spread bomb holds it.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"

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
  static constexpr uint32_t kSpreadBombHold = 0x70082;
  static constexpr uint32_t kSpreadBombRelease = 0x70083;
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

vrk::Behavior* CivilianPanicFactory(vrk::Creature* owner);
vrk::Behavior* PanicFactory(vrk::Creature* owner);

}  // namespace sp
