// The moving-instance simulation: once per frame every moving collision
// instance is moved along the motion its owner reports, the impacts of the
// frame are found and handled in time order (time advances from one impact
// to the next, not in fixed sub-steps), and afterwards each owner hears
// about its contacts and receives its corrected pose.
//
// Everything here is working data of one frame: what survives is stored in
// the instances (velocities, matrices, previous matrices, at-rest flags)
// and in the broadphase pairs (their dirty bytes).
#pragma once
#include <cstdint>

#include "collision/Collideable.h"
#include "collision/NarrowPhase.h"
#include "collision/WorldSweep.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"

namespace vrk {

class CollisionSystem;

// Speeds below which a body counts as still (units and radians per second).
inline constexpr float kRestLinearSpeed = 0.005f;
inline constexpr float kRestAngularSpeed = 0.001f;
// Speeds above these are scaled down to them (a body thrown absurdly fast
// must not leave the world's number range).
inline constexpr float kMaxLinearSpeed = 100000.0f;
inline constexpr float kMaxAngularSpeed = 1000.0f;
// Passes of one frame; impacts left after the last are dropped.
inline constexpr int32_t kMaxSimulationPasses = 25;
// A step shorter than this is not taken: an impact that close is handled
// where the bodies are.
inline constexpr float kMinSimulationStep = 0.001f;

// Per owner, in ascending owner address: the owner's summary pairs.
using SummaryPairMap = Map<Collideable*, Array<CollisionSummaryPair>>;
using InstanceSet = Array<CollisionInstance*>;

class MovingSimulation {
 public:
  explicit MovingSimulation(CollisionSystem& system);
  MovingSimulation(const MovingSimulation&) = delete;
  MovingSimulation& operator=(const MovingSimulation&) = delete;

  // The frame: gather, refresh the broadphase, simulate, keep the poses as
  // the previous ones, then report contacts and impacts to the owners. A
  // step that is not a positive number simulates nothing.
  void Run(float dt);

  // The instances whose owners report motion this frame, their velocities
  // taken (and limited); the others are put to rest.
  void GatherMovingInstances(float dt);
  // The broadphase entries of the gathered bodies swept over dt.
  void UpdateBroadphase(float dt);
  // The passes of the frame over the gathered set.
  void Simulate(SummaryPairMap& impacts, SummaryPairMap& contacts, float dt);
  // The impacts of the set's moving instances in the time left after t:
  // the dirty broadphase pairs and the static instance trees. Impacts go to
  // P and touches to C, both with frame times.
  void FindImpacts(Array<CollisionHit>& P, Array<CollisionHit>& C, const CollisionQuery& query, const InstanceSet& set,
                   float dt, float t);
  // OnContacts per owner (sorted by time), then ApplySimulatedMotion per
  // owner that had impacts.
  void Report(SummaryPairMap& impacts, SummaryPairMap& contacts);

  const InstanceSet& GetMoving() const { return moving_; }
  // The passes the last Simulate ran.
  int32_t GetPassCount() const { return passes_; }

 private:
  void HandleImpact(const CollisionHit& best, float toi, float dt, SummaryPairMap& impacts, SummaryPairMap& contacts,
                    InstanceSet& retest, Array<CollisionHit>& P);
  void ReportImpactTo(CollisionInstance* self, CollisionInstance* other, const CollisionHit& best, int side,
                      SummaryPairMap& impacts);
  void TestAndRecord(CollisionInstance& I, CollisionInstance& O, Array<CollisionHit>& P, Array<CollisionHit>& C,
                     const CollisionQuery& query, float remaining, float t);
  void WalkStaticTrees(CollisionInstance& I, Array<CollisionHit>& P, Array<CollisionHit>& C,
                       const CollisionQuery& query, float remaining, float t);

  CollisionSystem& system_;
  InstanceSet moving_;
  int32_t passes_ = 0;
};

// The query the simulation tests pairs with: solid and touch classes, the
// nearest hit.
CollisionQuery SimulationQuery();
// Whether both speeds are below the rest thresholds.
bool IsSlow(const CollisionInstance& instance);
// Moves the instance along its velocities for step seconds.
void AdvanceInstance(CollisionInstance& instance, float step);
// The instance's broadphase entry swept along its velocities over time.
void RefreshBroadphaseEntry(Broadphase& broadphase, CollisionInstance& instance, float time);
// Marks every broadphase pair of the instance (and each twin) dirty.
void MarkPairsDirty(const CollisionInstance& instance);
// A moving instance joins the retest set; its pairs are marked dirty and
// their other instances join too.
void AddToRetest(InstanceSet& retest, CollisionInstance* instance);
// The index of the earliest impact of P (the last stored of equal times)
// and its time; -1 and dt when P is empty.
int32_t EarliestImpact(const Array<CollisionHit>& P, float dt, float& toi);
// Removes every impact that names a (when moving) or b (when moving); the
// last record takes a removed one's place.
void RemoveImpactsOf(Array<CollisionHit>& P, const CollisionInstance* a, const CollisionInstance* b);
// Records touches into the contacts map: one summary pair per owner and
// other owner, the earliest touch kept, features moved to the touch time.
void RecordContacts(SummaryPairMap& contacts, const Array<CollisionHit>& C);
// Drops the contacts of owner (both its own and those naming it on the
// other side) later than time.
void DropContactsAfter(SummaryPairMap& contacts, const Collideable* owner, float time);

}  // namespace vrk
