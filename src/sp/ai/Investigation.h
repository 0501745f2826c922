// Checking a position. "investigatepos" waits, walks to a position (a
// noise), looks at it and searches the surroundings through a "search"
// child, then puts its weapon away. Leashed investigators are admitted one
// per frame through a shared queue, and at most four creatures work one
// spot: each spot has an investigation marker on which creatures register
// a claim (lower is better), and the four lowest hold it. "search" walks
// from plan node to plan node round the position and looks around at each.
//
// The investigation tune is the section at 0x768 of the class's tune.
#pragma once
#include <cstdint>
#include <set>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"

class PathRequest;

namespace sp {

namespace InvestigationTune {
inline constexpr uint32_t kSection = 0x768;
inline constexpr uint32_t kRouteLimit = 0x00;
inline constexpr uint32_t kApproach = 0x04;
inline constexpr uint32_t kSearchRadius = 0x08;
inline constexpr uint32_t kPointsAlert = 0x0C;
inline constexpr uint32_t kDwellAlert = 0x10;
inline constexpr uint32_t kPointsRelaxed = 0x14;
inline constexpr uint32_t kDwellRelaxed = 0x18;
inline constexpr uint32_t kHeadingStep = 0x1C;
inline constexpr uint32_t kLookTurnRate = 0x20;
inline constexpr uint32_t kWaitRelaxed = 0x28;  // lower, upper
inline constexpr uint32_t kWaitAlert = 0x30;
inline constexpr uint32_t kWatchRelaxed = 0x38;
inline constexpr uint32_t kWatchAlert = 0x40;
inline constexpr uint32_t kWaitTurnRate = 0x48;
inline constexpr uint32_t kAbortWait = 0x50;
inline constexpr uint32_t kLaterAfter = 0x54;
inline constexpr uint32_t kLaterHeadingStep = 0x58;
inline constexpr uint32_t kLaterTurnRate = 0x5C;
inline constexpr uint32_t kLaterDwellAlert = 0x60;
inline constexpr uint32_t kLaterDwellRelaxed = 0x64;
}  // namespace InvestigationTune

struct InvestigatePosParams {
  AICore* core = nullptr;
  vrk::Vector3 spot;
  vrk::String bark;
  float waitOverride = 0.0f;
  uint8_t hurry = 0;
};

class InvestigatePos : public AIBehavior {
 public:
  enum State : int32_t {
    kQueued = 0,
    kDrawWeapon = 1,
    kWaitBeforeSearching = 2,
    kGotoPos = 3,
    kFacing = 4,
    kSearching = 5,
    kAborted = 6,
    kSheathing = 7,
    kWaitToFinish = 9,
    kWaitAfterAbort = 10,
  };
  static constexpr int32_t kMarkerHolders = 4;

  ~InvestigatePos() override;
  vrk::String GetTypeName() const override;  // "investigatepos"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  // The claim of a route on a spot (lower is better): its length, 10000
  // more when the spot cannot be reached from its end, 50 x d^2 more when
  // its end lies farther than 100 from the spot.
  float ClaimValue(const PathRequest* route);
  // How many creatures wait in the investigator queue.
  static int32_t QueueLength();

 private:
  float Tune(uint32_t at) const;
  float RandomIn(uint32_t at) const;
  bool SpotOutsideLeash() const;
  void Enter(int32_t state);
  void StartApproach();
  void ClaimMarker();
  void LeaveMarker();
  void ReleaseNode();
  bool CompetitionLost();
  bool Arrived() const;
  void Process(float dt);
  void QueueStep();
  void TurnToSpot(float dt);
  void BarkWith(const char* suffix);

  vrk::Vector3 spot_;
  int32_t state_ = kQueued;
  float elapsed_ = 0.0f;
  vrk::String bark_;
  float wait_ = 0.0f;
  float arrivalRadiusSquared_ = 0.0f;
  int32_t secondPlan_ = 0;
  int32_t routeResult_ = 0;
  vrk::Vector3 routeEnd_;
  uint8_t hurry_ = 0;
  int16_t node_ = -1;
  int32_t marker_ = -1;
  bool claimed_ = false;
};

struct SearchParams {
  AICore* core = nullptr;
  vrk::Vector3 spot;
  int32_t points = 0;
  float clearance = 0.0f;
  vrk::Vector3 routeEnd;
  uint8_t hurry = 0;
};

class Search : public AIBehavior {
 public:
  ~Search() override;
  vrk::String GetTypeName() const override;  // "search"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override { Release(); }

  int32_t GetPointsStarted() const { return started_; }
  // The next node to search (-1: none).
  int16_t ChooseNode();

 private:
  void NextPoint();
  void LookAround();
  void Release();
  float Tune(uint32_t at) const;

  SearchParams params_;
  int32_t state_ = 0;
  int32_t started_ = 0;
  int16_t node_ = -1;
  std::set<int16_t> visited_;
};

vrk::Behavior* InvestigatePosFactory(vrk::Creature* owner);
vrk::Behavior* SearchFactory(vrk::Creature* owner);

}  // namespace sp
