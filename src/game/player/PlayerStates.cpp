#include "game/player/PlayerStates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerCarry.h"
#include "game/player/PlayerCollision.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerInput.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerNetwork.h"
#include "game/player/PlayerView.h"
#include "game/player/WeaponAction.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/MoverMessages.h"
#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "anim/AnimController.h"
#include "foundation/Math.h"
#include "render/screen/FullScreenEffect.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"
#include "vrkSound/SoundEmitter.h"
#include "world/environment/TimeGroups.h"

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

// Plays a body animation on layer 0.
void Play(PlayerBehavior& p, const char* name) { PlayPlayerAnimation(p, vrk::Symbol(name), 0); }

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
  const PlayerData& d = player.Data();
  // Slow time has speeds of its own.
  if (d.biomods.IsActive(kBiomodSlowTime)) {
    return player.Tune().F(d.crouched ? T::kRunSpeedSlowCrouched : T::kRunSpeedSlow);
  }
  return player.Tune().F(d.crouched ? T::kRunSpeedCrouched : T::kRunSpeed);
}

float GetPlayerJumpSpeed(const PlayerBehavior& player) {
  const PlayerData& d = player.Data();
  if (d.biomods.IsActive(kBiomodSlowTime)) {
    return player.Tune().F(d.crouched ? T::kJumpSpeedSlowCrouched : T::kJumpSpeedSlow);
  }
  return player.Tune().F(d.crouched ? T::kJumpSpeedCrouched : T::kJumpSpeed);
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

namespace {

// The death report to the session: the killer's handle is the record's
// second word.
void ReportDeath(PlayerBehavior& player, int32_t killer, int32_t weaponId) {
  NetworkReference record;
  record.id = static_cast<uint32_t>(killer);
  ReportPlayerDeath(player, record, weaponId);
}

}  // namespace

void BeginPlayerDeath(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  d.health = 0.0f;
  DropHeldObject(player);
  CancelActions(d, kActionAny);
  d.reloadRequested = 0;
  RestartBodyAnimation(player, 1);
  StopPlayerSounds(d);
  NotifyWeaponsOwnerDied(player);
  d.weaponReady = 0;
  ResetPlayerTint(player);
}

void SetPlayerCrouch(PlayerBehavior& player, bool crouched, float blendTime) {
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  // The HUD's crouch slot follows the stance.
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->SetWeaponSlotState(kCrouchHUDSlot, crouched);
  if (blendTime <= 0.0f) blendTime = t.F(T::kCrouchBlendTime);
  const float stand = t.F(T::kStandEyeHeight), crouch = t.F(T::kCrouchEyeHeight);
  const float target = crouched ? crouch : stand;
  if (blendTime == 0.0f) {
    d.eyeHeight = target;
  } else {
    d.eyeHeightTarget = target;
    d.eyeBlendTimeLeft = blendTime;
    // Crouching blends from the standing height whatever the eye is at.
    d.eyeBlendRate = crouched ? (crouch - stand) / blendTime : (stand - std::min(d.eyeHeight, crouch)) / blendTime;
  }
  d.headHeight = t.F(crouched ? T::kCrouchHeadHeight : T::kStandHeadHeight);
  SelectPlayerBody(*player.GetOwner(), d, crouched);
  d.crouched = crouched ? 1 : 0;
}

void UpdateEyeHeightBlend(PlayerData& d) {
  if (d.eyeBlendTimeLeft == 0.0f) return;
  d.eyeHeight += d.eyeBlendRate * d.frameTime;
  const bool passed = d.eyeBlendRate >= 0.0f ? d.eyeHeight >= d.eyeHeightTarget : d.eyeHeight <= d.eyeHeightTarget;
  if (passed) {
    d.eyeHeight = d.eyeHeightTarget;
    d.eyeBlendTimeLeft = 0.0f;
  } else if (CountDown(d.eyeBlendTimeLeft, d.frameTime)) {
    d.eyeHeight = d.eyeHeightTarget;
  }
}

namespace {
PlayerLifeEndedHook s_lifeEnded = nullptr;
}  // namespace

void SetPlayerLifeEndedHook(PlayerLifeEndedHook hook) { s_lifeEnded = hook; }
PlayerLifeEndedHook GetPlayerLifeEndedHook() { return s_lifeEnded; }

void FinishPlayerDeath(PlayerBehavior& player) {
  if (PlayerControls* controls = GetPlayerControls()) controls->SetControlScheme(0);
  // A player taken out of play (seated) is not born again.
  if (s_lifeEnded != nullptr && !player.Data().seated) s_lifeEnded();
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
  Data().wedged = 0;
  Data().obstacleContact = 0;
  Data().stepAssist = 0;
  Data().headBlocked = 0;
  Data().lastPosition = GetOwner()->GetPosition();
}

// ---------------------------------------------------------------------------
// Idle

vrk::String IdleState::GetTypeName() const { return vrk::String("Idle"); }

void IdleState::Initialise(const void*) {
  Data().idleTime = 0.0f;
  Play(Player(), "idle");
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
  // Looking around after a long idle starts the idle animation over.
  if (d.idleTimePrevious >= Tune().F(T::kIdleRestartTime) && d.idleTime != d.idleTimePrevious) Play(Player(), "idle");
  d.idleTime += dt;
  d.idleTimePrevious = d.idleTime;
  StandingStep(*this, Player(), moveSpeed_, d.pushTime != 0.0f, dt);
  AdvancePlayerAnimation(Player(), dt);
  FinishStateStep();
}

// ---------------------------------------------------------------------------
// KickerWait

vrk::String KickerWaitState::GetTypeName() const { return vrk::String("KickerWait"); }

void KickerWaitState::Initialise(const void*) {
  CancelActions(Data(), kActionAny);
  StopPlayerSounds(Data());
  Play(Player(), "idle");
  moveSpeed_ = GetPlayerMoveSpeed(Player());
}

void KickerWaitState::FrameStep(float dt) {
  StandingStep(*this, Player(), moveSpeed_, false, dt);
  AdvancePlayerAnimation(Player(), dt);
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

void RunState::Initialise(const void*) {
  pushTarget_.Reset();
  pushContactTime_ = 0.0f;
  footstepPhase_ = 0.0f;
  Play(Player(), "run");
  gait_ = kRun;
}

void PlayFootstep(PlayerBehavior& player, int32_t gait) {
  if (gait < RunState::kRun || gait > RunState::kCrouch) return;
  PlayerData& d = player.Data();
  vrk::Creature& creature = *player.GetOwner();
  const int32_t key = d.crouched ? kFootstepKeyCrouched : gait == RunState::kRun ? kFootstepKeyRun : kFootstepKeyWalk;
  const ContactSelection* step = SurfaceEffects::StartContactEffects(d.groundSurface, key);
  // A surface without contact effects is silent, and makes no noise.
  if (step == nullptr || (step->effect == nullptr && step->sound == nullptr)) return;
  const vrk::Vector3 foot = creature.GetNodePosition(0, nullptr);
  SurfaceEffects::PlayContactAt(step, foot, vrk::Vector3(0.0f, 0.0f, 1.0f), &creature, true);
  ++d.footsteps;
  d.lastFootstepSurface = d.groundSurface;
  const bool cloaked = d.biomods.IsActive(kBiomodInvisibility) && player.Tune().U(T::kQuietWhenCloaked) != 1;
  if (d.crouched || cloaked) return;
  GameEvent noise(&creature, 0, GameEvent::kKindNoise);
  BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &noise), &creature);
}

// A touched object pushed on: away from the player, as hard as its mass
// lets the tune's scale (capped), over this frame.
void RunState::Push(vrk::Creature& object) {
  const PlayerData& d = Data();
  const vrk::Vector4& p = GetOwner()->GetPosition();
  const vrk::Vector4& q = object.GetPosition();
  vrk::Vector3 dir(q.x - p.x, q.y - p.y, q.z - p.z);
  const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (length <= 0.0f) return;
  dir = vrk::Vector3(dir.x / length, dir.y / length, dir.z / length);
  PhysicalPropertiesQuery properties;
  float force = 1.0f;
  if (SendGameMessage(&object, properties)) force = properties.mass * Tune().F(T::kPushForceScale);
  force = std::min(force, Tune().F(T::kPushForceMax));
  object.SendMessage(vrk::CreatureMessage(kStartMovingId, 0, nullptr));
  ImpulseMessage push;
  const float amount = force * d.frameTime;
  push.impulse = vrk::Vector4(dir.x * amount, dir.y * amount, dir.z * amount, 0.0f);
  push.point = p;
  push.source = GetOwner();
  SendGameMessage(&object, push);
}

void RunState::FrameStep(float dt) {
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  float s = GetPlayerMoveSpeed(Player());
  // A heavy object in the hands slows the run.
  if (d.heldObject.GetRaw() != nullptr && (d.heldClass == 1 || d.heldClass == 2)) s *= t.F(T::kHeldObjectSpeedFactor);
  s *= InputFactor(d);
  // Pressing against an obstacle loses speed as the push goes into it.
  if (d.obstacleContact && !d.headBlocked) {
    const float into = -(d.moveDirection.x * d.obstacleNormal.x + d.moveDirection.y * d.obstacleNormal.y +
                         d.moveDirection.z * d.obstacleNormal.z);
    s *= 1.0f - into * t.F(T::kContactSlowdown);
  }
  if (d.pushTime != 0.0f) s *= t.F(T::kPushSpeedFactor);
  SetMoveLimits(d, s, t.F(T::kGroundDrive), t.F(T::kGroundFriction));
  vrk::Vector3 a;
  ApplyMoveInput(a);
  if (d.stepAssist && !d.headBlocked) {
    // Up the step: the drive keeps its strength and points at the step.
    const vrk::Vector4& p = GetOwner()->GetPosition();
    vrk::Vector3 to(d.stepAssistPoint.x - p.x, d.stepAssistPoint.y - p.y, d.stepAssistPoint.z - p.z);
    const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    const float strength = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (length > 0.0f) a = vrk::Vector3(to.x / length * strength, to.y / length * strength, to.z / length * strength);
  } else {
    ApplyGravity(a);
  }
  MoveCreature(*GetOwner(), d, t, dt, a, nullptr);
  Probe(Player(), true);
  // The body runs where the stick points, keeping its speed.
  const float heading = HorizontalLength(d.moveDirection);
  if (heading > 0.0001f && !d.wallContact) {
    const float speed = HorizontalLength(d.velocity);
    d.velocity.x = d.moveDirection.x / heading * speed;
    d.velocity.y = d.moveDirection.y / heading * speed;
  }
  const float run = t.F(T::kRunSpeed);
  const float speed = HorizontalLength(d.velocity);
  const float ratio = run != 0.0f ? speed / run : 1.0f;
  gait_ = NextRunGait(gait_, ratio, t.F(T::kWalkRatio), d.crouched != 0);
  // Footsteps at the gait's rate, faster the faster the run.
  const float rate = t.F(gait_ == kCrouch ? T::kFootstepRateCrouch : gait_ == kWalk ? T::kFootstepRateWalk
                                                                                      : T::kFootstepRateRun);
  footstepPhase_ += rate * ratio * dt;
  if (footstepPhase_ > 1.0f) {
    footstepPhase_ -= 1.0f;
    PlayFootstep(Player(), gait_);
  }
  // Leaning on the same object a quarter second pushes it.
  vrk::Creature* touched = d.heldObject.GetRaw() == nullptr ? HandleCreature(d.touchedObject) : nullptr;
  if (touched != nullptr && touched == HandleCreature(pushTarget_)) {
    pushContactTime_ += dt;
    if (pushContactTime_ > kPushDelay) Push(*touched);
  } else {
    pushContactTime_ = 0.0f;
  }
  pushTarget_ = d.touchedObject;
  const char* animation = gait_ == kRun ? "run" : gait_ == kWalk ? "walk" : nullptr;
  if (animation != nullptr && GetPlayerAnimationName(*GetOwner(), 0).Compare(animation) != 0) Play(Player(), animation);
  // The feet keep pace with the ground when the tune asks for it.
  float animationTime = dt;
  if (t.U(T::kMatchAnimationSpeed) != 0 && run != 0.0f) {
    const float walk = run * t.F(T::kWalkRatio);
    animationTime = gait_ == kRun ? dt * speed / run : walk != 0.0f ? dt * speed / walk : dt;
  }
  AdvancePlayerAnimation(Player(), animationTime);
  FinishStateStep();
}

bool RunState::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != FootstepEvent::kId) return PlayerState::HandleMessage(message);
  if (message.Payload<FootstepEvent>()->play != 0) PlayFootstep(Player(), gait_);
  return true;
}

// ---------------------------------------------------------------------------
// Jump

JumpState::~JumpState() {
  if (PlayerBehavior* p = GetPlayerBehavior(this)) {
    StopAnchor(p->Data());
    SetViewOverride(p->Data(), false);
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
  Play(Player(), "runjump");
  const float fast = t.F(T::kFastSoundSpeed);
  const float speed2 = d.velocity.x * d.velocity.x + d.velocity.y * d.velocity.y + d.velocity.z * d.velocity.z;
  vrk::PlaySound(t.Name(speed2 >= fast * fast ? T::kJumpSoundFast : T::kJumpSoundSlow), &creature.GetPosition());
  if (!d.onGround) return;  // entered in the air: no take-off
  if (d.airTime == 0.0f) {
    MarkPlayerAirborne(d);
    d.velocity.z = std::max(d.velocity.z, 0.0f);
    if (d.velocity.z > 0.0f) d.velocity.z *= t.F(T::kJumpCarryFactor);
    d.velocity.z += GetPlayerJumpSpeed(Player());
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
    Play(Player(), "fall");
  }
  AdvancePlayerAnimation(Player(), dt);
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
  Play(Player(), "fall");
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
  AdvancePlayerAnimation(Player(), dt);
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
  if (PlayerBehavior* p = GetPlayerBehavior(this)) {
    PlayerData& d = p->Data();
    if (weaponBeforeRevive_ != 0 && d.inventory.items.selected == kReviveItemId) {
      d.inventory.items.selected = weaponBeforeRevive_;
    }
    d.invulnerableTime = p->Tune().F(T::kRespawnCooldown);
  }
  vrk::ReleaseSoundHandle(&groundLoop_);
  if (slowedTime_) vrk::SetTimeGroupScale(0, 1.0f);
  // The sound mix as it was before the death.
  vrk::SoundEmitter* mix = vrk::GetSoundEmitter();
  vrk::SoundEmitter::ClearLayerEverywhere(mix, kDeathSoundMixCategory);
  vrk::SoundEmitter::ClearReverbRequest(mix, kDeathSoundMixParam);
}

bool ReadDeathSoundGroups(const PlayerTune& t, std::vector<const char*>& groups, float& level) {
  groups.clear();
  const auto* category =
      reinterpret_cast<const DeathSoundCategory*>(t.Record(T::kDeathSoundCategory, sizeof(DeathSoundCategory), "player"));
  if (category == nullptr || category->count <= 0) return false;
  const vrk::RecordExtent extent(t.GetRecord());
  const console::Ptr32<const char>* names =
      vrk::CheckedRecords(category->names, category->count, extent, "player", "death sound groups");
  if (names == nullptr) return false;
  for (int32_t i = 0; i < category->count; ++i) {
    if (names[i].raw() != 0 && vrk::NameFits(names[i], extent, "player")) groups.push_back(names[i].get());
  }
  level = category->level;
  return true;
}

void DeathState::ApplySoundMix(float fraction) const {
  std::vector<const char*> groups;
  float level = 1.0f;
  if (!ReadDeathSoundGroups(Tune(), groups, level)) return;
  vrk::SoundLevelSpec spec;
  spec.names = groups.data();
  spec.count = static_cast<int32_t>(groups.size());
  spec.level = level * fraction;
  vrk::SetVolumeLayerByNames(spec, kDeathSoundMixCategory);
}

void DeathState::OfferRevive() {
  PlayerData& d = Data();
  const AmmoEntry* charge = FindAmmoEntry(d.inventory, kReviveChargeType);
  if (d.seated || charge == nullptr || charge->current <= 0) return;
  weaponBeforeRevive_ = d.inventory.items.selected;
  d.inventory.items.selected = kReviveItemId;
  PlayerHUDLink* hud = GetPlayerHUDLink();
  if (hud == nullptr) return;
  const PlayerTune& t = Tune();
  auto name = [&t](uint32_t at) {
    const char* text = t.Name(at);
    return text != nullptr ? vrk::Symbol(text) : vrk::Symbol();
  };
  hud->ShowRevivePrompt(RevivePrompt{name(T::kRevivePromptText), name(T::kRevivePromptTitle),
                                     name(T::kRevivePromptBody), name(T::kRevivePromptIcon)});
}

void DeathState::Heartbeat(float dt) {
  const PlayerTune& t = Tune();
  if (!CountDown(heartbeatPeriod_, dt)) return;
  const float start = t.F(T::kHeartbeatRateStart), end = t.F(T::kHeartbeatRateEnd), ramp = t.F(T::kHeartbeatRampTime);
  // A ramp of 0 goes to the end rate at once; a rate of 0 stops the beat.
  const float rate = ramp > 0.0f ? start + (timeDead_ / ramp) * (end - start) : end;
  heartbeatPeriod_ = rate > 0.0f ? 1.0f / rate : 0.0f;
  vrk::PlaySound(t.Name(T::kHeartbeatSound), &GetOwner()->GetPosition());
}

void DeathState::RequestDeathEffect() const {
  if (deathEffect_ == nullptr) return;
  const PlayerTune& t = Tune();
  const float ramp = t.F(T::kDeathEffectRampTime);
  const float f = ramp > 0.0f ? std::min(1.0f, timeDead_ / ramp) : 1.0f;
  const float start = t.F(T::kDeathEffectStart), end = t.F(T::kDeathEffectEnd);
  vrk::FullScreenEffectManager::AddActive(deathEffect_, 1.0f - (start + f * (end - start)));
}

vrk::String DeathState::GetTypeName() const { return vrk::String("Death"); }

void DeathState::Initialise(const void*) {
  PlayerData& d = Data();
  phaseTimer_ = Tune().F(T::kDeathHoldTime);
  timeDead_ = 0.0f;
  const float rate = Tune().F(T::kHeartbeatRateStart);
  heartbeatPeriod_ = rate > 0.0f ? 1.0f / rate : 0.0f;
  phase_ = kFalling;
  firstFrame_ = 1;
  weaponBeforeRevive_ = 0;
  BeginPlayerDeath(Player());
  Play(Player(), "death_falling");
  vrk::PlaySound(Tune().Name(T::kDeathSound), &GetOwner()->GetPosition());
  // The world goes quiet around the dying player.
  ApplySoundMix(1.0f);
  vrk::SoundEmitter::SetParam(vrk::GetSoundEmitter(), kDeathSoundMixParam, Tune().F(T::kDeathSoundParam));
  d.deathFadeTime = Tune().F(T::kDeathFadeDuration);
  // Slow motion while dying.
  if (const float slow = Tune().F(T::kDeathTimeScale); slow != 0.0f) {
    vrk::SetTimeGroupScale(0, 1.0f - slow);
    slowedTime_ = 1;
  }
  if (const char* effect = Tune().Name(T::kDeathEffectName)) {
    deathEffect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect));
  }
  // The eye sinks to the ground, from the standing height.
  const float eyeTime = Tune().F(T::kDeathEyeBlendTime), eye = Tune().F(T::kDeathEyeHeight);
  if (eyeTime == 0.0f) {
    d.eyeHeight = eye;
  } else {
    d.eyeHeightTarget = eye;
    d.eyeBlendTimeLeft = eyeTime;
    d.eyeBlendRate = (eye - Tune().F(T::kStandEyeHeight)) / eyeTime;
  }
  // The body stops blocking the living; the ground probe sees the dead.
  d.deathCollision = 1;
  d.deadBody = 1;
  RaisePlayerDied(*GetOwner());
  moveSpeed_ = GetPlayerMoveSpeed(Player());
  ReportDeath(Player(), d.killerId, d.killerWeapon);
}

void DeathState::Shutdown() {
  Data().deathCollision = 0;
  Data().deadBody = 0;
}

void DeathState::FrameStep(float dt) {
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  if (firstFrame_) {
    firstFrame_ = 0;
    OfferRevive();
  }
  if (d.deathFadeTime > 0.0f) {
    CountDown(d.deathFadeTime, dt);
    const float duration = t.F(T::kDeathFadeDuration);
    ApplySoundMix(duration > 0.0f ? std::clamp(d.deathFadeTime / duration, 0.0f, 1.0f) : 0.0f);
  }
  RequestDeathEffect();
  const int32_t phase = phase_;
  if (phase_ == kFalling) {
    SetMoveLimits(d, moveSpeed_, t.F(T::kGroundDrive), t.F(T::kGroundFriction));
    vrk::Vector3 a;
    ApplyGroundFriction(d, dt, nullptr);
    RedirectJumpVelocity(d);
    ApplyGravity(a);
    // A dead body falls with twice the gravity.
    if (!d.onGround) a.z -= t.F(T::kGravity);
    if (phaseTimer_ == 0.0f) {
      phase_ = kDown;
    } else if (d.onGround && d.eyeHeight == t.F(T::kDeathEyeHeight)) {
      phase_ = kDown;
      Play(Player(), "death_ground");
    }
    MoveCreature(*GetOwner(), d, t, dt, a, nullptr);
    Probe(Player(), false);
    AdvancePlayerAnimation(Player(), dt);
    CountDown(phaseTimer_, dt);
    UpdateEyeHeightBlend(d);
    FinishStateStep();
  } else if (phase_ == kDown) {
    // The body lies down until the down animation ends.
    if ((AdvancePlayerAnimation(Player(), dt) & vrk::AnimController::kEventEnded) != 0) {
      phase_ = kWaiting;
      phaseTimer_ = t.F(T::kDeathGroundTime);
      vrk::PlaySoundWithHandle(t.Name(T::kDeathLoopSound), &groundLoop_, &GetOwner()->GetPosition());
    }
  } else if (!d.respawnReady && (phaseTimer_ <= 0.0f || CountDown(phaseTimer_, dt))) {
    FinishPlayerDeath(Player());
    // The ground loop plays on by itself.
    vrk::ReleaseSoundHandle(&groundLoop_);
    d.respawnReady = 1;
  }
  if (phase != kWaiting) Heartbeat(dt);
  timeDead_ += dt;
}

// ---------------------------------------------------------------------------
// PeacefulDeath

vrk::String PeacefulDeathState::GetTypeName() const { return vrk::String("PeacefulDeath"); }

void PeacefulDeathState::Initialise(const void*) {
  BeginPlayerDeath(Player());
  Play(Player(), "idle");
  finishSent_ = 0;
  RaisePlayerDied(*GetOwner());
  Data().killerId = 0;
  Data().killerWeapon = 0;
  ReportDeath(Player(), 0, 0);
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
  AdvancePlayerAnimation(Player(), dt);
  UpdateEyeHeightBlend(d);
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
  Play(Player(), "hit_react");
  timer_ = Tune().F(T::kDeathGroundTime);
  RaisePlayerDied(*GetOwner());
  // The death counts as the player's own doing.
  Data().killerId = Data().persona;
  Data().killerWeapon = 0;
  ReportDeath(Player(), Data().persona, 0);
}

void DeathSurfaceState::FrameStep(float dt) {
  if (CountDown(timer_, dt)) FinishPlayerDeath(Player());
}

// ---------------------------------------------------------------------------
// Ladder

namespace {

// Squared horizontal distance from the attach point beyond which the
// player has been pushed off.
constexpr float kLadderPushedOffSquared = 4.0f;
// How far out from the ladder's plane the player hangs, and how far a
// dismount carries it.
constexpr float kLadderHangDistance = 20.0f;
constexpr float kLadderDismountDistance = 60.0f;
constexpr float kLadderDismountRise = 20.0f;
// Below the top by more than this, a push off leaves at the bottom.
constexpr float kLadderTopMargin = 10.0f;
// Detach time when the tune's climb speed is 0.
constexpr float kDefaultDetachTime = 0.2f;

vrk::Vector3 Position3(const vrk::Creature& c) {
  const vrk::Vector4& p = c.GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

void MoveTo(vrk::Creature& c, const vrk::Vector3& p) { c.SetPosition(vrk::Vector4(p.x, p.y, p.z, 1.0f)); }

int32_t RungIndex(float height, float spacing) {
  return spacing != 0.0f ? vrk::FloatToInt32(height / spacing) : 0;
}

}  // namespace

namespace {

constexpr float kLadderProbeLength = 65.0f;
constexpr float kLadderProbeRise = 30.0f;
constexpr float kLadderProbeRadius = 10.0f;
// The usable-object category: ladders are found among usable objects only.
constexpr uint32_t kLadderProbeMask = 0x100000;
constexpr uint32_t kLadderProbeSolid = 2;
constexpr float kLadderNearSquared = 400.0f;
constexpr float kLadderWallNormalZ = 0.1f;
constexpr float kLadderMinHeight = 50.0f;
constexpr float kLadderWideFace = 100.0f;

float HorizontalSquared(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// The two corners of the face farthest apart seen from above: its
// horizontal span.
void HorizontalSpan(const vrk::WorldFace& face, vrk::Vector3& a, vrk::Vector3& b) {
  float best = -1.0f;
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const float d = HorizontalSquared(face.corner[i], face.corner[j]);
      if (d > best) {
        best = d;
        a = face.corner[i];
        b = face.corner[j];
      }
    }
  }
}

// How far, squared and seen from above, a probe end lies to the side of the
// face: beyond either end of its horizontal span. The distance out from
// the face's plane is not counted: the probe runs 65 units straight at (or,
// from the ladder, straight away from) the face, so one of its ends is
// always that far out and a plane distance would refuse every ladder.
// Measuring only sideways keeps the test's purpose, a player standing in
// front of the ladder, and refuses none that a player faces.
float SquaredBesideFace(const vrk::Vector3& p, const vrk::Vector3& a, const vrk::Vector3& b) {
  const float sx = b.x - a.x, sy = b.y - a.y;
  const float length2 = sx * sx + sy * sy;
  if (length2 <= 0.0f) return HorizontalSquared(p, a);
  const float t = ((p.x - a.x) * sx + (p.y - a.y) * sy) / length2;
  const float outside = t < 0.0f ? -t : (t > 1.0f ? t - 1.0f : 0.0f);
  return outside * outside * length2;
}

bool IsClimbableFace(const vrk::CollisionSummary& hit, const vrk::Creature& ladder, const vrk::Vector3& from,
                     const vrk::Vector3& to) {
  if (hit.owner.get() != static_cast<const vrk::Collideable*>(&ladder)) return false;
  if (hit.featureKind != vrk::CollisionSummary::kFace) return false;
  const vrk::WorldFace& face = hit.face;
  if (face.normal.z > kLadderWallNormalZ) return false;
  vrk::Vector3 a, b;
  HorizontalSpan(face, a, b);
  if (SquaredBesideFace(from, a, b) >= kLadderNearSquared || SquaredBesideFace(to, a, b) >= kLadderNearSquared)
    return false;
  const float low = std::min({face.corner[0].z, face.corner[1].z, face.corner[2].z});
  const float high = std::max({face.corner[0].z, face.corner[1].z, face.corner[2].z});
  return high - low > kLadderMinHeight;
}

void TakeLadderFace(const vrk::WorldFace& face, PlayerData& d) {
  d.ladderBottom = std::min({face.corner[0].z, face.corner[1].z, face.corner[2].z});
  d.ladderTop = std::max({face.corner[0].z, face.corner[1].z, face.corner[2].z});
  d.ladderAvailable = 1;
  d.ladderEdgeA = face.corner[0];
  const bool wide = HorizontalSquared(face.corner[0], face.corner[1]) > kLadderWideFace * kLadderWideFace;
  d.ladderEdgeB = wide ? face.corner[1] : face.corner[2];
  d.ladderNormal[0] = face.normal.x;
  d.ladderNormal[1] = face.normal.y;
}

}  // namespace

bool TryAttachToLadder(vrk::Creature& player, vrk::Creature& ladder, PlayerData& d, bool fromLadder) {
  vrk::Vector3 from, to;
  if (fromLadder) {
    const vrk::Vector4& at = ladder.GetPosition();
    const float yaw = ladder.GetOrientation().z;
    from = vrk::Vector3(at.x, at.y, at.z + kLadderProbeRise);
    to = vrk::Vector3(from.x - kLadderProbeLength * vrk::Cos(yaw), from.y - kLadderProbeLength * vrk::Sin(yaw), from.z);
  } else {
    // The view looks along the body's yaw with the view pitch.
    const vrk::Vector4& at = player.GetPosition();
    const float yaw = player.GetOrientation().z, pitch = player.GetOrientation().y + d.viewPitch;
    from = vrk::Vector3(at.x, at.y, at.z + d.eyeHeight);
    const float flat = vrk::Cos(pitch);
    to = vrk::Vector3(from.x + kLadderProbeLength * flat * vrk::Cos(yaw),
                      from.y + kLadderProbeLength * flat * vrk::Sin(yaw), from.z - kLadderProbeLength * vrk::Sin(pitch));
  }
  vrk::Array<vrk::CollisionSummary> hits{vrk::kMemGame};
  vrk::Vector3 end = to;
  if (!vrk::CollideSphereAndWorld(from, end, kLadderProbeRadius, &player, nullptr, hits, kLadderProbeMask,
                                  kLadderProbeSolid))
    return false;
  for (const vrk::CollisionSummary& hit : hits) {
    if (!IsClimbableFace(hit, ladder, from, to)) continue;
    TakeLadderFace(hit.face, d);
    return true;
  }
  return false;
}

LadderWeaponAction::LadderWeaponAction(vrk::Creature* o, PlayerData* d, const PlayerTune* tune)
    : WeaponAction(o, d, tune) {
  type = kActionLadder;
  PlayPlayerAnimationOn(*o, *d, vrk::Symbol("putaway"), 1);
  PlayPlayerAnimationOn(*o, *d, vrk::Symbol("offscreen"), 0);
}

void LadderWeaponAction::Update() {
  if (!released || waitingForGunback || done) return;
  done = 1;
  if (PlayerBehavior* player = GetPlayerBehavior(owner->GetMainBehavior())) RestartBodyAnimation(*player, 1);
}

void LadderWeaponAction::OnAnimationEvent(const vrk::CreatureMessage&) {
  if (released) return;
  released = 1;
  waitingForGunback = PlayPlayerAnimationOn(*owner, *playerData, vrk::Symbol("gunback"), 1) ? 1 : 0;
  PlayPlayerAnimationOn(*owner, *playerData, vrk::Symbol("idle"), 0);
}

bool LadderWeaponAction::OnLayerFinished(const vrk::Symbol& name, int32_t layer) {
  if (name == vrk::Symbol("gunback")) waitingForGunback = 0;
  if (PlayerBehavior* player = GetPlayerBehavior(owner->GetMainBehavior())) RestartBodyAnimation(*player, layer);
  return true;
}

vrk::String LadderState::GetTypeName() const { return vrk::String("Ladder"); }

void LadderState::Initialise(const void*) {
  vrk::Creature& creature = *GetOwner();
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  CancelActions(d, kActionLadder);
  AppendAction(d, new LadderWeaponAction(&creature, &d, &t));
  d.velocity = vrk::Vector3();
  d.externalVelocity = vrk::Vector3();
  normal_[0] = d.ladderNormal[0];
  normal_[1] = d.ladderNormal[1];
  bottom_ = d.ladderBottom;
  top_ = d.ladderTop;
  leaving_ = 0;
  grabDelay_ = t.F(T::kLadderGrabDelay);
  justAttached_ = 1;
  detaching_ = 0;
  detachTime_ = 0.0f;
  // Face the ladder.
  yaw_ = vrk::Atan2(normal_[1], normal_[0]) + vrk::kPi;
  creature.SetOrientation(vrk::Vector4(0.0f, 0.0f, yaw_, creature.GetOrientation().w));
  // Onto the ladder's plane, inside its width, 20 units out.
  const vrk::Vector3 h((d.ladderEdgeB.x - d.ladderEdgeA.x) / 2, (d.ladderEdgeB.y - d.ladderEdgeA.y) / 2,
                       (d.ladderEdgeB.z - d.ladderEdgeA.z) / 2);
  const vrk::Vector3 centre(d.ladderEdgeA.x + h.x, d.ladderEdgeA.y + h.y, d.ladderEdgeA.z + h.z);
  const float halfWidth = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
  vrk::Vector3 p = Position3(creature);
  const float ox = p.x - centre.x, oy = p.y - centre.y;
  const float along = ox * normal_[0] + oy * normal_[1];
  const float qx = ox - along * normal_[0], qy = oy - along * normal_[1];
  const float side = std::sqrt(qx * qx + qy * qy);
  const float room = halfWidth - t.F(T::kLadderStandOff);
  if (side > room && side > 0.0f) {
    p.x += (room - side) * qx / side;
    p.y += (room - side) * qy / side;
  }
  p.x += (kLadderHangDistance - along) * normal_[0];
  p.y += (kLadderHangDistance - along) * normal_[1];
  MoveTo(creature, p);
  attachPosition_ = p;
}

void LadderState::Shutdown() {
  PlayerData& d = Data();
  const vrk::Vector4& push = d.pendingDisplacement;
  if (push.x != 0.0f || push.y != 0.0f || push.z != 0.0f || push.w != 0.0f) {
    d.velocity = vrk::Vector3(kLadderDismountDistance * normal_[0], kLadderDismountDistance * normal_[1], 0.0f);
    d.externalVelocity = vrk::Vector3();
  }
  // The ladder is left: the weapon comes back.
  char done[] = "done";
  if (WeaponAction* action = FirstLiveAction(d))
    action->OnAnimationEvent(vrk::CreatureMessage(vrk::kMsgTextEvent, vrk::CreatureMessage::kModeTargeted, done));
}

void LadderState::Detach(bool atBottom) {
  if (leaving_ || detaching_) return;
  detaching_ = 1;
  const vrk::Vector3 p = Position3(*GetOwner());
  const vrk::Vector3 out(kLadderDismountDistance * normal_[0], kLadderDismountDistance * normal_[1], 0.0f);
  if (atBottom) {
    detachTarget_ = vrk::Vector3(p.x + out.x, p.y + out.y, p.z);
  } else {
    detachTarget_ = vrk::Vector3(p.x - out.x, p.y - out.y, p.z + kLadderDismountRise);
  }
  const float dx = detachTarget_.x - p.x, dy = detachTarget_.y - p.y, dz = detachTarget_.z - p.z;
  const float speed = Tune().F(T::kLadderClimbSpeed);
  detachTime_ = speed != 0.0f ? std::sqrt(dx * dx + dy * dy + dz * dz) / speed : kDefaultDetachTime;
}

void LadderState::AlignYaw() {
  vrk::Creature& creature = *GetOwner();
  const float tolerance = Tune().F(T::kLadderYawTolerance);
  vrk::Vector4 o = creature.GetOrientation();
  const float off = AngleDelta(yaw_, o.z);
  if (std::fabs(off) > tolerance) {
    o.z = yaw_ + (off > 0.0f ? tolerance : -tolerance);
    creature.SetOrientation(o);
  }
  const float pitchLimit = Tune().F(T::kLadderPitchLimit);
  Data().viewPitch = std::clamp(Data().viewPitch, -pitchLimit, pitchLimit);
}

void LadderState::MoveTowardsDetachTarget(float dt) {
  vrk::Creature& creature = *GetOwner();
  if (CountDown(detachTime_, dt) || detachTime_ <= 0.0f) {
    leaving_ = 1;
    SetInactive();
    return;
  }
  vrk::Vector3 p = Position3(creature);
  const float dx = detachTarget_.x - p.x, dy = detachTarget_.y - p.y, dz = detachTarget_.z - p.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0f) return;
  const float step = Tune().F(T::kLadderClimbSpeed) * dt / length;
  MoveTo(creature, vrk::Vector3(p.x + dx * step, p.y + dy * step, p.z + dz * step));
}

void LadderState::Climb(float dt) {
  vrk::Creature& creature = *GetOwner();
  PlayerData& d = Data();
  const PlayerTune& t = Tune();
  vrk::Vector3 p = Position3(creature);
  const float startHeight = d.frameStartPosition.z;
  const float dx = attachPosition_.x - p.x, dy = attachPosition_.y - p.y;
  const bool pushedOff = dx * dx + dy * dy >= kLadderPushedOffSquared;
  if (pushedOff && p.z != startHeight) Detach(false);
  const float climb = t.F(T::kLadderClimbSpeed) * dt;
  if (d.IsDown(kButtonBackward) || d.axisWalk > 0.0f) {
    p.z -= climb;
    if (p.z <= bottom_) {
      p.z = bottom_;
      MoveTo(creature, p);
      Detach(true);
    }
  } else if (d.IsDown(kButtonForward) || d.axisWalk < 0.0f) {
    p.z += climb;
    if (p.z >= top_) {
      p.z = top_;
      MoveTo(creature, p);
      Detach(false);
    } else if (d.ceilingContact && !d.crouched) {
      // No room overhead: crouch to climb on.
      vrk::Vector3 end(p.x, p.y, p.z + t.F(T::kStandHeadHeight));
      if (vrk::CollideSphereAndWorld(p, end, 1.0f, &creature, nullptr, nullptr, 0x440, 2)) {
        SetPlayerCrouch(Player(), true, 0.0f);
      }
    }
  } else if (pushedOff) {
    Detach(p.z < top_ - kLadderTopMargin);
  }
  if (!detaching_) MoveTo(creature, p);
  const float spacing = t.F(T::kLadderRungSpacing);
  if (RungIndex(startHeight, spacing) != RungIndex(Position3(creature).z, spacing)) {
    vrk::PlaySound(t.Name(T::kLadderRungSound), &creature.GetPosition());
  }
}

void LadderState::FrameStep(float dt) {
  if (grabDelay_ > 0.0f) {
    CountDown(grabDelay_, dt);
  } else if (detaching_) {
    MoveTowardsDetachTarget(dt);
  } else {
    Climb(dt);
  }
  AdvancePlayerAnimation(Player(), dt);
  FinishStateStep();
}

void LadderState::TickStep() {
  if (!justAttached_) return;
  justAttached_ = 0;
  attachPosition_ = Position3(*GetOwner());
}

// ---------------------------------------------------------------------------
// Vehicle

namespace {

// Tells every deployed device that is not static whether its owner is back
// (shown) or has boarded.
void TellDevices(PlayerData& d, bool shown) {
  for (vrk::WeakRef& slot : d.deployedDevices) {
    vrk::Creature* device = HandleCreature(slot);
    if (device == nullptr || ((device->GetFlagWord() >> 58) & 1) != 0) continue;
    ShowOrHide message;
    message.shown = shown ? 1 : 0;
    SendGameMessage(device, message);
  }
}

}  // namespace

vrk::String VehicleState::GetTypeName() const { return vrk::String("Vehicle"); }

void VehicleState::Initialise(const void*) {
  vrk::Creature& creature = *GetOwner();
  PlayerData& d = Data();
  CancelActions(d, kActionAny);
  StopPlayerSounds(d);
  Play(Player(), "idle");
  SetPlayerOutOfWorld(Player(), true);
  vrk::GetObjectCollisionFlags(&creature, savedCollisionFlags_[0], savedCollisionFlags_[1]);
  if (!d.seatExposed) {
    vrk::DisableObjectCollision(&creature);
    TellDevices(d, false);
  } else {
    vrk::SetObjectCollisionFlags(&creature, 0, 0, -1);
  }
}

void VehicleState::FollowVehicle() {
  vrk::Creature* vehicle = HandleCreature(Data().vehicleSeat);
  // Once let out, the player stays where the exit put it.
  if (vehicle == nullptr || Data().exitRequested) return;
  GetOwner()->SetPositionOrientation(vehicle->GetPosition(), vehicle->GetOrientation());
}

void VehicleState::FrameStep(float dt) {
  if (!Data().seatExposed) FollowVehicle();
  AdvancePlayerAnimation(Player(), dt);
  Data().lastPosition = GetOwner()->GetPosition();
}

void VehicleState::TickStep() {
  if (Data().seatExposed) {
    FollowVehicle();
    GetOwner()->UpdateTransform();
  }
  Data().lastPosition = GetOwner()->GetPosition();
}

void VehicleState::Shutdown() {
  vrk::Creature& creature = *GetOwner();
  PlayerData& d = Data();
  if (vrk::Creature* vehicle = HandleCreature(d.vehicleSeat)) {
    vehicle->SendMessage(vrk::CreatureMessage(kOccupantLeavesId, 0, nullptr));
  }
  ClearPitchAndRoll(creature);
  creature.UpdateTransform();
  vrk::SetObjectCollisionFlags(&creature, savedCollisionFlags_[0], savedCollisionFlags_[1], -1);
  vrk::EnableObjectCollision(&creature);
  SetPlayerOutOfWorld(Player(), false);
  d.viewPitch = 0.0f;
  d.vehicleSeat.Reset();
  d.vehicleNetHandle = 0;
  TellDevices(d, true);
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
vrk::Behavior* CreateLadderState(vrk::Creature*) { return new LadderState; }
vrk::Behavior* CreateVehicleState(vrk::Creature*) { return new VehicleState; }

}  // namespace game
