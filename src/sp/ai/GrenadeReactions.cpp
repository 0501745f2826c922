#include "sp/ai/GrenadeReactions.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/WorldSweep.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/Lob.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/variants/AITurnQueue.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kEscapeReach = 400.0f;
constexpr float kNodeSearchRadius = 200.0f;
constexpr uint16_t kReservedNode = 16;
constexpr uint32_t kProbeMask = 0x10000080;
// The kick's arc: spoiled by up to a fifth of its speed and 20 degrees of
// elevation and heading.
constexpr LobAccuracy kKickAccuracy{0.2f, 0.3490658f, 0.3490658f};
constexpr float kKickRaise = 11.0f;

bool Alive(const vrk::Creature* c) {
  return c != nullptr && !c->IsOutOfWorld() && (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) == 0;
}

// The thrower's side when it answers the side query.
bool SideOf(vrk::Creature* c, int32_t& side) {
  game::ItemKindQuery query;
  query.kind = 20;
  if (c == nullptr || !game::SendGameMessage(c, query)) return false;
  side = query.kind;
  return true;
}

float CrossZ(const vrk::Vector3& a, const vrk::Vector3& b) { return a.x * b.y - a.y * b.x; }

vrk::Vector3 FlatUnit(const vrk::Vector3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? vrk::Vector3(v.x / l, v.y / l, v.z / l) : vrk::Vector3();
}

}  // namespace

// ---- react_to_grenade ----

vrk::String ReactToGrenade::GetTypeName() const { return vrk::String("react_to_grenade"); }

vrk::Creature* ReactToGrenade::GetThrower() const { return thrower_.Get<vrk::Creature>(); }

float ReactToGrenade::PreferredDiveHeading(const vrk::Vector3& p, const vrk::Vector3& g, const vrk::Vector3& d) {
  const float heading = std::atan2(d.y, d.x);
  const vrk::Vector3 away = FlatUnit(vrk::Vector3(p.x - g.x, p.y - g.y, p.z - g.z));
  return WrapAngle(heading + (CrossZ(away, d) < 0.0f ? kPi * 0.5f : -kPi * 0.5f));
}

float ReactToGrenade::EscapeScore(const vrk::Vector3& node, const vrk::Vector3& grenade, const vrk::Vector3& direction,
                                  const vrk::Vector3& self, const vrk::Vector3* hostileThrower, bool preferredSide) {
  float score = SquaredDistance(node, grenade);
  if (hostileThrower != nullptr) {
    const float mine = SquaredDistance(self, *hostileThrower), there = SquaredDistance(node, *hostileThrower);
    if (there < mine) score += mine - there;
  }
  const vrk::Vector3 out(node.x - grenade.x, node.y - grenade.y, node.z - grenade.z);
  const float l2 = out.x * out.x + out.y * out.y + out.z * out.z;
  const float d2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  if (l2 > 0.0f && d2 > 0.0f) {
    const float dot = out.x * direction.x + out.y * direction.y + out.z * direction.z;
    const float c2 = dot * dot / (l2 * d2);
    if (c2 > 0.5f) score += 4.0f * (c2 - 0.5f) * score;
  }
  return preferredSide ? score * 0.5f : score;
}

void ReactToGrenade::Initialise(const void* parameters) {
  const auto* p = static_cast<const GrenadeReactionParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr || p->grenade == nullptr) {
    SetInactive();
    return;
  }
  grenade_ = p->grenade->GetWeakRef();
  if (p->thrower != nullptr) thrower_ = p->thrower->GetWeakRef();
  danger2_ = p->dangerRadiusSquared;
  direction_ = p->direction;
  escape_ = -1;
  timer_ = 0.0f;
  diesOnLanding_ = exploded_ = 0;
  state_ = kQueued;
  if (AITurnQueue* queue = AITurnQueue::Get()) queue->Push(GetOwner());
  GetCore()->Bark("grenade", true);
  vrk::GetDebugStream().Printf("AI %s: sees a grenade down near it\n", GetOwner()->GetName().GetText());
}

void ReactToGrenade::Play(const char* name, int32_t state) {
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol(name);
  play.loops = 1;
  SetState(&ActorPlayanimFactory, &play);
  state_ = state;
}

bool ReactToGrenade::TryDive(float preferred) {
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 here = PositionOf(owner);
  const vrk::Vector3 start(here.x, here.y, here.z + kProbeHeight);
  vrk::Vector3 end(start.x + kDiveProbe * std::cos(preferred), start.y + kDiveProbe * std::sin(preferred), start.z);
  vrk::CollideSphereAndWorld(start, end, kProbeRadius, owner, GetCore()->probe.get(), nullptr, kProbeMask, 2);
  if (!(SquaredDistance(start, end) > kDiveRoomSquared)) return false;
  vrk::Vector4 o = owner->GetOrientation();
  o.z = preferred;
  owner->SetOrientation(o);
  Play("dive", kDiving);
  vrk::GetDebugStream().Printf("AI %s: dives away from the grenade\n", owner->GetName().GetText());
  return true;
}

int16_t ReactToGrenade::FindEscapeNode(float preferred) const {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* grenade = grenade_.Get<vrk::Creature>();
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (db == nullptr || grenade == nullptr) return -1;
  const vrk::Vector3 here = PositionOf(owner), at = PositionOf(grenade);
  vrk::Array<int16_t> nearest(vrk::kMemAI);
  FindCandidateNodes(*db, nearest, here, 1, core->movementClass, false, kNodeSearchRadius);
  if (nearest.GetCount() == 0) return -1;
  const int16_t start = nearest[0];
  std::vector<FloodEntry> reached;
  FloodNodes(*db, start, std::sqrt(SquaredDistance(here, db->Node(start).Position())) + kEscapeReach,
             core->movementClass, reached);
  vrk::Creature* thrower = thrower_.Get<vrk::Creature>();
  int32_t side = 0;
  const bool hostile = Alive(thrower) && SideOf(thrower, side) && IsHostileSide(core->side, side);
  const vrk::Vector3 throwerAt = thrower != nullptr ? PositionOf(thrower) : vrk::Vector3();
  const vrk::Vector3 sideways(std::cos(preferred), std::sin(preferred), 0.0f);
  int16_t best = -1;
  float bestScore = FLT_MAX;
  for (const FloodEntry& e : reached) {
    const vrk::Vector3 node = db->Node(e.node).Position();
    if ((db->Node(e.node).flags & kReservedNode) != 0 || !(SquaredDistance(node, at) > danger2_)) continue;
    const bool preferredSide = (node.x - at.x) * sideways.x + (node.y - at.y) * sideways.y > 0.0f;
    const float score = EscapeScore(node, at, direction_, here, hostile ? &throwerAt : nullptr, preferredSide);
    if (score < bestScore) {
      bestScore = score;
      best = e.node;
    }
  }
  return best;
}

void ReactToGrenade::Decide() {
  vrk::Creature* owner = GetOwner();
  vrk::Creature* grenade = grenade_.Get<vrk::Creature>();
  const float preferred = PreferredDiveHeading(PositionOf(owner), PositionOf(grenade), direction_);
  if (TryDive(preferred)) return;
  escape_ = FindEscapeNode(preferred);
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (escape_ < 0 || db == nullptr) {
    Play("cower", kCowering);
    vrk::GetDebugStream().Printf("AI %s: cowers from the grenade\n", owner->GetName().GetText());
    return;
  }
  GotoPosParams go;
  go.core = GetCore();
  go.target = db->Node(escape_).Position();
  go.gait = vrk::Symbol("run");
  SetState(&GotoPosFactory, &go);
  state_ = kRunning;
  timer_ = (0.75f + AIRandom() * 0.75f) * 0.25f;
  vrk::GetDebugStream().Printf("AI %s: runs from the grenade to node %d\n", owner->GetName().GetText(), escape_);
}

void ReactToGrenade::Finish() {
  AICore* core = GetCore();
  vrk::Creature* thrower = thrower_.Get<vrk::Creature>();
  int32_t side = 0;
  if (Alive(thrower) && SideOf(thrower, side) && !game::DamageKindMatches(core->side, side)) {
    AIScriptEvent event;
    // The script refreshes the creature's senses when it takes the event.
    event.code = AIScriptEvent::kPerceived;
    event.subject = thrower->GetWeakRef();
    event.value = 5.0f;
    PostScriptEvent(GetOwner(), event);
  }
  state_ = kDone;
  SetInactive();
}

void ReactToGrenade::GettingReady() {
  state_ = kGettingReady;
  timer_ = (0.75f + AIRandom() * 0.5f) * 0.25f;
}

void ReactToGrenade::Process(float dt) {
  AICore* core = GetCore();
  timer_ = std::fmax(timer_ - dt, 0.0f);
  if (state_ == kWaiting) {
    if (exploded_ != 0 || !Alive(grenade_.Get<vrk::Creature>())) {
      Finish();
      return;
    }
    if (timer_ == 0.0f) Decide();
  } else if (state_ == kGettingReady && timer_ == 0.0f) {
    Play("getup_from_front", kGettingUp);
  }
  vrk::Behavior* child = GetNext();
  if (child == nullptr || !child->IsInactive()) return;
  switch (state_) {
    case kCowering:
    case kGettingUp:
    case kRunning:
      Finish();
      break;
    case kDiving:
      SetState(nullptr, nullptr);
      if (diesOnLanding_ != 0) {
        core->pools[1] = 0.0f;
        core->deathAnimation = vrk::String("death_prone");
        SetInactive();
      } else if (exploded_ != 0) {
        GettingReady();
      } else {
        state_ = kLying;
      }
      break;
    default:
      break;
  }
}

bool ReactToGrenade::Hit(const vrk::CreatureMessage& message) {
  const auto* hit = message.Payload<game::DamageInfo>();
  AICore* core = GetCore();
  if (hit == nullptr) return false;
  game::DamageInfo copy = *hit;
  vrk::Creature* grenade = grenade_.Get<vrk::Creature>();
  const float factor = core->tune.F(AIGrenadeTune::kOwnGrenadeFactor);
  const bool fromGrenade = grenade != nullptr && (copy.second.Get<vrk::Creature>() == grenade ||
                                                  copy.attacker.Get<vrk::Creature>() == grenade);
  if (fromGrenade && std::isfinite(factor) && std::fabs(factor - 1.0f) > 0.001f) copy.amount *= factor;
  switch (state_) {
    case kDiving:
      if (!(hit->amount < core->Health())) {
        if (core->killer.Get<vrk::Creature>() != hit->attacker.Get<vrk::Creature>()) core->killer = hit->attacker;
        diesOnLanding_ = 1;
        return true;
      }
      [[fallthrough]];
    case kLying:
    case kGettingReady:
      core->ApplyHit(copy);
      core->deathAnimation = vrk::String("death_prone");
      return true;
    default:
      return false;
  }
}

bool ReactToGrenade::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kPush:
      return state_ == kDiving || state_ == kLying || state_ == kGettingReady;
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
      if (state_ == kLying) GettingReady();
      return true;
    case aimsg::kGrenadeQueueAgain:
      if (timer_ == 0.0f && state_ != kDiving && state_ != kLying && state_ != kGettingReady && !IsInactive()) {
        if (AITurnQueue* queue = AITurnQueue::Get()) queue->Push(GetOwner());
      }
      return true;
    case aimsg::kGrenadeTurn:
      if (state_ == kQueued) {
        timer_ = GetCore()->tune.Bounded(AIGrenadeTune::kReactionDelay, 0.0f, 10.0f);
        state_ = kWaiting;
      }
      return true;
    default:
      return false;
  }
}

vrk::Creature* GetGrenadeThrower(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &ReactToGrenadeFactory
             ? static_cast<const ReactToGrenade*>(static_cast<const AIBehavior*>(behaviour))->GetThrower()
             : nullptr;
}

// ---- throw_grenade_back ----

vrk::String ThrowGrenadeBack::GetTypeName() const { return vrk::String("throw_grenade_back"); }

void ThrowGrenadeBack::Initialise(const void* parameters) {
  const auto* p = static_cast<const GrenadeReactionParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  state_ = kApproaching;
  kicked_ = 0;
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr || p->grenade == nullptr ||
      !Alive(p->thrower)) {
    SetInactive();
    return;
  }
  grenade_ = p->grenade->GetWeakRef();
  thrower_ = p->thrower->GetWeakRef();
  const vrk::Vector3 g = PositionOf(p->grenade), t = PositionOf(p->thrower);
  const vrk::Vector3 away = FlatUnit(vrk::Vector3(g.x - t.x, g.y - t.y, g.z - t.z));
  GotoPosParams go;
  go.core = GetCore();
  go.target = vrk::Vector3(g.x + away.x * p->approach, g.y + away.y * p->approach, g.z + away.z * p->approach);
  go.gait = vrk::Symbol("run");
  SetState(&GotoPosFactory, &go);
  vrk::GetDebugStream().Printf("AI %s: runs to kick the grenade back\n", GetOwner()->GetName().GetText());
}

void ThrowGrenadeBack::Process() {
  vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return;
  if (state_ == kKicking) {
    SetInactive();
    return;
  }
  vrk::Creature* owner = GetOwner();
  if (vrk::Creature* thrower = thrower_.Get<vrk::Creature>()) {
    const vrk::Vector3 here = PositionOf(owner), there = PositionOf(thrower);
    vrk::Vector4 o = owner->GetOrientation();
    o.z = std::atan2(there.y - here.y, there.x - here.x);
    owner->SetOrientation(o);
  }
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol("kick_grenade");
  play.loops = 1;
  SetState(&ActorPlayanimFactory, &play);
  state_ = kKicking;
}

void ThrowGrenadeBack::Kick() {
  if (kicked_ != 0) return;
  kicked_ = 1;
  vrk::Creature* grenade = grenade_.Get<vrk::Creature>();
  vrk::Creature* thrower = thrower_.Get<vrk::Creature>();
  if (grenade == nullptr || thrower == nullptr) return;
  const vrk::Vector3 from = PositionOf(grenade), t = PositionOf(thrower);
  const vrk::Vector3 to(t.x, t.y, t.z + kKickRaise);
  const float random[3] = {AIRandom() * 2.0f - 1.0f, AIRandom() * 2.0f - 1.0f, AIRandom() * 2.0f - 1.0f};
  const LobSolution arc = SolveLob(from, to, LobLaunchSpeed(kKickRange), GetOwner()->GetOrientation().z,
                                   kKickAccuracy, random, nullptr);
  if (!arc.found) return;
  game::PhysicalPropertiesQuery mass;
  if (!game::SendGameMessage(grenade, mass) || !(mass.mass < FLT_MAX)) return;
  game::AllowPush hold;
  hold.allowed = 1;
  game::SendGameMessage(grenade, hold);
  game::ImpulseMessage push;
  push.impulse = vrk::Vector4(arc.velocity.x * mass.mass, arc.velocity.y * mass.mass, arc.velocity.z * mass.mass, 0.0f);
  push.point = grenade->GetPosition();
  game::SendGameMessage(grenade, push);
  game::AllowPush release;
  release.allowed = 0;
  game::SendGameMessage(grenade, release);
  vrk::GetDebugStream().Printf("AI %s: kicks the grenade back at %s\n", GetOwner()->GetName().GetText(),
                               thrower->GetName().GetText());
}

bool ThrowGrenadeBack::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process();
      return true;
    case aimsg::kFireEvent:
      Kick();
      return true;
    case aimsg::kGrenadeAlert:
      if (auto* query = message.Payload<game::GrenadeThreatQuery>()) query->reaction = 0;
      return true;
    case aimsg::kGrenadeOutcome:
    case aimsg::kGrenadeTurn:
      return true;
    default:
      return false;
  }
}

vrk::Behavior* ReactToGrenadeFactory(vrk::Creature*) { return new ReactToGrenade; }
vrk::Behavior* ThrowGrenadeBackFactory(vrk::Creature*) { return new ThrowGrenadeBack; }

}  // namespace sp
