// Attack drones: a swarm of small drones (dronelets) that buzz round a
// target point, dart in to zap victims and die off when dismissed, and the
// "attackdrone" behaviour of the deployed swarm that releases them one at a
// time, picks an enemy in range, zaps it with electromagnetic and hazard
// damage and ends when its lifetime or hit points run out.
#pragma once
#include <vector>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class Creature;
class RecordExtent;
class SoundInst;
}  // namespace vrk

class PathRequest;

namespace game {

// What one team's dronelets look like.
struct DroneTeamRecord {
  console::Ptr32<const char> trailEffect;
  console::Ptr32<const void> attachments;  // applied by the creature's class; not read here
  int32_t attachmentCount = 0;
  console::Ptr32<const char> zapEffect;
  console::Ptr32<const char> deathEffect;
};
static_assert(sizeof(DroneTeamRecord) == 20);

// The swarm's tune record (the first part of the attack drone's class data).
struct AttackDroneSwarmParams {
  console::Ptr32<const char> loopSound;
  console::Ptr32<const char> dismissSound;
  console::Ptr32<const char> droneletClass;
  DroneTeamRecord team;   // every team but 1
  DroneTeamRecord team1;  // team 1
  float zapDuration = 0.0f;
  console::Ptr32<const char> zapSound;
};
static_assert(sizeof(AttackDroneSwarmParams) == 60);

// The swarm's record with its names resolved; a name that does not lie in
// the record's data is left out (null), with a report.
struct AttackDroneSwarmConfig {
  struct Team {
    const char* trailEffect = nullptr;
    const char* zapEffect = nullptr;
    const char* deathEffect = nullptr;
  };
  const char* loopSound = nullptr;
  const char* dismissSound = nullptr;
  const char* droneletClass = nullptr;
  const char* zapSound = nullptr;
  Team team, team1;
  float zapDuration = 0.0f;
};
// False (reported) when the record does not fit in its data.
bool ReadAttackDroneSwarmParams(const void* data, const vrk::RecordExtent& extent, AttackDroneSwarmConfig& out);

class AttackDroneSwarm {
 public:
  static constexpr float kMaxSpeed = 400.0f;

  struct Dronelet {
    vrk::Vector3 velocity{0.0f, 0.0f, 0.0f, 1.0f};
    float pull = 0.0f;  // the spring's stiffness toward the target point
    vrk::WeakRef creature;
    vrk::WeakRef trail;
    vrk::WeakRef zap;
    float zapTimer = 0.0f;
  };

  // owner (may be null): the creature whose region the dronelets' class is
  // looked up in.
  AttackDroneSwarm(const AttackDroneSwarmConfig& config, int32_t capacity, const vrk::Vector3& position, int32_t team,
                   vrk::Creature* owner = nullptr);
  ~AttackDroneSwarm();
  AttackDroneSwarm(const AttackDroneSwarm&) = delete;
  AttackDroneSwarm& operator=(const AttackDroneSwarm&) = delete;

  // A new dronelet at position heading along direction; its index.
  uint8_t AddDronelet(const vrk::Vector3& position, const vrk::Vector3& direction);
  // The dronelet's zap at target: an arc to it, a sound and a jerk away.
  // The dronelet's position (zero without a creature or index).
  vrk::Vector3 Zap(uint8_t index, vrk::Creature* target);
  // Kills every dronelet and plays the dismiss sound.
  void Dismiss();
  // Pulls every dronelet toward target, capped at 400 units a second, and
  // keeps the zap arcs on zapTarget for the zap's duration.
  void Update(float dt, const vrk::Vector3& target, vrk::Creature* zapTarget);

  int32_t GetCount() const { return dronelets_.GetCount(); }
  Dronelet& At(int32_t i) { return dronelets_[i]; }

 private:
  void Kill(Dronelet& d);
  void UpdateDronelet(Dronelet& d, float dt, const vrk::Vector3& target, vrk::Creature* zapTarget);

  AttackDroneSwarmConfig config_;
  AttackDroneSwarmConfig::Team team_;
  vrk::Array<Dronelet> dronelets_;
  vrk::SoundInst* loop_ = nullptr;
  vrk::WeakRef owner_;
};

// The attack drone's class data: the swarm's record, the zap's light
// flash, then the drone's own fields.
struct AttackDroneTune {
  AttackDroneSwarmParams swarm;
  uint8_t lightFlash[24] = {};  // the zap's light flash; not read here
  int32_t maxDrones = 0;
  float lifetime = 0.0f;
  float speed = 0.0f;         // travel speed, units a second
  float fireInterval = 0.0f;  // of one drone, seconds
  float attackRange = 0.0f;
  float hazardDamage = 0.0f;  // per zap; 0: none
  float emDamage = 0.0f;      // per zap; 0: none
  float searchRadius = 0.0f;
  float unused = 0.0f;
  float hitPoints = 0.0f;  // 0: not destroyed by damage
};
static_assert(sizeof(AttackDroneTune) == 124);

// The creation record: a first word, the deploying creature, a word not
// read, the network object's handle (0: none), the launch point.
struct AttackDroneParameters {
  uint32_t first = 0;
  console::Ptr32<vrk::Creature> deployer;
  uint32_t word = 0;
  uint32_t networkObject = 0;
  vrk::Vector3 launchPoint;
};
static_assert(sizeof(AttackDroneParameters) == 32);

// The creation record code hands the drone it deploys (a weapon's drone).
struct AttackDroneCreationRecord : public vrk::BehaviorParameters {
  AttackDroneParameters fields;
};

// What a swarm asks of a network game. Every hook may be null: the swarm
// then works as with no session (team 0, enemy group 18, no networked
// object).
struct AttackDroneNetwork {
  // The local player's team (-1: none) and team group (18 without teams).
  int32_t (*ownerTeam)() = nullptr;
  int32_t (*teamGroup)() = nullptr;
  // The local persona handle that the swarm's damage carries.
  uint32_t (*localPersona)() = nullptr;
  // The swarm's networked object: activate it at a position with a team
  // (false: the handle names none, or another kind; reported there), move
  // it, announce its death, clear its state without a remote call, and give
  // it back to the network manager's list.
  bool (*activate)(uint32_t handle, const vrk::Vector3& position, int32_t team) = nullptr;
  void (*setPosition)(uint32_t handle, const vrk::Vector3& position) = nullptr;
  void (*die)(uint32_t handle, const vrk::Vector3& position) = nullptr;
  void (*reset)(uint32_t handle) = nullptr;
  void (*release)(uint32_t handle) = nullptr;
};
void SetAttackDroneNetwork(const AttackDroneNetwork* network);
const AttackDroneNetwork* GetAttackDroneNetwork();

class AttackDrone : public vrk::Behavior {
 public:
  static constexpr float kHoverHeight = 40.0f;
  static constexpr float kReleaseInterval = 0.033f;
  // The settling sweep: how far ahead it reaches, the world it meets and
  // the planner body whose radius (plus 1) it sweeps.
  static constexpr float kSettleReach = 80.0f;
  static constexpr uint32_t kSettleMask = 0x40;
  static constexpr uint32_t kSettleFlags = 2;
  static constexpr int32_t kSettleBody = 2;
  static constexpr int kEnemyGroup = 18;
  static constexpr int kSwarmGroup = 3;
  static constexpr int32_t kElectroMagnetic = 7;
  static constexpr int32_t kHazard = 5;

  ~AttackDrone() override;
  vrk::String GetTypeName() const override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // One process step of dt seconds.
  void Process(float dt);

  AttackDroneSwarm* GetSwarm() const { return swarm_; }
  int32_t GetDroneCount() const { return drones_.GetCount(); }
  vrk::Creature* GetTarget() const;
  float GetHitPoints() const { return hitPoints_; }
  bool IsDestroyed() const { return destroyed_; }
  // Whether a path is followed, and whether the target is reached by
  // planning (false: by a direct path while in sight).
  bool HasPath() const { return path_ != nullptr; }
  bool IsPlanned() const { return planned_; }
  const vrk::Vector3& GetGroundPoint() const { return position_; }
  // Targets the planner found no path to, and those no direct path reached.
  bool IsUnplannable(const vrk::Creature* c) const;
  bool IsUnreachable(const vrk::Creature* c) const;

 private:
  struct Drone {
    float fireTimer = 0.0f;
    uint8_t index = 0;
  };
  void Release();
  // Looks for a target when there is none; with the vision test only in
  // front of the swarm within a cone, else within the search radius.
  void Search(bool vision);
  void Zap(vrk::Creature& target, float dt);
  // Advances the ground point along the path at the travel speed.
  void FollowPath(float dt);
  // A new path toward the target; an unreachable target is remembered
  // and dropped.
  void Chase();
  // Escort paths to points ahead of the deployer, one a second.
  void Wander(float dt);
  void DropPath();
  void Hover();
  // The start point: a body-sized sphere swept 80 units ahead (stopping at
  // walls), dropped to the ground there.
  void Settle();
  void SelfDestruct();
  void EndNetworkObject(bool announce);
  bool TakeDamage(const vrk::CreatureMessage& message);
  vrk::Vector3 Forward() const;

  const AttackDroneTune* tune_ = nullptr;
  vrk::WeakRef deployer_;
  vrk::WeakRef target_;
  vrk::Vector3 position_;  // the ground point the swarm hovers over
  vrk::Vector3 launchPoint_;
  vrk::Array<Drone> drones_{vrk::kMemBehaviors};
  float spawnTimer_ = 0.0f;
  float life_ = 0.0f;
  float retargetTimer_ = 0.0f;
  float hitPoints_ = 0.0f;
  bool destroyed_ = false;
  bool planned_ = true;
  PathRequest* path_ = nullptr;
  float chaseTimer_ = 0.0f;
  vrk::Vector3 targetMark_;
  float wanderTimer_ = 0.0f;
  uint32_t networkObject_ = 0;  // the active networked object
  uint32_t pooled_ = 0;         // the pool entry a launcher handed over
  std::vector<vrk::WeakRef> unplannable_;
  std::vector<vrk::WeakRef> unreachable_;
  AttackDroneSwarm* swarm_ = nullptr;
};

vrk::Behavior* AttackDroneFactory(vrk::Creature* owner);

}  // namespace game
