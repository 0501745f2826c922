#include "sp/ai/WalkWaypoints.h"

#include <cfloat>
#include <cmath>

#include "foundation/DebugOutput.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/LookBehaviors.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kDegrees = 0.01745329f;
constexpr float kPauseFacingLimit = 0.1f;

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

float Distance(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float WalkWaypoints::PauseOf(const vrk::NamedPoint& point) {
  const float pause = point.valueB;
  if (pause > 0.0f) return pause;
  return pause < -0.9f ? -1.0f : 0.0f;
}

WalkWaypoints::~WalkWaypoints() {
  if (AICore* core = GetCore()) core->SetLookMode(0);
}

vrk::String WalkWaypoints::GetTypeName() const { return vrk::String("walkwaypoints"); }

void WalkWaypoints::Initialise(const void* parameters) {
  const auto* p = static_cast<const WalkWaypointsParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || GetCore() == nullptr || owner == nullptr || p->waypoints == nullptr) {
    SetInactive();
    return;
  }
  waypoints_ = *p->waypoints;
  waypoints_.count = waypoints_.points.GetCount();
  gait_ = p->gait;
  retryLast_ = p->retryLast;
  mode_ = p->mode;
  closedLoop_ = p->closedLoop;
  rejoinAnywhere_ = p->rejoinAnywhere;
  index_ = 0;
  const vrk::Vector3 here = PositionOf(owner);
  startHint_ = here;
  bool anywhere = false;
  for (const vrk::NamedPoint& w : waypoints_.points) {
    if (Distance(w.position, here) >= GotoPos::kNearEnough || std::fabs(w.valueB) > 0.001f) anywhere = true;
  }
  if (waypoints_.count == 0 || !anywhere) {
    SetInactive();
    return;
  }
  if (closedLoop_ == 0) {
    // An open route starts from where the creature stands.
    vrk::Array<vrk::NamedPoint> points;
    points.Add(vrk::NamedPoint(here));
    for (const vrk::NamedPoint& w : waypoints_.points) points.Add(w);
    waypoints_.points = points;
    waypoints_.count = points.GetCount();
    index_ = 1;
  }
  WalkToCurrent();
}

void WalkWaypoints::WalkToCurrent() {
  AICore* core = GetCore();
  const vrk::NamedPoint& w = waypoints_.points[index_];
  int32_t next = index_ + 1;
  if (next > LastIndex()) next = closedLoop_ != 0 ? 0 : LastIndex();
  GotoPosParams go;
  go.core = core;
  go.target = w.position;
  go.gait = !w.nameA.IsEmpty() ? w.nameA : gait_;
  go.partialAccept = FLT_MAX;
  go.settleAtEnd = 1;
  go.startHint = &startHint_;
  if (!(w.valueB > kPauseFacingLimit) && next != index_) {
    const vrk::Vector3& to = waypoints_.points[next].position;
    const float dx = to.x - w.position.x, dy = to.y - w.position.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    if (l > 0.0f) go.finalFacing = vrk::Vector3(dx / l, dy / l, 0.0f);
  }
  vrk::Behavior* walk = SetState(&GotoPosFactory, &go);
  startHint_ = w.position;
  if ((walk == nullptr || walk->IsInactive()) && w.valueB == 0.0f) {
    ActorPlayanimParams idle;
    idle.core = core;
    idle.name = vrk::Symbol(core->alertState == 0 ? "idle" : "ready");
    idle.loops = 1;
    SetState(&ActorPlayanimFactory, &idle);
  }
  state_ = kWalking;
  core->SetLookMode(3);
}

void WalkWaypoints::StartAction() {
  AICore* core = GetCore();
  const vrk::NamedPoint& w = waypoints_.points[index_];
  const float pause = PauseOf(w);
  if (pause != 0.0f) {
    const vrk::Symbol animation = !w.nameC.IsEmpty() ? w.nameC : vrk::Symbol("idle");
    const float duration = pause > 0.0f ? pause : FLT_MAX;
    if (w.valueC > 0.0f) {
      core->PlayNamed(vrk::String(animation.GetText()), 0);
      vrk::Creature* owner = GetOwner();
      const float yaw = owner->GetOrientation().z + w.valueC * kDegrees;
      ActorFaceParams face;
      face.core = core;
      face.heading = yaw;
      face.turnRate = core->GetTurnRate();
      face.minimumTime = duration;
      SetState(&ActorFaceFactory, &face);
    } else {
      ActorPlayanimParams play;
      play.core = core;
      play.name = animation;
      play.maxDuration = duration;
      SetState(&ActorPlayanimFactory, &play);
    }
  } else {
    SetState(nullptr, nullptr);
  }
  state_ = kActing;
}

void WalkWaypoints::Update(float dt) {
  AICore* core = GetCore();
  if (index_ < 0) {
    SetInactive();
    return;
  }
  vrk::Behavior* child = GetNext();
  const bool done = child == nullptr || child->IsInactive();
  if (done) {
    switch (state_) {
      case kWalking: {
        const int32_t status = GotoPos::GetStatus(child);
        const bool arrived = status == GotoPos::kUnderWay || status == GotoPos::kApproaching ||
                             status == GotoPos::kNotGotoPos;
        if (status == GotoPos::kFailed) startHint_ = PositionOf(GetOwner());
        if (arrived) {
          vrk::GetDebugStream().Printf("AI %s: patrol reaches waypoint %d\n", GetOwner()->GetName().GetText(),
                                       closedLoop_ != 0 ? index_ : index_ - 1);
        }
        if (arrived || retryLast_ == 0 || index_ < LastIndex()) StartAction();
        else WalkToCurrent();
        break;
      }
      case kActing:
        if (index_ < LastIndex()) {
          ++index_;
          WalkToCurrent();
        } else if (closedLoop_ != 0) {
          index_ = 0;
          WalkToCurrent();
        } else {
          SetInactive();
        }
        break;
      case kStartAction:
        StartAction();
        break;
      default:
        break;
    }
  }
  if (state_ == kWalkAgain) WalkToCurrent();
  if (done && !IsInactive()) core->Step(dt, nullptr, nullptr);
}

bool WalkWaypoints::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Update(message.GetStep());
      return true;
    case aimsg::kGaitChange:
      if (const auto* gait = message.Payload<GaitChange>()) gait_ = gait->gait;
      return true;
    case aimsg::kScriptReleases:
      if (AICore* core = GetCore()) core->PlayUnlessCurrent(vrk::String(gait_.GetText()), false);
      return true;
    case aimsg::kGoToWaypoint:
      if (const auto* index = message.Payload<int32_t>()) {
        index_ = *index < waypoints_.count ? *index : LastIndex();
        if (index_ >= 0) state_ = kWalkAgain;
      }
      return true;
    default:
      return false;
  }
}

void WalkWaypoints::Shutdown() { SetState(nullptr, nullptr); }

vrk::Behavior* WalkWaypointsFactory(vrk::Creature*) { return new WalkWaypoints; }

}  // namespace sp
