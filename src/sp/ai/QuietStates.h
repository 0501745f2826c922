// The quiet states of an AI creature.
//
// "idle" stands in the idle animation ("ready" when alert). "defaultidle"
// is what a creature does when nothing else is asked of it: it walks its
// default idle waypoints as a loop (standing idle at the end when there is
// only one), or guards its post ("guard") when it has none; an alert
// change picks its gait again. "dormant" switches the creature off until a
// wake message or a wake query: it plays its dormant animation, leaves the
// notification group and the map, and on waking plays "activate", comes
// back and re-sends the message that woke it. "disabled" puts the creature
// out of action for good (its EMP reserve ran out): it drops its items,
// tells its neighbours, slumps and stays so with its disabled effect and
// sound.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "world/regions/NamedPoint.h"
#include "sp/ai/AIBehavior.h"

namespace vrk {
class SoundInst;
}

namespace sp {

// The creature's default idle waypoints: the point line named after it
// with "_patrol" (its first point, then the line's points); false and an
// empty list when the level gives it none.
bool GetDefaultIdleWaypoints(vrk::Creature* creature, vrk::NamedPointList& out);

class Idle : public AIBehavior {
 public:
  vrk::String GetTypeName() const override;  // "idle"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
};

class DefaultIdle : public AIBehavior {
 public:
  ~DefaultIdle() override;
  vrk::String GetTypeName() const override;  // "defaultidle"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  const vrk::NamedPointList& GetWaypoints() const { return waypoints_; }
  const vrk::Symbol& GetGait() const { return gait_; }

 private:
  void Walk();
  void Process();
  void PickGait();

  vrk::NamedPointList waypoints_;
  vrk::Symbol gait_;
  int32_t reserved_ = 0;
};

struct DormantParams {
  AICore* core = nullptr;
  vrk::Symbol animation;
};

class Dormant : public AIBehavior {
 public:
  enum State : int32_t { kFallingAsleep = 0, kAsleep = 1, kWaking = 2 };

  vrk::String GetTypeName() const override;  // "dormant"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  // The wake state of the message that woke it (-1: none kept).
  int32_t GetSavedWake() const { return saved_ ? savedState_ : -1; }

 private:
  void WakeUp();
  void Process(float dt);

  int32_t state_ = kFallingAsleep;
  vrk::String animation_;
  // The wake message kept to be sent again once awake.
  bool saved_ = false;
  uint8_t savedState_ = 0;
};

// The class data words of "disabled" (the collision switch is the death
// section's).
namespace AIDisabledOffset {
inline constexpr uint32_t kHealth = 0x800;      // health kept while disabled
inline constexpr uint32_t kEffect = 0x804;      // name word
inline constexpr uint32_t kEffectNode = 0x808;
inline constexpr uint32_t kSound = 0x80C;       // name word: the loop sound
inline constexpr uint32_t kKeepCollision = 0x570;
}  // namespace AIDisabledOffset

class Disabled : public AIBehavior {
 public:
  enum State : int32_t { kCollapsing = 0, kDisabled = 1 };
  static constexpr int32_t kWatchDisabled = 19;
  static constexpr int32_t kEventKind = 4;

  ~Disabled() override;
  vrk::String GetTypeName() const override;  // "disabled"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // DormantParams
  void Shutdown() override;

  int32_t GetState() const { return state_; }

 private:
  void Process(float dt);
  void StopLoop();

  int32_t state_ = kCollapsing;
  vrk::String animation_;
  uint8_t announce_ = 1;
  uint8_t effectStarted_ = 0;
  vrk::SoundInst* sound_ = nullptr;
};

vrk::Behavior* IdleFactory(vrk::Creature* owner);
vrk::Behavior* DisabledFactory(vrk::Creature* owner);
vrk::Behavior* DefaultIdleFactory(vrk::Creature* owner);
vrk::Behavior* DormantFactory(vrk::Creature* owner);

}  // namespace sp
