#include "sp/ai/RangeCombat.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "anim/AnimLayerDriver.h"
#include "console/core/Wire.h"
#include "foundation/Quaternion.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/ElectricalStorm.h"
#include "sp/ai/GunShoot.h"
#include "sp/ai/Lob.h"
#include "sp/ai/MissileShoot.h"
#include "sp/ai/RangeHunt.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr int32_t kEmpHit = 7;
// The shot waits this long after the storm starts.
constexpr float kStormCooldown = 10.0f;

float RecordFloat(const uint8_t* record, uint32_t offset, float hi) {
  if (record == nullptr) return 0.0f;
  const float v = console::wire::GetF32(record + offset);
  return std::isfinite(v) ? std::clamp(v, 0.0f, hi) : 0.0f;
}

// The parent when it is a rangehunt (the ready state reports to it).
RangeHunt* HuntOf(vrk::Behavior* parent) {
  return AIClassOf(parent) == &RangeHuntFactory ? static_cast<RangeHunt*>(parent) : nullptr;
}

}  // namespace

bool CombatReloadNeeded(const CombatActorStateData* state) {
  if (state == nullptr || state->weaponData == nullptr) return false;
  const int32_t kind = AttackKind(state->weaponData);
  return (kind == 0 || kind == 2 || kind == 3) && state->rounds <= 0 && state->burstLeft < 1;
}

int32_t RangeVerdict(float d2, const SharedRangeData& settings, bool leashed, float weaponRange,
                     int32_t targetWeaponClass) {
  if ((d2 > settings.maxRange * settings.maxRange && !leashed) || d2 > weaponRange * weaponRange)
    return RangeCombat::kOutOfRange;
  const float close = settings.closeRange * (targetWeaponClass == 2 ? settings.closeScaleClass2 : 1.0f);
  return d2 < close * close ? RangeCombat::kTooClose : RangeCombat::kRunning;
}

bool SightAllowsFire(bool visible, float sinceVisible, bool clear, float sinceClear, float tolerance,
                     int32_t attackKind) {
  const bool seen = visible || sinceVisible < tolerance;
  const bool open = clear || sinceClear < tolerance;
  return (seen && open) || attackKind == 3;
}

// ---------------------------------------------------------------------------
// range_combat_ready

RangeCombatReady::~RangeCombatReady() { vrk::ReleaseSoundHandle(&loopSound_); }

vrk::String RangeCombatReady::GetTypeName() const { return vrk::String("range_combat_ready"); }

void RangeCombatReady::PlayReady(const char* suffix) {
  AICore& core = *GetCore();
  const vrk::String name = vrk::String(core.stance == 1 ? "weapon_kneel_" : "weapon_") + vrk::String(suffix);
  AIWeaponSet* weapons = core.weaponSet.get();
  vrk::Creature* weapon = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  const uint8_t* range = core.Section(2);
  if (range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1 && weapon != nullptr) {
    core.PlayFromOwner(name, weapon, 0);
  } else {
    core.PlayNamed(name, 0);
  }
}

void RangeCombatReady::DrawSightTolerance() {
  const SightBlock& b = settings_->sight[GetCore()->alternateSight != 0 ? 1 : 0];
  sightTolerance_ = b.durationMin + AIRandom() * (b.durationMax - b.durationMin);
}

void RangeCombatReady::Initialise(const void* parameters) {
  RangedCombatBase::Initialise(parameters);
  AICore* core = GetCore();
  CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  result_ = kRunning;
  mode_ = kReadyMode;
  burstEnded_ = skipSightTest_ = 0;
  idleTime_ = 0.0f;
  if (core == nullptr || state == nullptr || settings_ == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  DrawSightTolerance();
  state->burstLeft = 0;
  if ((core->aiFlags & (1u << 5)) != 0) {
    mode_ = kHoldMode;
    const float lo = core->tune.Bounded(AIHoldOffset::kHoldMin, 0.0f, 60.0f);
    const float hi = core->tune.Bounded(AIHoldOffset::kHoldMax, lo, 60.0f);
    state->cooldown = core->holdTime > 0.0f ? core->holdTime : lo + AIRandom() * (hi - lo);
  }
  AIWeaponSet* weapons = core->weaponSet.get();
  if (weapons != nullptr && weapons->DrawnSlot() == kRangedSlot && weapons->FindWeapon(kRangedKind) != nullptr) {
    PlayReady("ready");
  } else {
    SetInactive();
  }
}

bool RangeCombatReady::TargetValid() const { return Live(GetCore()->GetTarget()); }

bool RangeCombatReady::CanFire() const {
  const AICore& core = *GetCore();
  const CombatActorStateData* state = core.combatState.get();
  vrk::Creature* target = core.GetTarget();
  if (state == nullptr || !Live(target)) return false;
  if (const AimController* aim = core.aimController.get()) {
    vrk::Vector3 point;
    vrk::GetCreatureMotionVector(point, target);
    if (!(aim->GetAimError(point) < settings_->farAimTolerance)) return false;
  }
  const int32_t most = MaxBursts(state->attackPattern);
  if (most >= 0 && state->burstsFired >= most) return false;
  const uint8_t* data = state->weaponData;
  if (data != nullptr && console::wire::GetI32(data + AIReadyOffset::kUsesEnergy) == 1 && !(core.pools[3] > 0.0f))
    return false;
  if (CombatReloadNeeded(state) || mode_ == kStorm) return false;
  if (const RangeHunt* hunt = HuntOf(parent_); hunt != nullptr && !hunt->FirePermitted(core.targetVisibleTime))
    return false;
  return SightAllowsFire(core.targetVisible != 0, core.targetVisibleTime, core.lineOfFireClear != 0,
                         core.lineOfFireTime, sightTolerance_, AttackKind(data));
}

void RangeCombatReady::LostSightTest() {
  const AICore& core = *GetCore();
  if (core.targetVisible == 0 && core.targetVisibleTime >= sightTolerance_) {
    result_ = kLost;
    SetInactive();
  }
}

void RangeCombatReady::ResetCooldown() {
  AICore& core = *GetCore();
  CombatActorStateData& state = *core.combatState.get();
  const float rate = FireRate(state.weaponData);
  const float pull = rate > 0.0f ? 1.0f / rate : 1.0f;
  if (state.burstLeft < 1) {
    BurstRecord record;
    const float pause = CurrentBurstRecord(core, record) ? BurstPause(record) : 0.0f;
    state.cooldown = std::fmax(pause, pull);
    burstEnded_ = 1;
    return;
  }
  burstEnded_ = 0;
  state.cooldown = pull;
  if (core.targetVisible != 0 && core.lineOfFireClear != 0) DrawSightTolerance();
}

void RangeCombatReady::LoopSound(const char* name) {
  AICore::PlaySoundAt(&loopSound_, &loopName_, name, PositionOf(GetOwner()));
}

void RangeCombatReady::StartFiringChild() {
  AICore& core = *GetCore();
  CombatActorStateData& state = *core.combatState.get();
  vrk::Creature* target = core.GetTarget();
  const float nearest = RecordFloat(state.weaponData, AIReadyOffset::kMinFireDistance, 1.0e5f);
  if (nearest > 0.0f && SquaredDistance(PositionOf(GetOwner()), PositionOf(target)) < nearest * nearest) return;
  if (RangeHunt* hunt = HuntOf(parent_)) hunt->NoteShot();
  const int32_t kind = AttackKind(state.weaponData);
  // Never a shot through a wall at a target out of sight, nor into cover
  // that blocks the weapon's line; a throw goes over it.
  if (kind != 3 && skipSightTest_ == 0) {
    if (core.targetVisible == 0 && !vrk::CheckLineOfSightNow(GetOwner(), target, nullptr, false)) return;
    if (core.lineOfFireClear == 0 &&
        !vrk::CanSeeCreatureFiltered(GetOwner(), target, nullptr, core.probe.get(), core.LineOfFireKind()))
      return;
  }
  if (kind == 2) {
    GunShootParams shot;
    shot.core = &core;
    shot.settings = settings_;
    SetState(&MissileShootFactory, &shot);
    mode_ = kMissile;
    return;
  }
  if (kind == 3) {
    LobParams lob;
    lob.core = &core;
    lob.settings = settings_;
    lob.parent = parent_;
    SetState(&LobFactory, &lob);
    mode_ = kLob;
    return;
  }
  if (kind != 0) return;
  vrk::Behavior* child = GetNext();
  if (mode_ == kGun && child != nullptr && AIClassOf(child) == &GunShootFactory && !child->IsInactive()) {
    // The pull replaced before its fire event still fires.
    static_cast<GunShoot*>(static_cast<GunBehaviorBase*>(static_cast<AIBehavior*>(child)))->OnFireEvent();
  }
  GunShootParams pull;
  pull.core = &core;
  pull.settings = settings_;
  pull.waistUp = 0;
  SetState(&GunShootFactory, &pull);
  mode_ = kGun;
}

void RangeCombatReady::ChooseAction() {
  AICore& core = *GetCore();
  CombatActorStateData& state = *core.combatState.get();
  core.holdTime = 0.0f;
  float windUp = RecordFloat(state.weaponData, AIReadyOffset::kWindUpTime, 60.0f);
  if ((core.aiFlags & (1u << 5)) != 0)
    windUp += core.tune.Bounded(AIHoldOffset::kExtraWindUpA, 0.0f, 60.0f) +
              core.tune.Bounded(AIHoldOffset::kExtraWindUpB, 0.0f, 60.0f);
  if (StartStorm()) return;
  if (state.burstLeft != 0 || mode_ == kWindUp || windUp <= 0.0f) {
    StartFiringChild();
    ResetCooldown();
    return;
  }
  core.SetAlertCue(2, false, true);
  core.powerInUse = 0;
  PlayReady("charge");
  mode_ = kWindUp;
  state.cooldown = windUp;
  vrk::Creature* weapon = core.weaponSet.get() != nullptr ? core.weaponSet->FindWeapon(kRangedKind) : nullptr;
  LoopSound(WeaponRecordName(weapon, state.weaponData, AIReadyOffset::kWindUpSound));
  const char* effect = WeaponRecordName(weapon, state.weaponData, AIReadyOffset::kWindUpEffect);
  if (effect != nullptr) {
    vrk::StartCreatureEffect(vrk::Symbol(effect), GetOwner(),
                             console::wire::GetI32(state.weaponData + AIReadyOffset::kWindUpEffectNode));
  }
  vrk::GetDebugStream().Printf("AI %s: winds up for %.2f s%s%s\n", GetOwner()->GetName().GetText(), windUp,
                               effect != nullptr ? ", " : "", effect != nullptr ? effect : "");
}

bool RangeCombatReady::StartStorm() {
  AICore& core = *GetCore();
  vrk::Creature* target = core.GetTarget();
  if (target == nullptr) return false;
  const float d2 = SquaredDistance(PositionOf(GetOwner()), PositionOf(target));
  const AITune& tune = core.tune;
  if (!StormWanted(core.aiFlags, core.pools[3], core.empClock,
                   tune.Bounded(AIStormOffset::kEmpThreshold, 0.0f, 1.0e30f), d2,
                   tune.Bounded(AIStormOffset::kNearDistance, 0.0f, 1.0e5f),
                   tune.Bounded(AIStormOffset::kFarDistance, 0.0f, 1.0e5f), core.stormCooldown))
    return false;
  mode_ = kStorm;
  AIParams storm;
  storm.core = &core;
  SetState(&UseElectricalStormFactory, &storm);
  if (RangeHunt* hunt = HuntOf(parent_)) hunt->SetReturnOrder(0, 0.0f);
  if (core.aimLayerDriver != nullptr) core.aimLayerDriver->ClearDirection();
  core.combatState->cooldown = kStormCooldown;
  return true;
}

void RangeCombatReady::NotifyParentIdle() {
  if (RangeHunt* hunt = HuntOf(parent_)) hunt->SetReturnOrder(1, settings_->giveUpDelay);
}

void RangeCombatReady::Process(float dt) {
  AICore& core = *GetCore();
  CombatActorStateData* state = core.combatState.get();
  if (!TargetValid() || state == nullptr) {
    SetInactive();
    return;
  }
  if (core.targetVisible != 0 && core.lineOfFireClear != 0) skipSightTest_ = 1;
  if (mode_ != kStorm) core.MoveStep(dt, nullptr);
  vrk::Behavior* child = GetNext();
  const bool childFinished = child != nullptr && child->IsInactive();
  bool shotDue = false;
  if (mode_ != kStorm) {
    state->cooldown -= dt;
    shotDue = state->cooldown <= 0.0f && CanFire();
  }
  RangeHunt* hunt = HuntOf(parent_);
  if (childFinished || shotDue) {
    switch (mode_) {
      case kGun:
      case kMissile:
      case kLob:
        if (mode_ == kLob) {
          core.powerInUse = 1;
          // No arc to the target: the parent re-plans and a reload
          // decision follows.
          if (LobResultOf(child) == Lob::kNoArc) {
            result_ = kLost;
            if (hunt != nullptr) hunt->RequestReplan();
            state->burstsFired = INT_MAX;
            SetInactive();
            return;
          }
        }
        if (burstEnded_ != 0) {
          core.powerInUse = 1;
          ++state->burstsFired;
          burstEnded_ = 0;
        }
        if (!CanFire() && hunt != nullptr) hunt->RequestReplan();
        if (CombatReloadNeeded(state)) {
          state->burstLeft = 0;
          result_ = kReload;
          SetInactive();
        } else {
          NotifyParentIdle();
          SetState(nullptr, nullptr);
          mode_ = kReadyMode;
          PlayReady("ready");
        }
        LostSightTest();
        break;
      case kStorm: {
        ResetCooldown();
        SetState(nullptr, nullptr);
        if (core.aimLayerDriver != nullptr) {
          vrk::Quaternion aim;
          vrk::Quaternion::FromMatrix(aim, state->aim);
          core.aimLayerDriver->SetTarget(aim);
        }
        mode_ = kReadyMode;
        PlayReady("ready");
        break;
      }
      case kWindUp:
        LoopSound(nullptr);
        LostSightTest();
        shotDue = true;
        break;
      default:
        break;
    }
    if (shotDue && !IsInactive()) ChooseAction();
  }
  if (IsInactive()) return;
  if (GetNext() == nullptr) {
    LostSightTest();
    if (CombatReloadNeeded(state)) {
      state->burstLeft = 0;
      result_ = kReload;
      SetInactive();
    }
  }
  if (state->cooldown > 0.0f || CanFire()) return;
  idleTime_ += dt;
  if (idleTime_ > kIdleLimit) {
    NotifyParentIdle();
    idleTime_ = 0.0f;
  }
}

void RangeCombatReady::OnHit(const vrk::CreatureMessage& message) {
  AICore& core = *GetCore();
  CombatActorStateData* state = core.combatState.get();
  if (state == nullptr) return;
  state->burstLeft = 0;
  const auto* hit = message.Payload<game::DamageInfo>();
  if (hit != nullptr && hit->type == kEmpHit && mode_ == kWindUp) {
    // An EMP hit breaks the wind-up: the next decision reloads.
    PlayReady("ready");
    mode_ = kReadyMode;
    LoopSound(nullptr);
    state->burstsFired = INT_MAX;
  }
  if ((core.aiFlags & (1u << 5)) != 0 && mode_ == kHoldMode) core.holdTime = state->cooldown;
}

void RangeCombatReady::OnWeaponChanged() {
  const CombatActorStateData* state = GetCore()->combatState.get();
  const int32_t kind = state != nullptr ? AttackKind(state->weaponData) : 1;
  const bool mismatch = (kind == 0 && (mode_ == kMissile || mode_ == kLob)) ||
                        (kind == 2 && (mode_ == kGun || mode_ == kLob)) ||
                        (kind == 3 && (mode_ == kGun || mode_ == kMissile));
  if (!mismatch) return;
  PlayReady("ready");
  mode_ = kReadyMode;
}

void RangeCombatReady::Shutdown() {
  AICore* core = GetCore();
  CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  if (burstEnded_ != 0 && state != nullptr) {
    ++state->burstsFired;
    burstEnded_ = 0;
  }
  if (GetOwner() != nullptr) LoopSound(nullptr);
}

bool RangeCombatReady::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kHit:
      OnHit(message);
      return false;
    case aimsg::kLobQuery:
      if (auto* reply = message.Payload<game::AnimStateQuery>()) {
        const CombatActorStateData* state = GetCore()->combatState.get();
        reply->holds = state != nullptr && AttackKind(state->weaponData) == 3 ? 1 : 0;
      }
      return true;
    case aimsg::kWeaponChanged:
      OnWeaponChanged();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// range_combat

vrk::String RangeCombat::GetTypeName() const { return vrk::String("range_combat"); }

void RangeCombat::Initialise(const void* parameters) {
  RangedCombatBase::Initialise(parameters);
  BeginAttack();
  state_ = kChoose;
  result_ = kRunning;
  AICore* core = GetCore();
  const CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  if (core != nullptr && settings_ != nullptr && Live(core->GetTarget()) && state != nullptr &&
      state->weaponData != nullptr) {
    Choose();
  } else {
    // A weapon without its AI record cannot be fought with: say so, the
    // fight ends here.
    if (core != nullptr && state != nullptr && state->weaponData == nullptr && GetOwner() != nullptr)
      vrk::GetDebugStream().Printf("AI %s: its weapon has no AI record, it cannot fight\n",
                                   GetOwner()->GetName().GetText());
    SetInactive();
  }
}

void RangeCombat::Choose() {
  AICore& core = *GetCore();
  const CombatActorStateData* state = core.combatState.get();
  if (CombatReloadNeeded(state)) {
    result_ = kReloadNeeded;
    state_ = kDone;
    return;
  }
  const int32_t kind = AttackKind(state->weaponData);
  if (kind != 0 && kind != 2 && kind != 3) return;
  CombatParams ready;
  ready.core = &core;
  ready.target = core.GetTarget();
  ready.settings = settings_;
  ready.parent = parent_;
  SetState(&RangeCombatReadyFactory, &ready);
  state_ = kReady;
}

bool RangeCombat::TargetGone() const { return !Live(GetCore()->GetTarget()); }

void RangeCombat::Process(float dt) {
  AICore& core = *GetCore();
  if (state_ == kDone) {
    SetInactive();
    return;
  }
  if (TargetGone()) {
    state_ = kDone;
    return;
  }
  vrk::Creature* target = core.GetTarget();
  if (state_ == kChoose) core.MoveStep(dt, nullptr);
  vrk::Behavior* child = GetNext();
  if (child == nullptr) state_ = kChoose;
  const CombatActorStateData* state = core.combatState.get();
  const uint8_t* data = state != nullptr ? state->weaponData : nullptr;
  // Without the weapon's data there is no range to check against.
  if (data == nullptr) {
    SetInactive();
    return;
  }
  game::DetectabilityQuery weaponClass;
  game::SendGameMessage(target, weaponClass);
  const int32_t verdict =
      RangeVerdict(SquaredDistance(PositionOf(GetOwner()), PositionOf(target)), *settings_, core.leashRadius >= 0.0f,
                   WeaponMaxRange(data), weaponClass.detectable);
  if (verdict != kRunning) {
    result_ = verdict;
    state_ = kDone;
    return;
  }
  if (child == nullptr && CombatReloadNeeded(state)) {
    result_ = kReloadNeeded;
    state_ = kDone;
  }
  if (state_ == kChoose) {
    Choose();
  } else if (state_ == kReady && child != nullptr && child->IsInactive()) {
    const int32_t ready = AIClassOf(child) == &RangeCombatReadyFactory
                              ? static_cast<RangeCombatReady*>(static_cast<AIBehavior*>(child))->GetResult()
                              : RangeCombatReady::kRunning;
    switch (ready) {
      case RangeCombatReady::kReload:
        result_ = kReloadNeeded;
        SetState(nullptr, nullptr);
        state_ = kChoose;
        break;
      case RangeCombatReady::kLost:
        result_ = kReadyDone;
        state_ = kDone;
        break;
      case RangeCombatReady::kRunning:
        SetInactive();
        break;
      default:
        if (RangeHunt* hunt = HuntOf(parent_)) hunt->SetReturnOrder(1, settings_->giveUpDelay);
        break;
    }
  }
}

bool RangeCombat::AllegianceChanged(const vrk::CreatureMessage& message) {
  const auto* notice = message.Payload<game::CreatureNoticeA>();
  vrk::Creature* target = GetCore()->GetTarget();
  vrk::Creature* who = notice != nullptr ? game::HandleCreature(notice->creature) : nullptr;
  if (who == nullptr || (who != target && who != GetOwner()) || target == nullptr) return false;
  game::ItemKindQuery side;
  game::SendGameMessage(target, side);
  if (IsHostileSide(GetCore()->side, side.kind)) return false;
  result_ = kNotHostile;
  state_ = kDone;
  return true;
}

bool RangeCombat::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kAllegianceChanged:
      return AllegianceChanged(message);
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) {
        reply->identity = 9;
        if (vrk::Creature* target = core->GetTarget()) reply->creature = target->GetWeakRef();
      }
      return true;
    case aimsg::kGrenadeOutcome: {
      const auto* notice = message.Payload<game::GoneOffNotice>();
      CombatActorStateData* state = core->combatState.get();
      if (notice != nullptr && state != nullptr && AttackKind(state->weaponData) == 3 &&
          notice->owner.get() == GetOwner()) {
        // The notice's height (the grenade's rest against the raised aim
        // point) is not learnt: it would lift every later aim point.
        state->lobCorrection = LearnLobMiss(
            state->lobCorrection, vrk::Vector3(notice->offset.x, notice->offset.y, notice->offset.z));
      }
      return true;
    }
    default:
      return false;
  }
}

vrk::Behavior* RangeCombatReadyFactory(vrk::Creature*) { return new RangeCombatReady; }
vrk::Behavior* RangeCombatFactory(vrk::Creature*) { return new RangeCombat; }

}  // namespace sp
