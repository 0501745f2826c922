#include "sp/ai/GuardHide.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "console/core/Wire.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanCover.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoPos.h"
#include "sp/variants/TurnToFace.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr uint16_t kClaimed = 0x10;
constexpr float kPi = 3.1415927f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kNodeSearchRadius = 400.0f;
constexpr float kLongest = 3.4028235e38f;

float HeadingTo(const vrk::Vector3& from, const vrk::Vector3& to) { return std::atan2(to.y - from.y, to.x - from.x); }

void Claim(PlanNodeDatabase& db, int16_t node, bool on) {
  if (node < 0 || node >= db.GetNodeCount()) return;
  const uint16_t flags = db.GetFlags(node);
  db.SetFlags(node, static_cast<uint16_t>(on ? flags | kClaimed : flags & ~kClaimed));
}

// The far ends of the usable links of node.
template <typename F>
void ForEachNeighbour(const PlanNodeDatabase& db, int16_t node, int32_t bodyKind, F f) {
  for (int16_t l = db.GetFirstLink(node); l >= 0; l = db.Link(l).next) {
    const PlanLink& link = db.Link(l);
    if (link.target >= 0 && link.target < db.GetNodeCount() && link.UsableBy(bodyKind)) f(link.target);
  }
}

void PlayPose(vrk::Behavior* self, AICore* core, const char* pose, int32_t loops) {
  ActorPlayanimParams play;
  play.core = core;
  play.name = vrk::Symbol(pose);
  play.loops = loops;
  play.maxDuration = kLongest;
  self->SetState(&ActorPlayanimFactory, &play);
}

void GoTo(vrk::Behavior* self, AICore* core, const vrk::Vector3& target, const char* gait) {
  GotoPosParams go;
  go.core = core;
  go.target = target;
  go.gait = vrk::Symbol(gait);
  go.partialAccept = 60.0f;
  self->SetState(&GotoPosFactory, &go);
}

bool ChildDone(const vrk::Behavior* self) {
  const vrk::Behavior* child = self->GetNext();
  return child == nullptr || child->IsInactive();
}

}  // namespace

// ---------------------------------------------------------------------------
// guard

GuardSettings GuardSettings::Read(const uint8_t* block) {
  GuardSettings s;
  if (block == nullptr) return s;
  namespace w = console::wire;
  s.radius = w::GetF32(block);
  s.minStand = w::GetI32(block + 4);
  s.maxStand = w::GetI32(block + 8);
  s.minWalk = w::GetI32(block + 12);
  s.maxWalk = w::GetI32(block + 16);
  s.straightAhead = w::GetF32(block + 20);
  return s;
}

GuardSettings GuardSettingsOf(const vrk::Creature* creature) {
  const AITune tune = AITune::Of(creature);
  return GuardSettings::Read(tune.IsValid() ? tune.Block() + kGuardSettingsOffset : nullptr);
}

vrk::String Guard::GetTypeName() const { return vrk::String("guard"); }

int32_t Guard::Draw(int32_t lo, int32_t hi, float r) {
  if (hi <= lo) return lo;
  const int64_t span = static_cast<int64_t>(hi) - lo + 1;
  int64_t k = static_cast<int64_t>(r * static_cast<float>(span));
  if (k >= span) k = span - 1;
  return static_cast<int32_t>(lo + k);
}

int32_t Guard::ChooseCandidate(const float* directions, int32_t count, float heading, float preference, float r,
                               float r2) {
  if (count <= 0) return -1;
  if (r < preference) {
    int32_t best = 0;
    float bestTurn = FLT_MAX;
    for (int32_t i = 0; i < count; ++i) {
      const float turn = std::fabs(WrapAngle(directions[i] - heading));
      if (turn < bestTurn) {
        bestTurn = turn;
        best = i;
      }
    }
    return best;
  }
  int32_t k = static_cast<int32_t>(r2 * static_cast<float>(count));
  return k >= count ? count - 1 : k;
}

void Guard::Initialise(const void* parameters) {
  const auto* p = static_cast<const GuardParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  if (p->settings != nullptr) settings_ = *p->settings;
  if (!std::isfinite(settings_.radius)) settings_.radius = 0.0f;
  scared_ = p->scared;
  centre_ = PositionOf(GetOwner());
  counter_ = 0;
  vrk::GetDebugStream().Printf("AI %s: guards its post within %.0f\n", GetOwner()->GetName().GetText(),
                               settings_.radius);
  SetStep(kWalking);
}

bool Guard::IsGuardNode(const PlanNodeDatabase& db, int32_t node) const {
  if (db.TestFlags(node, kClaimed)) return false;
  const vrk::Vector3 at = db.Node(node).Position();
  const float dx = at.x - centre_.x, dy = at.y - centre_.y, dz = at.z - centre_.z;
  return dx * dx + dy * dy + dz * dz < settings_.radius * settings_.radius;
}

int16_t Guard::StartNode(PlanNodeDatabase& db) const {
  return NearestNode(db, PositionOf(GetOwner()), GetCore()->movementClass, kNodeSearchRadius);
}

int16_t Guard::PickNode(PlanNodeDatabase& db, int16_t start) const {
  if (start < 0) return -1;
  const vrk::Vector3 here = PositionOf(GetOwner());
  std::vector<int16_t> nodes;
  std::vector<float> directions;
  ForEachNeighbour(db, start, GetCore()->movementClass, [&](int16_t n) {
    if (!IsGuardNode(db, n)) return;
    nodes.push_back(n);
    directions.push_back(HeadingTo(here, db.Node(n).Position()));
  });
  const float r = AIRandom();
  const float r2 = AIRandom();
  const int32_t k = ChooseCandidate(directions.data(), static_cast<int32_t>(nodes.size()),
                                    GetOwner()->GetOrientation().z, settings_.straightAhead, r, r2);
  return k >= 0 ? nodes[static_cast<size_t>(k)] : static_cast<int16_t>(-1);
}

void Guard::SetStep(int32_t step) {
  if (step == kStanding) Stand();
  else if (step == kWalking) Walk();
  else LookAhead();
}

void Guard::Stand() {
  AICore* core = GetCore();
  if (counter_ <= 0) counter_ = std::max(1, Draw(settings_.minStand, settings_.maxStand, AIRandom()));
  const char* pose = scared_ != 0 ? "cower" : (core->alertState == 0 ? "idle" : "ready");
  PlayPose(this, core, pose, 1);
  step_ = kStanding;
}

void Guard::Walk() {
  AICore* core = GetCore();
  if (counter_ <= 0) counter_ = Draw(settings_.minWalk, settings_.maxWalk, AIRandom());
  PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner());
  const int16_t node = counter_ > 0 && db != nullptr ? PickNode(*db, StartNode(*db)) : static_cast<int16_t>(-1);
  if (node >= 0) {
    const char* gait = scared_ != 0 ? "run" : (core->alertState == 0 ? "walk" : "hunt");
    const vrk::Vector3 to = db->Node(node).Position();
    GoTo(this, core, to, gait);
    step_ = kWalking;
    vrk::GetDebugStream().Printf("AI %s: guard walks to %.0f,%.0f,%.0f\n", GetOwner()->GetName().GetText(), to.x,
                                 to.y, to.z);
    return;
  }
  counter_ = 0;
  Stand();
}

void Guard::LookAhead() {
  PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner());
  const int16_t start = db != nullptr ? StartNode(*db) : static_cast<int16_t>(-1);
  if (start < 0) {
    Stand();
    return;
  }
  const vrk::Vector3 here = PositionOf(GetOwner());
  const float heading = GetOwner()->GetOrientation().z;
  const int32_t kind = GetCore()->movementClass;
  auto ahead = [&](int16_t n) { return std::fabs(WrapAngle(HeadingTo(here, db->Node(n).Position()) - heading)) <= kQuarterPi; };
  std::vector<int16_t> ring1;
  ForEachNeighbour(*db, start, kind, [&](int16_t n) {
    if (ahead(n)) ring1.push_back(n);
  });
  bool ring2 = false;
  for (int16_t n : ring1) {
    ForEachNeighbour(*db, n, kind, [&](int16_t m) {
      if (m != start && ahead(m)) ring2 = true;
    });
  }
  const int16_t node = ring2 ? static_cast<int16_t>(-1) : PickNode(*db, start);
  if (node < 0) {
    Stand();
    return;
  }
  TurnToFaceParams turn;
  turn.yaw = HeadingTo(here, db->Node(node).Position());
  turn.rate = kPi;
  SetState(&TurnToFaceFactory, &turn);
  step_ = kTurning;
  vrk::GetDebugStream().Printf("AI %s: guard turns round at the end of its way\n", GetOwner()->GetName().GetText());
}

void Guard::Process(float) {
  if (!ChildDone(this)) return;
  --counter_;
  if (step_ == kStanding) {
    SetStep(counter_ <= 0 ? kWalking : kStanding);
  } else if (step_ == kWalking) {
    SetStep(counter_ <= 0 ? kTurning : kWalking);
  } else {
    counter_ = 0;
    SetStep(kStanding);
  }
}

bool Guard::HandleMessage(const vrk::CreatureMessage& message) {
  AICore* core = GetCore();
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (core != nullptr && !IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kGaitChange:
      if (core != nullptr && step_ == kStanding) Stand();
      return true;
    case aimsg::kScriptReleases:
      if (core != nullptr) {
        counter_ = 0;
        SetStep(kWalking);
      }
      return true;
    case aimsg::kScriptTakesOver:
      // Only the name is put right; the pose itself changes with the
      // script's own animation.
      if (core != nullptr && step_ == kStanding && core->alertState != 0 &&
          core->currentAnimation == vrk::Symbol("idle")) {
        core->currentAnimation = vrk::Symbol("ready");
      }
      return true;
    default:
      return false;
  }
}

vrk::Behavior* GuardFactory(vrk::Creature*) { return new Guard; }

// ---------------------------------------------------------------------------
// hide

vrk::String Hide::GetTypeName() const { return vrk::String("hide"); }

const char* Hide::HoldPose(int32_t coverClass) {
  if (coverClass == 3) return "ready";
  if (coverClass == 2) return "kneel_hold";
  return "duck_hold";
}

bool Hide::CoverScore(int32_t coverClass, float cost, float& score) {
  if (coverClass == 3) score = cost - 100.0f;
  else if (coverClass == 2) score = cost - 50.0f;
  else return false;
  return true;
}

void Hide::Initialise(const void* parameters) {
  const auto* p = static_cast<const HideParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  if (p->threat != nullptr) {
    threat_ = p->threat->GetWeakRef();
    threatPosition_ = PositionOf(p->threat);
  }
  waitTime_ = std::isfinite(p->waitTime) ? p->waitTime : 0.0f;
  SetStep(kStart);
}

int16_t Hide::FindCoverNode(PlanNodeDatabase& db) const {
  const int32_t kind = GetCore()->movementClass;
  const int16_t start = NearestNode(db, PositionOf(GetOwner()), kind, kNodeSearchRadius);
  if (start < 0) return -1;
  std::vector<FloodEntry> reached;
  FloodNodes(db, start, kSearchCost, kind, reached);
  int16_t best = -1;
  float bestScore = FLT_MAX;
  for (const FloodEntry& e : reached) {
    if (db.TestFlags(e.node, kClaimed)) continue;
    float score = 0.0f;
    if (!CoverScore(GetCoverClass(db, e.node, threatPosition_), e.cost, score)) continue;
    if (score < bestScore) {
      bestScore = score;
      best = e.node;
    }
  }
  return best;
}

void Hide::ReleaseCoverNode() {
  if (coverNode_ < 0) return;
  if (PlanNodeDatabase* db = GetOwner() != nullptr ? GetCreaturePlanRegion(GetOwner()) : nullptr) {
    Claim(*db, coverNode_, false);
  }
  coverNode_ = -1;
}

void Hide::SetStep(int32_t step) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (step == kStart) {
    step_ = kStart;
  } else if (step == kWaiting) {
    timer_ = waitTime_;
    PlayPose(this, core, "ready", 0);
    step_ = kWaiting;
  } else if (step == kRunning) {
    PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
    coverNode_ = db != nullptr ? FindCoverNode(*db) : static_cast<int16_t>(-1);
    if (coverNode_ >= 0) {
      Claim(*db, coverNode_, true);
      const vrk::Vector3 to = db->Node(coverNode_).Position();
      GoTo(this, core, to, "run");
      vrk::GetDebugStream().Printf("AI %s: runs to cover at %.0f,%.0f,%.0f\n", owner->GetName().GetText(), to.x,
                                   to.y, to.z);
    } else {
      SetState(nullptr, nullptr);
      vrk::GetDebugStream().Printf("AI %s: finds no cover, holds where it is\n", owner->GetName().GetText());
    }
    step_ = kRunning;
  } else {
    PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
    const int32_t cover = db != nullptr ? GetCoverClass(*db, coverNode_, threatPosition_) : 0;
    ReleaseCoverNode();
    const char* pose = HoldPose(cover);
    PlayPose(this, core, pose, 0);
    timer_ = kHoldTime;
    step_ = kHolding;
    vrk::GetDebugStream().Printf("AI %s: hides, %s\n", owner->GetName().GetText(), pose);
  }
}

void Hide::Process(float dt) {
  if (threat_.Get<vrk::Creature>() == nullptr) {
    SetInactive();
    return;
  }
  switch (step_) {
    case kStart:
      SetStep(kWaiting);
      break;
    case kWaiting:
      timer_ -= dt;
      if (timer_ <= 0.0f) SetStep(kRunning);
      break;
    case kRunning:
      if (ChildDone(this)) SetStep(kHolding);
      break;
    default:
      GetCore()->TurnTowards(dt, threatPosition_);
      timer_ -= dt;
      if (timer_ <= 0.0f) SetInactive();
      break;
  }
}

bool Hide::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && !IsInactive()) Process(message.GetStep());
  return true;
}

void Hide::Shutdown() { ReleaseCoverNode(); }

vrk::Behavior* HideFactory(vrk::Creature*) { return new Hide; }

}  // namespace sp
