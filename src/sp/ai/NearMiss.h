// Two small reactions to a target one cannot simply shoot. A shot that
// passes close makes a creature start "ReactToNearMiss": it turns towards
// the spot and, when its brain's side flag is set, hides ("hide"); otherwise
// it looks round, ducks and waits three seconds. "stalk" brings a creature
// along a planned route to the first point from which it can see its
// target, re-planning as the target moves, and then watches it ("watch").
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

struct ReactToNearMissParams {
  AICore* core = nullptr;
  int32_t unused[3] = {0, 0, 0};
  vrk::Vector3 point;
  vrk::Creature* shooter = nullptr;
};

class ReactToNearMiss : public AIBehavior {
 public:
  enum State : int32_t { kStart = 0, kLooking = 1, kDucking = 2, kWaiting = 3, kHiding = 5 };
  static constexpr float kWait = 3.0f;

  vrk::String GetTypeName() const override;  // "ReactToNearMiss"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetState() const { return state_; }

 private:
  void Process(float dt);
  void Play(const char* name, int32_t state);

  vrk::Vector3 point_;
  int32_t state_ = kStart;
  uint8_t turning_ = 0;
  float wait_ = 0.0f;
  vrk::WeakRef shooter_;
};

struct StalkParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  float stopDistance = 0.0f;
  int32_t watchMode = 0;
};

class Stalk : public AIBehavior {
 public:
  // Plan results.
  static constexpr int32_t kPlanned = 0;
  static constexpr int32_t kNoStalking = 1;
  static constexpr int32_t kUnusable = 2;
  static constexpr int32_t kNotStalk = 3;
  static constexpr float kMoveMargin = 36.0f;
  static constexpr float kQuickReplan = 0.5f;
  static constexpr float kSlowReplan = 3.0f;

  vrk::String GetTypeName() const override;  // "stalk"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetPlanResult() const { return planResult_; }
  const vrk::Vector3& GetPlanTarget() const { return planTarget_; }
  // The last plan result of a "stalk" child, kNotStalk for anything else.
  static int32_t ResultOf(const vrk::Behavior* child);
  // Whether a stalk re-plans after timer seconds with the target moved
  // (squared) moved2 since the last plan.
  static bool ShouldReplan(float timer, float moved2);

 private:
  int32_t Plan(bool first);
  void StartWatch();
  void Process(float dt);

  vrk::WeakRef target_;
  int32_t watchMode_ = 0;
  int32_t planResult_ = kPlanned;
  float replanTimer_ = 0.0f;
  vrk::Vector3 lastTargetPosition_;
  vrk::Vector3 planTarget_;
  float stopDistance_ = 0.0f;
};

vrk::Behavior* ReactToNearMissFactory(vrk::Creature* owner);
vrk::Behavior* StalkFactory(vrk::Creature* owner);

// The point of the segment from a to b nearest to point, and its distance.
vrk::Vector3 NearestOnSegment(const vrk::Vector3& point, const vrk::Vector3& a, const vrk::Vector3& b);
float DistanceToSegment(const vrk::Vector3& point, const vrk::Vector3& a, const vrk::Vector3& b);

}  // namespace sp
