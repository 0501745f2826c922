// The fight's movement states. "rangecombat_retreat" backs away from a
// threat with the "retreat" animation, side-stepping while the way back is
// blocked, always facing the threat, until it is far enough away.
// "maneuver_to_pos" goes to a point through gotopos with a gait chosen by
// the distance and the point's side, its route kept off the surroundings
// of a creature. "maneuver_to_line_of_fire" runs at the target (within the
// leash) until a clear shot has lasted long enough.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AICore.h"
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

// The gait of a move to a point at squared distance d2 and at angle
// (wrapped, radians) from the heading: "run" beyond the run distance, else
// "hunt"; sideways (pi/4 to 3pi/4) a step or run loop to that side by the
// side style (0 steps); behind, "retreat". A class that always runs runs;
// movement class 1 keeps the distance gait but backs away from a point
// behind it (beyond pi/2).
const char* ManeuverGait(float d2, float runDistance, float angle, int32_t sideStyle, int32_t alwaysRun,
                         int32_t movementClass);

// The planner of a move that keeps off a creature's surroundings: a node
// within the radius costs 10000 more (with the forbid flag, it is not
// usable).
class AvoidancePlanner : public AIRoutePlanner {
 public:
  static constexpr float kInsideCost = 10000.0f;
  AvoidancePlanner(const AITune& tune, const vrk::Vector3& centre, float radiusSquared, bool forbid)
      : AIRoutePlanner(tune), centre_(centre), radiusSquared_(radiusSquared), forbid_(forbid ? 1 : 0) {}
  float NodeExtraCost(const vrk::Vector3& position) const override;

 private:
  vrk::Vector3 centre_;
  float radiusSquared_;
  uint8_t forbid_;
};

struct ManeuverToPosParams {
  AICore* core = nullptr;
  vrk::Creature* avoid = nullptr;  // may be null
  vrk::Vector3 destination;
  int32_t sideStyle = 0;  // 0 stepping, otherwise running
  float avoidRadius = 0.0f;
  uint32_t planFlags = 0;  // gotopos's
};

class ManeuverToPos : public AIBehavior {
 public:
  enum Result : int32_t { kMoved = 0, kAlreadyThere = 1, kNotManeuver = 2 };

  ~ManeuverToPos() override;
  vrk::String GetTypeName() const override;  // "maneuver_to_pos"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // ManeuverToPosParams
  void Shutdown() override;

  // The result of a maneuver_to_pos; kNotManeuver for any other behaviour.
  static int32_t GetResult(const vrk::Behavior* behaviour);
  const vrk::Symbol& GetGait() const { return gait_; }
  bool HasPlanner() const { return planner_ != nullptr; }

 private:
  void Process();

  vrk::WeakRef avoid_;
  AvoidancePlanner* planner_ = nullptr;
  int32_t result_ = kMoved;
  vrk::Symbol gait_;
};

class ManeuverToLineOfFire : public AIBehavior {
 public:
  vrk::String GetTypeName() const override;  // "maneuver_to_line_of_fire"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // AIParams

  // Whether a maneuver_to_line_of_fire got under way; false for any other
  // behaviour.
  static bool GetStarted(const vrk::Behavior* behaviour);

 private:
  void Process();

  uint8_t started_ = 0;
};

vrk::Behavior* RangeCombatRetreatFactory(vrk::Creature* owner);
vrk::Behavior* ManeuverToPosFactory(vrk::Creature* owner);
vrk::Behavior* ManeuverToLineOfFireFactory(vrk::Creature* owner);

}  // namespace sp
