// The AI's world objects:
//  - "gotoemplacement" walks to a gun emplacement (a vehicle of the
//    emplacement kind), turns to its heading, takes its gun through a
//    remote controller and mans it: it slews the gun at the target its
//    TargetWatch picks, fires timed bursts while the gun is on target, and
//    steps off when an enemy comes close or it has not fired for too long;
//  - "gotovehicle" walks to a vehicle boarding point and there gives way
//    to the vehicle the point names, which takes over its threat;
//  - SearchPointTracker finds "hunt" a free emplacement to man: at most
//    once a second the best reachable one not visited lately.
// Emplacements take part in the smart-point search as points of kind
// kEmplacementPointKind; a boarding point ("vehiclepoint") is a smart
// point of kind kVehiclePointKind whose class tune names its vehicle.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/vehicles/VehicleSeats.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/TargetWatch.h"

namespace sp {

// The record an AI hands to an emplacement (0x7008D): who controls it,
// the yaw and pitch rates and the trigger; the emplacement writes back its
// gun's pivot and angles (pitch in y, world yaw in z).
using RemoteController = game::SeatCommand;

inline constexpr int32_t kEmplacementPointKind = 2;
inline constexpr int32_t kVehiclePointKind = 3;

// The emplacement section of the class tune.
namespace AIEmplacementOffset {
inline constexpr uint32_t kMode = 0x614;         // int: 2 mans emplacements in a hunt
inline constexpr uint32_t kBurstOnMin = 0x618;
inline constexpr uint32_t kBurstOnMax = 0x61C;
inline constexpr uint32_t kBurstOffMin = 0x620;
inline constexpr uint32_t kBurstOffMax = 0x624;
inline constexpr uint32_t kHoldFire = 0x628;
inline constexpr uint32_t kGiveUp = 0x62C;
inline constexpr uint32_t kSight = 0x630;        // the sensor's sight setting while manning
inline constexpr uint32_t kWalkingFlags = 0x850;  // byte: the walking-flag bits of the stand-off test
}  // namespace AIEmplacementOffset

// Whether the creature is a gun emplacement (a vehicle of that kind) that
// is still standing.
bool IsEmplacement(const vrk::Creature* creature);
// Makes every emplacement of the creature's region a smart point of kind
// kEmplacementPointKind (once each); how many are known.
int32_t RegisterRegionEmplacements(const vrk::Creature* creature);

struct GotoEmplacementParams {
  AICore* core = nullptr;
  vrk::Creature* emplacement = nullptr;
};

class GotoEmplacement : public AIBehavior {
 public:
  enum Mode : int32_t { kApproaching = 0, kTurning = 1, kManningIdle = 2, kManningShooting = 3 };
  static constexpr float kTurnRate = 6.0f;
  static constexpr float kAimGain = -10.0f;
  static constexpr float kOnTarget = 0.08726646f;  // 5 degrees
  static constexpr float kSeatRadius = 36.0f;
  static constexpr float kStandOff = 12.0f;
  static constexpr float kLeaveIdle = 0.5f;
  static constexpr float kEnemyNear = 240.0f;
  static constexpr float kBesideReach = 60.0f;
  static constexpr float kGunnerSide = 24.0f;

  vrk::String GetTypeName() const override;  // "gotoemplacement"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetMode() const { return mode_; }
  const RemoteController& GetController() const { return controller_; }
  float GetIdleTime() const { return idleTime_; }

  // One aiming frame: the yaw and pitch rates that bring the gun (angles
  // as the emplacement writes them) from its pivot onto the point, and
  // whether both errors are under kOnTarget.
  static bool Aim(const vrk::Vector3& pivot, const vrk::Vector3& angles, const vrk::Vector3& point, float& yawRate,
                  float& pitchRate);
  // The burst clock: counts down and, at 0 or below, toggles bursting and
  // draws the next period (onTime while bursting, offTime otherwise).
  static void Burst(float dt, uint8_t& bursting, float& timer, float onTime, float offTime);

 private:
  vrk::Creature* Emplacement() const { return emplacement_.Get<vrk::Creature>(); }
  bool Arrived(const vrk::Behavior* walk, const vrk::Creature* emplacement) const;
  void Mount();
  void Man(float dt);
  void Carry();
  bool EnemyNear() const;
  void Leave();
  void Process(float dt);
  float Draw(uint32_t minOffset, uint32_t maxOffset) const;

  vrk::WeakRef emplacement_;
  RemoteController controller_;
  std::unique_ptr<TargetWatch> watch_;
  float idleTime_ = 0.0f;
  int16_t seatNode_ = -1;
  uint8_t bursting_ = 1;
  float burstTimer_ = 0.0f;
  float holdTimer_ = 0.0f;
  uint32_t savedSight_ = 0;
  uint8_t sightSaved_ = 0;
  int32_t mode_ = kApproaching;
  uint8_t mounted_ = 0;
  uint8_t left_ = 0;
};

struct GotoVehicleParams {
  AICore* core = nullptr;
  vrk::Creature* point = nullptr;
  vrk::Creature* threat = nullptr;
};

class GotoVehicle : public AIBehavior {
 public:
  // A point carried this far from where it was placed is not used.
  static constexpr float kMovedAway = 120.0f;
  static constexpr float kHandOverValue = 14.0f;

  vrk::String GetTypeName() const override;  // "gotovehicle"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

 private:
  void Process();
  void Board(vrk::Creature* point);

  vrk::WeakRef point_;
  vrk::WeakRef threat_;
  vrk::Vector3 threatPosition_;
  uint8_t hasThreat_ = 0;
};

// 0x7002D: the vehicle class a boarding point names (empty: none).
struct VehicleNameQuery {
  static constexpr uint32_t kId = aimsg::kVehicleClassQuery;
  static constexpr int32_t kMode = 0;
  vrk::String name;
};

// Which emplacement "hunt" should man: the best reachable emplacement
// point not visited lately, searched at most once a second.
class SearchPointTracker {
 public:
  static constexpr float kSearchInterval = 1.0f;
  static constexpr float kTargetMoved = 60.0f;
  static constexpr float kShortForget = 3.0f;
  static constexpr float kLongForget = 10.0f;

  SearchPointTracker(vrk::Creature* owner, vrk::Creature* target, int32_t queryKind);
  ~SearchPointTracker();
  SearchPointTracker(const SearchPointTracker&) = delete;
  SearchPointTracker& operator=(const SearchPointTracker&) = delete;

  // Advances the tracker's clock by dt; the held result, searched again
  // when a second has passed; null when the target is gone.
  vrk::Creature* Update(float dt);
  void MarkVisited(vrk::Creature* point);
  int32_t VisitedCount() const { return visited_.GetCount(); }
  // Whether the visited list is forgotten: the target moved far since the
  // last visit a while ago, or the visit is long past.
  static bool ForgetVisits(float sinceVisit, float targetMoved);

 private:
  vrk::Creature* owner_;
  vrk::WeakRef target_;
  int32_t queryKind_;
  float clock_ = 0.0f;
  float lastQuery_ = -FLT_MAX;
  vrk::WeakRef result_;
  vrk::Array<vrk::WeakRef> visited_{vrk::kMemAI};
  float lastVisit_ = -FLT_MAX;
  vrk::Vector3 targetAtVisit_;
};

vrk::Behavior* GotoEmplacementFactory(vrk::Creature* owner);
vrk::Behavior* GotoVehicleFactory(vrk::Creature* owner);
// Registers "vehiclepoint"; how many.
int RegisterVehiclePoints();

}  // namespace sp
