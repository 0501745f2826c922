// rangehunt's positions: the reservation of planner nodes, the cached
// nearest-node query, the cover search with its neighbourhood search, the
// advance and flank searches, and SeekCover that chooses among them.
#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "foundation/DebugOutput.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanCover.h"
#include "game/planner/PlanNodeDatabase.h"
#include "sp/ai/AICore.h"
#include "sp/ai/RangeHunt.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr uint16_t kReserved = 0x10;
constexpr uint16_t kPreferred = 0x2;
constexpr float kNodeSearchRadius = 400.0f;
constexpr float kBig = 1000000.0f;

void Mark(PlanNodeDatabase* db, int16_t node, bool on) {
  if (db == nullptr || node < 0 || node >= db->GetNodeCount()) return;
  const uint16_t flags = db->GetFlags(node);
  db->SetFlags(node, static_cast<uint16_t>(on ? flags | kReserved : flags & ~kReserved));
}

bool Reserved(const PlanNodeDatabase& db, int16_t node) { return db.TestFlags(node, kReserved); }

// The nodes one usable link from node, in chain order.
template <typename F>
void ForEachNeighbour(const PlanNodeDatabase& db, int16_t node, int32_t bodyKind, F f) {
  for (int16_t l = db.GetFirstLink(node); l >= 0; l = db.Link(l).next) {
    const PlanLink& link = db.Link(l);
    if (link.target < 0 || !link.UsableBy(bodyKind) || !db.Node(link.target).UsableBy(bodyKind)) continue;
    f(link.target);
  }
}

}  // namespace

void RangeHunt::ReserveNode(int16_t& slot, int16_t node) {
  PlanNodeDatabase* db = Plan();
  if (slot != node) Mark(db, slot, false);
  slot = node;
  Mark(db, node, true);
}

void RangeHunt::ReleaseNodes() {
  PlanNodeDatabase* db = Plan();
  Mark(db, destination_, false);
  Mark(db, coverNode_, false);
  destination_ = coverNode_ = -1;
  bestScore_ = -FLT_MAX;
}

int16_t RangeHunt::FindNearestNode(bool excludeOwn) {
  const vrk::Vector3 at = OwnerPosition();
  const bool moved = Squared(at, queryPosition_) >= 400.0f;
  if (!(queryTimer_ >= 2.0f || (moved && queryTimer_ >= 0.1f))) return nearestNode_;
  queryTimer_ = 0.0f;
  queryPosition_ = at;
  PlanNodeDatabase* db = Plan();
  if (db == nullptr) return nearestNode_ = -1;
  if (excludeOwn) {
    Mark(db, coverNode_, false);
    Mark(db, destination_, false);
  }
  vrk::Array<int16_t> nearest(vrk::kMemAI);
  FindCandidateNodes(*db, nearest, at, 1, Core().movementClass, true, kNodeSearchRadius);
  if (excludeOwn) {
    Mark(db, coverNode_, true);
    Mark(db, destination_, true);
  }
  nearestNode_ = nearest.GetCount() > 0 ? nearest[0] : -1;
  return nearestNode_;
}

bool RangeHunt::RefreshCoverNode(int32_t want) {
  PlanNodeDatabase* db = Plan();
  if (db == nullptr) return true;
  int16_t n = FindNearestNode(true);
  AICore& core = Core();
  if (want != 0 && n >= 0 && CoverTest(core.stance, core.strafe, n) != (want == 1)) {
    std::vector<FloodEntry> around;
    FloodNodes(*db, n, 200.0f, core.movementClass, around);
    for (const FloodEntry& e : around) {
      if (CoverTest(core.stance, core.strafe, e.node) == (want == 1)) {
        n = e.node;
        break;
      }
    }
  }
  if (n < 0 || n == coverNode_) return true;
  if (Reserved(*db, n)) {
    Mark(db, coverNode_, false);
    coverNode_ = -1;
    return false;
  }
  if (Squared(NodePosition(n), OwnerPosition()) < kCoverNodeReachSquared) {
    ReserveNode(coverNode_, n);
    if (GoodSpot(n)) lastGoodNode_ = n;
  }
  return true;
}

float RangeHunt::ScoreNode(int16_t node, int32_t wanted, bool penaliseCurrent, float* valueOut) {
  if (valueOut != nullptr) *valueOut = 0.0f;
  PlanNodeDatabase* db = Plan();
  if (db == nullptr || node < 0) return -FLT_MAX;
  const NodeScore& b = range_.score;
  const vrk::Vector3 n = NodePosition(node), c = OwnerPosition(), t = TargetPosition();
  const float dC2 = Squared(n, c), dT2 = Squared(n, t);
  // The point of the walk from here to the node closest to the target.
  const vrk::Vector3 cn(n.x - c.x, n.y - c.y, n.z - c.z);
  float u = dC2 > 0.0f ? ((t.x - c.x) * cn.x + (t.y - c.y) * cn.y + (t.z - c.z) * cn.z) / dC2 : 0.0f;
  u = std::fmin(std::fmax(u, 0.0f), 1.0f);
  const vrk::Vector3 x(c.x + cn.x * u, c.y + cn.y * u, c.z + cn.z * u);
  const float dX = std::sqrt(Squared(x, t)), aX2 = Squared(x, c);
  const float base = b.randomMin + AIRandom() * (b.randomMax - b.randomMin);
  const float pathPenalty =
      dX < 1.5f * range_.preferredRange && std::fmin(0.04f * dC2, 1600.0f) < aX2 ? b.pathNearTargetPenalty : 0.0f;
  const float tooClose = dX < range_.minRange ? b.tooCloseBase + b.tooCloseSlope * (range_.minRange - dX) : 0.0f;
  const float tooFar = dT2 > range_.maxRange * range_.maxRange
                           ? b.tooFarBase + b.tooFarSlope * (std::sqrt(dT2) - range_.maxRange)
                           : 0.0f;
  const float nearSelf = dC2 < range_.minNodeDistance * range_.minNodeDistance && node != coverNode_ ? kBig : 0.0f;
  const int32_t cls = GetCoverClass(*db, node, t);
  float cover = 0.0f, neighbourhood = 0.0f;
  if (wanted == kWantDuck) {
    cover = b.coverByClassDuck[3 - cls];
    if (cls == 3) neighbourhood = NeighbourhoodValue(node, 3, wanted, 1.0f);
  } else if (wanted == kWantOpen) {
    cover = neighbourhood = cls == 0 ? kBig : 0.0f;
  } else {
    cover = b.coverByClass[3 - cls];
    if (cls == 0) neighbourhood = NeighbourhoodValue(node, 0, wanted, 10.0f);
  }
  if (db->TestFlags(node, kPreferred) && tooClose == 0.0f && tooFar == 0.0f) cover *= 10.0f;
  const float value = std::fmax(cover, neighbourhood);
  const float hidden = VisibleFrom(n) ? 0.0f : b.notVisiblePenalty;
  const float current = penaliseCurrent && node == coverNode_ ? kBig : 0.0f;
  if (valueOut != nullptr) *valueOut = value;
  return base + value - pathPenalty - tooClose - tooFar - hidden - nearSelf - current;
}

float RangeHunt::NeighbourhoodValue(int16_t start, int32_t mode, int32_t wanted, float flagTwoFactor) {
  PlanNodeDatabase* db = Plan();
  if (db == nullptr || start < 0) return 0.0f;
  const NodeScore& b = range_.score;
  const float* table = (wanted == kWantKneel ? b.neighbourKneel : b.neighbourOther) + (mode == 3 ? 0 : 4);
  const vrk::Vector3 s = NodePosition(start), t = TargetPosition();
  const float radius2 = b.neighbourRadius * b.neighbourRadius;
  const float min2 = range_.minRange * range_.minRange, max2 = range_.maxRange * range_.maxRange;
  struct Entry {
    int16_t node;
    int32_t depth;
  };
  std::deque<Entry> open{{start, 0}};
  std::vector<int16_t> closed{start};
  float best = 0.0f;
  while (!open.empty()) {
    const Entry e = open.front();
    open.pop_front();
    if (e.depth >= 1) {
      float v = table[3 - GetCoverClass(*db, e.node, t)];
      if (db->TestFlags(e.node, kPreferred)) v *= flagTwoFactor;
      const float falloff = std::fmax(0.0f, 1.0f - static_cast<float>(e.depth - 1) / static_cast<float>(b.neighbourDepth));
      best = std::fmax(best, v * falloff);
    }
    if (e.depth >= b.neighbourDepth) continue;
    ForEachNeighbour(*db, e.node, Core().movementClass, [&](int16_t m) {
      for (int16_t k : closed)
        if (k == m) return;
      const vrk::Vector3 p = NodePosition(m);
      const float dT2 = Squared(p, t);
      if (Reserved(*db, m) || Squared(p, s) > radius2 || dT2 <= min2 || dT2 >= max2 || !VisibleFrom(p)) return;
      closed.push_back(m);
      open.push_back({m, e.depth + 1});
    });
  }
  return best;
}

bool RangeHunt::FindCover(int32_t wanted, bool retry, bool penaliseCurrent) {
  PlanNodeDatabase* db = Plan();
  AICore& core = Core();
  if (db == nullptr) return false;
  if (!core.IsWithinLeash(OwnerPosition()) && lastGoodNode_ >= 0) {
    ScoreNode(lastGoodNode_, wanted, false, nullptr);
    MoveToNode(lastGoodNode_, kToPosition);
    selfExposed_ = 1;
    return true;
  }
  const int16_t s0 = FindNearestNode(true);
  int16_t best = -1;
  float bestScore = -FLT_MAX, bestValue = 0.0f;
  if (s0 >= 0) {
    std::vector<int16_t> candidates{s0};
    for (size_t ring = 0, from = 0; ring < 2; ++ring) {
      const size_t to = candidates.size();
      for (size_t i = from; i < to; ++i) {
        ForEachNeighbour(*db, candidates[i], core.movementClass, [&](int16_t m) {
          for (int16_t k : candidates)
            if (k == m) return;
          candidates.push_back(m);
        });
      }
      from = to;
    }
    Mark(db, coverNode_, false);
    Mark(db, destination_, false);
    for (int16_t n : candidates) {
      if (Reserved(*db, n)) continue;
      float value = 0.0f;
      const float score = ScoreNode(n, wanted, penaliseCurrent, &value);
      if (score > bestScore && value > 0.0f && score > range_.minAcceptScore) {
        best = n;
        bestScore = score;
        bestValue = value;
      }
    }
    Mark(db, coverNode_, true);
    Mark(db, destination_, true);
    if (best < 0 && coverNode_ < 0 && retry) {
      FindCover(wanted, false, false);
      return false;
    }
  } else {
    ReserveNode(destination_, -1);
  }
  if (best >= 0 && (best != coverNode_ || Squared(NodePosition(best), OwnerPosition()) > 100.0f)) {
    bestScore_ = bestScore;
    vrk::GetDebugStream().Printf("AI %s: takes %s at node %d (class %d, score %.0f, value %.0f)\n",
                                 GetOwner()->GetName().GetText(), wanted == kWantOpen ? "open ground" : "cover",
                                 best, CoverClassTowardsTarget(best), bestScore, bestValue);
    const bool steppedOut = core.strafe != kCentred;
    MoveToNode(best, wanted == kWantKneel ? kToCover : kToPosition, CoverClassTowardsTarget(best) == 3 ? 1 : 0);
    if (wanted == kWantDuck) selfExposed_ = 1;
    if (steppedOut) {
      Mark(db, coverNode_, false);
      coverNode_ = -1;
      core.strafe = kCentred;
    }
    if (GoodSpot(best)) lastGoodNode_ = best;
    return true;
  }
  if (coverNode_ < 0 && wanted == kWantKneel && retry) return FindCover(0, false, false);
  if (core.targetVisible == 0) {
    Hold("ready");
  } else if (state_ != kCombat) {
    DecisionStep(0, false);
  }
  return false;
}

bool RangeHunt::FindAdvancePosition() {
  PlanNodeDatabase* db = Plan();
  const int16_t s0 = FindNearestNode(true);
  if (db == nullptr || s0 < 0) return false;
  std::vector<FloodEntry> around;
  FloodNodes(*db, s0, 360.0f, Core().movementClass, around);
  const vrk::Vector3 t = TargetPosition();
  const float d = std::sqrt(Squared(OwnerPosition(), t));
  int16_t best = -1;
  float bestScore = -FLT_MAX;
  for (const FloodEntry& e : around) {
    if (Reserved(*db, e.node)) continue;
    const vrk::Vector3 p = NodePosition(e.node);
    const float dn = std::sqrt(Squared(p, t));
    if (dn < range_.minRange || !(dn < d - 10.0f) || !VisibleFrom(p)) continue;
    float score = AIRandom() * 120.0f - 0.1f * dn;
    if (dn < 180.0f) score -= 300.0f;
    if (GetCoverClass(*db, e.node, t) != 0) score -= 500.0f;
    if (score > bestScore) {
      bestScore = score;
      best = e.node;
    }
  }
  if (best < 0) return false;
  vrk::GetDebugStream().Printf("AI %s: advances to node %d (%.0f from the target)\n",
                               GetOwner()->GetName().GetText(), best, std::sqrt(Squared(NodePosition(best), t)));
  MoveToNode(best, kToPosition);
  Core().strafe = kCentred;
  lastGoodNode_ = best;
  return true;
}

bool RangeHunt::FindFlankPosition() {
  PlanNodeDatabase* db = Plan();
  AICore& core = Core();
  if (db == nullptr || !TargetAlive()) return false;
  if ((core.aiFlags & (1u << 5)) != 0 && core.stance != kStand) {
    SetPosture(kStand, false);
    return false;
  }
  const vrk::Vector3 t = TargetPosition();
  const float keepOff2 = (1.5f * range_.preferredRange) * (1.5f * range_.preferredRange);
  const int16_t s0 = FindNearestNode(true);
  if (s0 < 0) return false;
  std::vector<FloodEntry> around;
  FloodNodes(*db, s0, 1000.0f, core.movementClass, around);
  const vrk::Vector3 c = OwnerPosition();
  const float bearingNow = std::atan2(c.y - t.y, c.x - t.x);
  const float facing = Target()->GetOrientation().z;
  const float min2 = range_.minRange * range_.minRange, max2 = range_.maxRange * range_.maxRange;
  const float* f = range_.flank;  // bearing weight, offset min, max, facing weight, facing offset
  int16_t best = -1;
  float bestScore = -FLT_MAX;
  for (const FloodEntry& e : around) {
    const vrk::Vector3 p = NodePosition(e.node);
    const float dT2 = Squared(p, t);
    if (Reserved(*db, e.node) || dT2 < keepOff2) continue;
    const float h = std::atan2(p.y - t.y, p.x - t.x);
    const float near = dT2 < min2 ? 10000.0f - (dT2 - min2) : 0.0f;
    const float far = dT2 > max2 ? 10000.0f - (max2 - dT2) : 0.0f;
    const float offset = f[1] + AIRandom() * (f[2] - f[1]);
    const float a1 = WrapAngle(std::fabs(WrapAngle(h - bearingNow)) - offset);
    const float a2 = WrapAngle(std::fabs(WrapAngle(h - facing)) - f[4]);
    float score = -f[0] * std::fabs(a1) - f[3] * std::fabs(a2) - near - far;
    if (GetCoverClass(*db, e.node, t) != 0) score -= 500.0f;
    (void)AIRandom();
    if (score > bestScore) {
      bestScore = score;
      best = e.node;
    }
  }
  if (best < 0) {
    core.SetAlertCue(2, true, false);
    return false;
  }
  vrk::GetDebugStream().Printf("AI %s: flanks to node %d\n", GetOwner()->GetName().GetText(), best);
  MoveToNode(best, kToPosition, 1, 1.75f);
  core.strafe = kCentred;
  lastGoodNode_ = best;
  return true;
}

bool RangeHunt::SeekCover(bool retry, bool penaliseCurrent, float kneelChance, float facingTolerance) {
  AICore& core = Core();
  if (state_ == kSheathe) return false;
  const bool flag5 = (core.aiFlags & (1u << 5)) != 0;
  if ((state_ == kDraw || state_ == kRetreat || state_ == kToPosition || state_ == kToCover ||
       state_ == kLineOfFire || state_ == kWeaponSwitch) &&
      !(ChildFinished() || GetNext() == nullptr) && !flag5)
    return false;
  const vrk::Vector3 c = OwnerPosition(), t = TargetPosition();
  const float tolerance = facingTolerance < 0.0f ? range_.defaultFacingTolerance : facingTolerance;
  const float off = std::fabs(WrapAngle(std::atan2(t.y - c.y, t.x - c.x) - GetOwner()->GetOrientation().z));
  if (off > tolerance) return false;
  if (flag5) return FindFlankPosition();
  if (range_.coverMode == 1) return FindAdvancePosition();
  if (range_.coverMode != 0) return false;
  // The cover choice.
  int32_t wanted = AIRandom() < kneelChance ? kWantKneel : kWantDuck;
  if (range_.openFighter == 1) wanted = kWantOpen;
  if ((core.aiFlags & (1u << 4)) != 0 && (core.targetVisible == 0 || core.lineOfFireClear == 0)) wanted = kWantDuck;
  if (TryCoverPostureChange(wanted) || TryCoverStrafe(wanted)) return false;
  if (core.stance == kKneel || range_.coverPostureSwitch != 1) return false;
  if ((covered_ != 0) == (wanted == kWantKneel) || coverTime_ > range_.minCoverTime || repositionRequest_ != 0)
    return FindCover(wanted, retry, penaliseCurrent);
  NoCoverFallback();
  return false;
}

}  // namespace sp
