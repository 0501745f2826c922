#include "sp/ai/Ambush.h"

#include <cmath>
#include <cstdlib>

#include "collision/WorldSweep.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanCover.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kLongest = 3.4028235e38f;
constexpr float kFacedWithin = 0.0001f;
constexpr float kNodeSearchRadius = 400.0f;
// The sight line's collision mask and flags.
constexpr uint32_t kSightMask = 0x20;
constexpr uint32_t kSightFlags = 6;
constexpr int32_t kCreatureCollideable = 3;  // Collideable::GetKind of a creature

vrk::Vector3 Raised(const vrk::Vector3& p, float h) { return vrk::Vector3(p.x, p.y, p.z + h); }

// Turns towards the point; the angle still to turn afterwards.
float TurnTo(AICore& core, float dt, const vrk::Vector3& point) {
  core.TurnTowards(dt, point);
  vrk::Creature* owner = core.GetOwner();
  const vrk::Vector3 at = PositionOf(owner);
  return std::fabs(WrapAngle(std::atan2(point.y - at.y, point.x - at.x) - owner->GetOrientation().z));
}

void SetClaim(PlanNodeDatabase& db, int16_t node, bool on) {
  if (node < 0 || node >= db.GetNodeCount()) return;
  const uint16_t flags = db.GetFlags(node);
  db.SetFlags(node, static_cast<uint16_t>(on ? flags | Ambush::kClaimed : flags & ~Ambush::kClaimed));
}

void PlayReadyPose(vrk::Behavior* self, AICore* core, int32_t loops) {
  ActorPlayanimParams ready;
  ready.core = core;
  ready.name = vrk::Symbol("ready");
  ready.loops = loops;
  ready.maxDuration = kLongest;
  self->SetState(&ActorPlayanimFactory, &ready);
}

bool ChildFinished(const vrk::Behavior* self) {
  const vrk::Behavior* child = self->GetNext();
  return child != nullptr && child->IsInactive();
}

}  // namespace

AmbushTune AmbushTune::Read(const AICore& core) {
  AmbushTune t;
  const uint32_t at = kOffset;
  t.time = core.tune.Bounded(at, -kLongest, 3600.0f);
  t.spotDistance = core.tune.Bounded(at + 4, 0.0f, 1.0e6f);
  t.spotSpacing = core.tune.Bounded(at + 8, 0.0f, 1.0e6f);
  t.eyeHeight = core.tune.Bounded(at + 12, -1.0e4f, 1.0e4f);
  t.searchRadius = core.tune.Bounded(at + 16, 0.0f, 1.0e6f);
  return t;
}

// ---- ambush ----

vrk::String Ambush::GetTypeName() const { return vrk::String("ambush"); }

std::vector<vrk::Vector3> Ambush::CollectCandidates(const std::vector<vrk::Vector3>& route, const vrk::Vector3& eye,
                                                    float eyeHeight, float spacing, float reach) {
  std::vector<vrk::Vector3> out;
  const vrk::Vector3 from = Raised(eye, eyeHeight);
  for (const vrk::Vector3& p : route) {
    if (!out.empty() && SquaredDistance(p, out.back()) < spacing * spacing) continue;
    if (SquaredDistance(Raised(p, eyeHeight), from) > reach * reach) continue;
    out.push_back(p);
  }
  return out;
}

void Ambush::Initialise(const void* parameters) {
  const auto* p = static_cast<const AmbushParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  const AmbushTune tune = AmbushTune::Read(*core);
  const vrk::Vector3 at = PositionOf(owner);
  PathRequest* route = core->RequestRoute(at, p->point, nullptr);
  if (route == nullptr) {
    SetStep(kNoRoute);
    return;
  }
  std::vector<vrk::Vector3> points;
  for (const PathPoint& point : route->GetPoints()) points.push_back(point.position);
  candidates_ = CollectCandidates(points, at, tune.eyeHeight, tune.spotSpacing, tune.spotDistance);
  const bool complete = route->GetStatus() == 0 && !points.empty();
  if (complete) fallback_ = points.back();
  delete route;
  vrk::GetDebugStream().Printf("AI %s: lies in wait towards %.0f,%.0f,%.0f, %d spots to watch\n", NameOf(owner),
                               p->point.x, p->point.y, p->point.z, static_cast<int>(candidates_.size()));
  SetStep(complete ? kChoosing : kNoRoute);
}

void Ambush::SetStep(int32_t step) {
  AICore* core = GetCore();
  step_ = step;
  switch (step) {
    case kDrawing: {
      DrawWeaponParams draw;
      draw.core = core;
      const AIWeaponSet* weapons = core->weaponSet.get();
      draw.kind = weapons != nullptr && weapons->HasWeapon(kRangedSlot) ? kRangedKind : kMeleeKind;
      SetState(&DrawWeaponFactory, &draw);
      break;
    }
    case kRunning: {
      PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner());
      GotoPosParams go;
      go.core = core;
      go.target = db != nullptr ? db->Node(claimed_).Position() : PositionOf(GetOwner());
      go.gait = vrk::Symbol("run");
      go.stopShort = 0.0f;
      go.partialAccept = 60.0f;
      SetState(&GotoPosFactory, &go);
      break;
    }
    case kTurning:
      PlayReadyPose(this, core, 0);
      break;
    case kWaiting:
      timer_ = AmbushTune::Read(*core).time;
      PlayReadyPose(this, core, 0);
      vrk::GetDebugStream().Printf("AI %s: waits in ambush watching %.0f,%.0f,%.0f\n", NameOf(GetOwner()), watch_.x,
                                   watch_.y, watch_.z);
      break;
    case kSheathing: {
      AIParams sheath;
      sheath.core = core;
      SetState(&SheathWeaponFactory, &sheath);
      break;
    }
    case kNoRoute: {
      AIScriptEvent event;
      event.code = AIScriptEvent::kNoAmbushRoute;
      event.value = 7.0f;
      PostScriptEvent(GetOwner(), event);
      vrk::GetDebugStream().Printf("AI %s: finds no way to lie in wait\n", NameOf(GetOwner()));
      break;
    }
    default:
      break;
  }
}

// A contact blocks the view when it is world geometry or a live creature
// that the AI does not drive (the player, a vehicle); other AIs and
// objects do not.
bool Ambush::SightBlocked(const vrk::Vector3& from, const vrk::Vector3& to) const {
  vrk::Creature* owner = GetOwner();
  vrk::Array<vrk::CollisionSummary> contacts{vrk::kMemAI};
  vrk::Vector3 end = to;
  vrk::CollideSphereAndWorld(from, end, 0.0f, owner, GetCore()->probe.get(), contacts, kSightMask, kSightFlags);
  for (int32_t i = 0; i < contacts.GetCount(); ++i) {
    vrk::Collideable* hit = contacts[i].owner.get();
    if (hit == nullptr || hit->GetKind() != kCreatureCollideable) return true;
    auto* creature = static_cast<vrk::Creature*>(hit);
    if (creature == owner || (creature->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0) continue;
    if (!IsAICreature(creature)) return true;
  }
  return false;
}

// One candidate a step, the farthest along the way first (the nearest is
// at the creature's feet and always in view): the first one in view
// becomes the watch spot; true once the choice is made.
bool Ambush::ChooseSpot() {
  if (candidates_.empty()) {
    watch_ = fallback_;
    return true;
  }
  const float eye = AmbushTune::Read(*GetCore()).eyeHeight;
  const vrk::Vector3 candidate = candidates_.back();
  if (!SightBlocked(Raised(PositionOf(GetOwner()), eye), Raised(candidate, eye))) {
    watch_ = candidate;
    candidates_.clear();
    return true;
  }
  candidates_.pop_back();
  if (candidates_.empty()) watch_ = fallback_;
  return candidates_.empty();
}

void Ambush::ClaimNode() {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  const vrk::Vector3 at = PositionOf(owner);
  const int16_t start =
      db != nullptr ? NearestNode(*db, at, core->movementClass, kNodeSearchRadius) : static_cast<int16_t>(-1);
  int16_t best = -1;
  if (start >= 0) {
    const float reach =
        AmbushTune::Read(*core).searchRadius + std::sqrt(SquaredDistance(db->Node(start).Position(), at));
    std::vector<FloodEntry> reached;
    FloodNodes(*db, start, reach, core->movementClass, reached);
    float bestCost = kLongest;
    for (const FloodEntry& e : reached) {
      if (db->TestFlags(e.node, kClaimed) || GetCoverClass(*db, e.node, watch_) != 2) continue;
      if (e.cost < bestCost) {
        bestCost = e.cost;
        best = e.node;
      }
    }
  }
  if (best < 0) {
    vrk::GetDebugStream().Printf("AI %s: finds no cover to wait in, waits where it stands\n", NameOf(owner));
    SetStep(kDrawing);
    return;
  }
  SetClaim(*db, best, true);
  claimed_ = best;
  const vrk::Vector3 to = db->Node(best).Position();
  vrk::GetDebugStream().Printf("AI %s: runs to node %d at %.0f,%.0f,%.0f to lie in wait\n", NameOf(owner), best, to.x,
                               to.y, to.z);
  SetStep(kRunning);
}

void Ambush::Process(float dt) {
  AICore& core = *GetCore();
  bool done = ChildFinished(this);
  switch (step_) {
    case kDrawing:
      TurnTo(core, dt, watch_);
      break;
    case kChoosing:
      done = ChooseSpot();
      break;
    case kTurning:
      done = TurnTo(core, dt, watch_) < kFacedWithin;
      break;
    case kWaiting:
      timer_ -= dt;
      done = timer_ <= 0.0f;
      break;
    case kNoRoute:
      done = true;
      break;
    default:
      break;
  }
  if (!done) return;
  switch (step_) {
    case kDrawing: SetStep(kTurning); break;
    case kChoosing: ClaimNode(); break;
    case kRunning: SetStep(kDrawing); break;
    case kTurning: SetStep(kWaiting); break;
    case kWaiting: SetStep(kSheathing); break;
    default: SetInactive(); break;
  }
}

bool Ambush::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && !IsInactive()) Process(message.GetStep());
  return true;
}

void Ambush::Shutdown() {
  if (claimed_ < 0) return;
  if (PlanNodeDatabase* db = GetOwner() != nullptr ? GetCreaturePlanRegion(GetOwner()) : nullptr) {
    SetClaim(*db, claimed_, false);
  }
  claimed_ = -1;
}

// ---- ambush_failsafe ----

vrk::String AmbushFailsafe::GetTypeName() const { return vrk::String("ambush_failsafe"); }

void AmbushFailsafe::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  PlanNodeDatabase* db = owner != nullptr ? GetCreaturePlanRegion(owner) : nullptr;
  const int16_t near = core != nullptr && db != nullptr
                           ? NearestNode(*db, PositionOf(owner), core->movementClass, kNodeSearchRadius)
                           : static_cast<int16_t>(-1);
  if (near < 0) {
    SetInactive();
    return;
  }
  for (int16_t l = db->GetFirstLink(near); l >= 0; l = db->Link(l).next) {
    const PlanLink& link = db->Link(l);
    if (link.target >= 0 && link.target < db->GetNodeCount() && link.UsableBy(core->movementClass)) {
      nodes_.push_back(link.target);
    }
  }
  if (nodes_.empty()) {
    SetInactive();
    return;
  }
  PickLookNode();
  PlayReady(0);
  step_ = kTurning;
  timer_ = AmbushTune::Read(*core).time;
  vrk::GetDebugStream().Printf("AI %s: keeps watch where it stands, %d ways to look\n", NameOf(owner),
                               static_cast<int>(nodes_.size()));
}

void AmbushFailsafe::PickLookNode() {
  look_ = nodes_[static_cast<size_t>(std::rand()) % nodes_.size()];
  if (PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner()); db != nullptr && look_ < db->GetNodeCount()) {
    const vrk::Vector3 at = db->Node(look_).Position();
    vrk::GetDebugStream().Printf("AI %s: turns to look towards node %d at %.0f,%.0f,%.0f\n", NameOf(GetOwner()),
                                 static_cast<int>(look_), at.x, at.y, at.z);
  }
}

void AmbushFailsafe::PlayReady(int32_t loops) { PlayReadyPose(this, GetCore(), loops); }

void AmbushFailsafe::Process(float dt) {
  timer_ -= dt;
  if (timer_ <= 0.0f) SetInactive();
  bool done = ChildFinished(this);
  if (step_ == kTurning) {
    PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner());
    if (db != nullptr && look_ >= 0 && look_ < db->GetNodeCount() &&
        TurnTo(*GetCore(), dt, db->Node(look_).Position()) < kFacedWithin) {
      done = true;
    }
  }
  if (!done) return;
  if (step_ == kTurning) {
    PlayReady(1);
    step_ = kHolding;
  } else {
    PickLookNode();
    PlayReady(0);
    step_ = kTurning;
  }
}

bool AmbushFailsafe::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && GetOwner() != nullptr && !nodes_.empty()) Process(message.GetStep());
  return true;
}

vrk::Behavior* AmbushFactory(vrk::Creature*) { return new Ambush; }
vrk::Behavior* AmbushFailsafeFactory(vrk::Creature*) { return new AmbushFailsafe; }

}  // namespace sp
