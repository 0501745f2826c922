// "watch": a creature faces a creature (or a point a creature marks) for a
// while. It turns towards it, idles with small fidgets, follows it with its
// head while it sees it and, when it only heard something (mode 1), barks
// "hear" once it has turned to the source and "hear_clear" when it gives up
// without having seen it. A death of the watched creature ends it.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

struct WatchParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  float duration = 3.4028235e38f;
  int32_t mode = 0;
  vrk::String animation;  // barked with the alert suffix when not empty
};

class Watch : public AIBehavior {
 public:
  static constexpr int32_t kModeWatch = 0;
  static constexpr int32_t kModeHeard = 1;
  static constexpr float kCheckPeriod = 0.5f;
  static constexpr float kFacedTurn = 0.001f;
  static constexpr float kBarkTurn = 0.01f;

  ~Watch() override;
  vrk::String GetTypeName() const override;  // "watch"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  virtual void PlayIdle();
  virtual void PlayIdleVariety();

  // The idle a creature of the side plays for random value r (mode 0).
  static const char* IdleFor(int32_t side, uint32_t r);
  static const char* IdleVarietyFor(int32_t side, uint32_t r);

  bool HasSeen() const { return seen_ != 0; }
  bool IsLooking() const { return looking_ != 0; }
  bool HeardBarkDone() const { return heardBarkDone_ != 0; }
  bool FacingReached() const { return facingReached_ != 0; }

 private:
  void Process(float dt);
  void SightCheck();
  void StopLooking();

  float elapsed_ = 0.0f;
  vrk::WeakRef target_;
  float duration_ = 0.0f;
  int32_t mode_ = kModeWatch;
  vrk::Vector3 lookPoint_;
  uint8_t heardBarkDone_ = 0;
  uint8_t nextCheckArmed_ = 0;
  uint8_t looking_ = 0;
  uint8_t seen_ = 0;
  float checkTimer_ = 0.0f;
  uint8_t facingReached_ = 0;
  float lastTurn_ = 1.0f;
};

vrk::Behavior* WatchFactory(vrk::Creature* owner);

}  // namespace sp
