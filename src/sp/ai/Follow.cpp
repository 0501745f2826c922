#include "sp/ai/Follow.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "sp/ai/AICore.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoCreature.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace sp {

namespace {

constexpr float kLongest = 100000.0f;
constexpr float kBirthHold = 360.0f;

}  // namespace

vrk::String Follow::GetTypeName() const { return vrk::String("follow"); }

const char* Follow::StateName(int32_t state) {
  static constexpr const char* kNames[] = {"START", "BIRTH", "CHASE", "IDLE", "IDLE_TURN", "IDLE_ERROR"};
  return state >= 0 && state < 6 ? kNames[state] : "ERROR";
}

int32_t Follow::AfterChild(int32_t state, bool chaseFailed) {
  switch (state) {
    case kBirth:
      return kChase;
    case kChase:
      return chaseFailed ? kIdleError : kIdle;
    case kIdleTurn:
    case kIdleError:
      return kIdle;
    default:
      return state;
  }
}

void Follow::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  core3_ = GetCore();
  if (core3_ == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  const uint32_t at = FollowTune::kSettings;
  followDistance_ = core3_->tune.Bounded(at + FollowTune::kDistance, 0.0f, kLongest);
  idleTime_ = core3_->tune.Bounded(at + FollowTune::kIdleTime, 0.0f, kLongest);
  birthEffect_ = core3_->tune.Name(at + FollowTune::kBirthEffect);
  Enter(kStart);
}

float Follow::Distance() const {
  const vrk::Creature* target = core3_->followTarget.Get<vrk::Creature>();
  if (target == nullptr) return 0.0f;
  const vrk::Vector4& p = GetOwner()->GetPosition();
  const vrk::Vector4& q = target->GetPosition();
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Follow::Enter(int32_t state) {
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = core3_->followTarget.Get<vrk::Creature>();
  if (state == kChase && target == nullptr) state = kIdle;
  ActorPlayanimParams play;
  play.core = core3_;
  switch (state) {
    case kBirth: {
      play.name = vrk::Symbol("birth");
      play.loops = 1;
      SetState(&ActorPlayanimFactory, &play);
      if (birthEffect_ != nullptr) {
        const vrk::Vector4& at = owner->GetPosition();
        vrk::StartEffectAt(vrk::Symbol(birthEffect_), vrk::Vector3(at.x, at.y, at.z), owner);
      }
      core3_->traversalHold = kBirthHold;
      break;
    }
    case kChase: {
      GotoCreatureParams go;
      go.core = core3_;
      go.target = target;
      go.flags = 0;
      // The chase heads for where the target stands now.
      const vrk::Vector4& at = target->GetPosition();
      go.targetAtStart = vrk::Vector3(at.x, at.y, at.z);
      go.unused = followDistance_;
      go.nearDistance = followDistance_;
      go.gait = vrk::Symbol("run");
      SetState(&GotoCreatureFactory, &go);
      break;
    }
    case kIdle:
      idleTimer_ = idleTime_;
      play.name = vrk::Symbol("idle");
      play.loops = 0;
      SetState(&ActorPlayanimFactory, &play);
      break;
    case kIdleTurn:
      play.name = vrk::Symbol("turn");
      play.loops = 1;
      SetState(&ActorPlayanimFactory, &play);
      break;
    case kIdleError:
      play.name = vrk::Symbol("idle");
      play.loops = 1;
      SetState(&ActorPlayanimFactory, &play);
      break;
    default:
      break;
  }
  state_ = state;
  vrk::GetDebugStream().Printf("AI %s: follow %s at %.1f from %s\n", owner->GetName().GetText(), StateName(state),
                               Distance(), target != nullptr ? target->GetName().GetText() : "nobody");
}

void Follow::Process(float dt) {
  if (state_ == kStart) {
    Enter(kBirth);
    return;
  }
  if (state_ == kIdle) {
    if (idleTimer_ > 0.0f) {
      idleTimer_ -= dt;
    } else {
      Enter(kIdleTurn);
    }
  }
  if (state_ == kIdle || state_ == kIdleTurn) {
    if (core3_->followTarget.Get<vrk::Creature>() != nullptr && Distance() > followDistance_) {
      Enter(kChase);
      return;
    }
  }
  const vrk::Behavior* child = GetNext();
  if (child == nullptr || !child->IsInactive()) return;
  if (state_ == kBirth) core3_->traversalHold = -1.0f;
  const bool failed = state_ == kChase && GotoCreature::GetFollowInfo(child).result == GotoCreature::kFailed;
  const int32_t next = AfterChild(state_, failed);
  if (next != state_) Enter(next);
}

bool Follow::HandleMessage(const vrk::CreatureMessage& message) {
  if (core3_ == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kScriptReleases:
      Enter(kChase);
      return true;
    case aimsg::kFollowTarget:
      if (const auto* notice = message.Payload<FollowTargetNotice>()) {
        if (notice->creature != nullptr) core3_->followTarget = notice->creature->GetWeakRef();
        else core3_->followTarget.Reset();
      }
      return true;
    default:
      return false;
  }
}

vrk::Behavior* FollowFactory(vrk::Creature*) { return new Follow; }

}  // namespace sp
