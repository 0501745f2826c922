// rangehunt's tick: the per-frame upkeep and the handlers of its states.
#include <algorithm>
#include <cmath>

#include "foundation/DebugOutput.h"
#include "foundation/Quaternion.h"
#include "anim/AnimLayerDriver.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AITune.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/CombatManeuvers.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/GunReload.h"
#include "sp/ai/GunRunShoot.h"
#include "sp/ai/HuntStates.h"
#include "sp/ai/NearMiss.h"
#include "sp/ai/RangeCombat.h"
#include "sp/ai/RangeHunt.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

vrk::Vector3 AimPointOf(vrk::Creature* creature) {
  vrk::Vector3 p;
  vrk::GetCreatureMotionVector(p, creature);
  return p;
}

constexpr const char* kHoldAnimations[3] = {"ready", "kneel_hold", "duck_hold"};

}  // namespace

void RangeHunt::Tick(float dt) {
  AICore& core = Core();
  // A hit that its reeling took killed the fighter: the fight ends, and the
  // brain starts the death.
  if (state_ == kHitReaction) {
    vrk::Behavior* child = GetNext();
    if (child != nullptr && AIClassOf(child) == &GetHitFactory &&
        static_cast<GetHit*>(child)->GetLastResult() == game::DamageInfo::kResultKilledTarget) {
      vrk::GetDebugStream().Printf("AI %s: falls from the hit\n", GetOwner()->GetName().GetText());
      Finish();
      return;
    }
  }
  if (core.combatState.get() == nullptr) SetUpCombatState();
  timer_ += dt;
  postureTimer_ += dt;
  shotTime_ += dt;
  queryTimer_ += dt;
  sinceManeuver_ = state_ == kToPosition || state_ == kToCover ? 0.0f : sinceManeuver_ + dt;
  if (!TargetAlive() && state_ != kSheathe) {
    LeaveCombat();
    return;
  }
  if (leaveRequest_ != 0 && state_ != kSheathe && AICore::CanInterruptChildren(this)) {
    LeaveCombat();
    return;
  }
  if (state_ == kSheathe) {
    // The fight is over once the weapon is away.
    if (GetNext() == nullptr || ChildFinished()) {
      vrk::GetDebugStream().Printf("AI %s: ends its fight\n", GetOwner()->GetName().GetText());
      Finish();
    }
    return;
  }
  // The pause between trigger pulls runs down while the fight goes on;
  // range_combat counts it itself.
  CombatActorStateData* state = core.combatState.get();
  if (state != nullptr && AIClassOf(GetNext()) != &RangeCombatFactory) state->cooldown -= dt;
  UpdateChatter(dt);
  UpdateTargetSight(dt);
  UpdateRunAndGun();
  UpdateRunReload();
  RepositionStep(dt);
  UpdateCoverStatus(dt);
  UpdateRetarget(dt);
  UpdateAim(dt);
  UpdateWeaponChoice(dt);
  if (TargetAlive() && core.stance != kStand &&
      Squared(OwnerPosition(), TargetPosition()) < range_.postureDistance * range_.postureDistance)
    SetPosture(kStand, true);
  if (state_ == kStart) StartDraw();
  if (coverNode_ >= 0 && state_ != kToPosition && state_ != kToCover &&
      Squared(NodePosition(coverNode_), OwnerPosition()) > kCoverNodeReachSquared)
    ReleaseNodes();
  RetreatCheck();
  if ((core.aiFlags & (1u << 6)) != 0 && SightLost()) LostSight();
  if (state_ == kHold) HoldingStep();
  if (state_ == kRetreat) RetreatStep();
  if (state_ == kTurn) TurnStep(dt);
  if (state_ == kReady && AIClassOf(overlay_.get()) != &GunRunReloadFactory) ShootFromSpot(1, true);
  // The draw has no child: its handler runs once the weapon is out.
  if (ChildFinished() || (state_ == kDraw && GetNext() == nullptr)) RunStateHandler();
}

void RangeHunt::UpdateChatter(float dt) {
  chatterTimer_ -= dt;
  if (chatterTimer_ > 0.0f) return;
  chatterTimer_ = 8.0f;
  if (AIRandom() < 0.25f) Core().Bark("chatter", true);
}

bool RangeHunt::RunAndGunAllowed() const {
  const AICore& core = Core();
  const CombatActorStateData* state = core.combatState.get();
  if (!TargetAlive() || state == nullptr || overlay_.get() != nullptr || noRunAndGun_ != 0 ||
      (core.aiFlags & (1u << 5)) != 0)
    return false;
  const float d2 = Squared(OwnerPosition(), TargetPosition());
  const float reach = WeaponRange();
  const bool moving = state_ == kToPosition || state_ == kToCover || (state_ == kChase && d2 <= reach * reach) ||
                      (state_ >= kStrafeLeft && state_ <= kCentreFromRight);
  // Only classes tuned for it fire on the run, backing away too.
  if (range_.runAndGun != 1 || !(moving || state_ == kRetreat)) return false;
  const bool line = core.targetVisible != 0 ? core.lineOfFireClear != 0 : AttackKind(state->weaponData) == 3;
  if (!line || state->rounds <= 0) return false;
  // Only at a target within 72 degrees of the way it faces.
  const vrk::Vector3 at = OwnerPosition(), to = TargetPosition();
  const float bearing = std::atan2(to.y - at.y, to.x - at.x) - GetOwner()->GetOrientation().z;
  return std::fabs(std::remainder(bearing, 6.2831855f)) <= 1.2566371f;
}

void RangeHunt::UpdateRunAndGun() {
  const CombatActorStateData* state = Core().combatState.get();
  if (state == nullptr || state->cooldown > 0.0f || !RunAndGunAllowed()) return;
  vrk::GetDebugStream().Printf("AI %s: fires on the move at %s\n", GetOwner()->GetName().GetText(),
                               Target()->GetName().GetText());
  GunRunShootParams shoot;
  shoot.core = GetCore();
  shoot.settings = &range_;
  StartOverlay(&GunRunShootFactory, &shoot, kRunAndGun);
}

void RangeHunt::UpdateRunReload() {
  const AICore& core = Core();
  const bool moving = state_ >= kChase && state_ <= kToCover;
  const bool strafing = state_ >= kStrafeLeft && state_ <= kCentreFromRight;
  if (range_.runAndGun != 1 || !(moving || strafing || state_ == kRetreat || (core.aiFlags & (1u << 5)) != 0) ||
      overlay_.get() != nullptr || !CombatReloadNeeded(core.combatState.get()))
    return;
  vrk::GetDebugStream().Printf("AI %s: reloads on the move\n", GetOwner()->GetName().GetText());
  GunRunReloadParams reload;
  reload.core = GetCore();
  reload.settings = &range_;
  reload.parent = this;
  StartOverlay(&GunRunReloadFactory, &reload, kRunReload);
}

void RangeHunt::UpdateWeaponChoice(float dt) {
  AICore& core = Core();
  AIWeaponSet* weapons = core.weaponSet.get();
  CombatActorStateData* state = core.combatState.get();
  if (weapons == nullptr || state == nullptr || throwComplete_ == 0 || !TargetAlive() ||
      (state_ != kCombat && forceChoice_ == 0))
    return;
  GrenadeUseRecord grenadeUse{};
  const uint32_t words[3] = {1, 5, 9};
  for (uint32_t i = 0; i < 3; ++i) grenadeUse.words[words[i]] = core.tune.I(AITuneOffset::kGrenadeUse + 4 * i);
  // The urge to throw grows while the target keeps out of the line of
  // fire.
  const float urge = core.lineOfFireClear == 0 ? sinceClearLine_ : 0.0f;
  const int32_t result =
      weapons->ChooseWeapon(TargetPosition(), Target(), core.lineOfFireClear != 0, state->shotsFired, &grenadeUse,
                            forceChoice_ != 0, dt, range_.choiceInterval, urge);
  forceChoice_ = 0;
  if (result == 0) return;
  vrk::Creature* weapon = weapons->CurrentWeapon();
  vrk::GetDebugStream().Printf("AI %s: switches to %s (variant %d)\n", GetOwner()->GetName().GetText(),
                               weapon != nullptr ? weapon->GetName().GetText() : "nothing", weapons->CurrentVariant());
  // On the move the new weapon waits for the arrival.
  const bool moving = state_ >= kChase && state_ <= kLineOfFire;
  if (moving) DestroyOverlay();
  CombatActorStateData::UpdateForWeapon(core, weapon);
  state->shotsFired = 0;
  state->cooldown = 0.0f;
  if (moving) return;
  DecisionStep(0, false);
  const vrk::CreatureMessage changed(aimsg::kWeaponChanged, 0, nullptr);
  for (vrk::Behavior* b = GetNext(); b != nullptr; b = b->GetNext()) b->HandleMessage(changed);
}

void RangeHunt::UpdateTargetSight(float dt) {
  AICore& core = Core();
  vrk::Creature* target = Target();
  if (target == nullptr) return;
  const uint8_t visible = VisibleFrom(OwnerPosition()) ? 1 : 0;
  if (visible != core.targetVisible) {
    sinceVisible_ = 0.0f;
    vrk::GetDebugStream().Printf("AI %s: %s %s\n", GetOwner()->GetName().GetText(),
                                 visible != 0 ? "sees" : "lost sight of", target->GetName().GetText());
  }
  core.targetVisible = visible;
  sinceVisible_ += dt;
  // The line of fire runs from the weapon's sense point to the target's,
  // through what the shot's kind may not pass: a target in sight may still
  // be out of the weapon's reach behind a low wall.
  vrk::Collideable* blocker = nullptr;
  const uint8_t clear =
      visible != 0 && vrk::CanSeeCreatureFiltered(GetOwner(), target, &blocker, core.probe.get(), core.LineOfFireKind())
          ? 1
          : 0;
  if (clear == 0 && state_ == kCombat && AIClassOf(GetNext()) == &RangeCombatFactory && !GetNext()->IsInactive()) {
    if (core.stance == kKneel) secondRequest_ = 1;
    // A fellow fighter in the line is asked to get out of it.
    auto* fellow = dynamic_cast<vrk::Creature*>(blocker);
    if (visible != 0 && core.stance == kStand && fellow != nullptr && fellow != target && fellow != GetOwner() &&
        IsAICreature(fellow)) {
      ShotOrCover ask;
      game::SendGameMessage(fellow, ask);
    }
  }
  if (clear != core.lineOfFireClear) sinceClearLine_ = 0.0f;
  core.lineOfFireClear = clear;
  sinceClearLine_ += dt;
  core.targetVisibleTime = sinceVisible_;
  core.lineOfFireTime = sinceClearLine_;
  if (visible != 0) {
    lastSeenOwner_ = OwnerPosition();
    lastSeenTarget_ = TargetPosition();
  }
  if (visible != 0 && clear == 0 && sinceClearLine_ > range_.blockedShotPatience) BlockedShot(blocker);
}

void RangeHunt::BlockedShot(vrk::Collideable* blocker) {
  // Moving, turning, retreating, running or changing posture already: the
  // shot is looked at again when that is done.
  if (state_ == kRetreat || (state_ >= kChase && state_ <= kLineOfFire) ||
      (state_ >= kKneeling && state_ <= kDuckFromKneel) || state_ == kDraw || state_ == kSheathe ||
      !AICore::CanInterruptChildren(this))
    return;
  // Another fighter in the way is left to move itself.
  for (vrk::Creature* c : {GetOwner(), Target()})
    if (blocker != nullptr && static_cast<vrk::Collideable*>(c) == blocker) return;
  if (auto* creature = dynamic_cast<vrk::Creature*>(blocker); creature != nullptr && IsAICreature(creature)) return;
  if (Core().stance != kStand) {
    SetPosture(kStand, true);
  } else {
    StartLineOfFire();
  }
}

void RangeHunt::StartLineOfFire() {
  AIParams run;
  run.core = GetCore();
  SetState(&ManeuverToLineOfFireFactory, &run);
  sinceManeuver_ = 0.0f;
  EnterState(kLineOfFire);
}

void RangeHunt::LineOfFireEnd() {
  if (!ManeuverToLineOfFire::GetStarted(GetNext())) {
    // Nowhere to run within the leash: another spot, if there is one.
    if (!SeekCover(true, false, 0.0f, -1.0f)) DecisionStep(0, false);
    return;
  }
  ShootFromSpot(1, true);
}

void RangeHunt::UpdateCoverStatus(float dt) {
  AICore& core = Core();
  const uint8_t covered = CoverTest(core.stance, core.strafe, coverNode_) ? 1 : 0;
  if (covered == covered_) {
    coverTime_ += dt;
    return;
  }
  coverTime_ = 0.0f;
  covered_ = covered;
  if (covered != 0 && overlayMode_ == kRunAndGun) DestroyOverlay();
  const bool mine = selfExposed_ != 0;
  selfExposed_ = 0;
  if (covered == 0 && !mine && shotRequest_ == 0 && state_ != kDraw && coverNode_ >= 0) {
    // Exposed by the target's move: find better cover, or fight from here.
    if (AIRandom() < range_.seekChance) {
      postureTimer_ = 2.5f;
      coverTime_ = 1.25f * range_.coverSettleTime;
      if (!SeekCover(true, false, 1.0f, -1.0f)) DecisionStep(0, false);
    } else {
      DecisionStep(0, false);
    }
  }
  shotRequest_ = 0;
  randomDuration_ = range_.durationMin + AIRandom() * (range_.durationMax - range_.durationMin);
}

void RangeHunt::UpdateAim(float dt) {
  AICore& core = Core();
  vrk::Creature* target = Target();
  AimController* aim = core.aimController.get();
  if (target == nullptr || aim == nullptr || !aim->IsEnabled()) return;
  const vrk::Vector3 point = AimPointOf(target);
  vrk::Matrix matrix;
  aim->Update(matrix, point, nullptr, dt);
  if (core.combatState.get() != nullptr) core.combatState->aim = matrix;
  if (core.aimLayerDriver != nullptr) {
    vrk::Quaternion orientation;
    aim->GetOrientation(orientation);
    core.aimLayerDriver->SetTarget(orientation);
  }
  // Moving, the walk turns the body; standing, it turns towards the aim.
  if (state_ != kToPosition && state_ != kToCover && state_ != kLineOfFire && state_ != kTurn)
    core.TurnTowards(dt, point);
}

void RangeHunt::RepositionStep(float dt) {
  (void)dt;
  AICore& core = Core();
  if (repositionArmed_ != 0 &&
      (repositionRequest_ != 0 || (sinceManeuver_ >= range_.repositionDelay && core.targetVisible != 0 &&
                                   core.lineOfFireClear != 0))) {
    if (state_ != kToPosition && state_ != kToCover) {
      SeekCover(true, false, armedKneelChance_, -1.0f);
      repositionArmed_ = 0;
    }
  }
  repositionRequest_ = 0;
}

void RangeHunt::HoldingStep() {
  AICore& core = Core();
  if (core.targetVisible == 0) {
    if (coverTime_ > range_.inCoverWait && sinceVisible_ > range_.inCoverWait) {
      // Nothing to fight from this spot any more.
      vrk::GetDebugStream().Printf("AI %s: gives up its spot\n", GetOwner()->GetName().GetText());
      ReleaseNodes();
      if (!SeekCover(true, true, 0.0f, 6.2831855f)) DecisionStep(0, false);
    }
    return;
  }
  if (!CoverTest(core.stance, core.strafe, coverNode_)) {
    DecisionStep(0, false);
  } else {
    SeekCover(true, false, 0.0f, -1.0f);
  }
}

void RangeHunt::TurnStep(float dt) {
  const float turned = TurnTowardsPoint(GetOwner(), TargetPosition(), dt, range_.turnRate);
  if (turned <= 0.001f) ShootFromSpot(1, true);
}

HandlerStep StateHandlerStep(int32_t state, bool leaving, bool inLine) {
  using S = HandlerStep;
  switch (state) {
    case RangeHunt::kCombat: return S::kShootFollowUp;
    case RangeHunt::kDraw: return S::kAfterDraw;
    case RangeHunt::kRetreat:
    case RangeHunt::kReload:
    case RangeHunt::kWeaponSwitch: return S::kDecision;
    case RangeHunt::kSheathe: return S::kFinish;
    case RangeHunt::kStalk: return S::kStalkFollowUp;
    case RangeHunt::kChase: return S::kChaseFollowUp;
    case RangeHunt::kToPosition: return S::kArriveAtPosition;
    case RangeHunt::kToCover: return S::kArriveInCover;
    case RangeHunt::kLineOfFire: return S::kLineOfFireEnd;
    case RangeHunt::kHitReaction: return leaving ? S::kFinish : S::kRecoverFromHit;
    case RangeHunt::kKneeling:
    case RangeHunt::kKneelFromDuck: return S::kShootFromKneel;
    case RangeHunt::kStandFromKneel:
    case RangeHunt::kStandFromDuck: return S::kStandUpEnd;
    case RangeHunt::kDucking:
    case RangeHunt::kDuckFromKneel: return S::kHoldDuck;
    case RangeHunt::kStrafeLeft:
    case RangeHunt::kStrafeRight: return inLine ? S::kDecision : S::kSeekCover;
    case RangeHunt::kHide: return S::kLeaveCombat;
    // 0 draws from the tick; 10, 25 and 26 work in their per-tick steps;
    // stepping back from a strafe ends there.
    default: return S::kNothing;
  }
}

void RangeHunt::RunStateHandler() {
  AICore& core = Core();
  switch (StateHandlerStep(state_, leaveRequest_ != 0, core.targetVisible != 0 && core.lineOfFireClear != 0)) {
    case HandlerStep::kShootFollowUp:
      ShootFollowUp(AIClassOf(GetNext()) == &RangeCombatFactory
                        ? static_cast<RangeCombat*>(static_cast<AIBehavior*>(GetNext()))->GetResult()
                        : RangeCombat::kReadyDone);
      break;
    case HandlerStep::kAfterDraw:
      SetState(nullptr, nullptr);
      // The combat state learns the weapon now out.
      SetUpCombatState();
      // Drawn outside its leash, it heads back first.
      if (LeashReturn()) break;
      if (!StayExposed() && !CoverTest(core.stance, core.strafe, coverNode_)) {
        // Drawn on a spot that does not cover it: it holds its pose and
        // looks for cover on the next tick, as after a hit, before it fires.
        repositionArmed_ = 1;
        repositionRequest_ = 1;
        armedKneelChance_ = 1.0f;
        PlayAnimationChild(kHoldAnimations[core.stance], 1, kCombat);
        break;
      }
      DecisionStep(0, false);
      if (StayExposed()) SeekCover(true, false, 0.0f, -1.0f);
      break;
    case HandlerStep::kDecision:
      DecisionStep(0, false);
      break;
    case HandlerStep::kFinish:
      Finish();
      break;
    case HandlerStep::kArriveAtPosition:
      ArriveAtPosition();
      break;
    case HandlerStep::kStalkFollowUp:
      StalkFollowUp(Stalk::ResultOf(GetNext()));
      break;
    case HandlerStep::kChaseFollowUp:
      ChaseFollowUp(Chase::GetFollowInfo(GetNext()).result);
      break;
    case HandlerStep::kArriveInCover:
      ArriveInCover();
      break;
    case HandlerStep::kLineOfFireEnd:
      LineOfFireEnd();
      break;
    case HandlerStep::kRecoverFromHit:
      ReleaseNodes();
      if (!SeekCover(true, false, range_.facingToleranceStalk, -1.0f) &&
          (coverNode_ >= 0 || !SeekCover(true, false, 0.0f, -1.0f)))
        DecisionStep(0, false);
      break;
    case HandlerStep::kShootFromKneel:
      ShootFromSpot(2, true);
      break;
    case HandlerStep::kStandUpEnd:
      StandUpEnd();
      break;
    case HandlerStep::kHoldDuck:
      Hold("duck_hold");
      break;
    case HandlerStep::kSeekCover:
      SeekCover(true, false, 0.0f, -1.0f);
      break;
    case HandlerStep::kLeaveCombat:
      LeaveCombat();
      break;
    case HandlerStep::kNothing:
      break;
  }
}

void RangeHunt::ShootFollowUp(int32_t code) {
  AICore& core = Core();
  switch (code) {
    case 0:
    case 1:
      leaveRequest_ = 1;
      LeaveCombat();
      break;
    case 2:
      // Out of range: run after it when the class may and no home holds
      // the creature; else the fight ends here.
      vrk::GetDebugStream().Printf("AI %s: %s is out of range\n", GetOwner()->GetName().GetText(),
                                   Target()->GetName().GetText());
      if (core.leashRadius < 0.0f && range_.chaseAllowed == 1) {
        StartChase(std::min(WeaponRange(), range_.chaseDistance) / (range_.chaseDivisor + 1.0f));
      } else {
        LeaveCombat();
      }
      break;
    case 3:
      if (range_.noRetreat == 1) {
        Finish();
      } else if (TargetAlive()) {
        StartRetreat();
      }
      break;
    case 4:
      if (core.targetVisible != 0 && core.lineOfFireClear != 0) {
        // Between shots the posture is checked against the cover held:
        // kneel or duck behind it, or step out from full cover.
        const int32_t wanted = AIRandom() < 0.7f ? kWantKneel : kWantDuck;
        if (TryCoverPostureChange(wanted) || TryCoverStrafe(wanted)) break;
        if (state_ == kCombat) ShootFromSpot(0, true);
      } else {
        LostSight();
      }
      break;
    case 5:
      EmptyClip();
      break;
    default:
      break;
  }
}

void RangeHunt::EmptyClip() {
  AICore& core = Core();
  // Reload at once out of sight; in sight, from cover when it can get
  // there first.
  bool reload = (core.aiFlags & (1u << 4)) != 0 || core.targetVisible == 0 || core.lineOfFireClear == 0;
  if (!reload && !SeekCover(true, false, range_.facingToleranceShoot, -1.0f)) {
    if (state_ >= kKneeling && state_ <= kDuckFromKneel) return;
    reload = range_.coverPostureSwitch == 0 || range_.reloadPostureSwitch == 0 || core.stance != kStand ||
             !SeekCover(true, true, 0.0f, 3.1415927f);
  }
  if (reload) {
    StartReload();
  } else {
    core.SetAlertCue(2, true, true);
  }
}

int32_t RangeHunt::TargetWeaponClass() const {
  game::DetectabilityQuery query;
  game::SendGameMessage(Target(), query);
  return query.detectable;
}

void RangeHunt::StartRetreat() {
  AICore& core = Core();
  const float factor = TargetWeaponClass() == 2 ? range_.kind2RetreatFactor : 1.0f;
  ReserveNode(destination_, -1);
  ReleaseNodes();
  RetreatParams retreat;
  retreat.core = &core;
  retreat.threat = Target();
  retreat.safeDistance = 1.5f * range_.preferredRange * factor;
  SetState(&RangeCombatRetreatFactory, &retreat);
  EnterState(kRetreat);
}

void RangeHunt::RetreatCheck() {
  // Only on the way to a spot: a target that comes too near is backed
  // away from.
  if ((state_ != kToPosition && state_ != kToCover) || !AICore::CanInterruptChildren(this) || !TargetAlive() ||
      (Core().aiFlags & (1u << 5)) != 0)
    return;
  const float factor = TargetWeaponClass() == 2 ? range_.kind2RetreatFactor : 1.0f;
  const float distance = 1.5f * range_.preferredRange * factor;
  if (Squared(OwnerPosition(), TargetPosition()) < distance * distance) StartRetreat();
}

void RangeHunt::RetreatStep() {
  ReleaseNodes();
  RefreshCoverNode(0);
  if ((Core().aiFlags & (1u << 5)) != 0) SeekCover(true, false, 0.0f, -1.0f);
}

void RangeHunt::ArriveAtPosition() {
  if (destination_ >= 0) {
    // The destination becomes the held node (its reservation with it).
    coverNode_ = destination_;
    destination_ = -1;
    vrk::GetDebugStream().Printf("AI %s: reaches node %d\n", GetOwner()->GetName().GetText(), coverNode_);
  }
  // A reload under way on the run is finished standing.
  if (AIClassOf(overlay_.get()) == &GunRunReloadFactory && !overlay_->IsInactive()) {
    PlayAnimationChild("ready", 0, kReady);
    return;
  }
  ShootFromSpot(1, true);
}

void RangeHunt::ArriveInCover() {
  AICore& core = Core();
  const int32_t status = ManeuverToPos::GetResult(GetNext());
  const int16_t reached = destination_;
  ReleaseNodes();
  queryTimer_ = 1.0e9f;
  RefreshCoverNode(0);
  vrk::GetDebugStream().Printf("AI %s: in cover at node %d (class %d)\n", GetOwner()->GetName().GetText(),
                               coverNode_ >= 0 ? coverNode_ : reached, CoverClassTowardsTarget(coverNode_));
  if (CoverTest(core.stance, core.strafe, coverNode_) || core.targetVisible == 0 || core.lineOfFireClear == 0) {
    Hold(kHoldAnimations[core.stance]);
    // Settle into the posture the cover gives.
    TryCoverPostureChange(kWantKneel);
    return;
  }
  if (status == ManeuverToPos::kMoved) {
    if (!SeekCover(true, false, 1.0f, -1.0f)) DecisionStep(0, false);
  } else {
    DecisionStep(0, false);
  }
}

void RangeHunt::StandUpEnd() {
  if ((Core().aiFlags & (1u << 5)) == 0) {
    if (returnToKneel_ != 0) {
      repositionArmed_ = 1;
      armedKneelChance_ = returnKneelChance_;
      returnKneelChance_ = 0.0f;
      returnToKneel_ = 0;
    } else {
      DecisionStep(0, false);
    }
    return;
  }
  armedKneelChance_ = 0.0f;
  repositionRequest_ = 1;
  repositionArmed_ = 1;
}

void RangeHunt::ShootFromSpot(int32_t kind, bool flag) {
  AICore& core = Core();
  if (core.targetVisible != 0 && core.lineOfFireClear != 0) {
    if (flag) {
      DecisionStep(0, false);
      return;
    }
  } else if (core.targetVisible != 0 && sinceClearLine_ > range_.lineOfFirePatience) {
    // In sight but out of the weapon's line for too long: run for a line.
    StartLineOfFire();
    return;
  }
  if (kind == 1) {
    HoldingEnd();
  } else if (kind == 2) {
    Hold("kneel_hold");
  } else if (flag) {
    DecisionStep(0, false);
  }
}

void RangeHunt::HoldingEnd() {
  if (sinceVisible_ < range_.reSightLimit && Core().targetVisible != 0) return;
  if (Core().stance == kStand) {
    FinishLost();
  } else {
    SetPosture(kStand, true);
  }
}

bool RangeHunt::SightLost() {
  const SightBlock& b = range_.sight[0];
  if (sightLostDuration_ < 0.0f) sightLostDuration_ = b.durationMin + AIRandom() * (b.durationMax - b.durationMin);
  return (Core().targetVisible == 0 && sinceVisible_ > sightLostDuration_) ||
         (Core().lineOfFireClear == 0 && sinceClearLine_ > sightLostDuration_);
}

void RangeHunt::LostSight() {
  if (!TargetAlive()) return;
  const SightBlock& b = range_.sight[0];
  if (Squared(TargetPosition(), lastSeenTarget_) < b.radius * b.radius) {
    if (sinceVisible_ > b.patience && state_ != kReady) PlayAnimationChild("ready", 0, kReady);
    return;
  }
  if (Core().stance == kStand) {
    if (state_ != kChase && range_.chaseAllowed == 1 && Core().leashRadius < 0.0f) {
      StartChase(std::min(WeaponRange(), range_.chaseDistance) / (range_.chaseDivisor + 1.0f));
      return;
    }
    vrk::GetDebugStream().Printf("AI %s: has lost %s\n", GetOwner()->GetName().GetText(),
                                 Target()->GetName().GetText());
    FinishLost();
  } else {
    SetPosture(kStand, true);
  }
}

// A target that moved out of sight is run after while the class may chase
// and the creature has no home to keep to.
void RangeHunt::StartChase(float nearDistance) {
  ReleaseNodes();
  ChaseParams chase;
  chase.core = GetCore();
  chase.target = Target();
  chase.range = &range_;
  chase.minimumRange = range_.minRange;
  chase.nearDistance = nearDistance;
  SetState(&ChaseFactory, &chase);
  EnterState(kChase);
}

float RangeHunt::WeaponRange() const {
  const CombatActorStateData* state = Core().combatState.get();
  const AIWeaponSet* weapons = Core().weaponSet.get();
  if (state != nullptr && state->weaponData != nullptr && weapons != nullptr && weapons->HasDrawn(kRangedSlot))
    return WeaponMaxRange(state->weaponData);
  return range_.defaultRange;
}

void RangeHunt::ChaseFollowUp(int32_t result) {
  switch (result) {
    case GotoCreature::kReached:
      DecisionStep(0, false);
      break;
    case GotoCreature::kLost:
      if (Core().stance == kStand) {
        NoCoverFallback();
      } else {
        SetPosture(kStand, false);
      }
      break;
    case Chase::kNotStarted: {
      ReleaseNodes();
      const float d2 = Squared(OwnerPosition(), TargetPosition());
      const float reach = WeaponRange();
      const bool far = (d2 > range_.chaseDistance * range_.chaseDistance && Core().leashRadius < 0.0f) ||
                       d2 > reach * reach;
      if (!far && VisibleFrom(OwnerPosition())) {
        DecisionStep(0, false);
      } else {
        // A target that got away is stalked until within the weapon's
        // reach. One already within it, but out of sight, would end that
        // stalk at once and the chase would start over: the fight ends
        // lost instead, and the brain's script stalks it nearer.
        const float stalk = StalkDistance();
        vrk::GetDebugStream().Printf("AI %s: has lost %s at %.0f (stalks to within %.0f)\n",
                                     GetOwner()->GetName().GetText(), Target()->GetName().GetText(), std::sqrt(d2),
                                     stalk);
        if (d2 > stalk * stalk) {
          StartStalk(stalk);
        } else {
          FinishLost();
        }
      }
      break;
    }
    default:
      LeaveCombat();
      break;
  }
}

float RangeHunt::StalkDistance() const {
  // The weapon's reach, or the chase distance when that is nearer and no
  // home holds the creature.
  const float reach = WeaponRange();
  return Core().leashRadius < 0.0f ? std::min(reach, range_.chaseDistance) : reach;
}

void RangeHunt::StartStalk(float distance) {
  StalkParams stalk;
  stalk.core = GetCore();
  stalk.target = Target();
  stalk.stopDistance = distance;
  stalk.watchMode = 0;
  SetState(&StalkFactory, &stalk);
  EnterState(kStalk);
}

void RangeHunt::StalkFollowUp(int32_t result) {
  switch (result) {
    case Stalk::kPlanned:
      DecisionStep(0, false);
      break;
    case Stalk::kNoStalking:
      // Out of sight for good: it hides from the target, with the classes
      // that change posture, and the fight ends after.
      if (range_.postureChangeSwitch == 1) {
        HideParams hide;
        hide.core = GetCore();
        hide.threat = Target();
        hide.waitTime = 1.0f;
        SetState(&HideFactory, &hide);
        EnterState(kHide);
      } else {
        NoCoverFallback();
      }
      break;
    case Stalk::kUnusable:
      // No way to stalk it: the chase again, unless a home holds it.
      if (Core().leashRadius < 0.0f) {
        StartChase(std::min(WeaponRange(), range_.chaseDistance));
        Core().stance = kStand;
      } else {
        LeaveCombat();
      }
      break;
    default:
      LeaveCombat();
      break;
  }
}

}  // namespace sp
