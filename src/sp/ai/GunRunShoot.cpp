#include "sp/ai/GunRunShoot.h"

#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/CombatBases.h"
#include "sp/ai/GunShoot.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr int32_t kUpperBodyLayer = 3;
constexpr float kNearAimTolerance = 0.7853982f;

// The weapon's AI record (0x70048), or null.
const uint8_t* AskWeaponData(vrk::Creature* weapon) {
  game::WeaponRecordQuery query;
  if (!game::SendGameMessage(weapon, query)) return nullptr;
  const uint32_t record = query.weaponRecord.raw();
  if (record == 0 || !console::InEeRange(record, AIWeaponDataOffset::kSize)) return nullptr;
  return console::FromAddr<const uint8_t>(record);
}

}  // namespace

const char* TriggerBehaviour(int32_t attackKind) { return attackKind == 0 ? "gun_shoot" : nullptr; }

bool MayFire(const MayFireInputs& in) {
  if (!in.targetAlive || !in.aimPoint) return false;
  const float tolerance = in.targetDistance < 1.5f * in.closeRange ? kNearAimTolerance : in.farAimTolerance;
  if (!(in.aimError < tolerance)) return false;
  if (!(in.rounds > 0 || in.dryFireAllowance < 0 || -in.rounds < in.dryFireAllowance)) return false;
  // Once the sequence's bursts are used up, a used-up burst no longer
  // holds the fire.
  if (in.maxBursts >= 0 && in.burstsFired >= in.maxBursts) return true;
  return !in.holdFire;
}

vrk::String GunRunShoot::GetTypeName() const { return vrk::String("gun_run_shoot"); }

void GunRunShoot::PlayReady() {
  AICore& core = *GetCore();
  const uint8_t* range = core.Section(2);
  const vrk::String name("weapon_ready_waist_up");
  AIWeaponSet* weapons = core.weaponSet.get();
  vrk::Creature* weapon = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  if (range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1 && weapon != nullptr) {
    core.PlayFromOwner(name, weapon, kUpperBodyLayer);
  } else {
    core.PlayNamed(name, kUpperBodyLayer);
  }
}

void GunRunShoot::Initialise(const void* parameters) {
  const auto* p = static_cast<const GunRunShootParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  if (p == nullptr || state == nullptr || p->settings == nullptr || GetOwner() == nullptr) {
    noWeapon_ = 1;
    SetInactive();
    return;
  }
  settings_ = p->settings;
  state->cooldown = settings_->initialFireDelay;
  holdFire_ = stopping_ = noWeapon_ = 0;
  stopTimer_ = 0.0f;
  AIWeaponSet* weapons = core->weaponSet.get();
  vrk::Creature* weapon = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  throwTarget_ = p->throwTarget;
  weaponData_ = weapon != nullptr ? AskWeaponData(weapon) : nullptr;
  // A weapon that does not answer for its data cannot be paced.
  if (weapon == nullptr || weaponData_ == nullptr) {
    noWeapon_ = 1;
    SetInactive();
    return;
  }
  PlayReady();
}

bool GunRunShoot::CanFire() const {
  const AICore& core = *GetCore();
  const CombatActorStateData& state = *core.combatState.get();
  vrk::Creature* target = core.GetTarget();
  // The aim point: the dummy target where the class has one, else the
  // target itself.
  vrk::Creature* aimPoint = core.dummyTarget.Get<vrk::Creature>();
  if (aimPoint == nullptr) aimPoint = target;
  MayFireInputs in;
  in.targetAlive = Live(target);
  in.aimPoint = Live(aimPoint);
  if (in.targetAlive && in.aimPoint) {
    vrk::Vector3 point;
    vrk::GetCreatureMotionVector(point, aimPoint);
    const AimController* aim = core.aimController.get();
    in.aimError = aim != nullptr ? aim->GetAimError(point) : 0.0f;
    in.targetDistance = Distance(PositionOf(GetOwner()), PositionOf(target));
  }
  in.closeRange = settings_->closeRange;
  in.farAimTolerance = settings_->farAimTolerance;
  in.rounds = state.rounds;
  in.dryFireAllowance = settings_->dryFireAllowance;
  in.maxBursts = MaxBursts(state.attackPattern);
  in.burstsFired = state.burstsFired;
  in.holdFire = holdFire_ != 0;
  return MayFire(in);
}

void GunRunShoot::PullTrigger() {
  AICore& core = *GetCore();
  const char* trigger = TriggerBehaviour(AttackKind(weaponData_));
  if (trigger == nullptr) return;
  vrk::Behavior* child = GetNext();
  const bool sameKind = child != nullptr && child->GetTypeName().Compare(trigger) == 0;
  // Replacing a pull of the same kind keeps the upper body's layer.
  if (sameKind) SetRestoreLayer(child, 0);
  if (sameKind && AIClassOf(child) == &GunShootFactory && !child->IsInactive()) {
    // A pull whose fire event has not come yet still fires.
    static_cast<GunShoot*>(static_cast<GunBehaviorBase*>(static_cast<AIBehavior*>(child)))->OnFireEvent();
  }
  GunShootParams pull;
  pull.core = &core;
  pull.settings = settings_;
  pull.waistUp = 1;
  SetState(&GunShootFactory, &pull);
}

void GunRunShoot::BeginStopping() {
  stopping_ = 1;
  stopTimer_ = std::fmin(settings_->lingerTime, WeaponLingerTime(weaponData_));
}

void GunRunShoot::Process(float dt) {
  if (stopping_ != 0) {
    if (stopTimer_ > 0.0f) {
      stopTimer_ -= dt;
    } else {
      SetInactive();
    }
    return;
  }
  AICore& core = *GetCore();
  CombatActorStateData* state = core.combatState.get();
  if (state == nullptr) {
    SetInactive();
    return;
  }
  vrk::Creature* target = core.GetTarget();
  const float range = WeaponMaxRange(weaponData_);
  if (!Live(target) || Distance(PositionOf(GetOwner()), PositionOf(target)) > range) {
    BeginStopping();
    return;
  }
  if (state->cooldown <= 0.001f) {
    if (CanFire()) {
      const float rate = FireRate(weaponData_);
      state->cooldown = rate > 0.0f ? 1.0f / rate : 1.0f;
      PullTrigger();
      if (state->burstLeft == 0) holdFire_ = 1;
    } else {
      BeginStopping();
      return;
    }
  }
  vrk::Behavior* child = GetNext();
  if (child != nullptr && child->IsInactive() && AIClassOf(child) == &GunShootFactory) {
    if (holdFire_ != 0 || state->rounds <= 0) {
      BeginStopping();
    } else {
      PlayReady();
    }
  }
}

void GunRunShoot::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->ResetLayer(-1, kUpperBodyLayer);
  CombatActorStateData* state = core->combatState.get();
  if (noWeapon_ != 0 || state == nullptr) return;
  BurstRecord record;
  const float rate = FireRate(weaponData_);
  if (CurrentBurstRecord(*core, record) && rate > 0.0f) {
    state->cooldown = std::fmax(BurstPause(record), 1.0f / rate);
    ++state->burstsFired;
    state->burstLeft = 0;
  }
}

bool GunRunShoot::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kDebugStateName:
      return false;
    default:
      return false;
  }
}

vrk::Behavior* GunRunShootFactory(vrk::Creature*) { return new GunRunShoot; }

}  // namespace sp
