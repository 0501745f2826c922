// The fight's movement states. "rangecombat_retreat" backs away from a
// threat with the "retreat" animation, side-stepping while the way back is
// blocked, always facing the threat, until it is far enough away.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

struct RetreatParams {
  AICore* core = nullptr;
  vrk::Creature* threat = nullptr;
  float safeDistance = 0.0f;
};

class RangeCombatRetreat : public AIBehavior {
 public:
  enum Step : int32_t { kBack = 0, kLeft = 2, kRight = 3 };

  vrk::String GetTypeName() const override;  // "rangecombat_retreat"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // RetreatParams

  int32_t GetStep() const { return step_; }

 private:
  void Process(float dt);
  void Play(const char* name, int32_t step);

  vrk::WeakRef threat_;
  float safeDistance_ = 0.0f;
  int32_t step_ = kBack;
};

vrk::Behavior* RangeCombatRetreatFactory(vrk::Creature* owner);

}  // namespace sp
