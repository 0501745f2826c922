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

#include "foundation/Array.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"
#include "world/regions/NamedPoint.h"

class PathRequest;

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

// 0x70030: the route pieces of the creature's patrol (piece k from
// waypoint k to the next), copies the asker owns, and how the patrol runs.
struct WaypointPiecesQuery {
  static constexpr uint32_t kId = 0x70030;
  static constexpr int32_t kMode = 0;
  vrk::Array<PathRequest*>* pieces = nullptr;
  uint8_t loops = 0;
  uint8_t resumes = 0;
};

// "go_home": back to the post after leaving it. With a patrol route it
// rejoins the route at its cheapest point (sampled along the pieces,
// judged by the planned walk, the turn it needs and how the arrival lines
// up with the patrol), then turns along the route; without one it walks
// home, turns to the home heading and stands idle for the idle limit.
struct GoHomeParams {
  AICore* core = nullptr;
  vrk::Vector3 home;
  vrk::Symbol gait;
  float unused = 0.0f;
  float heading = 0.0f;
  float idleLimit = 0.0f;
};

class GoHome : public AIBehavior {
 public:
  enum State : int32_t { kChoosing = 0, kWalking = 1, kWaiting = 2, kTurning = 3, kIdle = 4 };
  struct Candidate {
    vrk::Vector3 position;
    int32_t nextPiece = 0;
    vrk::Vector3 along;  // the patrol's direction there
  };

  vrk::String GetTypeName() const override;  // "go_home"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetState() const { return state_; }
  const vrk::Array<Candidate>& GetCandidates() const { return candidates_; }
  // For a go_home that chose a point: the route piece that follows it and
  // whether the route resumes anywhere; {-1, 0} otherwise.
  static void GoHomeChoice(const vrk::Behavior* behaviour, int32_t& piece, uint8_t& resumes);
  // The points of the pieces a rejoin is sought at: nodes 40 or more from
  // the last point taken and from their piece's end, and one point per 400
  // units of every segment after such a node.
  static void SamplePieces(const vrk::Array<PathRequest*>& pieces, vrk::Array<Candidate>& out);

 private:
  void Evaluate();
  void WalkHome();
  void StandIdle();
  void Turn();
  void Update(float dt);
  vrk::Symbol StandName() const;

  vrk::Vector3 target_;
  vrk::Symbol gait_;
  float heading_ = 0.0f;
  uint8_t loops_ = 0;
  uint8_t resumes_ = 0;
  int32_t countdown_ = 0;
  vrk::Array<Candidate> candidates_;
  int32_t best_ = -1;
  float bestScore_ = 3.4028235e38f;
  float bestTurn_ = 3.1415927f;
  int32_t next_ = 0;
  float referenceLength_ = 3.4028235e38f;
  float idleLimit_ = 0.0f;
  float idleTime_ = 0.0f;
  int32_t state_ = kChoosing;
};

vrk::Behavior* WalkWaypointsFactory(vrk::Creature* owner);
vrk::Behavior* GoHomeFactory(vrk::Creature* owner);

}  // namespace sp
