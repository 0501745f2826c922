#include "sp/ai/GotoCreature.h"

#include <cmath>

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanPath.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/GotoPos.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr uint16_t kReserved = 0x10;
constexpr float kSightInterval = 0.125f;
constexpr float kLoseAfter = 0.5f;
constexpr float kLoseDistanceSquared = 14400.0f;
constexpr float kFollowLostFor = 0.25f;
constexpr float kFollowLostWithin = 60.0f;
constexpr float kRepathInterval = 0.25f;
constexpr float kRepathMoved = 200.0f;
constexpr float kLeadTime = 0.33f;
constexpr float kLeadCap = 24.0f;
constexpr float kSteeper = 0.7853982f;
constexpr float kTogether = 12.0f;

bool InWorld(const vrk::Creature* c) {
  return c != nullptr && !c->IsOutOfWorld();
}

void Reserve(PlanNodeDatabase* db, int16_t node, bool on) {
  if (db == nullptr || node < 0 || node >= db->GetNodeCount()) return;
  const uint16_t flags = db->GetFlags(node);
  db->SetFlags(node, static_cast<uint16_t>(on ? flags | kReserved : flags & ~kReserved));
}

// The free plan node nearest to the point within radius, else -1.
int16_t NodeNear(PlanNodeDatabase* db, const vrk::Vector3& at, int32_t bodyKind, float radius) {
  if (db == nullptr || !(radius > 0.0f)) return -1;
  vrk::Array<int16_t> nearest(vrk::kMemAI);
  FindCandidateNodes(*db, nearest, at, 1, bodyKind, true, radius);
  return nearest.GetCount() > 0 ? nearest[0] : -1;
}

}  // namespace

vrk::String GotoCreature::GetTypeName() const { return vrk::String("gotocreature"); }

FollowInfo GotoCreature::GetFollowInfo(const vrk::Behavior* behaviour) {
  FollowInfo info;
  if (AIClassOf(behaviour) != &GotoCreatureFactory) return info;
  const auto* go = static_cast<const GotoCreature*>(behaviour);
  info.result = go->result_;
  info.goal = go->goal_;
  const vrk::Vector3 d(go->lastSeen_.x - go->goal_.x, go->lastSeen_.y - go->goal_.y, go->lastSeen_.z - go->goal_.z);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (Distance(go->goal_, go->targetPosition_) < kTogether && length < kTogether) return info;
  if (length > 0.0f) info.towardsTarget = vrk::Vector3(d.x / length, d.y / length, d.z / length);
  return info;
}

void GotoCreature::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoCreatureParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr || p->target == nullptr) {
    result_ = kFailed;
    SetInactive();
    return;
  }
  target_ = p->target->GetWeakRef();
  flags_ = p->flags;
  nearDistance_ = p->nearDistance;
  gait_ = p->gait;
  sightParameter_ = p->sightParameter;
  lastSeen_ = goal_ = targetPosition_ = aimedAt_ = p->targetAtStart;
  CheckSight(0.0f);
  DropToGround(goal_, owner, core->probe.get());
  vrk::GetDebugStream().Printf("AI %s: goes to %s\n", owner->GetName().GetText(), p->target->GetName().GetText());
  if (Distance(PositionOf(owner), goal_) > nearDistance_) {
    if (!StartWalking()) End(kFailed);
    return;
  }
  End(result_);
}

bool GotoCreature::StartWalking() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  const int16_t node = NodeNear(db, goal_, core->movementClass, nearDistance_);
  if (node < 0) return false;
  Reserve(db, reservedNode_, false);
  reservedNode_ = node;
  Reserve(db, node, true);
  goal_ = db->Node(node).Position();
  aimedAt_ = targetPosition_;
  GotoPosParams go;
  go.core = core;
  go.target = goal_;
  go.gait = gait_;
  go.partialAccept = 60.0f;
  go.keepTarget = 1;
  go.stayInZones = 1;
  go.settleAtEnd = 1;
  vrk::Behavior* walk = SetState(&GotoPosFactory, &go);
  return walk != nullptr && !(walk->IsInactive() && GotoPos::GetStatus(walk) == GotoPos::kFailed);
}

void GotoCreature::CheckSight(float dt) {
  if ((flags_ & kFollowBySight) == 0) return;
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = target_.Get<vrk::Creature>();
  sightTimer_ += dt;
  if (sightTimer_ > kSightInterval) {
    sightTimer_ = 0.0f;
    const bool seen = target != nullptr && vrk::CheckLineOfSightNow(owner, target, GetCore()->probe.get(), result_ != kReached);
    visible_ = seen ? 1 : 0;
    if (seen) {
      lastSeen_ = PositionOf(target);
      unseenTime_ = 0.0f;
    }
  }
  if (visible_ == 0) {
    unseenTime_ += dt;
    const vrk::Vector3 here = PositionOf(owner);
    const float dx = here.x - lastSeen_.x, dy = here.y - lastSeen_.y, dz = here.z - lastSeen_.z;
    if (result_ == kReached && (unseenTime_ > kLoseAfter || dx * dx + dy * dy + dz * dz > kLoseDistanceSquared)) {
      result_ = kLost;
      vrk::GetDebugStream().Printf("AI %s: loses sight of %s on its way\n", owner->GetName().GetText(),
                                   target != nullptr ? target->GetName().GetText() : "");
    }
  } else if (result_ == kLost) {
    result_ = kReached;
  }
}

void GotoCreature::Repath() {
  vrk::Creature* owner = GetOwner();
  vrk::Creature* target = target_.Get<vrk::Creature>();
  vrk::Behavior* child = GetNext();
  if (Distance(targetPosition_, aimedAt_) <= kRepathMoved || !AICore::CanInterruptChildren(this)) return;
  // Lead the target by where it is heading.
  vrk::Vector3 lead(targetPosition_.x - aimedAt_.x, targetPosition_.y - aimedAt_.y, 0.0f);
  const float leadLength = std::sqrt(lead.x * lead.x + lead.y * lead.y) * kLeadTime;
  vrk::Vector3 point = targetPosition_;
  if (leadLength > 0.0f) {
    const float scale = std::fmin(leadLength, kLeadCap) / (leadLength / kLeadTime);
    point = vrk::Vector3(point.x + lead.x * scale, point.y + lead.y * scale, point.z);
  }
  if (!(Distance(PositionOf(owner), point) > nearDistance_) || AIClassOf(child) != &GotoPosFactory) return;
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  const int16_t node = NodeNear(db, point, GetCore()->movementClass, nearDistance_);
  aimedAt_ = targetPosition_;
  if (node >= 0 && node != reservedNode_) {
    Reserve(db, reservedNode_, false);
    reservedNode_ = node;
    Reserve(db, node, true);
    goal_ = db->Node(node).Position();
    static_cast<GotoPos*>(child)->Retarget(goal_);
    vrk::GetDebugStream().Printf("AI %s: follows %s to %.1f,%.1f,%.1f\n", owner->GetName().GetText(),
                                 target != nullptr ? target->GetName().GetText() : "", goal_.x, goal_.y, goal_.z);
  }
  if (GotoPos::GetPath(child) == nullptr) End(kFailed);
}

bool GotoCreature::TooSteep() const {
  const vrk::Vector3 here = PositionOf(GetOwner());
  if (!(targetPosition_.z > here.z)) return false;
  auto elevation = [&here](const vrk::Vector3& to) {
    const float flat = std::sqrt((to.x - here.x) * (to.x - here.x) + (to.y - here.y) * (to.y - here.y));
    return std::atan2(to.z - here.z, flat);
  };
  return elevation(targetPosition_) - elevation(goal_) > kSteeper;
}

void GotoCreature::Update(float dt) {
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (!InWorld(target)) {
    SetInactive();
    return;
  }
  CheckSight(dt);
  if (result_ == kReached) {
    targetPosition_ = PositionOf(target);
    lostTime_ = 0.0f;
  } else {
    lostTime_ += dt;
    if (lostTime_ < kFollowLostFor && Distance(PositionOf(GetOwner()), goal_) < kFollowLostWithin) {
      targetPosition_ = PositionOf(target);
    }
  }
  repathTimer_ += dt;
  if (repathTimer_ > kRepathInterval) {
    repathTimer_ = 0.0f;
    Repath();
    if (IsInactive()) return;
  }
  climbTimer_ = climbTimer_ == FLT_MAX ? 0.0f : climbTimer_ + dt;
  if (climbTimer_ > kRepathInterval) {
    climbTimer_ = 0.0f;
    if (AICore::CanInterruptChildren(this) && TooSteep()) {
      End(kFailed);
      return;
    }
  }
  vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return;
  End(GotoPos::GetStatus(child) == GotoPos::kUnderWay ? result_ : kFailed);
}

void GotoCreature::End(int32_t result) {
  result_ = result;
  vrk::Creature* target = target_.Get<vrk::Creature>();
  static constexpr const char* kHow[] = {"reaches", "has lost", "cannot reach"};
  vrk::GetDebugStream().Printf("AI %s: %s %s\n", GetOwner()->GetName().GetText(), kHow[result],
                               target != nullptr ? target->GetName().GetText() : "its target");
  SetInactive();
}

bool GotoCreature::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Update(message.GetStep());
      return true;
    default:
      return false;
  }
}

void GotoCreature::Shutdown() {
  Reserve(GetCreaturePlanRegion(GetOwner()), reservedNode_, false);
  reservedNode_ = -1;
}

vrk::Behavior* GotoCreatureFactory(vrk::Creature*) { return new GotoCreature; }

}  // namespace sp
