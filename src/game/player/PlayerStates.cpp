#include "game/player/PlayerStates.h"

#include <algorithm>
#include <cmath>

#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerInput.h"
#include "game/player/PlayerMovement.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// Slopes of the ground probe in degrees: slide from, too steep from.
constexpr float kSlideSlope = 35.0f;
constexpr float kSteepSlope = 50.0f;

float HorizontalLength(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void SetMoveLimits(PlayerData& d, float speed, float drive, float friction) {
  d.frameSpeedLimits[0] = speed;
  d.frameSpeedLimits[1] = drive;
  d.frameSpeedLimits[2] = friction;
}

// The stick's share of full speed; a direction button counts as full.
float InputFactor(const PlayerData& d) {
  const bool button = d.IsDown(kButtonForward) || d.IsDown(kButtonBackward) || d.IsDown(kButtonStrafeLeft) ||
                      d.IsDown(kButtonStrafeRight);
  const float stick = std::min(1.0f, std::sqrt(d.axisStrafe * d.axisStrafe + d.axisWalk * d.axisWalk));
  return std::max(stick, button ? 1.0f : 0.0f);
}

void ClearPitchAndRoll(vrk::Creature& creature) {
  vrk::Vector4 o = creature.GetOrientation();
  o.x = 0.0f;
  o.y = 0.0f;
  creature.SetOrientation(o);
}

void RaisePlayerDied(vrk::Creature& creature) {
  GameEvent event(&creature, 0, GameEvent::kKindPlayerDied);
  BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), &creature);
}

// The ground probe of a movement step; snapping under loose ground only
// while running or jumping.
void Probe(PlayerBehavior& p, bool snapOnlyWhenBlocked) {
  ProbeGround(*p.GetOwner(), p.Data(), p.Tune(), kSlideSlope, kSteepSlope, snapOnlyWhenBlocked);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps

bool IsPlayerDead(const PlayerBehavior* player) {
  if (player == nullptr) return false;
  const vrk::BehaviorFactory f = player->GetStateFactory();
  return f == &CreateDeathState || f == &CreatePeacefulDeathState || f == &CreateDeathSurfaceState;
}

bool IsPlayerAtKicker(const PlayerBehavior* player) {
  return player != nullptr && player->GetStateFactory() == &CreateKickerWaitState;
}

float GetPlayerMoveSpeed(const PlayerBehavior& player) {
  return player.Tune().F(player.Data().crouched ? T::kRunSpeedCrouched : T::kRunSpeed);
}

void MarkPlayerAirborne(PlayerData& d) {
  d.airborne = 1;
  d.airTime = 0.25f;
}

void ApplyGroundFriction(PlayerData& d, float dt, const vrk::Vector3* carrier) {
  if (d.airborne) return;
  const vrk::Vector3 base = carrier != nullptr ? *carrier : vrk::Vector3();
  vrk::Vector3 v(d.velocity.x - base.x, d.velocity.y - base.y, d.velocity.z - base.z);
  const float length = HorizontalLength(v);
  if (length > 1.0f) {
    // Friction stops the body, never reverses it.
    const float step = std::min(d.frameSpeedLimits[2] * dt, length);
    v.x -= v.x / length * step;
    v.y -= v.y / length * step;
  } else {
    v.x = 0.0f;
    v.y = 0.0f;
  }
  d.velocity = vrk::Vector3(v.x + base.x, v.y + base.y, v.z + base.z);
}

void BeginPlayerDeath(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  d.health = 0.0f;
  d.heldObject.Reset();
}

void FinishPlayerDeath(PlayerBehavior&) {
  if (PlayerControls* controls = GetPlayerControls()) controls->SetControlScheme(0);
}

// ---------------------------------------------------------------------------
// The state base

bool PlayerState::HandleMessage(const vrk::CreatureMessage&) { return false; }

PlayerBehavior& PlayerState::Player() const { return *GetPlayerBehavior(this); }
PlayerData& PlayerState::Data() const { return Player().Data(); }
const PlayerTune& PlayerState::Tune() const { return Player().Tune(); }

void PlayerState::ApplyGravity(vrk::Vector3& a) { Player().ApplyGravity(a); }
bool PlayerState::ApplyMoveInput(vrk::Vector3& a) { return Player().ApplyMoveInput(a); }

void PlayerState::FinishStateStep() {
  Data().headBlocked = 0;
  Data().lastPosition = GetOwner()->GetPosition();
}

// ---------------------------------------------------------------------------
// Idle

vrk::String IdleState::GetTypeName() const { return vrk::String("Idle"); }

void IdleState::Initialise(const void*) {
  Data().idleTime = 0.0f;
  moveSpeed_ = GetPlayerMoveSpeed(Player());
}

void IdleState::Shutdown() { ClearPitchAndRoll(*GetOwner()); }

namespace {

// Standing: ground friction, sliding down a slope, the ground move.
void StandingStep(PlayerState& state, PlayerBehavior& p, float moveSpeed, bool pushed, float dt) {
  PlayerData& d = p.Data();
  const PlayerTune& t = p.Tune();
  const bool sliding = d.slideAccel.x != 0.0f || d.slideAccel.y != 0.0f || d.slideAccel.z != 0.0f;
  if (pushed) {
    SetMoveLimits(d, moveSpeed, t.F(T::kGroundDrive), t.F(T::kPushFriction));
  } else if (sliding) {
    SetMoveLimits(d, t.F(T::kSlideSpeedLimit), t.F(T::kSlideDrive), t.F(T::kSlideFriction));
  } else {
    SetMoveLimits(d, moveSpeed, t.F(T::kGroundDrive), t.F(T::kGroundFriction));
  }
  vrk::Vector3 a;
  if (sliding) a = vrk::Vector3(d.slideAccel.x, d.slideAccel.y, 0.0f);
  ApplyGroundFriction(d, dt, nullptr);
  RedirectJumpVelocity(d);
  state.ApplyGravity(a);
  MoveCreature(*p.GetOwner(), d, t, dt, a, nullptr);
  Probe(p, true);
}

}  // namespace

void IdleState::FrameStep(float dt) {
  PlayerData& d = Data();
  if (d.axisTurn != 0.0f || d.axisPitch != 0.0f) d.idleTime = 0.0f;
  d.idleTime += dt;
  d.idleTimePrevious = d.idleTime;
  StandingStep(*this, Player(), moveSpeed_, d.pushTime != 0.0f, dt);
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// KickerWait

vrk::String KickerWaitState::GetTypeName() const { return vrk::String("KickerWait"); }

void KickerWaitState::Initialise(const void*) { moveSpeed_ = GetPlayerMoveSpeed(Player()); }

void KickerWaitState::FrameStep(float dt) {
  StandingStep(*this, Player(), moveSpeed_, false, dt);
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// Run

int32_t NextRunGait(int32_t gait, float ratio, float walkRatio, bool crouched) {
  if (crouched) return RunState::kCrouch;
  if (gait != RunState::kRun && ratio >= walkRatio) return RunState::kRun;
  if (gait != RunState::kWalk && ratio <= 0.9f * walkRatio) return RunState::kWalk;
  return gait;
}

vrk::String RunState::GetTypeName() const { return vrk::String("Run"); }

void RunState::Initialise(const void*) { gait_ = kRun; }

void RunState::FrameStep(float dt) {
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  float s = GetPlayerMoveSpeed(Player()) * InputFactor(d);
  if (d.pushTime != 0.0f) s *= t.F(T::kPushSpeedFactor);
  SetMoveLimits(d, s, t.F(T::kGroundDrive), t.F(T::kGroundFriction));
  vrk::Vector3 a;
  ApplyMoveInput(a);
  ApplyGravity(a);
  MoveCreature(*GetOwner(), d, t, dt, a, nullptr);
  Probe(Player(), true);
  // The body runs where the stick points, keeping its speed.
  const float heading = HorizontalLength(d.moveDirection);
  if (heading > 0.0001f) {
    const float speed = HorizontalLength(d.velocity);
    d.velocity.x = d.moveDirection.x / heading * speed;
    d.velocity.y = d.moveDirection.y / heading * speed;
  }
  const float run = t.F(T::kRunSpeed);
  const float ratio = run != 0.0f ? HorizontalLength(d.velocity) / run : 1.0f;
  gait_ = NextRunGait(gait_, ratio, t.F(T::kWalkRatio), d.crouched != 0);
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// Jump

JumpState::~JumpState() {
  if (PlayerBehavior* p = GetPlayerBehavior(this)) {
    StopAnchor(p->Data());
    p->Data().viewOverrideActive = 0;
  }
}

vrk::String JumpState::GetTypeName() const { return vrk::String("Jump"); }

void JumpState::Initialise(const void*) {
  vrk::Creature& creature = *GetOwner();
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  d.jumpStartHeight = creature.GetPosition().z;
  StartAnchor(creature, d);
  ClearPitchAndRoll(creature);
  falling_ = 0;
  d.movement = vrk::Vector3();
  if (!d.onGround) return;  // entered in the air: no take-off
  if (d.airTime == 0.0f) {
    MarkPlayerAirborne(d);
    d.velocity.z = std::max(d.velocity.z, 0.0f);
    if (d.velocity.z > 0.0f) d.velocity.z *= t.F(T::kJumpCarryFactor);
    d.velocity.z += t.F(d.crouched ? T::kJumpSpeedCrouched : T::kJumpSpeed);
  }
  d.onGround = 0;
}

bool JumpState::IsJumpHeld() const { return Data().buttonDown[kButtonJump] != 0; }

void JumpState::ApplyGravity(vrk::Vector3& a) {
  a.z -= Tune().F(IsJumpHeld() ? T::kGravityJumpHeld : T::kGravity);
}

void JumpState::FrameStep(float dt) {
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  SetMoveLimits(d, GetPlayerMoveSpeed(Player()) * InputFactor(d), t.F(T::kGroundDrive), t.F(T::kGroundFriction));
  vrk::Vector3 a;
  const float heading = HorizontalLength(d.moveDirection);
  if (heading > 0.0f) {
    const float force = t.F(T::kAirDriveForce);
    d.moveVelocity = vrk::Vector3(d.moveDirection.x / heading * force, d.moveDirection.y / heading * force, 0.0f);
    a = d.moveVelocity;
  }
  ApplyGravity(a);
  MoveCreature(*GetOwner(), d, t, dt, a, nullptr);
  Probe(Player(), true);
  // Past the apex: fall damage counts from here.
  if (!falling_ && d.velocity.z < 0.0f) {
    falling_ = 1;
    d.jumpStartHeight = GetOwner()->GetPosition().z;
  }
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// Fall

FallState::~FallState() {
  if (PlayerBehavior* p = GetPlayerBehavior(this)) StopAnchor(p->Data());
}

vrk::String FallState::GetTypeName() const { return vrk::String("Fall"); }

void FallState::Initialise(const void*) {
  vrk::Creature& creature = *GetOwner();
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  StartAnchor(creature, d);
  ClearPitchAndRoll(creature);
  MarkPlayerAirborne(d);
  d.movement = vrk::Vector3();
  driveSpeed_ = HorizontalLength(d.velocity) * t.F(T::kFallDriveScale);
  const float cap = t.F(T::kFallDriveCap);
  if (cap > 0.0f) driveSpeed_ = std::min(driveSpeed_, cap);
  d.jumpStartHeight = creature.GetPosition().z;
}

void FallState::ApplyGravity(vrk::Vector3& a) {
  a.z -= Tune().F(Data().buttonDown[kButtonJump] ? T::kGravityJumpHeld : T::kGravity);
}

void FallState::FrameStep(float dt) {
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  SetMoveLimits(d, driveSpeed_, t.F(T::kGroundDrive), t.F(T::kGroundFriction));
  vrk::Vector3 a;
  ApplyMoveInput(a);
  ApplyGravity(a);
  MoveCreature(*GetOwner(), d, t, dt, a, nullptr);
  Probe(Player(), false);
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// Death

DeathState::~DeathState() {
  if (PlayerBehavior* p = GetPlayerBehavior(this)) p->Data().invulnerableTime = p->Tune().F(T::kRespawnCooldown);
}

vrk::String DeathState::GetTypeName() const { return vrk::String("Death"); }

void DeathState::Initialise(const void*) {
  PlayerData& d = Data();
  phaseTimer_ = Tune().F(T::kDeathHoldTime);
  timeDead_ = 0.0f;
  phase_ = kFalling;
  BeginPlayerDeath(Player());
  // The body stops blocking the living; the ground probe sees the dead.
  d.deathCollision = 1;
  d.deadBody = 1;
  RaisePlayerDied(*GetOwner());
  moveSpeed_ = GetPlayerMoveSpeed(Player());
}

void DeathState::Shutdown() {
  Data().deathCollision = 0;
  Data().deadBody = 0;
}

void DeathState::FrameStep(float dt) {
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  if (phase_ == kFalling) {
    SetMoveLimits(d, moveSpeed_, t.F(T::kGroundDrive), t.F(T::kGroundFriction));
    vrk::Vector3 a;
    ApplyGroundFriction(d, dt, nullptr);
    RedirectJumpVelocity(d);
    ApplyGravity(a);
    // A dead body falls with twice the gravity.
    if (!d.onGround) a.z -= t.F(T::kGravity);
    if (phaseTimer_ == 0.0f || d.onGround) phase_ = kDown;
    MoveCreature(*GetOwner(), d, t, dt, a, nullptr);
    Probe(Player(), false);
    CountDown(phaseTimer_, dt);
    FinishStateStep();
  } else if (phase_ == kDown) {
    // The body lies down: no down animation holds it here.
    phase_ = kWaiting;
    phaseTimer_ = t.F(T::kDeathGroundTime);
  } else if (!d.respawnReady && (phaseTimer_ <= 0.0f || CountDown(phaseTimer_, dt))) {
    FinishPlayerDeath(Player());
    d.respawnReady = 1;
  }
  timeDead_ += dt;
}

// ---------------------------------------------------------------------------
// PeacefulDeath

vrk::String PeacefulDeathState::GetTypeName() const { return vrk::String("PeacefulDeath"); }

void PeacefulDeathState::Initialise(const void*) {
  BeginPlayerDeath(Player());
  finishSent_ = 0;
  RaisePlayerDied(*GetOwner());
  Data().killerId = 0;
  Data().killerWeapon = 0;
}

void PeacefulDeathState::Shutdown() { Data().invulnerableTime = Tune().F(T::kRespawnCooldown); }

void PeacefulDeathState::FrameStep(float dt) {
  PlayerData& d = Data();
  d.velocity = vrk::Vector3();
  d.externalVelocity = vrk::Vector3();
  if (!finishSent_) {
    finishSent_ = 1;
    FinishPlayerDeath(Player());
  }
  MoveCreature(*GetOwner(), d, Tune(), dt, vrk::Vector3(), nullptr);
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// DeathSurface

DeathSurfaceState::~DeathSurfaceState() {
  if (PlayerBehavior* p = GetPlayerBehavior(this)) p->Data().invulnerableTime = p->Tune().F(T::kRespawnCooldown);
}

vrk::String DeathSurfaceState::GetTypeName() const { return vrk::String("DeathSurface"); }

void DeathSurfaceState::Initialise(const void*) {
  BeginPlayerDeath(Player());
  timer_ = Tune().F(T::kDeathGroundTime);
  RaisePlayerDied(*GetOwner());
  // The death counts as the player's own doing.
  Data().killerId = Data().persona;
  Data().killerWeapon = 0;
}

void DeathSurfaceState::FrameStep(float dt) {
  if (CountDown(timer_, dt)) FinishPlayerDeath(Player());
}

// ---------------------------------------------------------------------------
// Factories

vrk::Behavior* CreateIdleState(vrk::Creature*) { return new IdleState; }
vrk::Behavior* CreateRunState(vrk::Creature*) { return new RunState; }
vrk::Behavior* CreateKickerWaitState(vrk::Creature*) { return new KickerWaitState; }
vrk::Behavior* CreateJumpState(vrk::Creature*) { return new JumpState; }
vrk::Behavior* CreateFallState(vrk::Creature*) { return new FallState; }
vrk::Behavior* CreateDeathState(vrk::Creature*) { return new DeathState; }
vrk::Behavior* CreatePeacefulDeathState(vrk::Creature*) { return new PeacefulDeathState; }
vrk::Behavior* CreateDeathSurfaceState(vrk::Creature*) { return new DeathSurfaceState; }

}  // namespace game
