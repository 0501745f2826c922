// "death": the last state of an AI creature. It plays the death animation,
// tells the world that the creature died (the event notice to group 4, the
// destroyed notification to group 5, the player), and turns the creature
// into a corpse that lies for the class's corpse time and then fades out
// and is removed. Corpses do not pile up: while six or more lie in the
// world the oldest goes at once. The set-up runs in RestoreState so that a
// creature saved while dying comes back without repeating its notices.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

// The death section's words (offsets in the class data).
namespace AIDeathOffset {
inline constexpr uint32_t kCorpseTime = 0x564;
inline constexpr uint32_t kFadeRecord = 0x568;  // record word: fade seconds, then the colour it fades to
inline constexpr uint32_t kTurnToHeading = 0x56C;
inline constexpr uint32_t kKeepCollision = 0x570;
inline constexpr uint32_t kPlayAnimation = 0x5AC;
inline constexpr uint32_t kQuietDeath = 0x5FC;
}  // namespace AIDeathOffset

struct DeathParams {
  AICore* core = nullptr;
  vrk::String animation;
  uint8_t bark = 0;
  int32_t effectNode = 0;
  uint8_t revive = 0;
  uint8_t waitForSignal = 0;
  uint8_t removeAtOnce = 0;
};

class Death : public AIBehavior {
 public:
  enum State : int32_t { kDying = 0, kCorpse = 1, kFading = 2 };
  // Watch kinds answered while dying and once a corpse.
  static constexpr int32_t kWatchDying = 16;
  static constexpr int32_t kWatchCorpse = 18;
  static constexpr int32_t kCorpseLimit = 6;
  static constexpr float kFarFromPlayer = 400.0f;

  vrk::String GetTypeName() const override;  // "death"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  int32_t GetState() const { return state_; }
  bool IsPostureKnown() const { return postureKnown_ != 0; }
  bool LiesOnFront() const { return liesOnFront_ != 0; }
  float GetCorpseTime() const { return corpseTime_; }

  // Posture from the death animation's name: known (true) for the five
  // names of a fall on the back or the front, with onFront set.
  static bool PostureOf(const char* animation, bool& onFront);
  // How long a corpse lies: the class's time, halved when the player is
  // far, a third when it was not drawn last frame, a quarter for a
  // creature spawned at run time.
  static float CorpseLimit(float corpseTime, bool playerFar, bool drawn, bool placed);

 private:
  void SetUp(const DeathParams& p);
  void FirstStep();
  void Dying(float dt);
  void EnterCorpse();
  bool CorpseExpired() const;
  void Fade();
  void Process(float dt);

  int32_t state_ = kDying;
  vrk::String animation_;
  uint8_t firstStep_ = 1;
  uint8_t postureKnown_ = 0;
  uint8_t liesOnFront_ = 0;
  float corpseTime_ = 0.0f;
  int32_t effectNode_ = 0;
  uint8_t revive_ = 0;
  uint8_t waitForSignal_ = 0;
  uint8_t reviveSignal_ = 0;
  uint8_t noticesSent_ = 0;
  uint8_t corpseSetUp_ = 0;
  uint8_t removeAtOnce_ = 0;
  uint8_t bark_ = 0;
};

// The world's corpses, oldest first.
int32_t CorpseCount();
bool IsOldestCorpse(const vrk::Creature* creature);
// The i-th corpse, oldest first (null past the end).
vrk::Creature* CorpseAt(int32_t i);

vrk::Behavior* DeathFactory(vrk::Creature* owner);

}  // namespace sp
