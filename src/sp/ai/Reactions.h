// What happens to an AI creature from outside, started by its script:
//  - "getpushed": someone bumped it; it steps aside to a free planner node
//    away from the pusher, turns back to its old heading, walks home when
//    it has a leash, and shrugs; a hit meanwhile plays beside the chain;
//  - "ReactToDeadBody": it found a body; it calls out, runs to an alarm
//    point when its sighting reaction mode asks for it, and tells its
//    script (script event kBodyFound);
//  - "stunned": a flash or gas stunned it; it plays the stunned animation
//    for a while (a further stun, 0x70040 with its seconds and kind,
//    prolongs it), reacts to hits, and tells its script who stunned it when
//    it recovers.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

class PlanNodeDatabase;

namespace sp {

// The tune words of the two reactions.
namespace AIReactionOffset {
inline constexpr uint32_t kLongestStun = 0x810;
inline constexpr uint32_t kStunExtra = 0x814;  // two floats: lowest, highest extra seconds
inline constexpr uint32_t kPushTurnRate = 0x81C;
}  // namespace AIReactionOffset

struct GetPushedParams {
  AICore* core = nullptr;
  vrk::Creature* pusher = nullptr;
  uint8_t run = 0;
};

class GetPushed : public AIBehavior {
 public:
  enum State : int32_t { kStepping = 0, kTurningBack = 1, kShrugging = 2, kGoingHome = 3 };
  static constexpr uint16_t kReserved = 0x10;

  ~GetPushed() override;
  vrk::String GetTypeName() const override;  // "getpushed"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  int16_t GetNode() const { return node_; }
  vrk::Behavior* GetParallel() const { return parallel_.get(); }

  // The node to step to: of the usable links of the nearest node, the far
  // ends that are free and lie within 60 degrees of straight away from the
  // pusher, the one farthest from the pusher; -1 for none.
  static int16_t ChooseNode(const PlanNodeDatabase& db, int16_t nearest, int32_t bodyKind, const vrk::Vector3& at,
                            const vrk::Vector3& pusher);

 private:
  void Enter(int32_t state);
  void Process();
  vrk::Symbol Gait() const;
  void ReleaseNode();
  void DestroyParallel();

  int32_t state_ = kShrugging;
  int16_t node_ = -1;
  float heading_ = 0.0f;
  console::Ptr32<vrk::Behavior> parallel_;
  uint8_t run_ = 0;
};

struct ReactToDeadBodyParams {
  AICore* core = nullptr;
  vrk::Vector3 body;
};

class ReactToDeadBody : public AIBehavior {
 public:
  enum State : int32_t { kStart = 0, kAlarm = 1, kDone = 2 };
  static constexpr float kEventValue = 9.0f;

  vrk::String GetTypeName() const override;  // "ReactToDeadBody"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetState() const { return state_; }

 private:
  void Enter(int32_t state);
  void Process();

  vrk::Vector3 body_;
  int32_t state_ = kStart;
};

struct StunnedParams {
  AICore* core = nullptr;
  float duration = 0.0f;
  int32_t kind = 0;  // 0 flash, 1 gas
  vrk::Creature* source = nullptr;
  vrk::Vector3 position;
};

class Stunned : public AIBehavior {
 public:
  enum Kind : int32_t { kFlash = 0, kGas = 1 };
  static constexpr int32_t kWatchStunned = 29;
  static constexpr int32_t kEventKind = 24;
  static constexpr int32_t kGasDamage = 9;
  static constexpr float kRecoverValue = 14.0f;

  vrk::String GetTypeName() const override;  // "stunned"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  float GetTimeLeft() const { return timeLeft_; }
  int32_t GetKind() const { return kind_; }

  // The stun's first length: the duration cut to the longest stun, plus
  // the extra (r in [0, 1) across the extra range).
  static float FirstTime(float duration, float longest, float extraLow, float extraHigh, float r);
  // A further stun: time left plus the extra, cut to the longest stun.
  static float Prolonged(float timeLeft, float extra, float longest);

 private:
  void PlayStun();
  void Process(float dt);
  void Recover();
  float Longest() const;

  vrk::WeakRef source_;
  vrk::Vector3 position_;
  float timeLeft_ = 0.0f;
  int32_t kind_ = kFlash;
};

vrk::Behavior* GetPushedFactory(vrk::Creature* owner);
vrk::Behavior* ReactToDeadBodyFactory(vrk::Creature* owner);
vrk::Behavior* StunnedFactory(vrk::Creature* owner);

}  // namespace sp
