#include "sp/ai/HuntStates.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/Ambush.h"
#include "sp/ai/ElectricalStorm.h"
#include "sp/ai/Emplacements.h"
#include "sp/ai/Investigation.h"
#include "sp/ai/RangeHunt.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace sp {

namespace {

vrk::Vector3 Where(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

float Between(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Dead, dying, suspended or not yet born creatures are not gone after.
bool Valid(const vrk::Creature* c) {
  return c != nullptr && (c->GetStateWord() & (0x1Cu | vrk::Creature::kUnbirthed)) == 0;
}

}  // namespace

// ---- chase ----

vrk::String Chase::GetTypeName() const { return vrk::String("chase"); }

bool Chase::ReplanNeeded(bool skippedSteps, float distance, float moved, float lastStep) {
  if (skippedSteps) return true;
  if (!(distance < kEarlyStartRange)) return false;
  return lastStep > 0.0f && moved / lastStep > kEarlyStartSpeed;
}

FollowInfo Chase::GetFollowInfo(const vrk::Behavior* behaviour) {
  if (AIClassOf(behaviour) != &ChaseFactory) return FollowInfo();
  return static_cast<const Chase*>(behaviour)->follow_;
}

vrk::Creature* Chase::Target() const { return target_.Get<vrk::Creature>(); }

void Chase::Initialise(const void* parameters) {
  const auto* p = static_cast<const ChaseParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || p->target == nullptr || GetOwner() == nullptr) {
    follow_.result = kNotStarted;
    SetInactive();
    return;
  }
  target_ = p->target->GetWeakRef();
  range_ = p->range;
  minimumRange_ = p->minimumRange;
  nearDistance_ = p->nearDistance;
  startPosition_ = lastTargetPosition_ = Where(p->target);
  lastStep_ = 0.1f;
  if (core->IsWithinLeash(Where(GetOwner()))) {
    DrawWeaponParams draw;
    draw.core = core;
    draw.kind = kRangedKind;
    draw.face = p->target;
    SetState(&DrawWeaponFactory, &draw);
    vrk::GetDebugStream().Printf("AI %s: chases %s\n", NameOf(GetOwner(), "nobody"), NameOf(p->target, "nobody"));
  } else {
    follow_.result = kNotStarted;
    SetInactive();
    vrk::GetDebugStream().Printf("AI %s: cannot chase %s beyond its leash\n", NameOf(GetOwner(), "nobody"),
                                 NameOf(p->target, "nobody"));
  }
  core->SetAlertCue(3, true, true);
}

void Chase::StartFollowing() {
  vrk::Creature* target = Target();
  GotoCreatureParams go;
  go.core = GetCore();
  go.target = target;
  go.flags = GotoCreature::kFollowBySight | 2u;
  go.targetAtStart = startPosition_;
  go.unused = minimumRange_;
  go.nearDistance = nearDistance_;
  go.gait = vrk::Symbol("run");
  SetState(&GotoCreatureFactory, &go);
  following_ = 1;
}

void Chase::Process(float dt) {
  vrk::Creature* target = Target();
  if (!Valid(target)) {
    SetInactive();
    return;
  }
  const vrk::Behavior* child = GetNext();
  const vrk::Vector3 now = Where(target);
  if (following_ == 0) {
    const uint32_t frame = vrk::GetCreatureFrame();
    const bool skipped = lastFrame_ != 0 && frame > lastFrame_ + 1;
    lastFrame_ = frame;
    if ((child != nullptr && child->IsInactive()) || child == nullptr ||
        ReplanNeeded(skipped, Between(Where(GetOwner()), now), Between(now, lastTargetPosition_), lastStep_)) {
      StartFollowing();
    }
  } else {
    follow_ = GotoCreature::GetFollowInfo(child);
    if (child == nullptr || child->IsInactive()) {
      vrk::GetDebugStream().Printf("AI %s: chase of %s ends (%d)\n", NameOf(GetOwner(), "nobody"),
                                   NameOf(target, "nobody"), follow_.result);
      SetInactive();
    }
  }
  lastTargetPosition_ = now;
  lastStep_ = dt;
}

bool Chase::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && !IsInactive()) Process(message.GetStep());
  return true;
}

// ---- hunt ----

vrk::String Hunt::GetTypeName() const { return vrk::String("hunt"); }

bool Hunt::LostTarget(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &HuntFactory && static_cast<const Hunt*>(behaviour)->LostTarget();
}

vrk::Creature* Hunt::Target() const { return target_.Get<vrk::Creature>(); }

void Hunt::Initialise(const void* parameters) {
  const auto* p = static_cast<const HuntParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || p->target == nullptr) {
    SetInactive();
    return;
  }
  target_ = p->target->GetWeakRef();
  fight_ = p->fight;
  core->SetLookMode(0);
  core->alertState = 1;
  core->TryAlertCue(2, 1.0f);
  // The storm waits a while into the fight.
  const float lo = core->tune.Bounded(AIStormOffset::kCooldownMin, 0.0f, 1.0e4f);
  const float hi = std::fmax(lo, core->tune.Bounded(AIStormOffset::kCooldownMax, 0.0f, 1.0e4f));
  core->stormCooldown = lo + AIRandom() * (hi - lo);
  vrk::GetDebugStream().Printf("AI %s: hunts %s\n", NameOf(GetOwner(), "nobody"), NameOf(p->target, "nobody"));
  if (core->tune.I(AIEmplacementOffset::kMode) == kMansEmplacements) {
    tracker_ = std::make_unique<SearchPointTracker>(GetOwner(), p->target, core->movementClass);
  }
  vrk::Creature* emplacement = tracker_ != nullptr ? tracker_->Update(0.0f) : nullptr;
  if (emplacement != nullptr) Man(emplacement);
  else Fight();
}

Hunt::Hunt() = default;
Hunt::~Hunt() = default;

void Hunt::Fight() {
  RangeHuntParams fight;
  fight.core = GetCore();
  fight.target = Target();
  fight.flagA = 1;
  fight.retarget = fight_;
  SetState(&RangeHuntFactory, &fight);
}

void Hunt::Man(vrk::Creature* emplacement) {
  emplacement_ = emplacement->GetWeakRef();
  GotoEmplacementParams man;
  man.core = GetCore();
  man.emplacement = emplacement;
  SetState(&GotoEmplacementFactory, &man);
}

// After a stay at an emplacement: a target that is dying or dead ends the
// hunt; any other is fought on foot, and the emplacement is not searched
// for again for a while.
void Hunt::AfterEmplacement() {
  game::IdentifyQuery activity;
  activity.identity = kNoAnswer;
  const bool answered = game::SendGameMessage(Target(), activity);
  if (!answered || (activity.identity >= 16 && activity.identity <= 19)) {
    Finish();
    return;
  }
  if (tracker_ != nullptr) tracker_->MarkVisited(emplacement_.Get<vrk::Creature>());
  Fight();
}

void Hunt::Process(float dt) {
  if (!Valid(Target())) {
    Finish();
    return;
  }
  const vrk::Behavior* child = GetNext();
  if (child == nullptr) {
    Finish();
    return;
  }
  const bool fighting = AIClassOf(child) == &RangeHuntFactory;
  // Each time the second alert cue comes on again, the fight takes its
  // return order at once.
  if (GetCore()->TryAlertCue(2, 1.0f) && fighting && !child->IsInactive()) {
    ReturnToHunt order;
    order.flag = 1;
    vrk::DispatchMessageToBehaviors(const_cast<vrk::Behavior*>(child),
                                    vrk::CreatureMessage(aimsg::kReturnToHunt, ReturnToHunt::kMode, &order));
  }
  if (tracker_ != nullptr && fighting && !child->IsInactive()) {
    if (vrk::Creature* emplacement = tracker_->Update(dt)) {
      Man(emplacement);
      return;
    }
  }
  if (!child->IsInactive()) return;
  if (AIClassOf(child) == &GotoEmplacementFactory) {
    AfterEmplacement();
    return;
  }
  if (fighting) {
    const auto* fight = static_cast<const RangeHunt*>(child);
    if (fight->GetResult() == RangeHunt::kResultLost) ReportLostTarget(fight->GetLastSeenTarget());
  }
  Finish();
}

void Hunt::Shutdown() { tracker_.reset(); }

void Hunt::ReportLostTarget(const vrk::Vector3& lastSeen) {
  AICore* core = GetCore();
  vrk::Creature* target = Target();
  lost_ = 1;
  // Allied sides keep quiet about whom they lose.
  if (core->side == 14 || core->side == 15 || !Valid(target)) return;
  AIScriptEvent event;
  event.code = AIScriptEvent::kTargetLost;
  event.subject = target->GetWeakRef();
  event.point = lastSeen;
  event.integer = kLostValue;
  if (PostScriptEvent(GetOwner(), event)) {
    vrk::GetDebugStream().Printf("AI %s: reports %s lost near %.0f,%.0f,%.0f\n", NameOf(GetOwner(), "nobody"),
                                 NameOf(target, "nobody"), lastSeen.x, lastSeen.y, lastSeen.z);
  }
}

void Hunt::Finish() { SetInactive(); }

bool Hunt::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) {
        const AIWeaponSet* weapons = core->weaponSet.get();
        vrk::Creature* target = Target();
        if (weapons != nullptr && weapons->HasDrawn(-1) && target != nullptr) {
          reply->identity = kArmedKind;
          reply->creature = target->GetWeakRef();
        } else {
          reply->identity = 0;
        }
      }
      return true;
    default:
      return false;
  }
}

// ---- investigatepos_toplevel ----

vrk::String InvestigatePosTopLevel::GetTypeName() const { return vrk::String("investigatepos_toplevel"); }

void InvestigatePosTopLevel::Initialise(const void* parameters) {
  const auto* p = static_cast<const InvestigateTopParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr) {
    SetInactive();
    return;
  }
  if (p->reason == kReasonStun) core->Bark("see_stun", false);
  if (p->ambush != 0) {
    AmbushParams ambush;
    ambush.core = core;
    ambush.point = p->point;
    SetState(&AmbushFactory, &ambush);
    return;
  }
  InvestigatePosParams investigate;
  investigate.core = core;
  investigate.spot = p->point;
  investigate.bark = p->bark;
  investigate.waitOverride = p->waitOverride;
  investigate.hurry = p->hurry;
  SetState(&InvestigatePosFactory, &investigate);
}

bool InvestigatePosTopLevel::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  const vrk::Behavior* child = GetNext();
  if (!IsInactive() && (child == nullptr || child->IsInactive())) SetInactive();
  return true;
}

vrk::Behavior* ChaseFactory(vrk::Creature*) { return new Chase; }
vrk::Behavior* HuntFactory(vrk::Creature*) { return new Hunt; }
vrk::Behavior* InvestigatePosTopLevelFactory(vrk::Creature*) { return new InvestigatePosTopLevel; }

}  // namespace sp
