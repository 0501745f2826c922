// Walking an AI creature to a point. "gotopos" plans a route on the plan
// node database of the creature's region (through the core), hands each
// straight stretch of it to a "gotopos_lowlevel" child that moves the body,
// starts the traversal behaviour a link point names (jump-down, vault, tank
// wall), re-plans when the route is blocked, may end with a short final
// approach and stops early when another creature stands on the destination.
// Parents start it with SetState, poll its finished flag and read the
// outcome through GetStatus and GetReachableEnd.
//
// "gotopos_lowlevel" slides a point along one stretch of the route by the
// distance the walking animation covered, keeps the body within one
// collision radius behind it, pushes it aside from nearby creatures and
// turns it towards the direction of travel at the class's turn rate.
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

class PathRequest;
class PlannerInterface;

namespace sp {

struct GotoPosLowLevelParams {
  AICore* core = nullptr;
  PathRequest* route = nullptr;  // the caller's
  vrk::Symbol gait;
  vrk::Creature* faceTarget = nullptr;
  vrk::Vector3 finalFacing;  // zero: none
  float headingOffset = 0.0f;
  uint8_t noVariant = 0;
};

class GotoPosLowLevel : public AIBehavior {
 public:
  static constexpr float kAvoidRadius = 60.0f;
  static constexpr float kLookLimit = 0.5235988f;

  ~GotoPosLowLevel() override;
  vrk::String GetTypeName() const override;  // "gotopos_lowlevel"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  float GetSpeed() const { return speed_; }
  float GetSpeedFactor() const { return speedFactor_; }
  bool HasArrived() const { return arrived_ != 0; }

  // The sideways push away from a neighbour at distance d for a move of
  // moved: 2 x moved x (60 - d) / 60, within 0..moved.
  static float AvoidancePush(float moved, float d);

 private:
  void Update(float dt);
  bool Step(float dt);
  // Spends budget along the stretch; whether all of it was used.
  bool AdvanceRoutePoint(float budget);
  void Turn(float dt, const vrk::Vector3& velocity);
  void StartGait();

  PathRequest* route_ = nullptr;
  vrk::Symbol gait_;
  vrk::Vector3 routePoint_;
  vrk::Vector3 bodyPoint_;
  vrk::Vector3 endPoint_;
  vrk::Vector3 lastStretchNode_;
  float speed_ = 0.0f;
  float speedFactor_ = 1.0f;
  float savedLookLimit_ = 0.0f;
  uint32_t stretchDone_ = 0;
  uint8_t arrived_ = 0;
  vrk::WeakRef faceTarget_;
  float radius_ = 1.0f;
  float turnRate_ = 3.1415927f;
  float headingOffset_ = 0.0f;
  uint8_t noVariant_ = 0;
  uint8_t displaced_ = 0;
  float logClock_ = 0.0f;
  vrk::Behavior* turn_ = nullptr;
};

struct GotoPosParams {
  AICore* core = nullptr;
  vrk::Vector3 target;
  vrk::Symbol gait;
  float stopShort = 0.0f;
  float partialAccept = 0.0f;
  vrk::Symbol approachGait;
  float approachDistance = 0.0f;
  uint8_t keepTarget = 0;
  uint8_t stayInZones = 0;
  uint8_t settleAtEnd = 0;
  vrk::Creature* faceTarget = nullptr;
  const vrk::Vector3* startHint = nullptr;
  vrk::Vector3 finalFacing;
  const PlannerInterface* planner = nullptr;
  // Bit 0: route option 0x10; bit 1: mode 11 instead of 3; bit 2: walk a
  // straight line once instead of planning.
  uint32_t planFlags = 0;
  float headingOffset = 0.0f;
  uint8_t noVariant = 0;
};

class GotoPos : public AIBehavior {
 public:
  // Outcomes.
  static constexpr int32_t kUnderWay = 0;
  static constexpr int32_t kFailed = 1;
  static constexpr int32_t kApproaching = 2;
  static constexpr int32_t kNotGotoPos = 3;
  static constexpr float kNearEnough = 6.0f;
  static constexpr float kIdleLimit = 10.0f;

  ~GotoPos() override;
  vrk::String GetTypeName() const override;  // "gotopos"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // Re-plans to a new target without restarting.
  virtual bool Retarget(const vrk::Vector3& target) { return Goto(target, 8); }
  // The unit direction to the current point, or to the first later point
  // at least 24 units away.
  virtual bool GetMoveDirection(vrk::Vector3& out) const;
  virtual bool Goto(const vrk::Vector3& target, int32_t mode);

  // A go factor of 0 holds the creature in an idle child (10 s at most).
  void SetGoFactor(float factor) { goFactor_ = factor; }

  static int32_t GetStatus(const vrk::Behavior* behaviour);
  static PathRequest* GetPath(const vrk::Behavior* behaviour);
  static vrk::Vector3 GetReachableEnd(const vrk::Behavior* behaviour);

  // Cuts the route where it enters the sphere of radius around its last
  // point when the rest is nearly straight; whether it was cut.
  static bool CutForApproach(PathRequest& route, float radius);

 private:
  bool PlanRoute(const vrk::Vector3& target, int32_t mode, const vrk::Vector3& start);
  void ClipToZones(PathRequest& route);
  void StartMover();
  void OnNodeReached();
  void OnPathEnd();
  void Update(float dt);
  bool DestinationTaken() const;
  void Settle();
  void Finish() { SetInactive(); }

  GotoPosParams params_;
  vrk::Vector3 target_;
  PathRequest* path_ = nullptr;
  float goFactor_ = 1.0f;
  float idleTime_ = 0.0f;
  int32_t status_ = kUnderWay;
  uint8_t started_ = 0;
  uint8_t approachPending_ = 0;
  vrk::Vector3 reachableEnd_;
  uint8_t hasZones_ = 0;
  float blockCheckTime_ = FLT_MAX;
  vrk::Vector3 startPoint_;
  vrk::Vector3 startHint_;
  uint8_t directOnce_ = 0;
  vrk::Behavior* child_ = nullptr;
};

vrk::Behavior* GotoPosLowLevelFactory(vrk::Creature* owner);
vrk::Behavior* GotoPosFactory(vrk::Creature* owner);

}  // namespace sp
