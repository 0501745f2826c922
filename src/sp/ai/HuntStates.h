// The states that send an AI after a target or to a place and mostly
// supervise one child:
//  - "chase" draws the ranged weapon facing the target, then runs after it
//    ("gotocreature") and hands on that child's outcome; rangehunt starts
//    it when a target it lost must be pursued;
//  - "hunt" is the fight as the creature's script starts it: it fights
//    through a "rangehunt" child and tells the script when the target got
//    away (script event kTargetLost); a creature of the emplacement kind
//    first mans a free gun emplacement its SearchPointTracker finds
//    ("gotoemplacement") and fights on foot after a stay there;
//  - "investigatepos_toplevel" sends the AI to check a position: it waits
//    in ambush there or searches it ("investigatepos") and ends with that
//    child.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/GotoCreature.h"

namespace sp {

struct SharedRangeData;
class SearchPointTracker;

struct ChaseParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  const SharedRangeData* range = nullptr;
  float minimumRange = 0.0f;
  float nearDistance = 0.0f;
};

class Chase : public AIBehavior {
 public:
  // Results: 0 reached, 1 lost from sight, 2 could not get there or did
  // not start (outside its leash).
  static constexpr int32_t kNotStarted = 2;
  // A target this near that moves this fast is followed before the draw
  // is over.
  static constexpr float kEarlyStartRange = 180.0f;
  static constexpr float kEarlyStartSpeed = 150.0f;

  vrk::String GetTypeName() const override;  // "chase"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetResult() const { return follow_.result; }
  // The follow information of a "chase" (zeros for any other behaviour).
  static FollowInfo GetFollowInfo(const vrk::Behavior* behaviour);
  // Whether the draw is cut short: the creature missed processing steps,
  // or a target nearer than kEarlyStartRange moved faster than
  // kEarlyStartSpeed over the last step.
  static bool ReplanNeeded(bool skippedSteps, float distance, float moved, float lastStep);

 private:
  vrk::Creature* Target() const;
  void StartFollowing();
  void Process(float dt);

  vrk::WeakRef target_;
  FollowInfo follow_;
  vrk::Vector3 startPosition_;
  const SharedRangeData* range_ = nullptr;
  vrk::Vector3 lastTargetPosition_;
  float lastStep_ = 0.1f;
  float minimumRange_ = 0.0f;
  float nearDistance_ = 0.0f;
  uint32_t lastFrame_ = 0;
  uint8_t following_ = 0;
};

struct HuntParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  uint8_t fight = 0;  // handed to rangehunt as its retarget switch
};

class Hunt : public AIBehavior {
 public:
  // What a hunt answers the activity query with while a weapon is out.
  static constexpr int32_t kArmedKind = 9;
  // The value the lost-target event carries.
  static constexpr int32_t kLostValue = 14;

  // The emplacement mode of a creature that mans emplacements.
  static constexpr int32_t kMansEmplacements = 2;
  // What a target answers the activity query with when nobody answered.
  static constexpr int32_t kNoAnswer = 32;

  Hunt();
  ~Hunt() override;
  vrk::String GetTypeName() const override;  // "hunt"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  const SearchPointTracker* GetTracker() const { return tracker_.get(); }

  // Whether the target got away (the fight ended with it lost).
  bool LostTarget() const { return lost_ != 0; }
  static bool LostTarget(const vrk::Behavior* behaviour);

 private:
  vrk::Creature* Target() const;
  void Process(float dt);
  void Fight();
  void Man(vrk::Creature* emplacement);
  void AfterEmplacement();
  void ReportLostTarget(const vrk::Vector3& lastSeen);
  void Finish();

  vrk::WeakRef target_;
  std::unique_ptr<SearchPointTracker> tracker_;
  vrk::WeakRef emplacement_;
  uint8_t fight_ = 0;
  uint8_t lost_ = 0;
};

struct InvestigateTopParams {
  AICore* core = nullptr;
  vrk::Vector3 point;
  vrk::String bark;  // investigatepos's bark on arrival
  float waitOverride = 0.0f;
  uint8_t ambush = 0;
  int32_t reason = 0;
  uint8_t hurry = 0;
};

class InvestigatePosTopLevel : public AIBehavior {
 public:
  // The reason of an investigation started by seeing a stun.
  static constexpr int32_t kReasonStun = 24;

  vrk::String GetTypeName() const override;  // "investigatepos_toplevel"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
};

vrk::Behavior* ChaseFactory(vrk::Creature* owner);
vrk::Behavior* HuntFactory(vrk::Creature* owner);
vrk::Behavior* InvestigatePosTopLevelFactory(vrk::Creature* owner);

}  // namespace sp
