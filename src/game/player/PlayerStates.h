// The player states: standing, running, jumping, falling and the three ways
// of being dead. Each is a behaviour hung under the player behaviour as its
// current state and replaced with Behavior::SetState. The player's process
// message runs the current state's frame step, then the state step that
// picks the next state: a state never switches itself.
#pragma once
#include <cstdint>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/player/WeaponAction.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class FullScreenEffect;
class SoundInst;
}

namespace game {

class PlayerBehavior;
struct PlayerData;
class PlayerTune;

class PlayerState : public vrk::Behavior {
 public:
  PlayerState() = default;
  // The player drives the steps; no message is handled here.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Gravity and move input of the player behaviour unless a state has its
  // own.
  virtual void ApplyGravity(vrk::Vector3& acceleration);
  virtual bool ApplyMoveInput(vrk::Vector3& acceleration);
  // The per-frame step (dt seconds).
  virtual void FrameStep(float dt) = 0;
  // The state's own part of the player's end of tick (after the shared
  // upkeep); nothing unless a state has one.
  virtual void TickStep() {}

 protected:
  PlayerBehavior& Player() const;
  PlayerData& Data() const;
  const PlayerTune& Tune() const;
  // The end of every frame step: contact flags cleared, lastPosition set.
  void FinishStateStep();

 private:
  uint32_t word_ = 0;
};

class IdleState : public PlayerState {
 public:
  vrk::String GetTypeName() const override;  // "Idle"
  void Initialise(const void* parameters) override;
  void Shutdown() override;  // pitch and roll back to 0
  void FrameStep(float dt) override;

 private:
  float moveSpeed_ = 0.0f;
};

// Holding a kicker target: standing still until the kicker lets go (it
// sets the finished bit).
class KickerWaitState : public PlayerState {
 public:
  vrk::String GetTypeName() const override;  // "KickerWait"
  void Initialise(const void* parameters) override;
  void FrameStep(float dt) override;

 private:
  float moveSpeed_ = 0.0f;
};

class RunState : public PlayerState {
 public:
  enum Gait : int32_t { kRun = 0, kWalk = 1, kCrouch = 3 };
  // Seconds the body leans on the same object before it pushes it.
  static constexpr float kPushDelay = 0.25f;
  vrk::String GetTypeName() const override;  // "Run"
  void Initialise(const void* parameters) override;
  void FrameStep(float dt) override;
  // The footstep event (0x70027): a footstep of the current gait when it
  // says play; answered.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  int32_t GetGait() const { return gait_; }

 private:
  void Push(vrk::Creature& object);

  int32_t gait_ = kRun;
  vrk::WeakRef pushTarget_;
  float pushContactTime_ = 0.0f;
  float footstepPhase_ = 0.0f;
};

// A footstep of the gait on the ground's surface (its contact effect of
// key 6 crouched, 5 running, 4 walking, at node 0), then, unless crouched
// or cloaked (while the tune keeps cloaked steps quiet), the noise event
// (game event kind 17) to group 4. A surface without contact effects makes
// neither; gaits outside 0-3 make none.
void PlayFootstep(PlayerBehavior& player, int32_t gait);
inline constexpr int32_t kFootstepKeyWalk = 4;
inline constexpr int32_t kFootstepKeyRun = 5;
inline constexpr int32_t kFootstepKeyCrouched = 6;

// The gait after a frame at ratio (horizontal speed / runSpeed): run from
// walkRatio up, walk from 0.9 x walkRatio down, unchanged between.
int32_t NextRunGait(int32_t gait, float ratio, float walkRatio, bool crouched);

class JumpState : public PlayerState {
 public:
  ~JumpState() override;
  vrk::String GetTypeName() const override;  // "Jump"
  void Initialise(const void* parameters) override;
  void FrameStep(float dt) override;
  void ApplyGravity(vrk::Vector3& acceleration) override;
  virtual bool IsJumpHeld() const;

 private:
  // Past the apex (the fall part of the jump).
  uint8_t falling_ = 0;

 public:
  bool IsPastApex() const { return falling_ != 0; }
};

class FallState : public PlayerState {
 public:
  ~FallState() override;
  vrk::String GetTypeName() const override;  // "Fall"
  void Initialise(const void* parameters) override;
  void FrameStep(float dt) override;
  void ApplyGravity(vrk::Vector3& acceleration) override;

 private:
  float driveSpeed_ = 0.0f;
};

// The tune's death sound category: the sound groups the dying player's
// fade takes down, and their level at the start.
struct DeathSoundCategory {
  console::Ptr32<const console::Ptr32<const char>> names;
  int32_t count;
  float level;
};
static_assert(sizeof(DeathSoundCategory) == 12);
// The tune's death sound groups (each name checked against the tune) and
// their level; false when the tune names none or they reach outside it.
bool ReadDeathSoundGroups(const PlayerTune& tune, std::vector<const char*>& groups, float& level);
inline constexpr int32_t kDeathSoundMixCategory = 5;
inline constexpr int32_t kDeathSoundMixParam = 2;

class DeathState : public PlayerState {
 public:
  enum Phase : int32_t { kFalling = 0, kDown = 1, kWaiting = 2 };
  ~DeathState() override;
  vrk::String GetTypeName() const override;  // "Death"
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  void FrameStep(float dt) override;
  int32_t GetPhase() const { return phase_; }

 private:
  // The heartbeat quickens from the tune's start rate to its end rate.
  void Heartbeat(float dt);
  // The death view's full-screen effect deepens over the ramp time.
  void RequestDeathEffect() const;
  // With a revive charge the revive item is selected and the HUD prompts.
  void OfferRevive();
  // The death's sound mix: the tune's sound groups (mix category 5) fade
  // out over the fade time, and the mix parameter is set while dead.
  void ApplySoundMix(float fraction) const;

  float phaseTimer_ = 0.0f;
  float timeDead_ = 0.0f;
  float heartbeatPeriod_ = 0.0f;
  vrk::SoundInst* groundLoop_ = nullptr;
  int32_t phase_ = kFalling;
  float moveSpeed_ = 0.0f;
  vrk::FullScreenEffect* deathEffect_ = nullptr;
  // The item selected before the revive item (0: none offered).
  int32_t weaponBeforeRevive_ = 0;
  uint8_t firstFrame_ = 1;
  // This death slowed the game down.
  uint8_t slowedTime_ = 0;
};

// The revive charge (an ammunition type) and the item that uses it.
inline constexpr int32_t kReviveChargeType = 352;
inline constexpr int32_t kReviveItemId = 305;

class PeacefulDeathState : public PlayerState {
 public:
  vrk::String GetTypeName() const override;  // "PeacefulDeath"
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  void FrameStep(float dt) override;

 private:
  uint8_t finishSent_ = 0;
};

class DeathSurfaceState : public PlayerState {
 public:
  ~DeathSurfaceState() override;
  vrk::String GetTypeName() const override;  // "DeathSurface"
  void Initialise(const void* parameters) override;
  void FrameStep(float dt) override;

 private:
  float timer_ = 0.0f;
};


// Keeps the weapon away while the player climbs: "putaway" then
// "offscreen" on the way on; the ladder's "done" event brings it back
// ("gunback") and the action ends once that has played. It refuses every
// other action while it runs.
class LadderWeaponAction : public WeaponAction {
 public:
  LadderWeaponAction(vrk::Creature* owner, PlayerData* data, const PlayerTune* tune);
  void Update() override;
  void OnAnimationEvent(const vrk::CreatureMessage& message) override;
  bool OnLayerFinished(const vrk::Symbol& name, int32_t layer) override;

  uint8_t released = 0;
  uint8_t waitingForGunback = 0;
};

// Climbing a ladder: up and down its span, leaving over the top or away at
// the bottom. The ladder was found by TryAttachToLadder (the ladder fields
// of PlayerData).
class LadderState : public PlayerState {
 public:
  vrk::String GetTypeName() const override;  // "Ladder"
  void Initialise(const void* parameters) override;
  // A push off the ladder throws the player away from it.
  void Shutdown() override;
  void FrameStep(float dt) override;
  void TickStep() override;
  // Starts leaving: away from the ladder at the bottom, over it at the top.
  // Nothing while already leaving.
  void Detach(bool atBottom);
  // The creature's yaw kept within the tolerance of facing the ladder, the
  // view pitch within the limit.
  void AlignYaw();
  float GetYaw() const { return yaw_; }
  bool IsDetaching() const { return detaching_ != 0; }
  const vrk::Vector3& GetDetachTarget() const { return detachTarget_; }
  const vrk::Vector3& GetAttachPosition() const { return attachPosition_; }

 private:
  void Climb(float dt);
  void MoveTowardsDetachTarget(float dt);

  float normal_[2] = {0.0f, 0.0f};
  float bottom_ = 0.0f;
  float top_ = 0.0f;
  uint8_t leaving_ = 0;
  float yaw_ = 0.0f;
  float grabDelay_ = 0.0f;
  uint8_t justAttached_ = 0;
  uint8_t detaching_ = 0;
  float detachTime_ = 0.0f;
  vrk::Vector3 detachTarget_;
  vrk::Vector3 attachPosition_;
};

// Riding in a vehicle seat: out of the world, carried by the vehicle.
class VehicleState : public PlayerState {
 public:
  vrk::String GetTypeName() const override;  // "Vehicle"
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  void FrameStep(float dt) override;
  void TickStep() override;

 private:
  // Copies the vehicle's position and orientation to the player.
  void FollowVehicle();

  uint32_t savedCollisionFlags_[2] = {0, 0};
};

vrk::Behavior* CreateIdleState(vrk::Creature* owner);
vrk::Behavior* CreateRunState(vrk::Creature* owner);
vrk::Behavior* CreateKickerWaitState(vrk::Creature* owner);
vrk::Behavior* CreateJumpState(vrk::Creature* owner);
vrk::Behavior* CreateFallState(vrk::Creature* owner);
vrk::Behavior* CreateDeathState(vrk::Creature* owner);
vrk::Behavior* CreatePeacefulDeathState(vrk::Creature* owner);
vrk::Behavior* CreateDeathSurfaceState(vrk::Creature* owner);
vrk::Behavior* CreateLadderState(vrk::Creature* owner);
vrk::Behavior* CreateVehicleState(vrk::Creature* owner);

// The three death states.
bool IsPlayerDead(const PlayerBehavior* player);
// The current state is KickerWait.
bool IsPlayerAtKicker(const PlayerBehavior* player);
// The running speed for the current stance.
float GetPlayerMoveSpeed(const PlayerBehavior& player);
// The take-off speed (crouched or not; slow time's own while it is on).
float GetPlayerJumpSpeed(const PlayerBehavior& player);
// airborne = 1, airTime = 0.25.
void MarkPlayerAirborne(PlayerData& data);
// Ground friction on velocity (less the carrier's), never reversing it.
void ApplyGroundFriction(PlayerData& data, float dt, const vrk::Vector3* carrier);
// The HUD weapon slot that shows the stance.
inline constexpr int32_t kCrouchHUDSlot = 2;
// Switches stance; a blend time of 0 or below means the tune's.
void SetPlayerCrouch(PlayerBehavior& player, bool crouched, float blendTime);
// Advances the crouch blend of the eye height by frameTime.
void UpdateEyeHeightBlend(PlayerData& data);
// The death steps the death states share.
void BeginPlayerDeath(PlayerBehavior& player);

// Probes the ladder in front of the player (fromLadder: out from the
// ladder's own position along its facing) and, on a climbable face of it,
// fills the ladder fields of the player data; whether one was found.
bool TryAttachToLadder(vrk::Creature& player, vrk::Creature& ladder, PlayerData& data, bool fromLadder);
// The end of a life: input stops and the program hears of it (it asks the
// running map for the player's next life).
void FinishPlayerDeath(PlayerBehavior& player);
using PlayerLifeEndedHook = void (*)();
void SetPlayerLifeEndedHook(PlayerLifeEndedHook hook);
PlayerLifeEndedHook GetPlayerLifeEndedHook();

}  // namespace game
