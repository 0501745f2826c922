// "walkwaypoints": a patrol along a list of waypoints. The creature walks
// to each waypoint with "gotopos", may pause, play an animation or turn
// there, and walks on; a closed loop goes back to the first waypoint after
// the last, an open route ends at its last waypoint. A hit while walking
// plays its reaction beside the walk without stopping it.
//
// Waypoint fields as the list holds them (vrk::NamedPoint): nameA the gait,
// valueB the pause (seconds; below -0.9 endless), valueC the turn angle
// (degrees), nameC the animation played during the pause.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"
#include "world/regions/NamedPoint.h"

namespace sp {

struct WalkWaypointsParams {
  AICore* core = nullptr;
  const vrk::NamedPointList* waypoints = nullptr;
  vrk::Symbol gait;
  int32_t retryLast = 0;
  uint8_t closedLoop = 0;
  uint8_t rejoinAnywhere = 0;
  int32_t mode = 0;
};

class WalkWaypoints : public AIBehavior {
 public:
  enum State : int32_t { kWalking = 1, kActing = 2, kStartAction = 3, kWalkAgain = 4 };

  ~WalkWaypoints() override;
  vrk::String GetTypeName() const override;  // "walkwaypoints"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetIndex() const { return index_; }
  int32_t GetCount() const { return waypoints_.count; }
  int32_t GetState() const { return state_; }
  // The pause a waypoint asks for: 0 none, above 0 seconds, below 0 endless.
  static float PauseOf(const vrk::NamedPoint& point);

 private:
  void WalkToCurrent();
  void StartAction();
  void Update(float dt);
  int32_t LastIndex() const { return waypoints_.count - 1; }

  vrk::NamedPointList waypoints_;
  int32_t state_ = kWalking;
  vrk::Symbol gait_;
  int32_t retryLast_ = 0;
  int32_t mode_ = 0;
  int32_t index_ = 0;
  uint8_t closedLoop_ = 0;
  uint8_t rejoinAnywhere_ = 0;
  vrk::Vector3 startHint_;
  vrk::Behavior* parallel_ = nullptr;
};

vrk::Behavior* WalkWaypointsFactory(vrk::Creature* owner);

}  // namespace sp
