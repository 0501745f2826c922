// Keeping busy at a post, and taking cover.
//
// "guard" stays round the place where it started: it stands ("idle", or
// "ready" in combat, "cower" when scared) for a drawn number of cycles,
// then walks a drawn number of legs to neighbouring plan nodes inside its
// radius, preferring the way it faces, and turns round where the way ahead
// ends. "hide" waits in the ready pose, runs to the best covered plan node
// near it, holds there standing, kneeling or ducking as the node's cover
// towards the threat allows, and faces the threat for five seconds.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

class PlanNodeDatabase;

namespace sp {

// The guard set-up record: radius, stand cycles, walk legs, and how much
// it prefers to keep walking straight on (0 to 1).
struct GuardSettings {
  float radius = 0.0f;
  int32_t minStand = 0;
  int32_t maxStand = 0;
  int32_t minWalk = 0;
  int32_t maxWalk = 0;
  float straightAhead = 0.0f;

  static constexpr uint32_t kSize = 24;
  // The record at block + offset (zeros for no block).
  static GuardSettings Read(const uint8_t* block);
};

// Where a creature's class data keeps its own guard set-up.
inline constexpr uint32_t kGuardSettingsOffset = 0x744;
// The creature's own guard set-up (its class data's).
GuardSettings GuardSettingsOf(const vrk::Creature* creature);

struct GuardParams {
  AICore* core = nullptr;
  const GuardSettings* settings = nullptr;
  uint8_t scared = 0;
};

class Guard : public AIBehavior {
 public:
  enum Step : int32_t { kStanding = 0, kWalking = 1, kTurning = 2 };

  vrk::String GetTypeName() const override;  // "guard"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetStep() const { return step_; }
  int32_t GetCounter() const { return counter_; }
  const vrk::Vector3& GetCentre() const { return centre_; }

  // Of the candidate headings, the index to go to: with r below the
  // preference the one closest to the heading, otherwise the one the
  // second draw picks (r2 in [0, 1)); -1 for none.
  static int32_t ChooseCandidate(const float* directions, int32_t count, float heading, float preference, float r,
                                 float r2);
  // A whole number drawn uniformly from lo to hi inclusive (hi below lo
  // counts as lo).
  static int32_t Draw(int32_t lo, int32_t hi, float r);

 private:
  void SetStep(int32_t step);
  void Stand();
  void Walk();
  void LookAhead();
  int16_t PickNode(PlanNodeDatabase& db, int16_t start) const;
  int16_t StartNode(PlanNodeDatabase& db) const;
  bool IsGuardNode(const PlanNodeDatabase& db, int32_t node) const;
  void Process(float dt);

  int32_t step_ = kStanding;
  int16_t reservedNode_ = -1;
  int32_t counter_ = 0;
  GuardSettings settings_;
  uint8_t scared_ = 0;
  vrk::Vector3 centre_;
};

struct HideParams {
  AICore* core = nullptr;
  vrk::Creature* threat = nullptr;
  float waitTime = 0.0f;
};

class Hide : public AIBehavior {
 public:
  enum Step : int32_t { kStart = 0, kWaiting = 1, kRunning = 2, kHolding = 3 };
  static constexpr float kHoldTime = 5.0f;
  static constexpr float kSearchCost = 400.0f;

  vrk::String GetTypeName() const override;  // "hide"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetStep() const { return step_; }
  int16_t GetCoverNode() const { return coverNode_; }

  // The hold pose for a cover class: "ready" for full cover, "kneel_hold"
  // for kneeling cover, "duck_hold" otherwise.
  static const char* HoldPose(int32_t coverClass);
  // The score of a node reached at cost with that cover class (lower is
  // better); false when the class gives no cover worth running to.
  static bool CoverScore(int32_t coverClass, float cost, float& score);

 private:
  void SetStep(int32_t step);
  int16_t FindCoverNode(PlanNodeDatabase& db) const;
  void ReleaseCoverNode();
  void Process(float dt);

  int32_t step_ = kStart;
  float timer_ = 0.0f;
  vrk::WeakRef threat_;
  int16_t coverNode_ = -1;
  float waitTime_ = 0.0f;
  vrk::Vector3 threatPosition_;
};

vrk::Behavior* GuardFactory(vrk::Creature* owner);
vrk::Behavior* HideFactory(vrk::Creature* owner);

}  // namespace sp
