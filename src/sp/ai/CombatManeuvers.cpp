#include "sp/ai/CombatManeuvers.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "foundation/DebugOutput.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/SharedRangeData.h"
#include "world/creatures/Creature.h"

namespace sp {

vrk::String RangeCombatRetreat::GetTypeName() const { return vrk::String("rangecombat_retreat"); }

void RangeCombatRetreat::Play(const char* name, int32_t step) {
  GetCore()->PlayNamed(vrk::String(name), 0);
  step_ = step;
}

void RangeCombatRetreat::Initialise(const void* parameters) {
  const auto* p = static_cast<const RetreatParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr || p->threat == nullptr) {
    SetInactive();
    return;
  }
  threat_ = p->threat->GetWeakRef();
  safeDistance_ = p->safeDistance;
  vrk::GetDebugStream().Printf("AI %s: retreats from %s\n", GetOwner()->GetName().GetText(),
                               p->threat->GetName().GetText());
  Play("retreat", kBack);
}

void RangeCombatRetreat::Process(float dt) {
  AICore& core = *GetCore();
  bool blocked = false;
  const bool ended = core.MoveStep(dt, &blocked);
  switch (step_) {
    case kBack:
      if (blocked) {
        if ((std::rand() & 1) != 0) {
          Play("right", kRight);
        } else {
          Play("left", kLeft);
        }
      }
      break;
    case kLeft:
      if (blocked) {
        Play("right", kRight);
      } else if (ended) {
        Play("retreat", kBack);
      }
      break;
    default:
      if (blocked) {
        Play("left", kLeft);
      } else if (ended) {
        Play("retreat", kBack);
      }
      break;
  }
  vrk::Creature* threat = threat_.Get<vrk::Creature>();
  if (threat == nullptr) {
    SetInactive();
    return;
  }
  const vrk::Vector3 a = PositionOf(GetOwner()), b = PositionOf(threat);
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance > safeDistance_) {
    vrk::GetDebugStream().Printf("AI %s: is clear of %s at %.0f\n", GetOwner()->GetName().GetText(),
                                 threat->GetName().GetText(), distance);
    SetInactive();
  }
  TurnTowardsPoint(GetOwner(), b, dt, core.GetTurnRate());
}

bool RangeCombatRetreat::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  if (message.GetId() != aimsg::kProcess) return false;
  if (!IsInactive()) Process(message.GetStep());
  return true;
}

// ---------------------------------------------------------------------------
// maneuver_to_pos

namespace {

constexpr float kQuarterTurn = 0.7853982f;
constexpr float kThreeQuarterTurn = 2.3561945f;
constexpr float kHalfTurn = 1.5707964f;
constexpr float kPi = 3.1415927f;
// gotopos stops on the point and accepts a route that ends within 60 of it.
constexpr float kStopShort = 0.0f;
constexpr float kPartialAccept = 60.0f;

float RangeWord(const AITune& tune, uint32_t offset) {
  return tune.Bounded(AITuneOffset::kSections[2] + offset, 0.0f, 1.0e5f);
}

bool IsGotoPos(const vrk::Behavior* b) { return b != nullptr && AIClassOf(b) == &GotoPosFactory; }

}  // namespace

const char* ManeuverGait(float d2, float runDistance, float angle, int32_t sideStyle, int32_t alwaysRun,
                         int32_t movementClass) {
  const char* byDistance = d2 > runDistance * runDistance ? "run" : "hunt";
  if (alwaysRun == 1) return "run";
  const float a = std::fabs(angle);
  if (movementClass == 1) return a > kHalfTurn ? "retreat" : byDistance;
  if (a < kQuarterTurn) return byDistance;
  if (a <= kThreeQuarterTurn) {
    if (sideStyle == 0) return angle > 0.0f ? "step_left_loop" : "step_right_loop";
    return angle > 0.0f ? "run_left_loop" : "run_right_loop";
  }
  return "retreat";
}

float AvoidancePlanner::NodeExtraCost(const vrk::Vector3& p) const {
  const float dx = p.x - centre_.x, dy = p.y - centre_.y, dz = p.z - centre_.z;
  if (!(dx * dx + dy * dy + dz * dz < radiusSquared_)) return 0.0f;
  return forbid_ != 0 ? 3.4028235e38f : kInsideCost;
}

ManeuverToPos::~ManeuverToPos() { delete planner_; }

vrk::String ManeuverToPos::GetTypeName() const { return vrk::String("maneuver_to_pos"); }

void ManeuverToPos::Initialise(const void* parameters) {
  const auto* p = static_cast<const ManeuverToPosParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (p == nullptr || core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  const AITune& tune = core->tune;
  const vrk::Vector3 at = PositionOf(GetOwner());
  const float dx = p->destination.x - at.x, dy = p->destination.y - at.y, dz = p->destination.z - at.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  const float arrival = RangeWord(tune, RangeDataOffset::kArrivalDistance);
  if (d2 <= arrival * arrival) {
    result_ = kAlreadyThere;
    SetInactive();
    return;
  }
  if (p->avoid != nullptr) avoid_ = p->avoid->GetWeakRef();
  const float angle = WrapAngle(std::atan2(dy, dx) - GetOwner()->GetOrientation().z);
  const float run = RangeWord(tune, RangeDataOffset::kRunDistance);
  const int32_t alwaysRun = tune.I(AITuneOffset::kSections[2] + RangeDataOffset::kAlwaysRun);
  const char* gait = ManeuverGait(d2, run, angle, p->sideStyle, alwaysRun, core->movementClass);
  // A class without the side or backing gait walks or runs there facing
  // its way.
  if (!core->HasAnimation(vrk::String(gait))) gait = d2 > run * run ? "run" : "hunt";
  gait_ = vrk::Symbol(gait);
  const vrk::Vector3 centre = p->avoid != nullptr ? PositionOf(p->avoid) : at;
  const float r2 = p->avoid != nullptr ? p->avoidRadius * p->avoidRadius : 0.0f;
  planner_ = new AvoidancePlanner(tune, centre, r2, false);
  vrk::GetDebugStream().Printf("AI %s: maneuvers to %.0f,%.0f (%s)\n", GetOwner()->GetName().GetText(),
                               p->destination.x, p->destination.y, gait_.GetText());
  GotoPosParams go;
  go.core = core;
  go.target = p->destination;
  go.gait = gait_;
  go.stopShort = kStopShort;
  go.partialAccept = kPartialAccept;
  go.planner = planner_;
  go.planFlags = p->planFlags;
  // Backing and side gaits keep the body turned from the way it goes.
  const std::string_view g(gait);
  go.headingOffset = g == "retreat"                                   ? kPi
                     : g == "step_left_loop" || g == "run_left_loop"   ? -kHalfTurn
                     : g == "step_right_loop" || g == "run_right_loop" ? kHalfTurn
                                                                       : 0.0f;
  SetState(&GotoPosFactory, &go);
}

void ManeuverToPos::Process() {
  const vrk::Behavior* child = GetNext();
  if (IsGotoPos(child) && child->IsInactive()) {
    result_ = kMoved;
    SetInactive();
  }
}

void ManeuverToPos::Shutdown() {
  // The route's child goes first: it plans with the filter to the end.
  SetState(nullptr, nullptr);
  delete planner_;
  planner_ = nullptr;
  avoid_.Reset();
}

bool ManeuverToPos::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr || message.GetId() != aimsg::kProcess) return false;
  if (!IsInactive()) Process();
  return true;
}

int32_t ManeuverToPos::GetResult(const vrk::Behavior* behaviour) {
  if (AIClassOf(behaviour) != &ManeuverToPosFactory) return kNotManeuver;
  return static_cast<const ManeuverToPos*>(static_cast<const AIBehavior*>(behaviour))->result_;
}

// ---------------------------------------------------------------------------
// maneuver_to_line_of_fire

vrk::String ManeuverToLineOfFire::GetTypeName() const { return vrk::String("maneuver_to_line_of_fire"); }

void ManeuverToLineOfFire::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  started_ = 0;
  AICore* core = GetCore();
  vrk::Creature* target = core != nullptr ? core->GetTarget() : nullptr;
  if (target != nullptr && GetOwner() != nullptr && core->IsWithinLeash(PositionOf(target))) {
    GotoPosParams go;
    go.core = core;
    go.target = PositionOf(target);
    go.gait = vrk::Symbol("run");
    go.stopShort = kStopShort;
    go.partialAccept = kPartialAccept;
    vrk::Behavior* child = SetState(&GotoPosFactory, &go);
    started_ = child != nullptr && GotoPos::GetStatus(child) != GotoPos::kFailed ? 1 : 0;
  }
  if (started_ == 0) {
    SetInactive();
    return;
  }
  vrk::GetDebugStream().Printf("AI %s: runs for a line of fire on %s\n", GetOwner()->GetName().GetText(),
                               target->GetName().GetText());
}

void ManeuverToLineOfFire::Process() {
  const AICore& core = *GetCore();
  const vrk::Behavior* child = GetNext();
  if (!IsGotoPos(child)) return;
  const float hold = core.tune.Bounded(AITuneOffset::kSections[2] + RangeDataOffset::kClearShotTime, 0.0f, 1.0e4f);
  if (core.lineOfFireClear != 0 && core.lineOfFireTime > hold && AICore::CanInterruptChildren(this)) {
    vrk::GetDebugStream().Printf("AI %s: has a line of fire\n", GetOwner()->GetName().GetText());
    SetInactive();
    return;
  }
  if (child->IsInactive()) SetInactive();
}

bool ManeuverToLineOfFire::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr || message.GetId() != aimsg::kProcess) return false;
  if (!IsInactive()) Process();
  return true;
}

bool ManeuverToLineOfFire::GetStarted(const vrk::Behavior* behaviour) {
  if (AIClassOf(behaviour) != &ManeuverToLineOfFireFactory) return false;
  return static_cast<const ManeuverToLineOfFire*>(static_cast<const AIBehavior*>(behaviour))->started_ != 0;
}

vrk::Behavior* RangeCombatRetreatFactory(vrk::Creature*) { return new RangeCombatRetreat; }
vrk::Behavior* ManeuverToPosFactory(vrk::Creature*) { return new ManeuverToPos; }
vrk::Behavior* ManeuverToLineOfFireFactory(vrk::Creature*) { return new ManeuverToLineOfFire; }

}  // namespace sp
