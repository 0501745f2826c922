#include "sp/scripting/MonsterScriptObject.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Quaternion.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/Dispatcher.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Grenades.h"
#include "game/scripting/DeviceScripts.h"
#include "game/support/HitscanShot.h"
#include "script/ScriptClass.h"
#include "script/ScriptVM.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/AimController.h"
#include "sp/ai/BodyDrivers.h"
#include "sp/ai/Death.h"
#include "sp/ai/Emplacements.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GrenadeReactions.h"
#include "sp/ai/Panic.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/QuietStates.h"
#include "sp/ai/HuntStates.h"
#include "sp/ai/RangeHunt.h"
#include "sp/ai/TopLevelAI.h"
#include "sp/ai/GotoCreature.h"
#include "sp/ai/InvestigateEnemy.h"
#include "sp/ai/Investigation.h"
#include "sp/ai/ReactToVehicle.h"
#include "sp/ai/SmartPoints.h"
#include "sp/ai/WalkWaypoints.h"
#include "sp/ai/Watchables.h"
#include "sp/scripting/MonsterNatives.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanHelpers.h"
#include "game/planner/PlanRegion.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr const char* kClassName = "monsterscript";
constexpr float kFaceMinimumTime = 0.25f;
constexpr float kAimLogInterval = 0.5f;
constexpr float kLongestRange = 100000.0f;
constexpr float kLongestPeriod = 60.0f;
// Seconds a guard waits in the ready pose before it runs for cover.
constexpr float kHideWait = 0.5f;

float Distance(const vrk::Creature* a, const vrk::Creature* b) {
  const vrk::Vector4& p = a->GetPosition();
  const vrk::Vector4& q = b->GetPosition();
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The angle between the creature's facing and the direction to the other.
float BearingTo(const vrk::Creature* from, const vrk::Creature* to) {
  const vrk::Vector4& p = from->GetPosition();
  const vrk::Vector4& q = to->GetPosition();
  return WrapAngle(std::atan2(q.y - p.y, q.x - p.x) - from->GetOrientation().z);
}

float BodyFloat(const AICore& core, uint32_t at, float lo, float hi, float fallback) {
  const uint8_t* body = core.Section(0);
  if (body == nullptr) return fallback;
  const float v = console::wire::GetF32(body + at);
  return std::isfinite(v) && v >= lo ? std::fmin(v, hi) : fallback;
}

bool IsHostileTo(const AICore& core, vrk::Creature* subject) {
  game::ItemKindQuery side;
  return game::SendGameMessage(subject, side) && IsHostileSide(core.side, side.kind);
}

vrk::Vector3 AimPointOf(vrk::Creature* creature) {
  vrk::Vector3 p;
  vrk::GetCreatureMotionVector(p, creature);
  return p;
}

}  // namespace

MonsterScriptObject::MonsterScriptObject(vrk::ScriptClass* cls) : game::MonsterScript(cls) {}

// The combat state, once handed to the core, is the core's to delete.
MonsterScriptObject::~MonsterScriptObject() { delete sensor_; }

AICore* MonsterScriptObject::Core() const {
  TopLevelAI* brain = TopLevelAI::Of(GetOwner());
  return brain != nullptr && brain->IsReady() ? &brain->GetAICore() : nullptr;
}

void MonsterScriptObject::Attach(AICore& core) {
  attached_ = true;
  vrk::Creature* owner = GetOwner();
  const uint8_t* body = core.Section(0);
  if (body == nullptr) return;
  const float range = BodyFloat(core, AIBodyOffset::kSenseRange, 0.0f, kLongestRange, 0.0f);
  const int32_t eye = console::wire::GetI32(body + AIBodyOffset::kEyeNode);
  const uint32_t mask = console::wire::GetU32(body + AIBodyOffset::kSideMask);
  const float query = BodyFloat(core, AIBodyOffset::kQueryPeriod, 0.1f, kLongestPeriod, 1.0f);
  const float sight = BodyFloat(core, AIBodyOffset::kSightPeriod, 0.1f, kLongestPeriod, 0.5f);
  FindPatrol();
  // Others' senses know it by its side (the brain takes it out at its
  // shutdown).
  Watchables::Add(owner, core.side);
  if (GetClass() != nullptr && GetClass()->GetName().GetKey() == vrk::Symbol("sleeper")) {
    DormantParams sleep;
    sleep.core = &core;
    sleep.animation = vrk::Symbol("sleep");
    StartQuiet(&DormantFactory, kDormant, &sleep);
  }
  sensor_ = new PerceptionSensor(owner, eye, 0, console::ToAddr(body + AIBodyOffset::kSight), mask,
                                 PerceptionSensor::kSensingEvents | PerceptionSensor::kSight, range, query, sight);
  vrk::GetDebugStream().Printf("AI %s: senses to %.0f, sees %.0f within %.2f rad\n", owner->GetName().GetText(),
                               range, console::wire::GetF32(body + AIBodyOffset::kSight),
                               console::wire::GetF32(body + AIBodyOffset::kSight + 4));
}

bool MonsterScriptObject::HandleMessage(const vrk::CreatureMessage& message) {
  const uint32_t id = message.GetId();
  // A dead creature hears nothing, but still steps: a revived one takes up
  // its life again.
  AICore* core = dead_ && id != aimsg::kProcess ? nullptr : Core();
  if (core != nullptr && id == aimsg::kEventNotice) Hear(*core, message);
  bool handled = game::MonsterScript::HandleMessage(message);
  if (core == nullptr) return handled;
  if (id == aimsg::kProcess) {
    Step(*core, message.GetStep());
    return true;
  }
  if (id == aimsg::kHit && !handled) return TakeHit(*core, message);
  if (id == game::PushMessage::kId && !handled) {
    if (const auto* push = message.Payload<game::PushMessage>()) GetPushedBy(*core, push->pusher.get());
    return true;
  }
  if ((id == game::StunMessage::kId || id == game::Flash::kId) && !handled) {
    NoteStun(message);
    return true;
  }
  if (id == aimsg::kVehicleComing) {
    GetOutOfTheWay(*core, message);
    return true;
  }
  if (id == aimsg::kGrenadeQueueAgain) {
    TakeGrenadeWarning(*core, message);
    return true;
  }
  if (id == aimsg::kWaypointPieces && patrol_.count > 0) {
    AnswerPieces(*core, message);
    return true;
  }
  return handled;
}

void MonsterScriptObject::Step(AICore& core, float dt) {
  if (!attached_) Attach(core);
  if (activityKind_ == kDeath) {
    // The death runs on its own until the corpse is removed, or the
    // creature is revived.
    dead_ = core.aiState == kAIDead;
    if (activity_ == nullptr || !activity_->IsInactive() || core.aiState != kAIActive) return;
    EndActivity();
    dead_ = false;
    reactTo_.Reset();
  }
  // A sleeper takes its hits itself, and a patrol those it takes while
  // walking; one that emptied its health dies.
  if ((activityKind_ == kDormant || activityKind_ == kPatrol || activityKind_ == kDisabled ||
       activityKind_ == kStunned || activityKind_ == kPushed || activityKind_ == kGrenade) &&
      core.pools[1] <= 0.0f) {
    StartDeath(core);
    return;
  }
  if (sensor_ != nullptr) {
    sensor_->Update(dt);
    DeliverPerception(core);
  }
  UpdateSocial(core);
  core.UpdateStandingVolume(dt);
  if (BodyDriver* driver = core.bodyDriver.get()) driver->Update(dt);
  core.UpdateMachineGun();
  if (StartReaction(core, dt)) return;

  if (activity_ != nullptr && activity_->IsInactive()) {
    const ActivityKind ended = activityKind_;
    const bool killed = ended == kHit && static_cast<GetHit*>(activity_)->GetLastResult() == 4;
    int32_t rejoin = -1;
    uint8_t resumes = 0;
    if (ended == kHome) GoHome::GoHomeChoice(activity_, rejoin, resumes);
    const bool vehicleReported = ended == kVehicle && AIClassOf(activity_) == &ReactToVehicleFactory &&
                                 static_cast<ReactToVehicle*>(activity_)->GetState() == ReactToVehicle::kReported;
    EndActivity();
    if (killed || core.pools[1] <= 0.0f) {
      StartDeath(core);
      return;
    }
    if (ended == kInvestigate && patrol_.count > 0 && !aiming_) ReturnToPost(core);
    if (ended == kAmbush || ended == kBody || ended == kStunned) ReactionEnded(core, ended);
    if (ended == kHome) StartPatrol(core, rejoin);
    if (ended == kCheck) TakePendingEvent(core);
    if (ended == kVehicle) pending_ = AIScriptEvent();
    // Past the grenade, it takes in again whatever it sees (the thrower
    // among it).
    if (ended == kGrenade) {
      pending_ = AIScriptEvent();
      if (sensor_ != nullptr) sensor_->Refresh();
    }
    // Out of the vehicle's way, it takes in again whatever it sees.
    if (vehicleReported && sensor_ != nullptr) sensor_->Refresh();
    if (ended == kGoTo) {
      if (vrk::Creature* stranger = reactTo_.Get<vrk::Creature>()) React(core, stranger, "approach");
    }
    if (ended == kAlarm) {
      if (vrk::Creature* intruder = reactTo_.Get<vrk::Creature>()) React(core, intruder, "alarm");
    }
    if (ended == kDormant) {
      if (vrk::Creature* noise = reactTo_.Get<vrk::Creature>()) React(core, noise, "waking");
    }
    if (ended == kHide) vrk::GetDebugStream().Printf("AI %s: leaves cover\n", GetOwner()->GetName().GetText());
    if (ended == kFight) {
      vrk::GetDebugStream().Printf("AI %s: stops fighting\n", GetOwner()->GetName().GetText());
      reactTo_.Reset();
      core.alertState = 0;
      // A target that got away is stalked from where it was last seen.
      if (pending_.code == AIScriptEvent::kTargetLost) {
        vrk::Creature* lost = pending_.subject.Get<vrk::Creature>();
        pending_ = AIScriptEvent();
        if (lost != nullptr && StalkLost(core, lost)) return;
      }
    }
    if ((ended == kFace || (ended == kHit && !killed)) && StartFight(core)) return;
    if (ended == kFace && reactTo_.Get<vrk::Creature>() != nullptr) {
      aiming_ = true;
      unseen_ = 0.0f;
      aimLog_ = 0.0f;
      if (AIWeaponSet* weapons = core.weaponSet.get()) weapons->Draw(kRangedSlot);
      if (combat_ == nullptr) {
        combat_ = new CombatActorStateData;
        core.combatState = combat_;
      }
      const AIWeaponSet* weapons = core.weaponSet.get();
      CombatActorStateData::UpdateForWeapon(core, weapons != nullptr ? weapons->CurrentWeapon() : nullptr);
      if (AimController* aim = core.GetAimController()) aim->Reset();
      vrk::GetDebugStream().Printf("AI %s: faces %s, aims\n", GetOwner()->GetName().GetText(),
                                   reactTo_.Get<vrk::Creature>()->GetName().GetText());
    }
  }
  if (activity_ == nullptr && !aiming_) StartSocial(core);
  if (activity_ == nullptr && !aiming_ && patrol_.count > 0) StartPatrol(core, 0);
  if (activity_ == nullptr && !aiming_) {
    AIParams idle;
    idle.core = &core;
    StartQuiet(&DefaultIdleFactory, kIdle, &idle);
  }
  if (activity_ == nullptr) {
    // Idle: the creature's animation runs on (and its layer drivers with it).
    core.Step(dt, nullptr, nullptr);
    if (aiming_) Aim(core, dt);
  }
}

void MonsterScriptObject::DeliverPerception(AICore& core) {
  vrk::Creature* owner = GetOwner();
  for (const auto& [name, entry] : sensor_->Seen()) {
    auto* seen = entry.creature.Get<vrk::Creature>();
    if (seen == nullptr) continue;
    vrk::GetDebugStream().Printf("AI %s: sees %s at %.1f, %.2f rad off its facing\n", owner->GetName().GetText(),
                                 name.GetText(), Distance(owner, seen), BearingTo(owner, seen));
    int32_t args[3] = {static_cast<int32_t>(name.GetIndex()), entry.kind,
                       std::bit_cast<int32_t>(Distance(owner, seen))};
    game::CallScriptEvent(this, kClassName, kEventSighting, 3, args);
    if (IsHostileSide(core.side, entry.side)) React(core, seen, "sight");
  }
  for (const auto& [name, entry] : sensor_->Unseen()) {
    vrk::GetDebugStream().Printf("AI %s: loses sight of %s\n", owner->GetName().GetText(), name.GetText());
  }
  sensor_->Seen().clear();
  sensor_->Unseen().clear();
  sensor_->Sensed().clear();
}

void MonsterScriptObject::Hear(AICore& core, const vrk::CreatureMessage& message) {
  const auto* event = message.Payload<game::GameEvent>();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* subject = event != nullptr ? game::HandleCreature(event->creature) : nullptr;
  if (subject == nullptr || subject == owner) return;
  if (event->kind == game::Grenade::kLandedKind) {
    NoticeGrenade(core, subject);
    return;
  }
  // Whether a shot passed close: from the shooter to the point it struck
  // (an impact), or along the shooter's heading from where it fired (a shot
  // that struck nothing, or another creature).
  const vrk::Vector3 struck(event->position.x, event->position.y, event->position.z);
  const bool shot = event->kind == game::HitscanShots::kShot || event->kind == game::HitscanShots::kLoudShot;
  if (PanicAtGunfire(core, *event, subject)) return;
  if (event->kind == game::HitscanShots::kImpact && NearMiss(core, struck, subject, true)) return;
  if (shot && game::HandleCreature(event->cause) != owner && NearMiss(core, struck, subject, false)) return;
  if (activityKind_ == kNearMiss && reactTo_.Get<vrk::Creature>() == subject) return;
  const float reach = EventAlertRadius(event->kind, core.Section(0));
  const vrk::Vector4& at = owner->GetPosition();
  const float dx = event->position.x - at.x, dy = event->position.y - at.y, dz = event->position.z - at.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(distance < reach)) return;
  vrk::GetDebugStream().Printf("AI %s: hears event %d of %s at %.1f\n", owner->GetName().GetText(), event->kind,
                               subject->GetName().GetText(), distance);
  if (!IsHostileTo(core, subject) || activityKind_ == kInvestigate) return;
  if (HearQuietly(core, subject)) return;
  if (AmbushHeard(core, vrk::Vector3(event->position.x, event->position.y, event->position.z))) return;
  if (!aiming_ && patrol_.count > 0 && (activity_ == nullptr || Interruptible())) {
    Investigate(core, vrk::Vector3(event->position.x, event->position.y, event->position.z));
    return;
  }
  if (event->kind == game::GameEvent::kKindNoise && WatchHeard(core, subject)) return;
  React(core, subject, "hearing");
}

void MonsterScriptObject::React(AICore& core, vrk::Creature* subject, const char* how) {
  // A patrol that shoots on the move picks its own targets.
  if (activityKind_ == kPatrol && AIClassOf(activity_) == &WalkWaypointsWithShootingFactory) return;
  if (Interruptible()) EndActivity();
  if (activity_ != nullptr) return;
  if (!recognised_ && !aiming_ && core.alertState == 0 && CheckStranger(core, subject)) return;
  if (!alarmRaised_ && !aiming_ &&
      FindAlarmPoint(GetOwner(), subject, core, 0, core.movementClass) != nullptr) {
    alarmRaised_ = true;
    reactTo_ = subject->GetWeakRef();
    GotoAlarmPtParams alarm;
    alarm.core = &core;
    alarm.intruder = subject;
    activity_ = StartBehavior(&GotoAlarmPtFactory, &alarm);
    activityKind_ = activity_ != nullptr ? kAlarm : kNone;
    if (activity_ != nullptr) return;
  }
  // A class that mans emplacements fights from them rather than boarding.
  if (!boarding_ && !aiming_ && core.tune.I(AIEmplacementOffset::kMode) != Hunt::kMansEmplacements) {
    if (vrk::Creature* point = FindSmartPoint(GetOwner(), subject, kVehiclePointKind, core.movementClass, nullptr, 0.0f)) {
      boarding_ = true;
      reactTo_ = subject->GetWeakRef();
      GotoVehicleParams board;
      board.core = &core;
      board.point = point;
      board.threat = subject;
      activity_ = StartBehavior(&GotoVehicleFactory, &board);
      activityKind_ = activity_ != nullptr ? kBoard : kNone;
      if (activity_ != nullptr) return;
    }
  }
  if (aiming_ && reactTo_.Get<vrk::Creature>() == subject) {
    unseen_ = 0.0f;
    return;
  }
  reactTo_ = subject->GetWeakRef();
  core.SetTarget(subject);
  core.alertState = 1;
  core.Bark("see", true);
  ActorFaceParams face;
  face.core = &core;
  face.point = AimPointOf(subject);
  face.turnRate = core.GetTurnRate();
  face.usePoint = 1;
  face.minimumTime = kFaceMinimumTime;
  activity_ = StartBehavior(&ActorFaceFactory, &face);
  activityKind_ = activity_ != nullptr ? kFace : kNone;
  vrk::GetDebugStream().Printf("AI %s: turns to %s (%s)\n", GetOwner()->GetName().GetText(),
                               subject->GetName().GetText(), how);
}

void MonsterScriptObject::Aim(AICore& core, float dt) {
  vrk::Creature* target = reactTo_.Get<vrk::Creature>();
  const PerceptionSensor::Entry* entry = target != nullptr ? sensor_->FindEntry(target->GetName()) : nullptr;
  const bool visible = entry != nullptr && entry->visible != 0;
  core.targetVisible = visible ? 1 : 0;
  unseen_ = visible ? 0.0f : unseen_ + dt;
  if (target == nullptr || unseen_ > kForgetTime) {
    StopAiming(core);
    if (target != nullptr) StalkLost(core, target);
    return;
  }
  AimController* aim = core.GetAimController();
  if (aim == nullptr) return;
  const vrk::Vector3 point = AimPointOf(target);
  vrk::Matrix matrix;
  aim->Update(matrix, point, nullptr, dt);
  if (core.aimLayerDriver != nullptr) {
    vrk::Quaternion orientation;
    aim->GetOrientation(orientation);
    core.aimLayerDriver->SetTarget(orientation);
  }
  // The body keeps the target within the aim's reach.
  core.TurnTowards(dt, point);
  aimLog_ -= dt;
  if (aimLog_ <= 0.0f) {
    aimLog_ = kAimLogInterval;
    vrk::GetDebugStream().Printf("AI %s: aims at %s, error %.3f rad\n", GetOwner()->GetName().GetText(),
                                 target->GetName().GetText(), aim->GetAimError(point));
  }
}

bool MonsterScriptObject::StartFight(AICore& core) {
  vrk::Creature* target = reactTo_.Get<vrk::Creature>();
  // Only a class with ranged-combat cover tuning fights from positions,
  // and only where its region has planner data.
  if (target == nullptr || GetCreaturePlanRegion(GetOwner()) == nullptr) return false;
  const SharedRangeData range = SharedRangeData::Read(core.tune);
  const bool mans = core.tune.I(AIEmplacementOffset::kMode) == Hunt::kMansEmplacements;
  if (range.coverPostureSwitch != 1 && !mans) return false;
  StopAiming(core);
  reactTo_ = target->GetWeakRef();
  HuntParams fight;
  fight.core = &core;
  fight.target = target;
  activity_ = StartBehavior(&HuntFactory, &fight);
  activityKind_ = activity_ != nullptr ? kFight : kNone;
  return activity_ != nullptr;
}

void MonsterScriptObject::StopAiming(AICore& core) {
  if (!aiming_ && combat_ == nullptr) return;
  aiming_ = false;
  if (core.aimLayerDriver != nullptr) core.aimLayerDriver->ClearDirection();
  if (AIWeaponSet* weapons = core.weaponSet.get()) weapons->Sheathe(kRangedSlot);
  if (core.combatState.get() == combat_) core.combatState = nullptr;
  delete combat_;
  combat_ = nullptr;
  core.SetTarget(nullptr);
  core.alertState = 0;
  reactTo_.Reset();
}

bool MonsterScriptObject::TakeHit(AICore& core, const vrk::CreatureMessage& message) {
  auto* hit = message.Payload<game::DamageInfo>();
  if (hit == nullptr || activityKind_ == kDeath) return false;
  if (activity_ != nullptr) EndActivity();
  GetHitParams params;
  params.core = &core;
  params.hit = hit;
  vrk::Behavior* reaction = StartBehavior(&GetHitFactory, &params);
  if (reaction == nullptr) return false;
  activity_ = reaction;
  activityKind_ = kHit;
  if (auto* attacker = game::HandleCreature(hit->attacker); attacker != nullptr && IsHostileTo(core, attacker)) {
    reactTo_ = attacker->GetWeakRef();
  }
  if (static_cast<GetHit*>(reaction)->GetLastResult() == game::DamageInfo::kResultKilledTarget) {
    EndActivity();
    StartDeath(core);
  }
  return true;
}

// A blast kills a class with a flying body of its own by throwing it, where
// there is room for the throw.
bool MonsterScriptObject::Throw(AICore& core) {
  if (core.deathDamageType != game::kDamageFrag || !(core.tune.F(AIDeathOffset::kBallisticBody) > 0.0f)) return false;
  // Away from the blast (the fatal hit's impulse), or backwards without one.
  const vrk::Vector3& push = core.deathImpulse;
  const float flat = std::sqrt(push.x * push.x + push.y * push.y);
  const float heading = GetOwner()->GetOrientation().z + 3.1415927f;
  const vrk::Vector3 away = flat > 0.0f ? vrk::Vector3(push.x / flat, push.y / flat, 0.0f)
                                        : vrk::Vector3(std::cos(heading), std::sin(heading), 0.0f);
  if (!BallisticPathClear(GetOwner(), away)) return false;
  // Up and away; the flight's speed is the launch's own range.
  BallisticLaunch launch;
  constexpr float kThrow = 90000.0f;
  launch.impulse[0] = away.x * kThrow;
  launch.impulse[1] = away.y * kThrow;
  launch.impulse[2] = kThrow;
  launch.launcher = core.killer.Get<vrk::Creature>();
  BallisticParams thrown;
  thrown.core = &core;
  thrown.launch = &launch;
  activity_ = StartBehavior(&BallisticFactory, &thrown);
  activityKind_ = activity_ != nullptr ? kDeath : kNone;
  return activity_ != nullptr;
}

void MonsterScriptObject::StartDeath(AICore& core) {
  StopAiming(core);
  if (activity_ != nullptr) EndActivity();
  if (Throw(core)) return;
  DeathParams death;
  death.core = &core;
  death.animation = core.deathAnimation;
  death.bark = 1;
  // A creature placed to come back revives once its corpse has gone.
  if (TopLevelAI* brain = TopLevelAI::Of(GetOwner())) {
    death.revive = brain->RevivesAfterDeath() ? 1 : 0;
    death.waitForSignal = brain->RevivesOnSignal() ? 1 : 0;
  }
  activity_ = StartBehavior(&DeathFactory, &death);
  activityKind_ = activity_ != nullptr ? kDeath : kNone;
}

void MonsterScriptObject::StartQuiet(vrk::BehaviorFactory factory, int kind, const void* params) {
  activity_ = StartBehavior(factory, params);
  activityKind_ = activity_ != nullptr ? static_cast<ActivityKind>(kind) : kNone;
}

// A hostile noise wakes a sleeper, and sends a creature guarding a post
// into cover; true when it did either.
bool MonsterScriptObject::HearQuietly(AICore& core, vrk::Creature* subject) {
  if (activityKind_ == kDormant) {
    reactTo_ = subject->GetWeakRef();
    game::StateNotice wake;
    game::SendGameMessage(GetOwner(), wake);
    return true;
  }
  if (activityKind_ == kHide) return true;
  if (activityKind_ != kIdle || aiming_ || !(GuardSettingsOf(GetOwner()).radius > 0.0f)) return false;
  EndActivity();
  HideParams hide;
  hide.core = &core;
  hide.threat = subject;
  hide.waitTime = kHideWait;
  StartQuiet(&HideFactory, kHide, &hide);
  vrk::GetDebugStream().Printf("AI %s: takes cover from %s\n", GetOwner()->GetName().GetText(),
                               subject->GetName().GetText());
  return activity_ != nullptr;
}

void MonsterScriptObject::FindPatrol() {
  vrk::Creature* owner = GetOwner();
  const vrk::String name = vrk::String(owner->GetName().GetText()) + "_patrol";
  vrk::Creature* route = FindCreatureByName(vrk::Symbol(name.CStr()), owner->GetRegion());
  if (route == nullptr) return;
  PlanPointListReply reply;
  route->SendMessage(vrk::CreatureMessage(kMsgPlanHelperPoints, vrk::CreatureMessage::kModeTargeted, &reply));
  const vrk::Vector4& at = route->GetPosition();
  patrol_.points.Add(vrk::NamedPoint(vrk::Vector3(at.x, at.y, at.z)));
  for (const vrk::Vector3& p : reply.points) patrol_.points.Add(vrk::NamedPoint(p));
  patrol_.count = patrol_.points.GetCount();
  vrk::GetDebugStream().Printf("AI %s: patrols %d waypoints\n", owner->GetName().GetText(), patrol_.count);
}

void MonsterScriptObject::StartPatrol(AICore& core, int32_t fromWaypoint) {
  WalkWaypointsParams walk;
  walk.core = &core;
  walk.waypoints = &patrol_;
  walk.gait = vrk::Symbol("walk");
  walk.closedLoop = 1;
  walk.sensor = sensor_;
  // An armed class that fires while it walks keeps its patrol when it
  // sees an enemy.
  const bool shoots = WalkWaypointsWithShooting::ClassShootsWhileWalking(core);
  activity_ = StartBehavior(shoots ? &WalkWaypointsWithShootingFactory : &WalkWaypointsFactory, &walk);
  activityKind_ = activity_ != nullptr ? kPatrol : kNone;
  if (activity_ != nullptr && fromWaypoint > 0 && fromWaypoint < patrol_.count) {
    vrk::GetDebugStream().Printf("AI %s: rejoins its patrol before waypoint %d\n", GetOwner()->GetName().GetText(),
                                 fromWaypoint);
    activity_->HandleMessage(vrk::CreatureMessage(aimsg::kGoToWaypoint, vrk::CreatureMessage::kModeTargeted,
                                                  &fromWaypoint));
  }
}

void MonsterScriptObject::Investigate(AICore& core, const vrk::Vector3& spot) {
  if (activity_ != nullptr) EndActivity();
  InvestigateTopParams investigate;
  investigate.core = &core;
  investigate.point = spot;
  investigate.bark = vrk::String("noise");
  activity_ = StartBehavior(&InvestigatePosTopLevelFactory, &investigate);
  activityKind_ = activity_ != nullptr ? kInvestigate : kNone;
}

void MonsterScriptObject::ReturnToPost(AICore& core) {
  GoHomeParams home;
  home.core = &core;
  home.home = core.home;
  home.gait = vrk::Symbol("walk");
  home.idleLimit = 2.0f;
  activity_ = StartBehavior(&GoHomeFactory, &home);
  activityKind_ = activity_ != nullptr ? kHome : kNone;
  vrk::GetDebugStream().Printf("AI %s: goes back to its post\n", GetOwner()->GetName().GetText());
}

void MonsterScriptObject::AnswerPieces(AICore& core, const vrk::CreatureMessage& message) {
  auto* query = message.Payload<WaypointPiecesQuery>();
  if (query == nullptr || query->pieces == nullptr) return;
  for (int32_t k = 0; k < patrol_.count; ++k) {
    const vrk::Vector3& from = patrol_.points[k].position;
    const vrk::Vector3& to = patrol_.points[(k + 1) % patrol_.count].position;
    PathRequest* piece = core.RequestRoute(from, to, nullptr);
    if (piece != nullptr) query->pieces->Add(piece);
  }
  query->loops = 1;
  query->resumes = 0;
}

bool MonsterScriptObject::CheckStranger(AICore& core, vrk::Creature* subject) {
  if (!(core.tune.Bounded(RecognitionTune::kSection + RecognitionTune::kRange, 0.0f, kLongestRange) > 0.0f)) {
    return false;
  }
  InvestigateEnemyParams check;
  check.core = &core;
  check.stranger = subject;
  check.bark = vrk::String("stranger");
  activity_ = StartBehavior(&InvestigateEnemyFactory, &check);
  activityKind_ = activity_ != nullptr ? kCheck : kNone;
  if (activity_ != nullptr) reactTo_ = subject->GetWeakRef();
  return activity_ != nullptr;
}

void MonsterScriptObject::PostScriptEvent(const AIScriptEvent& event) { pending_ = event; }

// A reported stranger is gone to, then faced.
void MonsterScriptObject::TakePendingEvent(AICore& core) {
  const AIScriptEvent event = pending_;
  pending_ = AIScriptEvent();
  vrk::Creature* stranger = event.subject.Get<vrk::Creature>();
  if (stranger == nullptr || (event.code != AIScriptEvent::kTargetSighted && event.code != AIScriptEvent::kStrangerAt &&
                              event.code != AIScriptEvent::kStrangerAndAlarm)) {
    return;
  }
  recognised_ = true;
  reactTo_ = stranger->GetWeakRef();
  GotoCreatureParams go;
  go.core = &core;
  go.target = stranger;
  go.flags = GotoCreature::kFollowBySight;
  const vrk::Vector4& at = stranger->GetPosition();
  go.targetAtStart = vrk::Vector3(at.x, at.y, at.z);
  go.nearDistance =
      core.tune.Bounded(InvestigationTune::kSection + InvestigationTune::kApproach, 1.0f, kLongestRange);
  go.gait = vrk::Symbol("walk");
  activity_ = StartBehavior(&GotoCreatureFactory, &go);
  activityKind_ = activity_ != nullptr ? kGoTo : kNone;
}

void MonsterScriptObject::GetOutOfTheWay(AICore& core, const vrk::CreatureMessage& message) {
  const auto* coming = message.Payload<VehicleComing>();
  if (coming == nullptr || coming->vehicle == nullptr || activityKind_ == kDeath || activityKind_ == kHit) return;
  if (activityKind_ == kVehicle && activity_ != nullptr) {
    activity_->HandleMessage(message);
    return;
  }
  if (activity_ != nullptr && !AICore::CanInterruptChildren(activity_)) return;
  EndActivity();
  ReactToVehicleParams react;
  react.core = &core;
  react.vehicle = coming->vehicle;
  react.velocity = coming->velocity;
  react.flag = coming->flag;
  react.passed = coming->passed;
  vrk::GetDebugStream().Printf("AI %s: sees %s coming\n", GetOwner()->GetName().GetText(),
                               coming->vehicle->GetName().GetText());
  activity_ = StartBehavior(&ReactToVehicleFactory, &react);
  activityKind_ = activity_ != nullptr ? kVehicle : kNone;
}

void MonsterScriptObject::NoticeGrenade(AICore& core, vrk::Creature* grenade) {
  if (activityKind_ == kDeath || activityKind_ == kGrenade) return;
  const float chance = core.tune.Bounded(AIGrenadeTune::kNoticeChance, 0.0f, 1.0f);
  if (!(AIRandom() < chance)) return;
  game::IncomingGrenadeWarning warning;
  game::SendGameMessage(grenade, warning);
  if (warning.warned != 0)
    vrk::GetDebugStream().Printf("AI %s: warns of %s\n", GetOwner()->GetName().GetText(),
                                 grenade->GetName().GetText());
}

void MonsterScriptObject::TakeGrenadeWarning(AICore& core, const vrk::CreatureMessage& message) {
  const auto* notice = message.Payload<game::GrenadeWarningNotice>();
  vrk::Creature* grenade = notice != nullptr ? notice->grenade.get() : nullptr;
  // A running reaction took the message itself.
  if (grenade == nullptr || activityKind_ == kDeath || activityKind_ == kHit || activityKind_ == kGrenade) return;
  // Only for a grenade that has come to rest.
  const vrk::Vector4& v = notice->velocity;
  if (!(v.x * v.x + v.y * v.y < 400.0f)) return;
  if (activity_ != nullptr && !AICore::CanInterruptChildren(activity_)) return;
  vrk::BehaviorFactory factory = nullptr;
  switch (notice->reaction) {
    case 1: factory = &ReactToGrenadeFactory; break;
    case 2: factory = &ThrowGrenadeBackFactory; break;
    case 3: factory = &JumpOnGrenadeFactory; break;
    default: return;
  }
  EndActivity();
  GrenadeReactionParams react;
  react.core = &core;
  react.grenade = grenade;
  react.dangerRadiusSquared = notice->radiusSquared;
  react.direction = vrk::Vector3(notice->direction.x, notice->direction.y, notice->direction.z);
  react.thrower = notice->owner.get();
  react.approach = core.tune.Bounded(AIGrenadeTune::kApproach, 0.0f, 1000.0f);
  activity_ = StartBehavior(factory, &react);
  activityKind_ = activity_ != nullptr ? kGrenade : kNone;
}

void MonsterScriptObject::EndActivity() {
  vrk::Behavior* activity = activity_;
  activity_ = nullptr;
  activityKind_ = kNone;
  if (activity != nullptr) activity->DestroyFromScript();
}

// ---------------------------------------------------------------------------

MonsterScriptType::MonsterScriptType()
    : vrk::NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol(kClassName))) {}

bool MonsterScriptType::Bind(vrk::ScriptClass* cls) {
  if (!vrk::NativeType::Bind(cls)) return false;
  game::BindDeviceNatives(this, vrk::Symbol(kClassName));
  BindMonsterNatives(this);
  return GetBindResult();
}

vrk::ScriptObject* MonsterScriptType::CreateObject(vrk::ScriptClass* cls) {
  return cls != nullptr ? new (vrk::kScriptInstCategory) MonsterScriptObject(cls) : nullptr;
}

bool RegisterMonsterScriptType() {
  vrk::ScriptVM* vm = vrk::ScriptVM::Get();
  if (vm == nullptr) return false;
  vrk::RefPtr<vrk::NativeType> type(new (vrk::kVrkScriptCategory) MonsterScriptType);
  if (!type) return false;
  vm->AddNativeType(type.Get());
  return true;
}

}  // namespace sp
