// "walkwaypoints": a patrol along a list of waypoints. The creature walks
// to each waypoint with "gotopos", may pause, play an animation or turn
// there, and walks on; a closed loop goes back to the first waypoint after
// the last, an open route ends at its last waypoint. A hit while walking
// plays its reaction ("gethit", upper body) beside the walk without
// stopping it: the walk owns a second behaviour chain of the creature that
// hears every message first.
//
// "walkwaypoints_with_shooting": the same patrol for an armed creature. It
// keeps a hostile target among the creatures it perceives, turns its upper
// body towards it and fires bursts ("gun_run_shoot") and reloads
// ("gun_run_reload") in the second chain while it walks on.
//
// Waypoint fields as the list holds them (vrk::NamedPoint): nameA the gait,
// valueB the pause (seconds; below -0.9 endless), valueC the turn angle
// (degrees), nameC the animation played during the pause.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"
#include "world/regions/NamedPoint.h"

class PathRequest;

namespace sp {

class CombatActorStateData;
class PerceptionSensor;
struct SharedRangeData;

struct WalkWaypointsParams {
  AICore* core = nullptr;
  const vrk::NamedPointList* waypoints = nullptr;
  vrk::Symbol gait;
  int32_t retryLast = 0;
  uint8_t closedLoop = 0;
  uint8_t rejoinAnywhere = 0;
  int32_t mode = 0;
  // What the creature perceives: the shooting patrol picks its targets
  // there (null: it never has one).
  PerceptionSensor* sensor = nullptr;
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
  // The behaviour running beside the walk, or null.
  vrk::Behavior* GetParallel() const { return parallel_.get(); }

 protected:
  void WalkToCurrent();
  void StartAction();
  void Update(float dt);
  int32_t LastIndex() const { return waypoints_.count - 1; }
  // Offers the message to a running parallel behaviour; handled tells
  // whether it took it. True when nothing else may see it (a targeted
  // message it took).
  bool OfferToParallel(const vrk::CreatureMessage& message, bool& handled);
  vrk::Behavior* StartParallel(vrk::BehaviorFactory factory, const void* parameters);
  void DestroyParallel();
  // The messages both patrols share.
  bool HandleWalkMessage(const vrk::CreatureMessage& message);

  vrk::NamedPointList waypoints_;
  int32_t state_ = kWalking;
  vrk::Symbol gait_;
  int32_t retryLast_ = 0;
  int32_t mode_ = 0;
  int32_t index_ = 0;
  uint8_t closedLoop_ = 0;
  uint8_t rejoinAnywhere_ = 0;
  vrk::Vector3 startHint_;
  console::Ptr32<vrk::Behavior> parallel_;
};

class WalkWaypointsWithShooting : public WalkWaypoints {
 public:
  static constexpr float kTrackerPeriod = 0.2f;
  static constexpr float kShootRange = 500.0f;
  static constexpr float kSightingRange = 250.0f;

  ~WalkWaypointsWithShooting() override;
  vrk::String GetTypeName() const override;  // "walkwaypoints_with_shooting"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // The class lets its creatures fire while they walk (a ranged weapon,
  // and the tune's flag).
  static bool ClassShootsWhileWalking(const AICore& core);

 private:
  void UpdateShooting(float dt);
  void KeepTarget(float dt);
  void BuildTracker();
  void StartShooting();
  void StopShooting();
  void ReportSighting();
  bool TargetSeen(vrk::Creature* target) const;

  PerceptionSensor* sensor_ = nullptr;
  CombatActorStateData* combat_ = nullptr;
  SharedRangeData* range_ = nullptr;
  bool tracker_ = false;
  float trackerTimer_ = 0.0f;
  float retargetTimer_ = 0.0f;
  float targetDistance_ = 3.4028235e38f;
  uint8_t reported_ = 0;
};

// 0x70030: the route pieces of the creature's patrol (piece k from
// waypoint k to the next), copies the asker owns, and how the patrol runs.
struct WaypointPiecesQuery {
  static constexpr uint32_t kId = aimsg::kWaypointPieces;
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
vrk::Behavior* WalkWaypointsWithShootingFactory(vrk::Creature* owner);
vrk::Behavior* GoHomeFactory(vrk::Creature* owner);

}  // namespace sp
