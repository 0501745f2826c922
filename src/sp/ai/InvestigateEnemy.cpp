#include "sp/ai/InvestigateEnemy.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/WeaponDraw.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/Investigation.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/ai/SmartPoints.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"
#include "world/scripts/ScriptObjects.h"

namespace sp {

namespace {

constexpr float kFaceTurnRate = 3.0f;

}  // namespace

bool PostScriptEvent(vrk::Creature* creature, const AIScriptEvent& event) {
  auto* sink = creature != nullptr ? dynamic_cast<AIScriptEventSink*>(creature->GetScriptObject()) : nullptr;
  if (sink == nullptr) return false;
  sink->PostScriptEvent(event);
  return true;
}

vrk::String InvestigateEnemy::GetTypeName() const { return vrk::String("investigate_enemy"); }

int32_t InvestigateEnemy::ReportedBy(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &InvestigateEnemyFactory ? static_cast<const InvestigateEnemy*>(behaviour)->reported_
                                                          : 0;
}

float InvestigateEnemy::Tune(uint32_t at) const {
  return GetCore()->tune.Bounded(InvestigationTune::kSection + at, -1.0e6f, 1.0e6f);
}

float InvestigateEnemy::Recognition(uint32_t at) const {
  return GetCore()->tune.Bounded(RecognitionTune::kSection + at, -1.0e6f, 1.0e6f);
}

bool InvestigateEnemy::Alert() const { return GetCore()->alertState != 0; }

bool InvestigateEnemy::Sees(vrk::Creature* stranger) const {
  return vrk::CheckLineOfSightNow(GetOwner(), stranger, GetCore()->probe.get(), false);
}

void InvestigateEnemy::BarkWith(const char* suffix) {
  if (bark_.IsEmpty()) return;
  GetCore()->Bark((suffix != nullptr ? bark_ + suffix : bark_).CStr(), false);
}

// Stands with the weapon ready (or idle) until a time runs out.
void InvestigateEnemy::Stand() {
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol(Alert() ? "ready" : "idle");
  play.loops = 1;
  SetState(&ActorPlayanimFactory, &play);
}

void InvestigateEnemy::Initialise(const void* parameters) {
  const auto* p = static_cast<const InvestigateEnemyParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr || p->stranger == nullptr) {
    SetInactive();
    return;
  }
  stranger_ = p->stranger->GetWeakRef();
  bark_ = p->bark;
  const uint32_t watch = Alert() ? InvestigationTune::kWatchAlert : InvestigationTune::kWatchRelaxed;
  watchingTime_ = p->waitOverride > 0.0f ? p->waitOverride : Tune(watch) + AIRandom() * (Tune(watch + 4) - Tune(watch));
  recognitionTime_ = Recognition(Alert() ? RecognitionTune::kLaterAlert : RecognitionTune::kLaterRelaxed);
  firstPosition_ = PositionOf(p->stranger);
  const float distance = Distance(PositionOf(owner), firstPosition_);
  vrk::GetDebugStream().Printf("AI %s: checks stranger %s at %.1f\n", owner->GetName().GetText(),
                               p->stranger->GetName().GetText(), distance);
  timer_ = 0.0f;
  weaponDrawn_ = 0;
  if (distance < Recognition(RecognitionTune::kRange)) {
    recognitionTime_ = Recognition(Alert() ? RecognitionTune::kNearAlert : RecognitionTune::kNearRelaxed);
    if (recognitionTime_ > 1.0f) BarkWith("_recog");
    Stand();
    state_ = kRecognising;
    return;
  }
  // The weapon comes out while it turns to the stranger; without one the
  // draw ends at once and the watching goes on unarmed.
  DrawWeaponParams draw;
  draw.core = core;
  draw.kind = kRangedKind;
  draw.face = p->stranger;
  SetState(&DrawWeaponFactory, &draw);
  state_ = kDrawing;
  BarkWith(nullptr);
}

void InvestigateEnemy::Recognise() {
  timer_ = 0.0f;
  weaponDrawn_ = 0;
  BarkWith("_recog");
  Stand();
  state_ = kRecognising;
  vrk::Creature* stranger = stranger_.Get<vrk::Creature>();
  vrk::GetDebugStream().Printf("AI %s: recognises %s\n", GetOwner()->GetName().GetText(),
                               stranger != nullptr ? stranger->GetName().GetText() : "");
}

void InvestigateEnemy::CheckRecognition(vrk::Creature* stranger) {
  const vrk::Vector3 at = PositionOf(stranger);
  const bool near = Distance(PositionOf(GetOwner()), at) < Recognition(RecognitionTune::kRange);
  const bool seen = Sees(stranger);
  const bool moved = Distance(at, firstPosition_) > Recognition(RecognitionTune::kEscalation);
  if (GetCore()->alertState == 1 || (moved && seen)) {
    SetState(nullptr, nullptr);
    state_ = kReporting;
  } else if (near && seen) {
    Recognise();
  }
}

void InvestigateEnemy::GiveUp() {
  AIParams sheath;
  sheath.core = GetCore();
  SetState(&SheathWeaponFactory, &sheath);
  BarkWith("_clear");
  state_ = kGivingUp;
  vrk::GetDebugStream().Printf("AI %s: gives up the stranger\n", GetOwner()->GetName().GetText());
}

void InvestigateEnemy::Escalate(vrk::Creature* stranger) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  AIScriptEvent event;
  event.subject = stranger->GetWeakRef();
  if (core->sightingMode == 1 && core->sightingReported == 0) {
    event.code = AIScriptEvent::kStrangerAt;
    event.point = PositionOf(stranger);
    event.value = 16.0f;
  } else if (vrk::Creature* alarm = core->sightingMode == 3
                                         ? FindAlarmPoint(owner, stranger, *core, 2, core->movementClass)
                                         : nullptr) {
    event.code = AIScriptEvent::kStrangerAndAlarm;
    event.second = alarm->GetWeakRef();
    event.value = 275.0f;
  } else {
    event.code = AIScriptEvent::kTargetSighted;
    event.value = 18.0f;
  }
  if (PostScriptEvent(owner, event)) {
    reported_ = event.code;
    vrk::GetDebugStream().Printf("AI %s: reports %s (event %d)\n", owner->GetName().GetText(),
                                 stranger->GetName().GetText(), event.code);
  }
  SetInactive();
}

void InvestigateEnemy::Step(float dt) {
  vrk::Creature* stranger = stranger_.Get<vrk::Creature>();
  if (stranger == nullptr || stranger->IsOutOfWorld()) {
    SetInactive();
    return;
  }
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  timer_ += dt;
  if (weaponDrawn_ != 0) CheckRecognition(stranger);
  vrk::Behavior* child = GetNext();
  const bool childDone = child == nullptr || child->IsInactive();
  const vrk::Vector3 at = PositionOf(stranger);
  switch (state_) {
    case kDrawing:
      if (!childDone) break;
      weaponDrawn_ = 1;
      Stand();
      state_ = kWatching;
      break;
    case kWatching:
      TurnTowardsPoint(owner, at, dt, core->GetTurnRate());
      if (timer_ > watchingTime_) {
        if (!Sees(stranger)) {
          GiveUp();
          break;
        }
        GotoPosParams go;
        go.core = core;
        go.target = at;
        go.gait = vrk::Symbol(Alert() ? "run" : "walk");
        go.stopShort = Tune(InvestigationTune::kApproach) * (0.75f + 0.5f * AIRandom());
        go.partialAccept = FLT_MAX;
        go.stayInZones = 1;
        go.settleAtEnd = 1;
        SetState(&GotoPosFactory, &go);
        state_ = kApproaching;
        vrk::GetDebugStream().Printf("AI %s: walks towards %s\n", owner->GetName().GetText(),
                                     stranger->GetName().GetText());
      }
      break;
    case kApproaching:
      if (childDone) {
        ActorFaceParams face;
        face.core = core;
        face.point = at;
        face.usePoint = 1;
        face.turnRate = kFaceTurnRate;
        SetState(&ActorFaceFactory, &face);
        state_ = kFacing;
      }
      break;
    case kFacing:
      if (childDone) {
        Stand();
        state_ = kPausing;
      }
      break;
    case kPausing:
      if (childDone) GiveUp();
      break;
    case kGivingUp:
      if (childDone) SetInactive();
      break;
    case kRecognising:
      TurnTowardsPoint(owner, at, dt, core->GetTurnRate());
      if (timer_ >= recognitionTime_) {
        SetState(nullptr, nullptr);
        state_ = kReporting;
      }
      break;
    default:
      break;
  }
  if (state_ == kReporting) Escalate(stranger);
}

bool InvestigateEnemy::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Step(message.GetStep());
      return true;
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) reply->identity = kWatchKind;
      return true;
    default:
      return false;
  }
}

vrk::Behavior* InvestigateEnemyFactory(vrk::Creature*) { return new InvestigateEnemy; }

}  // namespace sp
