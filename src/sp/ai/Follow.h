// "follow": a creature accompanies another (the core's follow target, named
// by message 0x7007E). After a "birth" appearance it runs after the target
// ("gotocreature") until it is near, idles while the target stays within
// the follow distance, plays a "turn" when it has idled long enough, and
// runs after the target again when it moves away. It never ends by itself.
//
// The follow settings are the class's tune at kSettings: the follow
// distance, the idle time and the birth effect's name word.
#pragma once
#include <cstdint>

#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"

namespace sp {

namespace FollowTune {
inline constexpr uint32_t kSettings = 0x7D0;
inline constexpr uint32_t kDistance = 0x00;
inline constexpr uint32_t kIdleTime = 0x04;
inline constexpr uint32_t kBirthEffect = 0x08;
}  // namespace FollowTune

// 0x7007E: the creature to follow (null: none).
struct FollowTargetNotice {
  static constexpr uint32_t kId = aimsg::kFollowTarget;
  static constexpr int32_t kMode = 0;
  vrk::Creature* creature = nullptr;
};

class Follow : public AIBehavior {
 public:
  enum State : int32_t { kStart = 0, kBirth = 1, kChase = 2, kIdle = 3, kIdleTurn = 4, kIdleError = 5 };

  vrk::String GetTypeName() const override;  // "follow"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetState() const { return state_; }
  static const char* StateName(int32_t state);
  // The state a finished child leads to (chaseFailed: the chase ended
  // with "failed"); the state itself when nothing follows.
  static int32_t AfterChild(int32_t state, bool chaseFailed);

 private:
  void Enter(int32_t state);
  void Process(float dt);
  float Distance() const;

  AICore* core3_ = nullptr;
  int32_t state_ = kStart;
  float followDistance_ = 0.0f;
  float idleTime_ = 0.0f;
  const char* birthEffect_ = nullptr;
  float idleTimer_ = 0.0f;
};

vrk::Behavior* FollowFactory(vrk::Creature* owner);

}  // namespace sp
