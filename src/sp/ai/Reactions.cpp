#include "sp/ai/Reactions.h"

#include <algorithm>
#include <cmath>

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/ai/SmartPoints.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kNodeSearchRadius = 400.0f;
constexpr float kLongestStun = 3600.0f;
// Straight away from the pusher within 60 degrees.
constexpr float kAwayCosine = 0.5f;

bool Unit(const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& out) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0.0f)) return false;
  out = vrk::Vector3(dx / length, dy / length, dz / length);
  return true;
}

void SetReserved(PlanNodeDatabase& db, int16_t node, bool on) {
  if (node < 0 || node >= db.GetNodeCount()) return;
  const uint16_t flags = db.GetFlags(node);
  db.SetFlags(node, static_cast<uint16_t>(on ? flags | GetPushed::kReserved : flags & ~GetPushed::kReserved));
}

void GoTo(vrk::Behavior* self, AICore* core, const vrk::Vector3& to, const vrk::Symbol& gait) {
  GotoPosParams go;
  go.core = core;
  go.target = to;
  go.gait = gait;
  self->SetState(&GotoPosFactory, &go);
}

// The event notice of a creature put out of action (kind 4 disabled, 24
// stunned) to everyone who listens for game events.
void AnnounceToGroup4(AICore& core, int32_t kind) {
  vrk::Creature* owner = core.GetOwner();
  game::GameEvent notice;
  notice.creature = owner->GetWeakRef();
  notice.position = owner->GetPosition();
  notice.category = core.side;
  notice.kind = kind;
  game::BroadcastGroups::SendToGroup4(vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &notice),
                                      owner);
}

}  // namespace

// ---- getpushed ----

GetPushed::~GetPushed() { DestroyParallel(); }

vrk::String GetPushed::GetTypeName() const { return vrk::String("getpushed"); }

int16_t GetPushed::ChooseNode(const PlanNodeDatabase& db, int16_t nearest, int32_t bodyKind, const vrk::Vector3& at,
                              const vrk::Vector3& pusher) {
  if (nearest < 0 || nearest >= db.GetNodeCount()) return -1;
  vrk::Vector3 away;
  if (!Unit(pusher, at, away)) return -1;
  int16_t best = -1;
  float bestDistance = -1.0f;
  for (int16_t l = db.GetFirstLink(nearest); l >= 0; l = db.Link(l).next) {
    const PlanLink& link = db.Link(l);
    if (link.target < 0 || link.target >= db.GetNodeCount() || !link.UsableBy(bodyKind)) continue;
    if (db.TestFlags(link.target, kReserved)) continue;
    const vrk::Vector3 to = db.Node(link.target).Position();
    vrk::Vector3 step;
    if (!Unit(at, to, step) || !(step.x * away.x + step.y * away.y + step.z * away.z > kAwayCosine)) continue;
    const float d = SquaredDistance(to, pusher);
    if (d > bestDistance) {
      bestDistance = d;
      best = link.target;
    }
  }
  return best;
}

vrk::Symbol GetPushed::Gait() const {
  const AICore* core = GetCore();
  const char* gait = core->alertState != 0 ? (run_ != 0 ? "run" : "hunt") : "walk";
  if (!core->HasAnimation(vrk::String(gait))) gait = "walk";
  return vrk::Symbol(gait);
}

void GetPushed::Initialise(const void* parameters) {
  const auto* p = static_cast<const GetPushedParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  run_ = p->run;
  const vrk::Vector3 at = PositionOf(owner);
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (db != nullptr && p->pusher != nullptr) {
    node_ = ChooseNode(*db, NearestNode(*db, at, core->movementClass, kNodeSearchRadius), core->movementClass, at,
                       PositionOf(p->pusher));
  }
  vrk::GetDebugStream().Printf("AI %s: pushed by %s, %s\n", NameOf(owner), NameOf(p->pusher),
                               node_ >= 0 ? "steps aside" : "has nowhere to step");
  if (node_ >= 0) {
    heading_ = owner->GetOrientation().z;
    Enter(kStepping);
  } else {
    Enter(kShrugging);
  }
}

void GetPushed::Enter(int32_t state) {
  AICore* core = GetCore();
  state_ = state;
  switch (state) {
    case kStepping: {
      PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner());
      if (db == nullptr) {
        Enter(kShrugging);
        return;
      }
      SetReserved(*db, node_, true);
      GoTo(this, core, db->Node(node_).Position(), Gait());
      break;
    }
    case kTurningBack: {
      ActorFaceParams face;
      face.core = core;
      face.heading = heading_;
      const float rate = core->tune.Bounded(AIReactionOffset::kPushTurnRate, 0.0f, 100.0f);
      face.turnRate = rate > 0.0f ? rate : core->GetTurnRate();
      SetState(&ActorFaceFactory, &face);
      break;
    }
    case kShrugging: {
      ActorPlayanimParams shrug;
      shrug.core = core;
      shrug.name = vrk::Symbol(core->alertState != 0 ? "ready" : "idle");
      shrug.loops = 1;
      SetState(&ActorPlayanimFactory, &shrug);
      break;
    }
    default:
      vrk::GetDebugStream().Printf("AI %s: walks back home\n", NameOf(GetOwner()));
      GoTo(this, core, core->home, Gait());
      break;
  }
}

void GetPushed::Process() {
  const vrk::Behavior* child = GetNext();
  if (child == nullptr || child->IsInactive()) {
    switch (state_) {
      case kStepping: Enter(kTurningBack); break;
      case kTurningBack: Enter(GetCore()->leashRadius >= 0.0f ? kGoingHome : kShrugging); break;
      case kGoingHome: Enter(kShrugging); break;
      default: SetInactive(); break;
    }
  }
  if (vrk::Behavior* beside = parallel_.get(); beside != nullptr && beside->IsInactive()) DestroyParallel();
}

bool GetPushed::HandleMessage(const vrk::CreatureMessage& message) {
  bool beside = false;
  if (vrk::Behavior* parallel = parallel_.get(); parallel != nullptr && !parallel->IsInactive()) {
    beside = vrk::DispatchMessageToBehaviors(parallel, message);
    if (beside && message.mode != vrk::CreatureMessage::kModeAll) return true;
  }
  if (GetCore() == nullptr) return beside;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process();
      return true;
    case aimsg::kHit: {
      auto* hit = message.Payload<game::DamageInfo>();
      vrk::Creature* owner = GetOwner();
      if (hit == nullptr || owner == nullptr) return beside;
      DestroyParallel();
      GetHitParams react;
      react.core = GetCore();
      react.hit = hit;
      react.upperBody = 1;
      parallel_ = owner->AddBehavior(&GetHitFactory, &react, GetClassData(), nullptr, nullptr, vrk::RecordExtent(),
                                     GetClassDataExtent());
      return true;
    }
    default:
      return beside;
  }
}

void GetPushed::ReleaseNode() {
  if (node_ < 0) return;
  if (PlanNodeDatabase* db = GetOwner() != nullptr ? GetCreaturePlanRegion(GetOwner()) : nullptr) {
    SetReserved(*db, node_, false);
  }
  node_ = -1;
}

void GetPushed::DestroyParallel() {
  if (parallel_.get() != nullptr) vrk::DestroyBehaviorChain(parallel_);
}

void GetPushed::Shutdown() {
  DestroyParallel();
  ReleaseNode();
}

// ---- ReactToDeadBody ----

vrk::String ReactToDeadBody::GetTypeName() const { return vrk::String("ReactToDeadBody"); }

void ReactToDeadBody::Initialise(const void* parameters) {
  const auto* p = static_cast<const ReactToDeadBodyParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  body_ = p->body;
  state_ = kStart;
  vrk::GetDebugStream().Printf("AI %s: finds a body at %.0f,%.0f,%.0f\n", NameOf(GetOwner()), body_.x, body_.y,
                               body_.z);
}

void ReactToDeadBody::Enter(int32_t state) {
  AICore* core = GetCore();
  state_ = state;
  if (state == kAlarm) {
    GotoAlarmPtParams alarm;
    alarm.core = core;
    alarm.lastKnown = body_;
    SetState(&GotoAlarmPtFactory, &alarm);
    vrk::GetDebugStream().Printf("AI %s: runs to raise the alarm over the body\n", NameOf(GetOwner()));
    return;
  }
  AIScriptEvent event;
  event.code = AIScriptEvent::kBodyFound;
  event.point = body_;
  event.value = kEventValue;
  PostScriptEvent(GetOwner(), event);
  SetInactive();
}

void ReactToDeadBody::Process() {
  AICore* core = GetCore();
  if (state_ == kStart) {
    core->Bark("bodyfind", true);
    Enter(core->sightingReported != 0 || core->sightingMode != 1 ? kDone : kAlarm);
    return;
  }
  if (state_ != kAlarm) return;
  const vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return;
  const bool found = AIClassOf(child) == &GotoAlarmPtFactory && static_cast<const GotoAlarmPt*>(child)->FoundAlarmPoint();
  if (!found) {
    Enter(kDone);
    return;
  }
  SetInactive();
}

bool ReactToDeadBody::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && !IsInactive()) Process();
  return true;
}

// ---- stunned ----

vrk::String Stunned::GetTypeName() const { return vrk::String("stunned"); }

float Stunned::FirstTime(float duration, float longest, float extraLow, float extraHigh, float r) {
  return std::min(duration, longest) + extraLow + r * (extraHigh - extraLow);
}

float Stunned::Prolonged(float timeLeft, float extra, float longest) { return std::min(timeLeft + extra, longest); }

float Stunned::Longest() const { return GetCore()->tune.Bounded(AIReactionOffset::kLongestStun, 0.0f, kLongestStun); }

void Stunned::PlayStun() {
  if (kind_ == kFlash) GetCore()->PlayNamedWithVariant(vrk::String("stunned_flash"), 0, false);
  else if (kind_ == kGas) GetCore()->PlayNamedWithVariant(vrk::String("stunned_gas"), 0, false);
}

void Stunned::Initialise(const void* parameters) {
  const auto* p = static_cast<const StunnedParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (p == nullptr || core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  const float low = core->tune.Bounded(AIReactionOffset::kStunExtra, 0.0f, kLongestStun);
  const float high = core->tune.Bounded(AIReactionOffset::kStunExtra + 4, 0.0f, kLongestStun);
  const float duration = std::isfinite(p->duration) ? p->duration : 0.0f;
  timeLeft_ = FirstTime(duration, Longest(), low, high, AIRandom());
  kind_ = p->kind;
  if (p->source != nullptr) source_ = p->source->GetWeakRef();
  position_ = p->position;
  PlayStun();
  AnnounceToGroup4(*core, kEventKind);
  if (kind_ == kFlash) core->Bark("flash", true);
  else if (kind_ == kGas) core->Bark("gas", true);
  vrk::GetDebugStream().Printf("AI %s: stunned by %s for %.1f s\n", NameOf(GetOwner()),
                               kind_ == kGas ? "gas" : "a flash", timeLeft_);
}

void Stunned::Recover() {
  vrk::Creature* owner = GetOwner();
  vrk::Creature* source = source_.Get<vrk::Creature>();
  if (source != nullptr) {
    AIScriptEvent event;
    event.code = AIScriptEvent::kTargetLost;
    event.subject = source->GetWeakRef();
    event.point = position_;
    event.value = kRecoverValue;
    PostScriptEvent(owner, event);
  }
  // The script refreshes the creature's perception when it sees it done.
  SetInactive();
  vrk::GetDebugStream().Printf("AI %s: recovers from the stun\n", NameOf(owner));
}

void Stunned::Process(float dt) {
  AICore* core = GetCore();
  timeLeft_ -= dt;
  const vrk::Behavior* child = GetNext();
  if (AIClassOf(child) != &GetHitFactory) core->MoveStep(dt, nullptr);
  if (timeLeft_ <= 0.0f) {
    Recover();
    return;
  }
  if (AIClassOf(child) == &GetHitFactory && child->IsInactive()) {
    SetState(nullptr, nullptr);
    PlayStun();
  }
}

bool Stunned::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) reply->identity = kWatchStunned;
      return true;
    case aimsg::kStun: {
      const auto* more = message.Payload<game::StunMessage>();
      if (more == nullptr || (core->aiFlags & kAIFlagArmour15) != 0) return true;
      const float extra = std::isfinite(more->seconds) ? more->seconds : 0.0f;
      timeLeft_ = Prolonged(timeLeft_, extra, Longest());
      if (more->flag != kind_) {
        kind_ = more->flag;
        PlayStun();
      }
      return true;
    }
    case aimsg::kHit: {
      auto* hit = message.Payload<game::DamageInfo>();
      if (hit == nullptr) return true;
      if (hit->type == kGasDamage && kind_ == kGas) {
        core->ApplyHit(*hit);
        return true;
      }
      GetHitParams react;
      react.core = core;
      react.hit = hit;
      react.upperBody = 0;
      SetState(&GetHitFactory, &react);
      return true;
    }
    default:
      return false;
  }
}

vrk::Behavior* GetPushedFactory(vrk::Creature*) { return new GetPushed; }
vrk::Behavior* ReactToDeadBodyFactory(vrk::Creature*) { return new ReactToDeadBody; }
vrk::Behavior* StunnedFactory(vrk::Creature*) { return new Stunned; }

}  // namespace sp
