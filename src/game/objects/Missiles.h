// Missiles: creatures whose main behaviour is "missile". SpawnProjectile
// packs a launch into a spawn record and births a creature of a missile
// class; the missile flies by a rigid-body mover, coasts until its motor
// ignites, burns with thrust against drag, hurts what it strikes directly
// and on detonation births the explosion (a squib class) its parameters
// name.
//
// Class record (232 bytes, 32-bit words; pointers are EE addresses inside
// the record): surface impact key, top speed, thrust factor (units of
// gravity), range, ignition delay, launch speed, gravity-while-burning,
// turn-to-velocity, (unused), face-launch, vision marker, (unused x 4),
// direct-hit amount, push, damage type, proximity radius, launch sound,
// motor loop sound, motor effect, trail effect, motor offset, light colour
// (3), light radius, flash block (24 bytes), explosion class name, mover
// parameters (60 bytes), five payload record pointers, attachment list
// {pointer, count}, launch value. The record is checked before use.
#pragma once
#include <cstdint>
#include <utility>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/CreatureAttachments.h"
#include "game/objects/Movers.h"
#include "game/objects/Squib.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class SoundInst;
}

namespace game {

class GameCallback;
class ProjectilePayload;

struct MissileParameters {
  int32_t impactKey;
  float topSpeed;
  float thrust;
  float range;
  float ignitionDelay;
  float launchSpeed;
  int32_t gravityWhileBurning;
  int32_t turnToVelocity;
  uint32_t unused32;
  int32_t faceLaunch;
  int32_t visionMarker;
  uint32_t unused44[4];
  float directDamage;
  float directPush;
  int32_t damageType;  // 0 means 4 ("Impact")
  float proximityRadius;
  console::Ptr32<const char> launchSound;
  console::Ptr32<const char> motorLoopSound;
  console::Ptr32<const char> motorEffect;
  console::Ptr32<const char> trailEffect;
  float motorOffset;
  float lightColour[3];
  float lightRadius;
  SquibFlash flash;
  console::Ptr32<const char> explosionClass;
  MoverParameters mover;
  uint32_t payloads[5];  // homing, barb, mine, sticky, guide line
  console::Ptr32<const CreatureAttachment> attachments;
  int32_t attachmentCount;
  int32_t launchValue;
};
static_assert(sizeof(MissileParameters) == 232);

// The record, or null (reported) when it, a name or its mover parameters
// do not lie where it may reach.
const MissileParameters* CheckMissileParameters(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader);

enum class LaunchMode : int32_t { kPooled = 0, kIndependent = 1, kLocal = 2 };

// What the network game offers missiles: whether it is active and the next
// pooled networked projectile (0 when none is free). Without it no network
// game is active.
struct MissileNetwork {
  bool (*active)() = nullptr;
  uint32_t (*takeProjectile)() = nullptr;
  // A free networked herf-barb object for a barb dart that sticks; 0 when
  // none is free.
  uint32_t (*takeHerfBarb)() = nullptr;
  // The next entry of the pool of networked drone swarms; 0 when none is
  // free.
  uint32_t (*takeDroneSwarm)() = nullptr;
  // The local side's persona handle: the source id the barbs of its darts
  // carry. 0 when unset.
  uint32_t (*localPersona)() = nullptr;
  // A free networked riot wall for a thrown wall; 0 when none is free.
  uint32_t (*takeRiotWall)() = nullptr;
  // A pooled projectile given back as the grenade or missile it carried
  // ends.
  void (*releaseProjectile)(uint32_t handle) = nullptr;
  // A free networked mine for a placed mine; 0 when none is free.
  uint32_t (*takeMine)() = nullptr;
};
void SetMissileNetwork(const MissileNetwork* network);
const MissileNetwork* GetMissileNetwork();
// The mode a shot of the local side takes: bound to a pooled networked
// projectile in a network game, else an independent missile.
LaunchMode LocalLaunchMode();
// The next pooled networked projectile of an active network game; 0 when
// none is free or no network game is active.
uint32_t TakePooledProjectile();
// The next pooled networked drone swarm of an active network game; 0 when
// none is free or no network game is active.
uint32_t TakePooledDroneSwarm();
// The next pooled networked riot wall of an active network game; 0 when
// none is free or no network game is active.
uint32_t TakePooledRiotWall();
// The next pooled networked mine of an active network game; 0 when none
// is free or no network game is active.
uint32_t TakePooledMine();
// Gives a pooled projectile back (0: nothing) and clears it.
void ReturnPooledProjectile(uint32_t& handle);

// The one owner of a pooled projectile, which gives it back once as it
// goes. The creation record holds it until the grenade or missile takes it
// over; the object's end (it exploded, was disarmed or removed) then gives
// it back, and a birth that was refused gives it back with the record.
class PooledProjectile {
 public:
  PooledProjectile() = default;
  explicit PooledProjectile(uint32_t handle) : handle_(handle) {}
  PooledProjectile(PooledProjectile&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
  PooledProjectile& operator=(PooledProjectile&& other) noexcept {
    if (this != &other) {
      ReturnPooledProjectile(handle_);
      handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
  }
  PooledProjectile(const PooledProjectile&) = delete;
  PooledProjectile& operator=(const PooledProjectile&) = delete;
  ~PooledProjectile() { ReturnPooledProjectile(handle_); }
  uint32_t Get() const { return handle_; }

 private:
  uint32_t handle_ = 0;
};

// The creation parameters SpawnProjectile hands to a new missile; they hold
// weak references to owner and target, a reference to the shot context and
// the pooled projectile until the missile takes it over.
struct ProjectileSpawnRecord : public vrk::BehaviorParameters {
  ~ProjectileSpawnRecord() override;
  vrk::Vector3 aim;
  vrk::Vector3 launchVelocity;
  vrk::Vector3 spin;
  vrk::WeakRef owner;
  LaunchMode mode = LaunchMode::kLocal;
  mutable PooledProjectile projectile;
  vrk::WeakRef target;
  GameCallback* context = nullptr;
};

// A missile of the class at the position, facing the aim direction, with
// the owner as parent and in the owner's region; null, creating nothing,
// in launch mode 0 outside a network game (or with no free pooled
// projectile), for an owner without a region, or a class that is not a
// missile. The caller's context reference is released in every case.
vrk::Creature* SpawnProjectile(vrk::Creature* owner, const char* className, const vrk::Vector3& position,
                               const vrk::Vector3& aim, const vrk::Vector3& launchVelocity,
                               const vrk::Vector3& spin, vrk::Creature* target, GameCallback* context,
                               LaunchMode mode);
// The blast radius of a missile class's explosion; 0 for other classes.
float GetMissileBlastRadius(const char* className);

class Missile : public vrk::Behavior {
 public:
  enum State : int32_t { kCoasting = 0, kBurning = 1, kDetonated = 2 };
  static constexpr float kGravity = 588.0f;
  static constexpr int kProximityGroups[2] = {0, 8};

  ~Missile() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  void Update(float dt);
  // The contacts of the missile's move, in order; it detonates after the
  // list when one of them stopped it.
  void ProcessContacts(const MoverContacts& contacts);
  void Detonate();

  State GetState() const { return state_; }
  float GetBlastRadius() const { return blastRadius_; }
  float GetDistanceTravelled() const { return travelled_; }
  const Mover* GetMover() const { return mover_; }
  ProjectilePayload* GetPayload() const { return payload_; }
  const vrk::SoundInst* GetMotorSound() const { return motorSound_; }
  // The pooled networked projectile it carries (0: none).
  uint32_t GetPooledProjectile() const { return pooled_.Get(); }

 private:
  // The motor's effects, loop sound, launch sound, light and flash.
  void Ignite();
  void StopMotor();
  void StartMotorLights();
  bool ProximityTriggered() const;
  // True when the contact stops the missile.
  bool HitCreature(vrk::Creature* struck, const MoverContact& contact);
  // Whether a terminal contact stops the missile: the payload decides (it
  // sticks, or bounces and flies on); without one it stops.
  bool PayloadStops(vrk::Creature* struck, const MoverContact& contact);
  void PlaySurfaceImpact(const MoverContact& contact);
  vrk::Vector3 Forward() const;
  vrk::Creature* Owner() const;
  vrk::Vector3 Position() const;

  const ProjectileSpawnRecord* spawn_ = nullptr;
  const MissileParameters* params_ = nullptr;
  RigidBodyMover* mover_ = nullptr;
  ProjectilePayload* payload_ = nullptr;
  float travelled_ = 0.0f;
  float blastRadius_ = -1.0f;
  vrk::Vector3 lastPosition_;
  float lastDt_ = 0.1f;
  State state_ = kCoasting;
  float ignitionTimer_ = 0.0f;
  vrk::WeakRef motorFx_;
  vrk::WeakRef trailFx_;
  vrk::SoundInst* motorSound_ = nullptr;
  PooledProjectile pooled_;
};

vrk::Behavior* MissileFactory(vrk::Creature* owner);

}  // namespace game
