#include "world/creatures/LineOfSight.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/Collideable.h"
#include "collision/WorldSweep.h"
#include "foundation/Matrix.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace vrk {

namespace {

// Points farther than this from the origin (squared) are never tested.
constexpr float kMaxSightRadiusSquared = 1.0e8f;
// Refresh intervals (seconds).
constexpr float kGoneTargetInterval = 3.0f;
constexpr float kPlayerInterval = 0.1f;
// The distance at which the far factor applies in full.
constexpr float kFarDistance = 1500.0f;
// The eye index whose offset turns with the node rather than the creature.
constexpr int32_t kNodeTurnedEye = 3;
// Sense points of the cached queries.
constexpr int32_t kPlainEye = 2;
constexpr int32_t kPlainTarget = 0;
constexpr int32_t kFilteredEye = 3;
constexpr int32_t kFilteredTarget = 1;
// The kind a collideable reports when it is a creature.
constexpr int32_t kCreatureKind = 3;

const float* g_clock = nullptr;
LineOfSightCache* g_cache = nullptr;

bool IsBorn(const Creature* c) { return c != nullptr && (c->GetStateWord() & Creature::kUnbirthed) == 0; }

bool IsHeldBack(const Creature* c) {
  constexpr uint32_t kHeldBack = Creature::kSuspended | Creature::kCulledByDistance | Creature::kCulledByVolume;
  return (c->GetStateWord() & kHeldBack) != 0;
}

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float LengthSquared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Sense point index of a born creature; the offset turns by the node's own
// matrix when turnByNode, else by the world matrix.
Vector3 SensePoint(const Creature& c, int32_t index, bool turnByNode) {
  const Vector4& p = c.GetPosition();
  const auto* params = static_cast<const MotionParams*>(c.GetComponent(kComponentMotionParams));
  if (params == nullptr || index < 0 || index >= params->points.GetCount()) return Vector3(p.x, p.y, p.z);
  const MotionParams::SensePoint& point = params->points[index];
  Matrix turn;
  if (turnByNode) c.GetNodeMatrix(turn, point.node);
  else turn = c.GetMatrixOrDefault();
  Vector3 offset;
  Matrix::RotateVector(offset, turn, point.offset);
  return Add(c.GetNodePosition(point.node, nullptr), offset);
}

// The interval from the viewer's sense record (made on first use).
float ViewerInterval(Creature* viewer, const Creature* target) {
  if (const MotionParams* params = viewer->GetMotionParams()) {
    return LineOfSightRefreshInterval(viewer, target, params->baseInterval, params->farFactor);
  }
  const MotionParams defaults;  // memory ran out: the record's defaults
  return LineOfSightRefreshInterval(viewer, target, defaults.baseInterval, defaults.farFactor);
}

}  // namespace

void InstallLineOfSightClock(const float* clock) { g_clock = clock; }
const float* GetInstalledLineOfSightClock() { return g_clock; }

void GetMotionVector(Vector3& out, const Creature* creature, int32_t index) {
  out = IsBorn(creature) ? SensePoint(*creature, index, false) : Vector3(0.0f, 0.0f, 0.0f);
}

void GetCreatureMotionVector(Vector3& out, const Creature* creature) { GetMotionVector(out, creature, 1); }

uint32_t SightMaskFromFlags(uint32_t flags) {
  uint32_t mask = 0;
  if ((flags & 1u) != 0) mask |= 0x20;
  if ((flags & 2u) != 0) mask |= 0x10;
  if ((flags & 4u) != 0) mask |= 0x40;
  return mask;
}

bool CheckLineOfSight(Creature* viewer, Creature* target, WeakRef* hit, Vector3* eye, Vector3* aim, Vector3* end,
                      ProbeAccelerator* probe, int32_t eyeIndex, int32_t targetIndex, uint32_t mask, uint32_t flags,
                      bool lenient, const Vector3* eyeOffset, const Vector3* targetOffset) {
  // A reference left from an earlier test would name the wrong object.
  if (hit != nullptr) hit->Reset();
  if (!IsBorn(viewer) || !IsBorn(target)) return false;
  if (!lenient && (IsHeldBack(viewer) || IsHeldBack(target))) return false;

  Vector3 from = SensePoint(*viewer, eyeIndex, eyeIndex == kNodeTurnedEye);
  if (eyeOffset != nullptr) from = Add(from, *eyeOffset);
  Vector3 to = SensePoint(*target, targetIndex, false);
  if (targetOffset != nullptr) to = Add(to, *targetOffset);
  if (eye != nullptr) *eye = from;
  if (aim != nullptr) *aim = to;
  if (LengthSquared(from) >= kMaxSightRadiusSquared || LengthSquared(to) >= kMaxSightRadiusSquared) return false;

  Vector3 stop = to;
  CollisionSummary summary;
  const bool struck =
      CollideLineSegmentAndWorld(from, Sub(to, from), stop, viewer, probe, &summary, mask, flags);
  if (end != nullptr) *end = stop;
  Collideable* object = struck ? summary.owner.get() : nullptr;
  if (hit != nullptr && object != nullptr) *hit = WeakRef::To(object, object->HandleField());
  if (object == nullptr) return true;
  // A creature's Collideable part is its first base, so both name the same
  // object.
  return object->GetKind() == kCreatureKind && object == static_cast<Collideable*>(target);
}

bool CheckLineOfSightNow(Creature* viewer, Creature* target, ProbeAccelerator* probe, bool lenient) {
  return CheckLineOfSight(viewer, target, nullptr, nullptr, nullptr, nullptr, probe, kPlainEye, kPlainTarget,
                          kSightNowMask, kSightQueryFlags, lenient, nullptr, nullptr);
}

float LineOfSightRefreshInterval(const Creature* viewer, const Creature* target, float base, float factor) {
  if (!IsBorn(target)) return kGoneTargetInterval;
  if (target == GetPlayerCreature() || (target->GetSecondFlags() & kSecondFlagFrequentSight) != 0) {
    return kPlayerInterval;
  }
  float d = 0.0f;
  if (viewer != nullptr) {
    const Vector4& a = viewer->GetPosition();
    const Vector4& b = target->GetPosition();
    d = std::sqrt(LengthSquared(Vector3(a.x - b.x, a.y - b.y, a.z - b.z)));
  }
  return base * (1.0f + (factor - 1.0f) * std::min(d / kFarDistance, 1.0f));
}

// ---------------------------------------------------------------------------
// The cache

LineOfSightCache::Answer::Answer() : time(-FLT_MAX) {}

LineOfSightCache::Entry* LineOfSightCache::FindOrAdd(const Creature* viewer, const Creature* target) {
  auto v = viewers_.find(viewer);
  if (v == viewers_.end()) v = viewers_.emplace(viewer, TargetMap(kMemStlMap)).first;
  TargetMap& targets = v->second;
  auto t = targets.find(target);
  if (t == targets.end()) t = targets.emplace(target, Entry()).first;
  return &t->second;
}

void LineOfSightCache::Refresh(Answer& answer, Creature* viewer, Creature* target, ProbeAccelerator* probe,
                               int32_t eyeIndex, int32_t targetIndex, uint32_t mask, uint32_t flags) {
  const float interval = ViewerInterval(viewer, target);
  if (g_clock != nullptr && !(answer.time < *g_clock - interval)) return;
  answer.visible = CheckLineOfSight(viewer, target, &answer.hit, &answer.eye, &answer.aim, &answer.end, probe,
                                    eyeIndex, targetIndex, mask, flags, false, nullptr, nullptr)
                       ? 1
                       : 0;
  answer.time = g_clock != nullptr ? *g_clock : 0.0f;
}

bool LineOfSightCache::Query(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe,
                             Vector3* endOut) {
  // Only born creatures get entries: unbirth is what removes them, so an
  // entry made for an unbirthed one would outlive it.
  if (!IsBorn(viewer) || !IsBorn(target)) {
    if (hitOut != nullptr) *hitOut = nullptr;
    return false;
  }
  Answer& answer = FindOrAdd(viewer, target)->plain;
  Refresh(answer, viewer, target, probe, kPlainEye, kPlainTarget, kSightMask, kSightQueryFlags);
  if (hitOut != nullptr) *hitOut = answer.hit.Get<Collideable>();
  if (endOut != nullptr) *endOut = answer.end;
  return answer.visible != 0;
}

bool LineOfSightCache::QueryFiltered(Creature* viewer, Creature* target, Collideable** hitOut,
                                     ProbeAccelerator* probe, uint32_t requestFlags) {
  if (!IsBorn(viewer) || !IsBorn(target)) {
    if (hitOut != nullptr) *hitOut = nullptr;
    return false;
  }
  Answer& answer = FindOrAdd(viewer, target)->filtered;
  Refresh(answer, viewer, target, probe, kFilteredEye, kFilteredTarget, SightMaskFromFlags(requestFlags),
          kSightFilteredQueryFlags);
  if (hitOut != nullptr) *hitOut = answer.hit.Get<Collideable>();
  return answer.visible != 0;
}

void LineOfSightCache::RemoveCreature(const Creature* creature) {
  viewers_.erase(creature);
  for (auto& [viewer, targets] : viewers_) targets.erase(creature);
}

bool LineOfSightCache::Mentions(const Creature* creature) const {
  if (viewers_.count(creature) != 0) return true;
  for (const auto& [viewer, targets] : viewers_) {
    if (targets.count(creature) != 0) return true;
  }
  return false;
}

LineOfSightCache& GetLineOfSightCache() {
  if (g_cache == nullptr) g_cache = new LineOfSightCache;  // lives for the whole program
  return *g_cache;
}

bool CanSeeCreature(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe,
                    Vector3* endOut) {
  return GetLineOfSightCache().Query(viewer, target, hitOut, probe, endOut);
}

bool CanSeeCreatureFiltered(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe,
                            uint32_t requestFlags) {
  return GetLineOfSightCache().QueryFiltered(viewer, target, hitOut, probe, requestFlags);
}

void ForgetCreatureSight(const Creature* creature) {
  if (g_cache != nullptr) g_cache->RemoveCreature(creature);
}

}  // namespace vrk
