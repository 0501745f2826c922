// The activities of campaign's enemy script that answer what happens to the
// creature from outside: lying in wait for a noise's maker, bodies it
// sees, bumps, stuns and the loss of its EMP reserve.
#include <cmath>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AITune.h"
#include "sp/ai/Ambush.h"
#include "sp/ai/Conversation.h"
#include "sp/ai/Death.h"
#include "sp/ai/HuntStates.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/QuietStates.h"
#include "sp/ai/Reactions.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

// How often a creature looks round for bodies, seconds.
constexpr float kBodyLookPeriod = 0.5f;
constexpr const char* kDisableAnimation = "dormant_disable";

const char* NameOf(const vrk::Creature* c) { return c != nullptr ? c->GetName().GetText() : "?"; }

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

bool Hostile(const AICore& core, vrk::Creature* subject) {
  game::ItemKindQuery side;
  return game::SendGameMessage(subject, side) && IsHostileSide(core.side, side.kind);
}

}  // namespace

bool MonsterScriptObject::AmbushHeard(AICore& core, const vrk::Vector3& spot) {
  if (aiming_ || !(AmbushTune::Read(core).time > 0.0f)) return false;
  if (activity_ != nullptr && !Interruptible()) return false;
  if (activityKind_ == kAmbush) return true;
  EndActivity();
  InvestigateTopParams wait;
  wait.core = &core;
  wait.point = spot;
  wait.ambush = 1;
  activity_ = StartBehavior(&InvestigatePosTopLevelFactory, &wait);
  activityKind_ = activity_ != nullptr ? kAmbush : kNone;
  return activity_ != nullptr;
}

void MonsterScriptObject::StartAmbushFailsafe(AICore& core) {
  AIParams hold;
  hold.core = &core;
  activity_ = StartBehavior(&AmbushFailsafeFactory, &hold);
  activityKind_ = activity_ != nullptr ? kAmbush : kNone;
}

void MonsterScriptObject::GetPushedBy(AICore& core, vrk::Creature* pusher) {
  if (pusher == nullptr || pusher == GetOwner() || aiming_ || activityKind_ == kPushed) return;
  // A bump interrupts a conversation (the creature steps aside), but not
  // one following or tending another.
  const bool talking = activityKind_ == kSocial && AIClassOf(activity_) == &ConversationFactory;
  if (activity_ != nullptr && (!Interruptible() || (activityKind_ == kSocial && !talking))) return;
  if (activity_ != nullptr && !AICore::CanInterruptChildren(activity_)) return;
  EndActivity();
  GetPushedParams push;
  push.core = &core;
  push.pusher = pusher;
  activity_ = StartBehavior(&GetPushedFactory, &push);
  activityKind_ = activity_ != nullptr ? kPushed : kNone;
}

// The stun starts at the next step, so that a flash that comes with it
// (the squib sends the stun first) sets its kind.
void MonsterScriptObject::NoteStun(const vrk::CreatureMessage& message) {
  if (message.GetId() == game::StunMessage::kId) {
    const auto* stun = message.Payload<game::StunMessage>();
    if (stun == nullptr || !std::isfinite(stun->seconds) || !(stun->seconds > 0.0f)) return;
    stunSeconds_ += stun->seconds;
    if (stunKind_ < 0) stunKind_ = stun->flag;
    stunAt_ = PositionOf(GetOwner());
  } else if (const auto* flash = message.Payload<game::Flash>()) {
    flashed_ = true;
    stunAt_ = vrk::Vector3(flash->blastPosition.x, flash->blastPosition.y, flash->blastPosition.z);
  }
}

bool MonsterScriptObject::StartReaction(AICore& core, float dt) {
  // An EMP reserve run out puts the creature out of action for good.
  if (core.pools[2] > 0.0f && !(core.pools[3] > 0.0f) && activityKind_ != kDisabled && core.aiState != kAIDead) {
    StopAiming(core);
    EndActivity();
    DormantParams collapse;
    collapse.core = &core;
    collapse.animation = vrk::Symbol(kDisableAnimation);
    activity_ = StartBehavior(&DisabledFactory, &collapse);
    activityKind_ = activity_ != nullptr ? kDisabled : kNone;
    return true;
  }
  if (activityKind_ == kDisabled) return true;
  if (stunKind_ >= 0 || flashed_) {
    const bool stunned = stunKind_ >= 0;
    StunnedParams stun;
    stun.core = &core;
    stun.duration = stunSeconds_;
    stun.kind = flashed_ ? Stunned::kFlash : stunKind_;
    stun.position = stunAt_;
    stunSeconds_ = 0.0f;
    stunKind_ = -1;
    flashed_ = false;
    if (stunned && activityKind_ != kDeath && activityKind_ != kDormant && activityKind_ != kStunned &&
        (activity_ == nullptr || AICore::CanInterruptChildren(activity_))) {
      StopAiming(core);
      EndActivity();
      activity_ = StartBehavior(&StunnedFactory, &stun);
      activityKind_ = activity_ != nullptr ? kStunned : kNone;
      return true;
    }
  }
  bodyLook_ -= dt;
  if (bodyLook_ <= 0.0f) {
    bodyLook_ = kBodyLookPeriod;
    // One lying in wait keeps watching its spot.
    if (!aiming_ && (activity_ == nullptr || Interruptible()) && activityKind_ != kBody && activityKind_ != kAmbush &&
        LookForBodies(core)) {
      return true;
    }
  }
  return false;
}

bool MonsterScriptObject::LookForBodies(AICore& core) {
  vrk::Creature* owner = GetOwner();
  const uint8_t* body = core.Section(0);
  if (body == nullptr) return false;
  vrk::Matrix eye;
  owner->GetNodeMatrix(eye, console::wire::GetI32(body + AIBodyOffset::kEyeNode));
  const uint32_t settings = console::ToAddr(body + AIBodyOffset::kSight);
  for (int32_t i = 0; vrk::Creature* corpse = CorpseAt(i); ++i) {
    if (corpse == owner) continue;
    bool known = false;
    for (const vrk::WeakRef& r : bodiesFound_) known = known || r.Get<vrk::Creature>() == corpse;
    if (known || !SensorSightTest(eye, owner, corpse, core.alertState != 0 ? 1 : 0, settings, 0)) continue;
    bodiesFound_.push_back(corpse->GetWeakRef());
    EndActivity();
    ReactToDeadBodyParams react;
    react.core = &core;
    react.body = PositionOf(corpse);
    vrk::GetDebugStream().Printf("AI %s: sees the body of %s\n", NameOf(owner), NameOf(corpse));
    activity_ = StartBehavior(&ReactToDeadBodyFactory, &react);
    activityKind_ = activity_ != nullptr ? kBody : kNone;
    return activity_ != nullptr;
  }
  return false;
}

// What the script does once one of these activities has ended.
void MonsterScriptObject::ReactionEnded(AICore& core, int ended) {
  const AIScriptEvent event = pending_;
  if (ended == kAmbush && event.code == AIScriptEvent::kNoAmbushRoute) {
    pending_ = AIScriptEvent();
    StartAmbushFailsafe(core);
    return;
  }
  if (ended == kBody && event.code == AIScriptEvent::kBodyFound) {
    pending_ = AIScriptEvent();
    vrk::GetDebugStream().Printf("AI %s: checks the place of the body\n", NameOf(GetOwner()));
    core.alertState = 1;
    Investigate(core, event.point);
    return;
  }
  if (ended == kStunned) {
    if (sensor_ != nullptr) sensor_->Refresh();
    vrk::Creature* source = event.subject.Get<vrk::Creature>();
    if (event.code == AIScriptEvent::kTargetLost && event.value == Stunned::kRecoverValue) {
      pending_ = AIScriptEvent();
      if (source != nullptr && Hostile(core, source)) React(core, source, "stun");
    }
  }
}

}  // namespace sp
