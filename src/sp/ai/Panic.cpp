#include "sp/ai/Panic.h"

#include <climits>
#include <cmath>

#include "anim/AnimFilter.h"
#include "anim/AnimationInst.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GrenadeReactions.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

vrk::Vector3 Where(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

// A panic roams far and never stands still of its own accord.
constexpr GuardSettings kPanicGuard{2000.0f, 0, 0, INT_MAX, INT_MAX, 0.5f};

void StartScaredGuard(AIBehavior& self, AICore* core, const GuardSettings& settings) {
  GuardParams guard;
  guard.core = core;
  guard.settings = &settings;
  guard.scared = 1;
  self.SetState(&GuardFactory, &guard);
}

}  // namespace

// ---- civilian_panic ----

vrk::String CivilianPanic::GetTypeName() const { return vrk::String("civilian_panic"); }

bool CivilianPanic::Alarming(int32_t kind, float distance, const uint8_t* bodySection) {
  switch (kind) {
    case 1: case 5: case 7: case 10: case 15: case 16: case 25: case 26:
      return distance < EventAlertRadius(kind, bodySection);
    default:
      return false;
  }
}

void CivilianPanic::Initialise(const void* parameters) {
  const auto* p = static_cast<const CivilianPanicParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  threat_ = p->threat;
  calm_ = 0.0f;
  ActorPlayanimParams cower;
  cower.core = GetCore();
  cower.name = vrk::Symbol("cower");
  cower.loops = 1;
  SetState(&ActorPlayanimFactory, &cower);
  vrk::GetDebugStream().Printf("AI %s: panics, cowers from %.0f,%.0f,%.0f\n", NameOf(GetOwner()), threat_.x,
                               threat_.y, threat_.z);
}

void CivilianPanic::Process(float dt) {
  AICore* core = GetCore();
  calm_ += dt;
  const vrk::Behavior* child = GetNext();
  if (child != nullptr && child->IsInactive()) {
    const vrk::BehaviorFactory done = AIClassOf(child);
    if (done == &ActorPlayanimFactory) {
      core->PlayNamed(vrk::String("idle"), 0);
      const vrk::Vector3 at = Where(GetOwner());
      ActorFaceParams away;
      away.core = core;
      away.heading = std::atan2(threat_.y - at.y, threat_.x - at.x) + 3.1415927f;
      const float rate = SharedRangeData::Read(core->tune).turnRate;
      away.turnRate = rate > 0.0f ? rate : core->GetTurnRate();
      SetState(&ActorFaceFactory, &away);
      vrk::GetDebugStream().Printf("AI %s: turns its back on the threat\n", NameOf(GetOwner()));
    } else if (done == &ActorFaceFactory) {
      const GuardSettings settings =
          GuardSettings::Read(core->tune.IsValid() ? core->tune.Block() + kGuardSetup : nullptr);
      StartScaredGuard(*this, core, settings);
      vrk::GetDebugStream().Printf("AI %s: runs about scared\n", NameOf(GetOwner()));
    }
    child = GetNext();
  }
  const vrk::BehaviorFactory now = AIClassOf(child);
  if (now == &ActorPlayanimFactory) {
    core->TurnTowards(dt, threat_);
  } else if (now == &GuardFactory && calm_ > kCalmAfter) {
    vrk::GetDebugStream().Printf("AI %s: calms down\n", NameOf(GetOwner()));
    SetInactive();
  }
}

bool CivilianPanic::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kEventNotice:
      if (const auto* event = message.Payload<game::GameEvent>()) {
        const vrk::Vector3 at = Where(GetOwner());
        const float dx = event->position.x - at.x, dy = event->position.y - at.y, dz = event->position.z - at.z;
        if (Alarming(event->kind, std::sqrt(dx * dx + dy * dy + dz * dz), core->Section(0))) calm_ = 0.0f;
      }
      return false;  // the other behaviours hear it too
    default:
      return false;
  }
}

// ---- panic ----

vrk::String Panic::GetTypeName() const { return vrk::String("panic"); }

void Panic::Initialise(const void* parameters) {
  const auto* p = static_cast<const PanicParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  timeLeft_ = p->duration;
  holds_ = 1;
  StartScaredGuard(*this, GetCore(), kPanicGuard);
  vrk::GetDebugStream().Printf("AI %s: panics for %.1f s\n", NameOf(GetOwner()), timeLeft_);
}

void Panic::Process(float dt) {
  if (holds_ == 0) {
    vrk::GetDebugStream().Printf("AI %s: stops panicking\n", NameOf(GetOwner()));
    SetInactive();
    return;
  }
  if (timeLeft_ > 0.0f) {
    timeLeft_ -= dt;
    if (timeLeft_ <= 0.0f) --holds_;
  }
}

bool Panic::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  if (core == nullptr) return false;
  const bool spreadBomb = core->tune.I(kHeldBySpreadBomb) == 1;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kHit:
      if (auto* hit = message.Payload<game::DamageInfo>()) core->ApplyHit(*hit);
      return true;
    case kSpreadBombHold:
      if (spreadBomb) ++holds_;
      return true;
    case kSpreadBombRelease:
      if (spreadBomb) --holds_;
      return true;
    default:
      return false;
  }
}

vrk::Behavior* CivilianPanicFactory(vrk::Creature*) { return new CivilianPanic; }
vrk::Behavior* PanicFactory(vrk::Creature*) { return new Panic; }

// ---- jump_on_grenade ----

vrk::String JumpOnGrenade::GetTypeName() const { return vrk::String("jump_on_grenade"); }

void JumpOnGrenade::Initialise(const void* parameters) {
  const auto* p = static_cast<const GrenadeReactionParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  vrk::Creature* grenade = p != nullptr ? p->grenade : nullptr;
  if (GetCore() == nullptr || GetOwner() == nullptr || grenade == nullptr) {
    SetInactive();
    return;
  }
  grenade_ = grenade->GetWeakRef();
  grenadePosition_ = Where(grenade);
  exploded_ = 0;
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 here = Where(owner);
  vrk::Vector4 o = owner->GetOrientation();
  o.z = std::atan2(grenadePosition_.y - here.y, grenadePosition_.x - here.x);
  owner->SetOrientation(o);
  step_ = kDiving;
  GetCore()->PlayNamed(vrk::String("dive"), 0);
  vrk::BoneTransform travel;
  if (const vrk::AnimationInst* animation = GetCore()->GetAnimation()) animation->GetRootMotion(travel);
  diveScale_ = DiveScale(here, grenadePosition_, travel.translation.x);
  vrk::GetDebugStream().Printf("AI %s: dives onto the grenade (root motion x %.2f)\n", NameOf(owner), diveScale_);
}

float JumpOnGrenade::DiveScale(const vrk::Vector3& from, const vrk::Vector3& grenade, float travel) {
  const float distance = std::hypot(grenade.x - from.x, grenade.y - from.y);
  const float scale = distance / travel;
  return travel != 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

vrk::Vector3 JumpOnGrenade::ScaledStep(const vrk::Vector3& before, const vrk::Vector3& after, float scale) {
  return vrk::Vector3(before.x + (after.x - before.x) * scale, before.y + (after.y - before.y) * scale,
                      before.z + (after.z - before.z) * scale);
}

void JumpOnGrenade::Die() {
  AICore* core = GetCore();
  core->pools[1] = 0.0f;
  core->deathAnimation = vrk::String("death_prone");
  SetInactive();
}

void JumpOnGrenade::Process(float dt) {
  AICore* core = GetCore();
  vrk::Creature* grenade = grenade_.Get<vrk::Creature>();
  if (grenade != nullptr) grenadePosition_ = Where(grenade);
  bool done = false;
  switch (step_) {
    case kDiving: {
      vrk::Creature* owner = GetOwner();
      const vrk::Vector3 before = Where(owner);
      const bool ended = core->MoveStep(dt, nullptr);
      if (diveScale_ != 1.0f) {
        const vrk::Vector3 to = ScaledStep(before, Where(owner), diveScale_);
        owner->SetPosition(vrk::Vector4(to.x, to.y, to.z, 1.0f));
      }
      vrk::Behavior* child = GetNext();
      done = ended || (child != nullptr && child->IsInactive());
      break;
    }
    case kLying:
      done = exploded_ != 0;
      break;
    case kLingering:
      timer_ -= dt;
      if (timer_ < 0.0f) SetInactive();
      done = exploded_ != 0;
      break;
    default: {
      vrk::Behavior* child = GetNext();
      done = child != nullptr && child->IsInactive();
      break;
    }
  }
  if (!done) return;
  if (step_ == kDiving) {
    if (grenade != nullptr) {
      const vrk::Vector3 node = GetOwner()->GetNodePosition(kCoverNode, nullptr);
      const float dx = grenadePosition_.x - node.x, dy = grenadePosition_.y - node.y,
                  dz = grenadePosition_.z - node.z;
      if (dx * dx + dy * dy + dz * dz < kCoverSquared) {
        uint32_t none = 0;
        grenade->SendMessage(vrk::CreatureMessage(aimsg::kGrenadeCovered, 0, &none));
        vrk::GetDebugStream().Printf("AI %s: covers the grenade\n", NameOf(GetOwner()));
      }
    }
    if (exploded_ != 0) {
      Die();
    } else if (grenade != nullptr) {
      step_ = kLying;
    } else {
      step_ = kLingering;
      timer_ = kLinger;
    }
  } else if (step_ == kLying && exploded_ != 0) {
    Die();
  }
}

bool JumpOnGrenade::Hit(const vrk::CreatureMessage& message) {
  auto* hit = message.Payload<game::DamageInfo>();
  AICore* core = GetCore();
  if (hit == nullptr || (step_ != kDiving && step_ != kLying)) return false;
  if (step_ == kDiving && !(hit->amount < core->Health())) {
    // Lethal: it dies when the dive ends.
    if (core->killer.Get<vrk::Creature>() != hit->attacker.Get<vrk::Creature>()) core->killer = hit->attacker;
    exploded_ = 1;
    return true;
  }
  core->ApplyHit(*hit);
  core->deathAnimation = vrk::String("death_prone");
  return true;
}

bool JumpOnGrenade::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kPush:
      return true;  // not pushed while it smothers the grenade
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kGrenadeAlert:
      if (auto* query = message.Payload<game::GrenadeThreatQuery>()) query->reaction = 0;
      return true;
    case aimsg::kHit:
      return !IsInactive() && Hit(message);
    case aimsg::kGrenadeOutcome:
      exploded_ = 1;
      return true;
    case aimsg::kGrenadeTurn:
      return true;
    default:
      return false;
  }
}

vrk::Behavior* JumpOnGrenadeFactory(vrk::Creature*) { return new JumpOnGrenade; }

}  // namespace sp
