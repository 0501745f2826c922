// The activities of campaign's enemy script that react to near misses, to
// unseen noises and to lost targets, and its idle activities with other
// creatures (conversation, follow, service).
#include <cmath>
#include <cstring>

#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "game/support/HitscanShot.h"
#include "game/objects/GameMessages.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/Conversation.h"
#include "sp/ai/Follow.h"
#include "sp/ai/NearMiss.h"
#include "sp/ai/Panic.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/Service.h"
#include "sp/ai/Watch.h"
#include "sp/scripting/Conversations.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr float kStalkStopDistance = 150.0f;

bool Hostile(const AICore& core, vrk::Creature* subject) {
  game::ItemKindQuery side;
  return game::SendGameMessage(subject, side) && IsHostileSide(core.side, side.kind);
}

}  // namespace

bool MonsterScriptObject::NearMiss(AICore& core, const vrk::Vector3& point, vrk::Creature* shooter, bool impact) {
  if (aiming_ || (activity_ != nullptr && !Interruptible()) || activityKind_ == kNearMiss) return false;
  if (!Hostile(core, shooter)) return false;
  vrk::Vector3 from, to, body;
  vrk::GetCreatureMotionVector(body, GetOwner());
  if (impact) {
    vrk::GetCreatureMotionVector(from, shooter);
    to = point;
  } else {
    // Along the shooter's heading, level with the body.
    const float yaw = shooter->GetOrientation().z;
    from = vrk::Vector3(point.x, point.y, body.z);
    to = vrk::Vector3(point.x + kShotReach * std::cos(yaw), point.y + kShotReach * std::sin(yaw), body.z);
  }
  // Close is within the creature's own height (of its sight point).
  const float radius = std::fmax(body.z - GetOwner()->GetPosition().z, 1.0f);
  const float passed = DistanceToSegment(body, from, to);
  if (!(passed < radius)) return false;
  const vrk::Vector3 spot = impact ? point : NearestOnSegment(body, from, to);
  // One beside or behind the shooter is not passed by its shot.
  if (!impact && DistanceToSegment(spot, from, from) < 1.0f) return false;
  if (!impact) {
    // A shot that struck something on its way (a wall) never came by.
    vrk::Vector3 reach = spot, normal;
    vrk::CollisionSummary summary;
    const vrk::Vector3 muzzle(point.x, point.y, point.z);
    const vrk::Collideable* hit = game::HitscanShots::TraceShot(muzzle, reach, normal, shooter, core.probe.get(), summary);
    if (hit != nullptr && hit != static_cast<const vrk::Collideable*>(GetOwner())) return false;
  }
  EndActivity();
  ReactToNearMissParams react;
  react.core = &core;
  react.point = spot;
  react.shooter = shooter;
  vrk::GetDebugStream().Printf("AI %s: a shot of %s passes %.1f away\n", GetOwner()->GetName().GetText(),
                               shooter->GetName().GetText(), passed);
  activity_ = StartBehavior(&ReactToNearMissFactory, &react);
  activityKind_ = activity_ != nullptr ? kNearMiss : kNone;
  if (activity_ != nullptr) reactTo_ = shooter->GetWeakRef();
  return activity_ != nullptr;
}

bool MonsterScriptObject::PanicAtGunfire(AICore& core, const game::GameEvent& event, vrk::Creature* shooter) {
  if (activityKind_ == kPanic) return true;
  const bool gunfire = event.kind == game::HitscanShots::kShot || event.kind == game::HitscanShots::kLoudShot ||
                       event.kind == game::HitscanShots::kImpact;
  const AIWeaponSet* weapons = core.weaponSet.get();
  if (!gunfire || activityKind_ == kDeath || activityKind_ == kHit || activityKind_ == kDormant ||
      (weapons != nullptr && weapons->HasWeapon(kRangedSlot))) {
    return false;
  }
  const vrk::Vector4& at = GetOwner()->GetPosition();
  const float dx = event.position.x - at.x, dy = event.position.y - at.y, dz = event.position.z - at.z;
  if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < EventAlertRadius(event.kind, core.Section(0)))) return false;
  EndActivity();
  CivilianPanicParams panic;
  panic.core = &core;
  const vrk::Vector4& from = shooter->GetPosition();
  panic.threat = vrk::Vector3(from.x, from.y, from.z);
  activity_ = StartBehavior(&CivilianPanicFactory, &panic);
  activityKind_ = activity_ != nullptr ? kPanic : kNone;
  return activity_ != nullptr;
}

bool MonsterScriptObject::WatchHeard(AICore& core, vrk::Creature* subject) {
  if (aiming_ || (activity_ != nullptr && !Interruptible()) || activityKind_ == kWatch) return false;
  const PerceptionSensor::Entry* entry = sensor_ != nullptr ? sensor_->FindEntry(subject->GetName()) : nullptr;
  if (entry != nullptr && entry->visible != 0) return false;
  EndActivity();
  WatchParams watch;
  watch.core = &core;
  watch.target = subject;
  watch.duration = kHeardWatchTime;
  watch.mode = Watch::kModeHeard;
  activity_ = StartBehavior(&WatchFactory, &watch);
  activityKind_ = activity_ != nullptr ? kWatch : kNone;
  return activity_ != nullptr;
}

bool MonsterScriptObject::StalkLost(AICore& core, vrk::Creature* target) {
  if (activity_ != nullptr || GetCreaturePlanRegion(GetOwner()) == nullptr) return false;
  StalkParams stalk;
  stalk.core = &core;
  stalk.target = target;
  stalk.stopDistance = kStalkStopDistance;
  stalk.watchMode = Watch::kModeWatch;
  activity_ = StartBehavior(&StalkFactory, &stalk);
  activityKind_ = activity_ != nullptr ? kStalk : kNone;
  return activity_ != nullptr;
}

void MonsterScriptObject::StartSocial(AICore& core) {
  const char* what = core.tune.Name(kSocialActivity);
  const char* whom = core.tune.Name(kSocialPartner);
  if (what == nullptr || whom == nullptr) return;
  vrk::Creature* owner = GetOwner();
  vrk::Creature* other = FindCreatureByName(vrk::Symbol(whom), owner->GetRegion());
  if (other == nullptr || other == owner) return;
  if (std::strcmp(what, "conversation") == 0) {
    if (conversationOver_) return;
    conversation_ = ConversationManager::Get().Join(owner, other);
    if (conversation_ == 0) return;
    ConversationParams talk;
    talk.core = &core;
    talk.conversation = conversation_;
    activity_ = StartBehavior(&ConversationFactory, &talk);
  } else if (std::strcmp(what, "follow") == 0) {
    AIParams follow;
    follow.core = &core;
    activity_ = StartBehavior(&FollowFactory, &follow);
    FollowTargetNotice notice;
    notice.creature = other;
    if (activity_ != nullptr) {
      activity_->HandleMessage(vrk::CreatureMessage(FollowTargetNotice::kId, FollowTargetNotice::kMode, &notice));
    }
  } else if (std::strcmp(what, "service") == 0) {
    if (!NeedsService(other, owner)) return;
    ServiceParams service;
    service.core = &core;
    service.target = other;
    activity_ = StartBehavior(&ServiceFactory, &service);
  } else {
    return;
  }
  activityKind_ = activity_ != nullptr ? kSocial : kNone;
  if (activity_ != nullptr) {
    vrk::GetDebugStream().Printf("AI %s: starts %s with %s\n", owner->GetName().GetText(), what,
                                 other->GetName().GetText());
  }
}

void MonsterScriptObject::UpdateSocial(AICore&) {
  if (conversation_ != 0 && !conversationOver_) ConversationManager::Get().Update(conversation_, GetOwner());
}

}  // namespace sp
