#include "sp/ai/QuietStates.h"

#include "foundation/DebugOutput.h"
#include "game/core/MapManager.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/planner/PlanHelpers.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ItemDrops.h"
#include "sp/ai/WalkWaypoints.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

// Dormant creatures leave this notification group (the one game events
// reach them through) and the map while they sleep.
constexpr int kAwakeGroup = 0;
// A disabled creature also leaves the group its allies call it through.
constexpr int kAllyGroup = 1;
constexpr int32_t kEmpDamage = 7;
constexpr int32_t kMapIconKind = 2;

}  // namespace

bool GetDefaultIdleWaypoints(vrk::Creature* creature, vrk::NamedPointList& out) {
  out = vrk::NamedPointList();
  if (creature == nullptr) return false;
  const vrk::String name = vrk::String(creature->GetName().GetText()) + "_patrol";
  vrk::Creature* route = vrk::FindCreatureByName(vrk::Symbol(name.CStr()), creature->GetRegion());
  if (route == nullptr) return false;
  PlanPointListReply reply;
  route->SendMessage(vrk::CreatureMessage(kMsgPlanHelperPoints, vrk::CreatureMessage::kModeTargeted, &reply));
  const vrk::Vector4& at = route->GetPosition();
  out.points.Add(vrk::NamedPoint(vrk::Vector3(at.x, at.y, at.z)));
  for (const vrk::Vector3& p : reply.points) out.points.Add(vrk::NamedPoint(p));
  out.count = out.points.GetCount();
  return out.count > 0;
}

// ---------------------------------------------------------------------------
// idle

vrk::String Idle::GetTypeName() const { return vrk::String("idle"); }

void Idle::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  core->PlayNamedWithVariant(vrk::String(core->alertState != 0 ? "ready" : "idle"), 0, false);
}

bool Idle::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (AICore* core = GetCore()) core->MoveStep(message.GetStep(), nullptr);
  return true;
}

vrk::Behavior* IdleFactory(vrk::Creature*) { return new Idle; }

// ---------------------------------------------------------------------------
// defaultidle

vrk::String DefaultIdle::GetTypeName() const { return vrk::String("defaultidle"); }

DefaultIdle::~DefaultIdle() {
  if (AICore* core = GetCore()) core->SetLookMode(0);
}

void DefaultIdle::PickGait() {
  const AICore* core = GetCore();
  gait_ = vrk::Symbol(core != nullptr && core->alertState != 0 ? "hunt" : "walk");
}

void DefaultIdle::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  GetDefaultIdleWaypoints(GetOwner(), waypoints_);
  PickGait();
  if (waypoints_.count > 0) {
    Walk();
  } else {
    const GuardSettings settings = GuardSettingsOf(GetOwner());
    GuardParams guard;
    guard.core = core;
    guard.settings = &settings;
    SetState(&GuardFactory, &guard);
  }
  core->SetLookMode(3);
}

void DefaultIdle::Walk() {
  WalkWaypointsParams walk;
  walk.core = GetCore();
  walk.waypoints = &waypoints_;
  walk.gait = gait_;
  walk.closedLoop = 1;
  walk.rejoinAnywhere = 1;
  SetState(&WalkWaypointsFactory, &walk);
}

void DefaultIdle::Process() {
  vrk::Behavior* child = GetNext();
  if (child == nullptr || !child->IsInactive() || AIClassOf(child) != &WalkWaypointsFactory) return;
  if (waypoints_.count == 1) {
    AIParams idle;
    idle.core = GetCore();
    SetState(&IdleFactory, &idle);
    vrk::GetDebugStream().Printf("AI %s: stands idle at its one waypoint\n", NameOf(GetOwner()));
  } else {
    Walk();
  }
}

bool DefaultIdle::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  if (message.GetId() == aimsg::kProcess) {
    Process();
    return true;
  }
  if (message.GetId() == aimsg::kAlertStateChanged) {
    PickGait();
    vrk::Symbol gait = gait_;
    GetOwner()->SendMessage(vrk::CreatureMessage(aimsg::kGaitChange, vrk::CreatureMessage::kModeTargeted, &gait));
    return true;
  }
  return false;
}

vrk::Behavior* DefaultIdleFactory(vrk::Creature*) { return new DefaultIdle; }

// ---------------------------------------------------------------------------
// dormant

vrk::String Dormant::GetTypeName() const { return vrk::String("dormant"); }

void Dormant::Initialise(const void* parameters) {
  const auto* p = static_cast<const DormantParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  animation_ = vrk::String(p->animation.GetText());
  if (!animation_.IsEmpty()) core->PlayNamedWithVariant(animation_, 0, false);
  core->SetLookMode(0);
  vrk::GetLineOfSightCache().RemoveCreature(owner);
  game::BroadcastGroups::Leave(kAwakeGroup, owner);
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(owner);
  state_ = kFallingAsleep;
  vrk::GetDebugStream().Printf("AI %s: goes dormant\n", NameOf(owner));
}

void Dormant::WakeUp() {
  if (state_ == kWaking) return;
  vrk::Creature* owner = GetOwner();
  game::BroadcastGroups::Join(kAwakeGroup, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIconKind);
  state_ = kWaking;
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol("activate");
  play.loops = 1;
  SetState(&ActorPlayanimFactory, &play);
  vrk::GetDebugStream().Printf("AI %s: wakes up\n", NameOf(owner));
}

void Dormant::Process(float dt) {
  AICore* core = GetCore();
  if (state_ != kWaking && !animation_.IsEmpty() && vrk::Symbol(animation_.CStr()) != core->currentAnimation) {
    core->PlayNamedWithVariant(animation_, 0, false);
  }
  if (state_ == kFallingAsleep) {
    const bool ended = animation_.IsEmpty() || core->MoveStep(dt, nullptr);
    if (ended) {
      core->aiState = kAIDormant;
      state_ = kAsleep;
    }
  } else if (state_ == kWaking) {
    const vrk::Behavior* child = GetNext();
    if (child != nullptr && !child->IsInactive()) return;
    SetInactive();
    core->aiState = kAIActive;
    vrk::GetDebugStream().Printf("AI %s: is awake\n", NameOf(GetOwner()));
    if (saved_) {
      saved_ = false;
      game::StateNotice again;
      again.state = savedState_;
      game::SendGameMessage(GetOwner(), again);
    }
  }
}

bool Dormant::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kWakeUp: {
      const auto* wake = message.Payload<game::StateNotice>();
      if (wake != nullptr && wake->state != 0) return false;
      WakeUp();
      // Only the latest waking message is kept.
      saved_ = true;
      savedState_ = wake != nullptr ? wake->state : 0;
      return true;
    }
    case aimsg::kWakeQuery: {
      const auto* value = message.Payload<int32_t>();
      const int32_t v = value != nullptr ? *value : 0;
      if (v == 0) {
        WakeUp();
        return true;
      }
      return v != 2;
    }
    case aimsg::kHit: {
      GetHitParams hit;
      hit.core = core;
      hit.hit = const_cast<game::DamageInfo*>(message.Payload<game::DamageInfo>());
      if (hit.hit == nullptr) return false;
      SetState(&GetHitFactory, &hit);
      return true;
    }
    default:
      return false;
  }
}

// Ended before it woke (a hit, or its starter moved on): the creature is
// back in its group and on the map, so nothing of it is lost.
void Dormant::Shutdown() {
  saved_ = false;
  vrk::Creature* owner = GetOwner();
  if (state_ == kWaking || owner == nullptr || GetCore() == nullptr) return;
  game::BroadcastGroups::Join(kAwakeGroup, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIconKind);
}

vrk::Behavior* DormantFactory(vrk::Creature*) { return new Dormant; }

// ---- disabled ----

Disabled::~Disabled() { StopLoop(); }

vrk::String Disabled::GetTypeName() const { return vrk::String("disabled"); }

void Disabled::Initialise(const void* parameters) {
  const auto* p = static_cast<const DormantParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  animation_ = vrk::String(p->animation.GetText());
  state_ = kCollapsing;
  announce_ = 1;
  core->ReleaseAuxiliary();
  core->DeleteDummyTarget();
  if (!animation_.IsEmpty()) core->PlayNamedWithVariant(animation_, 0, false);
  DropCreatureItems(core->weaponSet.get(), owner, DropRecord::Of(owner), DropTune::Read(core->tune));
  core->SetLookMode(0);
  vrk::GetLineOfSightCache().RemoveCreature(owner);
  game::BroadcastGroups::Leave(kAwakeGroup, owner);
  game::BroadcastGroups::Leave(kAllyGroup, owner);
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(owner);
  if (core->tune.I(AIDisabledOffset::kKeepCollision) != 1) DisableCreatureCollision(owner);
  core->pools[3] = 0.0f;
  core->pools[1] = core->tune.Bounded(AIDisabledOffset::kHealth, 0.0f, 1.0e6f);
  vrk::GetDebugStream().Printf("AI %s: disabled\n", NameOf(owner));
}

void Disabled::Process(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (announce_ != 0) {
    game::GameEvent notice;
    notice.creature = owner->GetWeakRef();
    notice.position = owner->GetPosition();
    notice.category = core->side;
    notice.kind = kEventKind;
    game::BroadcastGroups::SendToGroup4(
        vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &notice), owner);
    announce_ = 0;
  }
  if (state_ != kCollapsing) return;
  const bool ended = animation_.IsEmpty() || core->MoveStep(dt, nullptr);
  if (!ended) return;
  if (const char* effect = core->tune.Name(AIDisabledOffset::kEffect)) {
    vrk::StartCreatureEffect(vrk::Symbol(effect), owner, core->tune.I(AIDisabledOffset::kEffectNode));
    effectStarted_ = 1;
  }
  if (const char* sound = core->tune.Name(AIDisabledOffset::kSound)) {
    const vrk::Vector4 at = owner->GetPosition();
    vrk::PlaySoundWithHandle(sound, &sound_, &at);
  }
  core->aiState = kAIDisabled;
  state_ = kDisabled;
  vrk::GetDebugStream().Printf("AI %s: lies disabled\n", NameOf(owner));
}

bool Disabled::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      Process(message.GetStep());
      return true;
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) reply->identity = kWatchDisabled;
      return true;
    case aimsg::kHit:
      if (auto* hit = message.Payload<game::DamageInfo>(); hit != nullptr && hit->type != kEmpDamage) {
        core->ApplyHit(*hit);
      }
      return true;
    default:
      return false;
  }
}

void Disabled::StopLoop() {
  if (sound_ != nullptr) vrk::StopSoundHandle(&sound_);
}

// The effect hangs on the creature and goes with it.
void Disabled::Shutdown() { StopLoop(); }

vrk::Behavior* DisabledFactory(vrk::Creature*) { return new Disabled; }

}  // namespace sp
