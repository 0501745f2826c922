#include "sp/ai/ReactToVehicle.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/WorldSweep.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "game/objects/GameMessages.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "game/vehicles/VehicleWarnings.h"
#include "sp/ai/AICore.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/ScriptEvents.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kLookHeight = 20.0f;
constexpr float kConeCosine = 0.70710678f;  // 45 degrees either side
constexpr float kNodeSearchRadius = 200.0f;
constexpr int32_t kPlayerSides[] = {12, 13};

float Flat2(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float Unit2(vrk::Vector3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y);
  if (l > 0.0f) v = vrk::Vector3(v.x / l, v.y / l, 0.0f);
  return l;
}

}  // namespace

vrk::String ReactToVehicle::GetTypeName() const { return vrk::String("react_to_vehicle"); }

int32_t ReactToVehicle::MoveFor(float r, int32_t state) {
  if (r < kDiveTime) return kDiving;
  return state == kRunning || r < kRunTime ? kRunning : kWalking;
}

int32_t ReactToVehicle::SideOf(const vrk::Vector3& p, const vrk::Vector3& u, const vrk::Vector3& q) {
  const float cross = u.x * (q.y - p.y) - u.y * (q.x - p.x);
  return cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
}

void ReactToVehicle::Initialise(const void* parameters) {
  const auto* p = static_cast<const ReactToVehicleParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr || p->vehicle == nullptr) {
    SetInactive();
    return;
  }
  vehicle_ = p->vehicle->GetWeakRef();
  state_ = kNone;
  vrk::Vector3 u = p->velocity;
  const float speed = Unit2(u);
  Decide(p->vehicle, PositionOf(p->vehicle), u, speed * speed);
}

void ReactToVehicle::Play(const char* name, int32_t state) {
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol(name);
  play.loops = 1;
  SetState(&ActorPlayanimFactory, &play);
  state_ = state;
}

bool ReactToVehicle::TryDive(const vrk::Vector3& position, const vrk::Vector3& direction) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 here = PositionOf(owner);
  const float heading = std::atan2(direction.y, direction.x);
  const float reach = core->tune.Bounded(AITuneOffset::kSections[0] + AIBodyOffset::kDiveDistance, 0.0f, 10000.0f);
  const float clearance = core->tune.Bounded(AITuneOffset::kSections[0] + AIBodyOffset::kDiveClearance, 0.0f, 10000.0f);
  // Only the creature's own side of the vehicle's line.
  const int32_t side = SideOf(position, direction, here) >= 0 ? 1 : -1;
  const float away = WrapAngle(heading + static_cast<float>(side) * kPi * 0.5f);
  const vrk::Vector3 start(here.x, here.y, here.z + kLookHeight);
  vrk::Vector3 end(start.x + reach * std::cos(away), start.y + reach * std::sin(away), start.z);
  vrk::CollideLineSegmentAndWorld(start, end, owner, core->probe.get(), nullptr, 0x10000080, 2);
  const float free = std::sqrt(Flat2(start, end));
  if (!(free > clearance)) return false;
  vrk::Vector4 o = owner->GetOrientation();
  o.z = away;
  owner->SetOrientation(o);
  Play("dive", kDiving);
  vrk::GetDebugStream().Printf("AI %s: dives aside\n", owner->GetName().GetText());
  return true;
}

int16_t ReactToVehicle::ChooseFleeNode(const vrk::Vector3& position, const vrk::Vector3& direction) const {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (db == nullptr) return -1;
  const vrk::Vector3 here = PositionOf(owner);
  vrk::Array<int16_t> nearest(vrk::kMemAI);
  FindCandidateNodes(*db, nearest, here, 1, core->movementClass, false, kNodeSearchRadius);
  if (nearest.GetCount() == 0) return -1;
  const int16_t start = nearest[0];
  const float reach = core->tune.Bounded(AITuneOffset::kSections[0] + AIBodyOffset::kFleeDistance, 0.0f, 10000.0f) +
                      std::sqrt(Flat2(here, db->Node(start).Position()));
  std::vector<FloodEntry> reached;
  FloodNodes(*db, start, reach, core->movementClass, reached);
  const int32_t side = SideOf(position, direction, here);
  int16_t best = -1;
  float bestScore = -FLT_MAX;
  for (const FloodEntry& e : reached) {
    const vrk::Vector3 at = db->Node(e.node).Position();
    if (side != 0 && SideOf(position, direction, at) != side) continue;
    // Far from the vehicle's line scores; the cone ahead of it does not;
    // the walk there costs a little.
    const vrk::Vector3 to(at.x - position.x, at.y - position.y, 0.0f);
    const float along = to.x * direction.x + to.y * direction.y;
    const float across = std::fabs(to.x * direction.y - to.y * direction.x);
    float score = across - 0.25f * e.cost;
    const float length = std::sqrt(to.x * to.x + to.y * to.y);
    if (length > 0.0f && along / length > kConeCosine) score -= kConePenalty;
    if (score > bestScore) {
      bestScore = score;
      best = e.node;
    }
  }
  return best;
}

void ReactToVehicle::Decide(vrk::Creature* vehicle, const vrk::Vector3& position, const vrk::Vector3& direction,
                            float speed2) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 here = PositionOf(owner);
  const float d2 = Flat2(here, position) + (here.z - position.z) * (here.z - position.z);
  const float r = speed2 > 0.0f ? d2 / speed2 : FLT_MAX;
  const int32_t move = MoveFor(r, state_);
  if (move == kDiving) {
    if (!TryDive(position, direction) && state_ >= kWalking) {
      Play("cower", kCowering);
      vrk::GetDebugStream().Printf("AI %s: cowers\n", owner->GetName().GetText());
    }
    game::ItemKindQuery side;
    game::SendGameMessage(vehicle, side);
    const bool ours = side.kind == kPlayerSides[0] || side.kind == kPlayerSides[1];
    core->Bark(ours ? "dodge" : "incoming", false);
    return;
  }
  const bool run = move == kRunning;
  fleeNode_ = ChooseFleeNode(position, direction);
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (fleeNode_ < 0 || db == nullptr) {
    Play("cower", kCowering);
    vrk::GetDebugStream().Printf("AI %s: cowers\n", owner->GetName().GetText());
    return;
  }
  GotoPosParams go;
  go.core = core;
  go.target = db->Node(fleeNode_).Position();
  go.gait = vrk::Symbol(run ? "run" : "walk");
  go.partialAccept = 60.0f;
  SetState(&GotoPosFactory, &go);
  redecideDelay_ = 0.25f + 0.75f * AIRandom();
  state_ = run ? kRunning : kWalking;
  vrk::GetDebugStream().Printf("AI %s: %s out of the way of %s to %.1f,%.1f,%.1f\n", owner->GetName().GetText(),
                               run ? "runs" : "walks", vehicle->GetName().GetText(), go.target.x, go.target.y,
                               go.target.z);
}

void ReactToVehicle::Report() {
  vrk::Creature* vehicle = vehicle_.Get<vrk::Creature>();
  AIScriptEvent event;
  event.code = AIScriptEvent::kVehiclePassed;
  if (vehicle != nullptr) event.subject = vehicle->GetWeakRef();
  event.integer = 5;
  PostScriptEvent(GetOwner(), event);
  state_ = kReported;
  vrk::GetDebugStream().Printf("AI %s: reports %s passed\n", GetOwner()->GetName().GetText(),
                               vehicle != nullptr ? vehicle->GetName().GetText() : "a vehicle");
  SetInactive();
}

void ReactToVehicle::Update(float dt) {
  if (state_ == kRunning || state_ == kWalking) redecideDelay_ = redecideDelay_ > dt ? redecideDelay_ - dt : 0.0f;
  vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return;
  switch (state_) {
    case kRunning:
    case kWalking:
    case kGettingUp: {
      vrk::Creature* vehicle = vehicle_.Get<vrk::Creature>();
      if (vehicle != nullptr && !vehicle->IsOutOfWorld()) Report();
      else Play("search_look", kLookingRound);
      break;
    }
    case kDiving:
      Play("getup_from_front", kGettingUp);
      break;
    default:
      SetInactive();
      break;
  }
}

bool ReactToVehicle::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Update(message.GetStep());
      return true;
    case aimsg::kVehicleComing: {
      const auto* coming = message.Payload<VehicleComing>();
      if (coming != nullptr && coming->vehicle != nullptr && redecideDelay_ == 0.0f && state_ != kDiving &&
          GetCore() != nullptr && !IsInactive()) {
        vrk::Vector3 u = coming->velocity;
        const float speed = Unit2(u);
        Decide(coming->vehicle, PositionOf(coming->vehicle), u, speed * speed);
      }
      return true;
    }
    default:
      return false;
  }
}

int32_t WarnCreaturesOfVehicle(vrk::Creature* vehicle, const vrk::Vector3& velocity, float halfAngle, uint8_t flag,
                               float passed) {
  if (vehicle == nullptr) return 0;
  vrk::Vector3 u = velocity;
  if (!(Unit2(u) > 0.0f)) return 0;
  const vrk::Vector3 from = PositionOf(vehicle);
  const float cosine = std::cos(halfAngle);
  VehicleComing coming;
  coming.vehicle = vehicle;
  coming.velocity = velocity;
  coming.flag = flag;
  coming.passed = passed;
  int32_t warned = 0;
  for (vrk::Creature* c : vrk::GetActiveCreatures()) {
    if (c == vehicle || !IsAICreature(c)) continue;
    const vrk::Vector3 at = PositionOf(c);
    const float d2 = Flat2(at, from);
    if (!(d2 < ReactToVehicle::kWarnRangeSquared) || !(d2 > 0.0f)) continue;
    const float d = std::sqrt(d2);
    if ((u.x * (at.x - from.x) + u.y * (at.y - from.y)) / d < cosine) continue;
    c->SendMessage(vrk::CreatureMessage(VehicleComing::kId, VehicleComing::kMode, &coming));
    ++warned;
  }
  return warned;
}

vrk::Behavior* ReactToVehicleFactory(vrk::Creature*) { return new ReactToVehicle; }

void InstallVehicleWarning() {
  game::SetVehicleWarning([](vrk::Creature* vehicle, const vrk::Vector3& velocity) {
    WarnCreaturesOfVehicle(vehicle, velocity, kPi * 0.25f, 0, 0.0f);
  });
}

}  // namespace sp
