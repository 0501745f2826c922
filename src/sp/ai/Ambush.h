// Lying in wait. "ambush" plans the route from the creature towards a
// point, watches the farthest point along it (within its reach) that it can
// see from eye height (the route's end when none is visible), claims a free planner node with
// kneeling cover towards that spot, runs there, draws, turns to the spot and
// holds its ready pose for the class's ambush time, then sheathes. Without a
// complete route it only tells its script (script event kNoAmbushRoute).
// "ambush_failsafe" is what the script falls back on: the creature stays
// put and, for the ambush time, turns its ready pose towards one randomly
// chosen neighbouring node after another.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"

class PlanNodeDatabase;

namespace sp {

// The class's ambush tuning (five floats of the tune record).
struct AmbushTune {
  static constexpr uint32_t kOffset = 0x550;
  float time = 0.0f;          // seconds in the ready pose
  float spotDistance = 0.0f;  // farthest watch spot from the eye
  float spotSpacing = 0.0f;   // least distance between two candidates
  float eyeHeight = 0.0f;
  float searchRadius = 0.0f;  // added to the node search's reach

  static AmbushTune Read(const AICore& core);
};

struct AmbushParams {
  AICore* core = nullptr;
  int32_t unused[3] = {0, 0, 0};
  vrk::Vector3 point;  // towards which the route is planned
};

class Ambush : public AIBehavior {
 public:
  enum Step : int32_t {
    kDrawing = 0,
    kChoosing = 1,
    kRunning = 2,
    kTurning = 3,
    kWaiting = 4,
    kSheathing = 5,
    kNoRoute = 6
  };
  static constexpr uint16_t kClaimed = 0x10;

  vrk::String GetTypeName() const override;  // "ambush"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetStep() const { return step_; }
  int16_t GetClaimedNode() const { return claimed_; }
  const vrk::Vector3& GetWatchSpot() const { return watch_; }
  const std::vector<vrk::Vector3>& GetCandidates() const { return candidates_; }

  // The candidate watch spots of a route's node positions, in route order:
  // each at least spacing from the last one taken (the first always), and
  // its point at eye height no farther than reach from the eye.
  static std::vector<vrk::Vector3> CollectCandidates(const std::vector<vrk::Vector3>& route, const vrk::Vector3& eye,
                                                     float eyeHeight, float spacing, float reach);

 private:
  void SetStep(int32_t step);
  void Process(float dt);
  bool ChooseSpot();
  void ClaimNode();
  bool SightBlocked(const vrk::Vector3& from, const vrk::Vector3& to) const;

  vrk::Vector3 fallback_;
  vrk::Vector3 watch_;
  int32_t step_ = kChoosing;
  float timer_ = 0.0f;
  int16_t claimed_ = -1;
  std::vector<vrk::Vector3> candidates_;
};

class AmbushFailsafe : public AIBehavior {
 public:
  enum Step : int32_t { kTurning = 0, kHolding = 1 };

  vrk::String GetTypeName() const override;  // "ambush_failsafe"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // AIParams

  float GetTimer() const { return timer_; }
  int16_t GetLookNode() const { return look_; }
  const std::vector<int16_t>& GetNodes() const { return nodes_; }

 private:
  void Process(float dt);
  void PlayReady(int32_t loops);
  void PickLookNode();

  float timer_ = 0.0f;
  std::vector<int16_t> nodes_;
  int16_t look_ = -1;
  int32_t step_ = kTurning;
};

vrk::Behavior* AmbushFactory(vrk::Creature* owner);
vrk::Behavior* AmbushFailsafeFactory(vrk::Creature* owner);

}  // namespace sp
