#include "sp/ai/NearMiss.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "game/planner/PathRequest.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/TopLevelAI.h"
#include "sp/ai/Watch.h"
#include "world/creatures/Creature.h"
#include "collision/WorldSweep.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

bool IsLive(const vrk::Creature* c) {
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                             vrk::Creature::kUnbirthed | vrk::Creature::kSuspended;
  return c != nullptr && (c->GetStateWord() & kGone) == 0;
}

// What blocks a line of sight.
constexpr uint32_t kSightMask = 0x10000080;

float RangeTurnRate(const AICore& core) {
  const float rate = SharedRangeData::Read(core.tune).turnRate;
  return rate > 0.0f ? rate : core.GetTurnRate();
}

}  // namespace

vrk::Vector3 NearestOnSegment(const vrk::Vector3& point, const vrk::Vector3& a, const vrk::Vector3& b) {
  const vrk::Vector3 ab(b.x - a.x, b.y - a.y, b.z - a.z);
  const float length2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  float t = 0.0f;
  if (length2 > 0.0f) {
    t = ((point.x - a.x) * ab.x + (point.y - a.y) * ab.y + (point.z - a.z) * ab.z) / length2;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
  }
  return vrk::Vector3(a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z);
}

float DistanceToSegment(const vrk::Vector3& point, const vrk::Vector3& a, const vrk::Vector3& b) {
  return std::sqrt(SquaredDistance(point, NearestOnSegment(point, a, b)));
}

// ---------------------------------------------------------------------------
// ReactToNearMiss

vrk::String ReactToNearMiss::GetTypeName() const { return vrk::String("ReactToNearMiss"); }

void ReactToNearMiss::Initialise(const void* parameters) {
  const auto* p = static_cast<const ReactToNearMissParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  point_ = p->point;
  if (p->shooter != nullptr) shooter_ = p->shooter->GetWeakRef();
  turning_ = 1;
  state_ = kStart;
  GetCore()->Bark("bullet", false);
  vrk::GetDebugStream().Printf("AI %s: near miss at %.1f,%.1f,%.1f\n", GetOwner()->GetName().GetText(), point_.x,
                               point_.y, point_.z);
}

void ReactToNearMiss::Play(const char* name, int32_t state) {
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol(name);
  play.loops = 1;
  SetState(&ActorPlayanimFactory, &play);
  state_ = state;
}

void ReactToNearMiss::Process(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) return;
  wait_ -= dt;
  if (turning_ != 0) TurnTowardsPoint(owner, point_, dt, RangeTurnRate(*core));
  const vrk::Behavior* child = GetNext();
  const bool childDone = child == nullptr || child->IsInactive();
  switch (state_) {
    case kStart: {
      const TopLevelAI* brain = TopLevelAI::Of(owner);
      if (brain != nullptr && brain->GetSideFlag() != 0) {
        HideParams hide;
        hide.core = core;
        hide.threat = shooter_.Get<vrk::Creature>();
        hide.waitTime = 1.0f;
        SetState(&HideFactory, &hide);
        turning_ = 0;
        state_ = kHiding;
        vrk::GetDebugStream().Printf("AI %s: hides from the near miss\n", owner->GetName().GetText());
      } else {
        Play("search_look", kLooking);
        vrk::GetDebugStream().Printf("AI %s: looks round after the near miss\n", owner->GetName().GetText());
      }
      break;
    }
    case kLooking:
      if (childDone) {
        Play("duck", kDucking);
        vrk::GetDebugStream().Printf("AI %s: ducks\n", owner->GetName().GetText());
      }
      break;
    case kDucking:
      if (childDone) {
        state_ = kWaiting;
        wait_ = kWait;
      }
      break;
    case kWaiting:
      if (wait_ <= 0.0f) {
        vrk::GetDebugStream().Printf("AI %s: near miss over\n", owner->GetName().GetText());
        SetInactive();
      }
      break;
    case kHiding:
      if (childDone) {
        vrk::GetDebugStream().Printf("AI %s: near miss over\n", owner->GetName().GetText());
        SetInactive();
      }
      break;
    default:
      break;
  }
}

bool ReactToNearMiss::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// stalk

vrk::String Stalk::GetTypeName() const { return vrk::String("stalk"); }

int32_t Stalk::ResultOf(const vrk::Behavior* child) {
  if (child == nullptr || AIClassOf(child) != &StalkFactory) return kNotStalk;
  return static_cast<const Stalk*>(child)->planResult_;
}

bool Stalk::ShouldReplan(float timer, float moved2) {
  return (timer > kQuickReplan && moved2 > kMoveMargin * kMoveMargin) || timer > kSlowReplan;
}

void Stalk::Initialise(const void* parameters) {
  const auto* p = static_cast<const StalkParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr || !IsLive(p->target)) {
    SetInactive();
    return;
  }
  target_ = p->target->GetWeakRef();
  watchMode_ = p->watchMode;
  stopDistance_ = p->stopDistance;
  replanTimer_ = 0.0f;
  lastTargetPosition_ = PositionOf(p->target);
  vrk::GetDebugStream().Printf("AI %s: stalks %s\n", GetOwner()->GetName().GetText(),
                               p->target->GetName().GetText());
  if (Plan(true) != kPlanned) SetInactive();
}

void Stalk::StartWatch() {
  WatchParams watch;
  watch.core = GetCore();
  watch.target = target_.Get<vrk::Creature>();
  watch.mode = watchMode_;
  SetState(&WatchFactory, &watch);
  vrk::GetDebugStream().Printf("AI %s: stalk watches %s\n", GetOwner()->GetName().GetText(),
                               watch.target != nullptr ? watch.target->GetName().GetText() : "nothing");
}

int32_t Stalk::Plan(bool first) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (target == nullptr) return planResult_ = kNoStalking;
  const vrk::Vector3 targetAt = PositionOf(target);
  planTarget_ = targetAt;
  const uint8_t* body = core->Section(0);
  const bool needsSight = body == nullptr || core->tune.I(AITuneOffset::kSections[0] + AIBodyOffset::kStalkWord) != 1;
  if (needsSight && !vrk::CanSeeCreature(owner, target, nullptr, core->probe.get(), nullptr)) {
    planResult_ = kNoStalking;
  } else if (PathRequest* path = core->RequestRoute(PositionOf(owner), targetAt, nullptr)) {
    if (path->GetStatus() == PathRequest::kFailed || path->GetPoints().empty()) {
      planResult_ = kUnusable;
    } else {
      // The first point of the route from which the target is in sight:
      // a clear line from the owner's eye height there to the target's
      // sight point.
      vrk::Vector3 eye, seen;
      vrk::GetCreatureMotionVector(eye, owner);
      vrk::GetCreatureMotionVector(seen, target);
      const float eyeHeight = eye.z - owner->GetPosition().z;
      for (const PathPoint& point : path->GetPoints()) {
        const vrk::Vector3 from(point.position.x, point.position.y, point.position.z + eyeHeight);
        vrk::Vector3 to = seen;
        vrk::CollisionSummary summary;
        if (!vrk::CollideLineSegmentAndWorld(from, to, owner, core->probe.get(), &summary, kSightMask, 2) ||
            summary.owner.get() == static_cast<vrk::Collideable*>(target)) {
          planTarget_ = point.position;
          break;
        }
      }
      planResult_ = kPlanned;
    }
    delete path;
  } else {
    planResult_ = kPlanned;
  }
  if (planResult_ != kPlanned) {
    SetInactive();
    return planResult_;
  }
  const vrk::Vector3 here = PositionOf(owner);
  const float d = std::sqrt(SquaredDistance(here, targetAt)) - kMoveMargin;
  if (std::sqrt(SquaredDistance(planTarget_, targetAt)) < d) {
    vrk::Behavior* child = GetNext();
    if (child != nullptr && !child->IsInactive() && AIClassOf(child) == &GotoPosFactory) {
      static_cast<GotoPos*>(child)->Retarget(planTarget_);
    } else {
      GotoPosParams go;
      go.core = core;
      go.target = planTarget_;
      go.gait = vrk::Symbol("run");
      go.stopShort = 0.9f * stopDistance_;
      SetState(&GotoPosFactory, &go);
      vrk::GetDebugStream().Printf("AI %s: stalks to %.1f,%.1f,%.1f\n", owner->GetName().GetText(), planTarget_.x,
                                   planTarget_.y, planTarget_.z);
    }
  } else if (first) {
    StartWatch();
  }
  return planResult_;
}

void Stalk::Process(float dt) {
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (!IsLive(target)) {
    SetInactive();
    return;
  }
  const vrk::Vector3 targetAt = PositionOf(target);
  replanTimer_ += dt;
  if (ShouldReplan(replanTimer_, SquaredDistance(targetAt, lastTargetPosition_))) {
    replanTimer_ = 0.0f;
    lastTargetPosition_ = targetAt;
    if (Plan(false) != kPlanned) return;
  }
  const vrk::Vector3 here = PositionOf(GetOwner());
  const float dx = here.x - targetAt.x, dy = here.y - targetAt.y;
  if (dx * dx + dy * dy < stopDistance_ * stopDistance_) {
    SetInactive();
    return;
  }
  const vrk::Behavior* child = GetNext();
  if (child != nullptr && child->IsInactive() && AIClassOf(child) == &GotoPosFactory) StartWatch();
}

bool Stalk::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive() && GetCore() != nullptr) Process(message.GetStep());
      return true;
    default:
      return false;
  }
}

vrk::Behavior* ReactToNearMissFactory(vrk::Creature*) { return new ReactToNearMiss; }
vrk::Behavior* StalkFactory(vrk::Creature*) { return new Stalk; }

}  // namespace sp
