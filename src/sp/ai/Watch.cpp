#include "sp/ai/Watch.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/TopLevelAI.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

bool IsPresent(const vrk::Creature* c) {
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                             vrk::Creature::kUnbirthed | vrk::Creature::kSuspended;
  return c != nullptr && (c->GetStateWord() & kGone) == 0;
}

uint32_t RandomBelow(uint32_t n) { return static_cast<uint32_t>(AIRandom() * static_cast<float>(n)) % n; }

}  // namespace

vrk::String Watch::GetTypeName() const { return vrk::String("watch"); }

const char* Watch::IdleFor(int32_t side, uint32_t r) {
  if (side != 2) return "idle";
  switch (r % 5) {
    case 0:
    case 1:
      return "action_point";
    case 2:
      return "idle_fingers";
    default:
      return "idle";
  }
}

const char* Watch::IdleVarietyFor(int32_t side, uint32_t r) {
  if (side != 2) return "idle";
  static constexpr const char* kVariety[] = {"idle_fingers", "idle_hips",      "idle_look",
                                             "talk_normal",  "talk_confident", "talk_negative"};
  const uint32_t pick = r % 18;
  return pick < 6 ? kVariety[pick] : "idle";
}

void Watch::Initialise(const void* parameters) {
  const auto* p = static_cast<const WatchParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (p == nullptr || core == nullptr || GetOwner() == nullptr || !IsPresent(p->target)) {
    SetInactive();
    return;
  }
  target_ = p->target->GetWeakRef();
  duration_ = p->duration;
  mode_ = p->mode;
  elapsed_ = 0.0f;
  lookPoint_ = PositionOf(p->target);
  heardBarkDone_ = nextCheckArmed_ = looking_ = seen_ = facingReached_ = 0;
  checkTimer_ = 0.0f;
  const TopLevelAI* brain = TopLevelAI::Of(GetOwner());
  core->PlayNamedWithVariant(vrk::String(brain != nullptr && brain->GetSideFlag() != 0 ? "ready" : "idle"), 0, true);
  core->SetLookMode(0);
  vrk::GetDebugStream().Printf("AI %s: watches %s (mode %d)\n", GetOwner()->GetName().GetText(),
                               p->target->GetName().GetText(), mode_);
  SightCheck();
  if (!p->animation.IsEmpty()) core->Bark(p->animation.CStr(), true);
}

Watch::~Watch() {
  if (AICore* core = GetCore()) {
    core->ClearLook();
    core->SetLookMode(3);
  }
}

void Watch::StopLooking() {
  if (AICore* core = GetCore()) core->ClearLook();
  looking_ = 0;
}

void Watch::SightCheck() {
  AICore* core = GetCore();
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (target != nullptr) {
    if (vrk::CanSeeCreature(GetOwner(), target, nullptr, core->probe.get(), nullptr)) {
      if (looking_ == 0) {
        // The head follows the target.
        core->SetLookMode(1);
        vrk::GetDebugStream().Printf("AI %s: looks at %s\n", GetOwner()->GetName().GetText(),
                                     target->GetName().GetText());
      }
      looking_ = 1;
      seen_ = 1;
    } else if (looking_ != 0) {
      StopLooking();
    }
  }
  nextCheckArmed_ = 1;
  checkTimer_ = kCheckPeriod;
}

void Watch::PlayIdle() {
  AICore* core = GetCore();
  if (mode_ == kModeWatch) {
    const char* name = IdleFor(core->side, RandomBelow(5));
    core->PlayNamedWithVariant(vrk::String(name), 0, core->side != 2);
  } else if (mode_ == kModeHeard) {
    core->PlayNamedWithVariant(vrk::String("idle"), 0, true);
  }
}

void Watch::PlayIdleVariety() {
  if (mode_ != kModeWatch) return;
  AICore* core = GetCore();
  const char* name = IdleVarietyFor(core->side, RandomBelow(18));
  core->PlayNamedWithVariant(vrk::String(name), 0, core->side != 2);
}

void Watch::Process(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (!IsPresent(target)) {
    SetInactive();
    return;
  }
  core->Step(dt, nullptr, nullptr);
  // Between passes of the stance it fidgets.
  if (facingReached_ != 0 && (core->stepResult & 0x4) != 0) {
    if (AIRandom() < 0.5f) PlayIdle();
    else PlayIdleVariety();
  }
  elapsed_ += dt;
  if (elapsed_ > duration_) {
    if (mode_ == kModeHeard && seen_ == 0) core->Bark("hear_clear", false);
    vrk::GetDebugStream().Printf("AI %s: stops watching %s\n", owner->GetName().GetText(),
                                 target->GetName().GetText());
    SetInactive();
  }
  if (looking_ != 0) lookPoint_ = PositionOf(target);
  const float rate = SharedRangeData::Read(core->tune).turnRate;
  lastTurn_ = TurnTowardsPoint(owner, lookPoint_, dt, rate > 0.0f ? rate : core->GetTurnRate());
  if (lastTurn_ < kFacedTurn && facingReached_ == 0) {
    checkTimer_ = 0.0f;
    facingReached_ = 1;
  }
  checkTimer_ -= dt;
  if (checkTimer_ < 0.0f) {
    SightCheck();
    if (lastTurn_ < kBarkTurn && mode_ == kModeHeard && heardBarkDone_ == 0 && seen_ == 0) {
      core->Bark("hear", false);
      heardBarkDone_ = 1;
    }
  }
}

bool Watch::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive() && GetCore() != nullptr) Process(message.GetStep());
      return true;
    case aimsg::kEventNotice: {
      // A death of the watched creature ends the watch.
      const auto* event = message.Payload<game::GameEvent>();
      vrk::Creature* target = target_.Get<vrk::Creature>();
      if (event != nullptr && target != nullptr && event->creature.Get<vrk::Creature>() == target &&
          event->kind >= 1 && event->kind <= 4) {
        target_.Reset();
        SetInactive();
      }
      return false;
    }
    case aimsg::kScriptTakesOver:
      if (looking_ != 0) StopLooking();
      return true;
    default:
      return false;
  }
}

vrk::Behavior* WatchFactory(vrk::Creature*) { return new Watch; }

}  // namespace sp
