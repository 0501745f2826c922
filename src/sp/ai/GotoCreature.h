// Going to a creature that may move. "gotocreature" walks (through a
// "gotopos" child) to a plan node near the target, keeps track of whether
// the target can still be seen, re-plans as the target moves away and ends
// when it arrives (result 0), has lost the target from sight (1) or cannot
// get there (2). The node it heads for is reserved in the creature's plan
// region so that two creatures do not stand on the same spot.
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

struct GotoCreatureParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  uint32_t flags = 0;  // bit 0: follow by sight
  vrk::Vector3 targetAtStart;
  float unused = 0.0f;
  float nearDistance = 0.0f;
  vrk::Symbol gait;
  int32_t sightParameter = 0;
};

// What a parent reads of a "gotocreature" (zeros for any other behaviour).
struct FollowInfo {
  int32_t result = 0;
  vrk::Vector3 goal;
  // From the goal towards the target's last-seen point; zero when both lie
  // within 12 units of each other.
  vrk::Vector3 towardsTarget;
};

class GotoCreature : public AIBehavior {
 public:
  static constexpr uint32_t kFollowBySight = 1;
  static constexpr int32_t kReached = 0;
  static constexpr int32_t kLost = 1;
  static constexpr int32_t kFailed = 2;

  vrk::String GetTypeName() const override;  // "gotocreature"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetResult() const { return result_; }
  bool IsVisible() const { return visible_ != 0; }
  static FollowInfo GetFollowInfo(const vrk::Behavior* behaviour);

 private:
  void CheckSight(float dt);
  bool StartWalking();
  void Repath();
  bool TooSteep() const;
  void Update(float dt);
  void End(int32_t result);

  vrk::WeakRef target_;
  uint32_t flags_ = 0;
  float nearDistance_ = 0.0f;
  vrk::Symbol gait_;
  int32_t sightParameter_ = 0;
  int32_t result_ = kReached;
  float sightTimer_ = FLT_MAX;
  float repathTimer_ = 0.0f;
  float climbTimer_ = FLT_MAX;
  vrk::Vector3 lastSeen_;
  vrk::Vector3 goal_;
  vrk::Vector3 targetPosition_;
  vrk::Vector3 aimedAt_;
  float unseenTime_ = 1.5f;
  float lostTime_ = 0.0f;
  uint8_t visible_ = 1;
  int16_t reservedNode_ = -1;
};

vrk::Behavior* GotoCreatureFactory(vrk::Creature* owner);

}  // namespace sp
