#include "sp/ai/SmartPoints.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/TopLevelAI.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSearchCost = 1000.0f;
constexpr float kNodeRadius = 200.0f;
constexpr float kOwnPositionMargin = 1000.0f;
constexpr float kOutsideZones = 1000000.0f;

// The angle between a creature's facing and the direction to a point.
float AngleTo(const vrk::Creature* from, const vrk::Vector3& to) {
  const vrk::Vector3 at = PositionOf(from);
  return std::fabs(WrapAngle(std::atan2(to.y - at.y, to.x - at.x) - from->GetOrientation().z));
}

vrk::Array<SmartPoint*>& Registry() {
  static vrk::Array<SmartPoint*> points(vrk::kMemAI);
  return points;
}

bool InsideZones(vrk::Creature* creature, const vrk::Vector3& at) {
  PointInGuardZonesQuery query;
  query.point = vrk::Vector4(at.x, at.y, at.z, 1.0f);
  query.inside = 1;
  game::SendGameMessage(creature, query);
  return query.inside != 0;
}

constexpr SmartPointWeights kWeights[3] = {
    {true, 0.0f, 0.0f, 2400.0f, 0.0f, 0.0f, 4800.0f, 1.0f, 0.0f},
    {false, 0.0f, 0.0f, 1200.0f, 0.0f, 0.0f, 2400.0f, 1.0f, 0.0f},
    {false, 0.0f, 0.0f, 1200.0f, 0.0f, 0.0f, 2400.0f, 1.0f, 0.0f},
};

}  // namespace

// ---------------------------------------------------------------------------
// The points

SmartPoint::~SmartPoint() {
  vrk::Array<SmartPoint*>& all = Registry();
  for (int32_t i = 0; i < all.GetCount(); ++i) {
    if (all[i] != this) continue;
    all[i] = all[all.GetCount() - 1];
    all.PopBack();
    break;
  }
}

vrk::String SmartPoint::GetTypeName() const { return vrk::String("smartpoint"); }

void SmartPoint::Initialise(const void*) {
  Registry().Add(this);
  if (vrk::Creature* owner = GetOwner()) owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

bool SmartPoint::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kPointUserQuery) return false;
  if (auto* query = message.Payload<PointUserQuery>()) query->accept = 1;
  return true;
}

bool SmartPoint::Reserve(vrk::Creature* creature) {
  vrk::Creature* holder = GetReservedBy();
  if (holder != nullptr && holder != creature) return false;
  reservedBy_ = creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef();
  return true;
}

void SmartPoint::Release(vrk::Creature* creature) {
  if (GetReservedBy() == creature) reservedBy_.Reset();
}

void SmartPoint::Trip(vrk::Creature* by, vrk::Creature* intruder, const vrk::Vector3& position) {
  vrk::GetDebugStream().Printf("alarm %s: raised by %s for %s at %.1f,%.1f,%.1f\n", GetPoint()->GetName().GetText(),
                               by != nullptr ? by->GetName().GetText() : "-",
                               intruder != nullptr ? intruder->GetName().GetText() : "-", position.x, position.y,
                               position.z);
  for (vrk::Creature* c : vrk::GetActiveCreatures()) {
    if (c->GetRegion() != GetPoint()->GetRegion()) continue;
    if (TopLevelAI* brain = TopLevelAI::Of(c); brain != nullptr && brain->IsReady()) brain->GetAICore().alertState = 1;
  }
}

namespace {
// The stand-in points, dropped once their creature has gone.
std::vector<std::unique_ptr<SmartPoint>>& StandIns() {
  static std::vector<std::unique_ptr<SmartPoint>> list;
  return list;
}
void DropGoneStandIns() {
  auto& list = StandIns();
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p->GetPoint() == nullptr; }),
             list.end());
}
}  // namespace

SmartPoint* SmartPoint::StandIn(vrk::Creature* creature, int32_t kind) {
  if (creature == nullptr) return nullptr;
  if (SmartPoint* known = Of(creature)) return known;
  auto point = std::make_unique<SmartPoint>(kind);
  point->standsFor_ = creature->GetWeakRef();
  point->standIn_ = 1;
  Registry().Add(point.get());
  StandIns().push_back(std::move(point));
  return StandIns().back().get();
}

vrk::Creature* SmartPoint::GetPoint() const {
  return standIn_ != 0 ? standsFor_.Get<vrk::Creature>() : GetOwner();
}

SmartPoint* SmartPoint::Of(const vrk::Creature* creature) {
  if (creature == nullptr) return nullptr;
  DropGoneStandIns();
  for (SmartPoint* p : Registry())
    if (p->GetPoint() == creature) return p;
  return nullptr;
}

const vrk::Array<SmartPoint*>& SmartPoint::All() {
  DropGoneStandIns();
  return Registry();
}

// ---------------------------------------------------------------------------
// The search

const SmartPointWeights& SmartPointWeightsOf(int32_t kind) { return kWeights[kind < 0 || kind > 2 ? 0 : kind]; }

float ScoreSmartPoint(const vrk::Creature* creature, const vrk::Creature* reference, const vrk::Vector3& point,
                      float cost, const SmartPointWeights& w, float weight, bool outsideZones) {
  const vrk::Vector3 at = PositionOf(creature);
  float p = 0.0f;
  if (Distance(at, point) > 10.0f) p = std::fmax(AngleTo(creature, point) - kPi * 0.25f, 0.0f) * 0.4244132f;
  float score = -(w.costWeight * cost * (1.0f + 4.0f * p) + w.overCostWeight * std::fmax(cost - w.costBand, 0.0f));
  if (outsideZones) score -= kOutsideZones;
  if (reference != nullptr) {
    const vrk::Vector3 from = PositionOf(reference);
    const float d = Distance(from, point);
    if (Distance(from, at) > 0.0f && d > 0.0f) {
      score += w.angleWeight * AngleTo(reference, point) - d -
               w.nearWeight * std::fmax((2.0f - weight) * w.nearScale - d, 0.0f) -
               w.farWeight * std::fmax(d - w.farBand, 0.0f);
    }
  }
  return score;
}

vrk::Creature* FindSmartPoint(vrk::Creature* creature, vrk::Creature* reference, int32_t kind, int32_t movementClass,
                              const vrk::Array<vrk::Creature*>* exclude, float weight) {
  PlanNodeDatabase* db = GetCreaturePlanRegion(creature);
  if (db == nullptr) return nullptr;
  // The flood is not made for a kind that has no point at all.
  const auto& all = SmartPoint::All();
  if (std::none_of(all.begin(), all.end(), [kind](const SmartPoint* p) { return p->GetKind() == kind; })) {
    return nullptr;
  }
  const SmartPointWeights& w = SmartPointWeightsOf(kind);
  vrk::Creature* ref = w.selfReference ? creature : reference;
  std::vector<FloodEntry> reached;
  FloodNodes(*db, NearestNode(*db, PositionOf(creature), movementClass, kNodeRadius), kSearchCost, movementClass,
             reached);
  vrk::Creature* best = nullptr;
  float bestScore = -FLT_MAX;
  for (SmartPoint* point : SmartPoint::All()) {
    vrk::Creature* c = point->GetPoint();
    if (c == nullptr || point->GetKind() != kind || c->GetRegion() != creature->GetRegion()) continue;
    if (point->GetReservedBy() != nullptr && point->GetReservedBy() != creature) continue;
    if (exclude != nullptr && std::find(exclude->begin(), exclude->end(), c) != exclude->end()) continue;
    const vrk::Vector3 at = PositionOf(c);
    const int16_t node = NearestNode(*db, at, movementClass, kNodeRadius);
    auto hit = std::find_if(reached.begin(), reached.end(), [node](const FloodEntry& e) { return e.node == node; });
    if (node < 0 || hit == reached.end()) continue;
    // A stand-in's creature answers none of the point's queries: it takes
    // any user while unreserved.
    if (!point->IsStandIn()) {
      PointUserQuery query;
      query.reference = reference;
      game::SendGameMessage(c, query);
      if (query.accept == 0) continue;
    }
    const bool inside = InsideZones(creature, at);
    const float score = ScoreSmartPoint(creature, ref, at, hit->cost, w, weight, !inside);
    if (score > bestScore && inside) {
      best = c;
      bestScore = score;
    }
  }
  if (best == nullptr) return nullptr;
  SmartPointWeights own = w;
  own.costWeight = 0.0f;
  own.costBand = FLT_MAX;
  const float here = ScoreSmartPoint(creature, ref, PositionOf(creature), 0.0f, own, weight, false);
  return here > bestScore + kOwnPositionMargin ? nullptr : best;
}

vrk::Creature* FindAlarmPoint(vrk::Creature* creature, vrk::Creature* intruder, const AICore& core, int32_t kind,
                              int32_t movementClass) {
  float weight = 0.0f;
  if (intruder != nullptr) {
    const float a = AngleTo(intruder, PositionOf(creature));
    weight = 1.0f + (a < kPi * 0.5f ? a * 0.3183099f : 0.5f + (a - kPi * 0.5f) * 0.6366197f);
    const float maximum = core.pools[0];
    if (maximum > 0.0f) weight -= 1.5f * (1.0f - core.pools[1] / maximum);
    weight = std::fmin(std::fmax(weight, 0.0f), 1.0f);
  }
  return FindSmartPoint(creature, intruder, kind, movementClass, nullptr, weight);
}

// ---------------------------------------------------------------------------
// gotosmartpt

vrk::String GotoSmartPt::GetTypeName() const { return vrk::String("gotosmartpt"); }

vrk::Creature* GotoSmartPt::GetReachedPoint(const vrk::Behavior* behaviour) {
  if (AIClassOf(behaviour) != &GotoSmartPtFactory) return nullptr;
  return static_cast<const GotoSmartPt*>(behaviour)->reached_.Get<vrk::Creature>();
}

void GotoSmartPt::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoSmartPtParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  vrk::Creature* owner = GetOwner();
  SmartPoint* point = p != nullptr ? SmartPoint::Of(p->point) : nullptr;
  if (GetCore() == nullptr || owner == nullptr || point == nullptr || !point->Reserve(owner)) {
    SetInactive();
    return;
  }
  point_ = p->point->GetWeakRef();
  if (p->threat != nullptr) threat_ = p->threat->GetWeakRef();
  const vrk::Vector3 here = PositionOf(owner);
  const vrk::Vector3 to = PositionOf(p->point);
  bool run = true;
  if (p->threat != nullptr) {
    const vrk::Vector3 threat = PositionOf(p->threat);
    const float ax = to.x - here.x, ay = to.y - here.y, bx = threat.x - here.x, by = threat.y - here.y;
    const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    run = la > 0.0f && lb > 0.0f && (ax * bx + ay * by) / (la * lb) > 0.866f;
  }
  GotoPosParams go;
  go.core = GetCore();
  go.target = to;
  go.gait = vrk::Symbol(run ? "run" : "hunt");
  go.partialAccept = 60.0f;
  go.settleAtEnd = 1;
  if (!run) go.faceTarget = p->threat;
  SetState(&GotoPosFactory, &go);
}

bool GotoSmartPt::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kAbort:
      SetInactive();
      return true;
    case aimsg::kProcess: {
      if (IsInactive()) return true;
      vrk::Behavior* child = GetNext();
      if (child != nullptr && !child->IsInactive()) return true;
      if (waiting_) {
        SetInactive();
        return true;
      }
      const int32_t status = GotoPos::GetStatus(child);
      if (status == GotoPos::kUnderWay) {
        reached_ = point_;
        SetInactive();
      } else if (status == GotoPos::kApproaching) {
        reached_ = point_;
        const float second = 1.0f;
        SetState(&vrk::WaitBehaviorFactory, &second);
        waiting_ = true;
      } else {
        SetInactive();
      }
      return true;
    }
    default:
      return false;
  }
}

void GotoSmartPt::Shutdown() {
  if (SmartPoint* point = SmartPoint::Of(point_.Get<vrk::Creature>())) point->Release(GetOwner());
}

// ---------------------------------------------------------------------------
// gotoalarmpt

vrk::String GotoAlarmPt::GetTypeName() const { return vrk::String("gotoalarmpt"); }

void GotoAlarmPt::Initialise(const void* parameters) {
  const auto* p = static_cast<const GotoAlarmPtParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  if (p->intruder != nullptr) intruder_ = p->intruder->GetWeakRef();
  intruderPosition_ = p->intruder != nullptr ? PositionOf(p->intruder) : p->lastKnown;
  vrk::Creature* alarm = FindAlarmPoint(owner, p->intruder, *core, 0, core->movementClass);
  if (alarm == nullptr) {
    SetInactive();
    return;
  }
  FlagQuery<aimsg::kAlarmRefusal> refusal;
  game::SendGameMessage(owner, refusal);
  if (refusal.answer != 0) {
    SetInactive();
    return;
  }
  alarmPoint_ = alarm->GetWeakRef();
  found_ = 1;
  GotoSmartPtParams go;
  go.core = core;
  go.point = alarm;
  SetState(&GotoSmartPtFactory, &go);
  core->alertState = 1;
  core->Bark("alarm", false);
  for (int level = 0; level < 3; ++level) core->SetAlertCue(level, true, true);
  vrk::GetDebugStream().Printf("AI %s: runs to the alarm at %s\n", owner->GetName().GetText(),
                               alarm->GetName().GetText());
}

void GotoAlarmPt::Update(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  vrk::Creature* intruder = intruder_.Get<vrk::Creature>();
  if (intruder != nullptr && (intruder->GetStateWord() & vrk::Creature::kOutOfWorld) == 0) {
    intruderPosition_ = PositionOf(intruder);
  }
  tellTimer_ -= dt;
  if (tellTimer_ < 0.0f && toldAllies_ == 0) {
    core->Bark("intruder", false);
    game::GameEvent alert;
    alert.creature = owner->GetWeakRef();
    alert.position = owner->GetPosition();
    alert.category = core->side;
    alert.kind = 16;
    if (intruder != nullptr) alert.cause = intruder->GetWeakRef();
    game::BroadcastGroups::SendToGroup4(vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &alert),
                                        owner);
    toldAllies_ = 1;
  }
  vrk::Behavior* child = GetNext();
  if (child != nullptr && !child->IsInactive()) return;
  if (GotoSmartPt::GetReachedPoint(child) != nullptr) {
    if (SmartPoint* point = SmartPoint::Of(alarmPoint_.Get<vrk::Creature>())) {
      point->Trip(owner, intruder, intruderPosition_);
    }
  }
  SetInactive();
}

bool GotoAlarmPt::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  if (GetCore() != nullptr && !IsInactive()) Update(message.GetStep());
  return true;
}

vrk::Behavior* GotoSmartPtFactory(vrk::Creature*) { return new GotoSmartPt; }
vrk::Behavior* GotoAlarmPtFactory(vrk::Creature*) { return new GotoAlarmPt; }

namespace {
vrk::Behavior* NewAlarmPoint(vrk::Creature*) { return new SmartPoint(0); }
vrk::Behavior* NewSmartPoint(vrk::Creature*) { return new SmartPoint(1); }
}  // namespace

int RegisterSmartPoints() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  if (registry == nullptr) return 0;
  return vrk::RegisterBehaviorFactory(registry, vrk::Symbol("alarmpoint"), &NewAlarmPoint) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("smartpoint"), &NewSmartPoint);
}

}  // namespace sp
