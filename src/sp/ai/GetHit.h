// "gethit": takes one hit into the creature. It computes the damage with
// the armour table, lets the core take it, alerts the allies, and either
// leaves the death to follow (health gone: the core's death animation is
// chosen and the hit's result is 4) or plays a hit reaction chosen by
// posture, height and side of the hit. Further hits while the reaction
// plays are taken without restarting it. An upper-body reaction plays on
// the upper layer so that the creature keeps walking.
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace game {
struct DamageInfo;
}

namespace sp {

struct GetHitParams {
  AICore* core = nullptr;
  game::DamageInfo* hit = nullptr;
  uint8_t upperBody = 0;
};

class GetHit : public AIBehavior {
 public:
  static constexpr float kHighHit = 30.0f;

  vrk::String GetTypeName() const override;  // "gethit"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  bool IsFinished() const { return finished_; }
  bool ReactionStarted() const { return reacting_; }
  // The result the last hit was given (2 taken, 4 killed; 0 when it did
  // not count).
  int32_t GetLastResult() const { return lastResult_; }
  // The reaction animation of a standing, kneeling or ducking creature for
  // a hit from the front or behind, high or low (null: none).
  static const char* ReactionAnimation(int32_t stance, bool fromFront, bool high);
  // Whether a gethit started with this hit would play a reaction to it:
  // the hit counts against the creature and is hard enough (or an EMP hit
  // of a class that reels from them).
  static bool WouldReact(AICore& core, const game::DamageInfo& hit);

 private:
  void Apply(game::DamageInfo& hit, bool allowReaction);
  static bool ReactionDue(AICore& core, const game::DamageInfo& hit, float damage);
  void Update(float dt);
  int32_t ReactionLayer() const { return upperBody_ ? 3 : 0; }

  const uint8_t* settings_ = nullptr;
  vrk::WeakRef attacker_;
  bool upperBody_ = false;
  bool fromFront_ = false;
  float savedReactionRate_ = 1.0f;
  float savedBaseRate_ = 1.0f;
  bool baseRateChanged_ = false;
  bool finished_ = false;
  bool reacting_ = false;
  bool alerted_ = false;
  float elapsed_ = 0.0f;
  float minimumRepeat_ = FLT_MAX;
  float hitAngle_ = 0.0f;
  int32_t lastResult_ = 0;
};

vrk::Behavior* GetHitFactory(vrk::Creature* owner);

}  // namespace sp
