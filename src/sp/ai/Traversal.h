// Crossing the gaps of a planned route that walking cannot: a route's link
// point names a helper object placed in the level (a point line whose one
// point is the far side), "gotopos" asks the helper which behaviour
// crosses it (0x7003C) and starts that behaviour with the helper.
// "jumpdown" runs up, flies a ballistic arc and lands; "ambleover" vaults a
// low obstacle in half a second; "tankwall" climbs a low wall over the
// length of its "wallclimb" animation; "highvault" goes over a high
// obstacle by a top point (its helper has two far points: top and
// landing) over the length of its "vaultover" animation. All three move the creature directly,
// may not be interrupted (AICore::IsInterruptible), take hits without
// stopping and leave the creature on the far point however they end.
//
// The helpers: "jumpdownhelper", "ambleoverhelper", "highvaulthelper" and
// "tankwallmarker" are
// point lines (planhelperline) that answer the traversal question with
// their behaviour.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "game/planner/PlanHelpers.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"

namespace sp {

struct TraversalParams {
  AICore* core = nullptr;
  vrk::Creature* helper = nullptr;
};

// 0x7003C: which behaviour crosses this helper (null: none).
struct TraversalQuery {
  static constexpr uint32_t kId = aimsg::kTraversalQuery;
  static constexpr int32_t kMode = 0;
  vrk::BehaviorFactory factory = nullptr;
};

class TraversalBase : public AIBehavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;

  bool IsFinished() const { return finished_ != 0; }
  const vrk::Array<vrk::Vector3>& GetPoints() const { return points_; }

 protected:
  // Attaches, holds the core's traversal and reads the helper's far point:
  // false (and finished, the creature left where it stands) unless the
  // helper gives exactly one.
  bool Begin(const void* parameters, int32_t farPoints = 1);
  void Finish();
  void Place(const vrk::Vector3& at);
  virtual void Update(float dt) = 0;

  vrk::Array<vrk::Vector3> points_{vrk::kMemAI};
  uint8_t finished_ = 0;
};

class JumpDown : public TraversalBase {
 public:
  static constexpr float kGravity = 784.0f;
  vrk::String GetTypeName() const override;  // "jumpdown"
  void Initialise(const void* parameters) override;

  // The flight time of a jump of height change dz (negative: down); 0 when
  // no positive root exists.
  static float FlightTime(float dz, float* verticalSpeed);
  float GetFlightTime() const { return flightTime_; }
  int32_t GetPhase() const { return phase_; }

 private:
  void Update(float dt) override;

  int32_t phase_ = 0;
  float elapsed_ = 0.0f;
  float flightTime_ = 0.0f;
  uint8_t jumpingUp_ = 0;
  float verticalSpeed_ = 0.0f;
};

class AmbleOver : public TraversalBase {
 public:
  static constexpr float kDuration = 0.5f;
  vrk::String GetTypeName() const override;  // "ambleover"
  void Initialise(const void* parameters) override;

 private:
  void Update(float dt) override;
  float elapsed_ = 0.0f;
};

class TankWall : public TraversalBase {
 public:
  vrk::String GetTypeName() const override;  // "tankwall"
  void Initialise(const void* parameters) override;
  void Shutdown() override;

 private:
  void Update(float dt) override;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  float heading_ = 0.0f;
};

class HighVault : public TraversalBase {
 public:
  // The top point is taken this far below the helper's.
  static constexpr float kTopDrop = 24.0f;
  vrk::String GetTypeName() const override;  // "highvault"
  void Initialise(const void* parameters) override;
  // Also has the creature's sensor report everything again from the far
  // side.
  void Shutdown() override;

  // The place at elapsed seconds of a vault of that length over the three
  // points: start to top in the first half, top to landing in the second.
  static vrk::Vector3 PathAt(const vrk::Array<vrk::Vector3>& path, float elapsed, float length);
  // Start, top (lowered) and landing from the helper's place and its two
  // points, crossed from the end nearer the creature.
  static void BuildPath(vrk::Array<vrk::Vector3>& path, const vrk::Vector3& helper, const vrk::Vector3& top,
                        const vrk::Vector3& landing, const vrk::Vector3& creature);

 private:
  void Update(float dt) override;
  float elapsed_ = 0.0f;
  float length_ = 0.0f;
};

vrk::Behavior* JumpDownFactory(vrk::Creature* owner);
vrk::Behavior* HighVaultFactory(vrk::Creature* owner);
vrk::Behavior* AmbleOverFactory(vrk::Creature* owner);
vrk::Behavior* TankWallFactory(vrk::Creature* owner);
bool IsTraversalFactory(vrk::BehaviorFactory factory);

// A point line that names its traversal behaviour.
class TraversalHelper : public PlanHelperLine {
 public:
  explicit TraversalHelper(vrk::BehaviorFactory crossing) : crossing_(crossing) {}
  bool HandleMessage(const vrk::CreatureMessage& message) override;

 private:
  vrk::BehaviorFactory crossing_;
};

// Registers the four helpers in the behaviour registry; how many.
int RegisterTraversalHelpers();

}  // namespace sp
