// "service": a creature tends another for as long as that one needs it. It
// faces the target, plays "use_start", "use_loop" and "use_finish", runs a
// looping work sound, and every frame hands the target an amount of one of
// its two condition pools (A with 0x70004, B with 0x70002) until the target
// no longer takes it ("complete"), or the target is out of its senses
// ("abort"). NeedsService tells whether a target still needs tending.
//
// The service settings are the class's tune at kSettings: the service
// type (1 pool A, 2 pool B), the rate (pool units a second), the loop
// sound's name word and the turn rate (radians a second).
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace vrk {
class SoundInst;
}

namespace sp {

namespace ServiceTune {
inline constexpr uint32_t kSettings = 0x7E0;
inline constexpr uint32_t kType = 0x00;
inline constexpr uint32_t kRate = 0x04;
inline constexpr uint32_t kLoopSound = 0x08;
inline constexpr uint32_t kTurnRate = 0x0C;
}  // namespace ServiceTune

struct ServiceParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
};

class Service : public AIBehavior {
 public:
  enum State : int32_t { kStart = 0, kService = 1, kComplete = 2, kAbort = 3, kFinish = 4 };
  static constexpr int32_t kPoolA = 1;
  static constexpr int32_t kPoolB = 2;

  vrk::String GetTypeName() const override;  // "service"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  static const char* StateName(int32_t state);
  // Whether the pool's maximum and current value leave room to tend.
  static bool HasRoom(float maximum, float current) { return maximum - current > 0.001f; }

 private:
  void Enter(int32_t state);
  void SetLoopSound(const char* name);
  void Process(float dt);

  int32_t state_ = kStart;
  vrk::WeakRef target_;
  int32_t type_ = 0;
  float rate_ = 0.0f;
  float turnRate_ = 0.0f;
  vrk::SoundInst* loopSound_ = nullptr;
  vrk::Symbol loopSoundName_;
  const char* soundName_ = nullptr;
};

// Whether the target needs what the server's class hands out.
bool NeedsService(vrk::Creature* target, vrk::Creature* server);

vrk::Behavior* ServiceFactory(vrk::Creature* owner);

}  // namespace sp
