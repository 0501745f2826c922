#include "collision/Polywalker.h"

#include <cmath>
#include <iterator>

#include "collision/ImpactResponse.h"
#include "collision/PresetShapes.h"
#include "collision/SweepMath.h"
#include "collision/WorldSweep.h"
#include "foundation/Matrix.h"

namespace vrk {

namespace {

using namespace collision_math;

constexpr float kFloatMax = 3.4028235e38f;
// sin(55 degrees): a walkable face's normal rises at least this much.
constexpr float kWalkableNormalZ = 0.8191520f;
constexpr float kSteepCos = 0.99f;
constexpr float kEdgeTolerance = 1e-4f;
// The ground beyond an edge is searched with a ball this big.
constexpr float kEdgeProbeRadius = 0.9f;
// A ledge is searched this far down, or from this far up.
constexpr float kStepReach = 16.0f;
constexpr float kStepClearance = 0.5f;
// Turning along an obstacle pushes this far away from it.
constexpr float kTurnPush = 0.01f;
constexpr float kShortProjection = 0.001f;
// Every query looks for solid geometry.
constexpr uint32_t kSolidClass = CollisionQuery::kSolid;

V3 Corner(const WorldFace& f, int k) { return V3(f.corner[k]); }
V3 Edge(const WorldFace& f, int k) { return Corner(f, (k + 1) % 3) - Corner(f, k); }
// The unit outward normal of edge k in the face's plane.
V3 EdgeOutward(const WorldFace& f, int k) { return Unit(Cross(Edge(f, k), V3(f.normal)), 0.0f); }
bool Finite(const V3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The edges that d points out through.
uint32_t ExitEdges(const V3& d, const WorldFace& f) {
  uint32_t bits = 0;
  for (int k = 0; k < 3; ++k) {
    if (Dot(Cross(Edge(f, k), V3(f.normal)), d) >= 0.0f) bits |= 1u << k;
  }
  return bits;
}

bool LeavesThrough(const V3& d, uint32_t edges, const WorldFace& f) {
  for (int k = 0; k < 3; ++k) {
    if ((edges & (1u << k)) != 0 && Dot(Cross(Edge(f, k), d), V3(f.normal)) < 0.0f) return true;
  }
  return false;
}

// Where o..q crosses the line of edge k, as a fraction of o..q.
float CrossingParameter(const V3& o, const V3& q, const WorldFace& f, int k) {
  const V3 m = Unit(Cross(Edge(f, k), V3(f.normal)));
  const float denominator = Dot(q - o, m);
  if (denominator == 0.0f) return kFloatMax;
  return Dot(Corner(f, k) - o, m) / denominator;
}

V3 ClampToSegment(const V3& p, const V3& a, const V3& b) {
  const V3 ab = b - a;
  const float length2 = Dot(ab, ab);
  if (!(length2 > 0.0f)) return a;
  float s = Dot(p - a, ab) / length2;
  s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
  return a + ab * s;
}

// Components of v in the coordinate plane that drops the axis of n's
// largest component.
void Project(const V3& v, const V3& n, float& a, float& b) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) {
    a = v.y;
    b = v.z;
  } else if (az < ay) {
    a = v.x;
    b = v.z;
  } else {
    a = v.x;
    b = v.y;
  }
}

bool SameFace(const WorldFace& a, const WorldFace& b) {
  return a.face.get() == b.face.get() && a.owner.get() == b.owner.get();
}

float Distance(const Vector3& a, const Vector3& b) { return Length(V3(a) - V3(b)); }

}  // namespace

bool IsWalkable(const WorldFace& face) { return face.normal.z > kWalkableNormalZ; }

uint32_t ClampPointToFace(Vector3& point, const WorldFace& face) {
  const V3 n(face.normal);
  const V3 p0 = Corner(face, 0);
  V3 p = V3(point) - n * Dot(V3(point) - p0, n);

  float e1a, e1b, e2a, e2b, wa, wb;
  Project(Corner(face, 1) - p0, n, e1a, e1b);
  Project(Corner(face, 2) - p0, n, e2a, e2b);
  Project(p - p0, n, wa, wb);
  const float denominator = e1a * e2b - e1b * e2a;
  const float numeratorU = wa * e2b - wb * e2a;
  const float numeratorV = e1a * wb - e1b * wa;
  float u = 0.0f, v = 0.0f;
  // A face without area in the plane (or a quotient out of range) gives
  // the corner p0's coordinates.
  const float limit = std::fabs(denominator) * kFloatMax;
  if (!(std::fabs(denominator) < 1.0f && (std::fabs(numeratorV) >= limit || std::fabs(numeratorU) >= limit))) {
    u = numeratorU / denominator;
    v = numeratorV / denominator;
  }
  uint32_t bits = 0;
  if (u < kEdgeTolerance) bits += 4;
  if (v < kEdgeTolerance) bits += 1;
  if (u + v > 1.0f - kEdgeTolerance) bits += 2;

  switch (bits) {
    case 1 | 2: p = Corner(face, 1); break;
    case 2 | 4: p = Corner(face, 2); break;
    case 1 | 4: p = Corner(face, 0); break;
    case 1: p = ClampToSegment(p, Corner(face, 0), Corner(face, 1)); break;
    case 2: p = ClampToSegment(p, Corner(face, 1), Corner(face, 2)); break;
    case 4: p = ClampToSegment(p, Corner(face, 2), Corner(face, 0)); break;
    default: break;  // inside, or on every edge of a degenerate face
  }
  point = p.Out();
  return bits;
}

Vector3 SlideOnFace(const Vector3& start, const Vector3& d, const WorldFace& face, float distance, uint32_t& edges) {
  Vector3 clamped = start;
  const uint32_t region = ClampPointToFace(clamped, face);
  edges = region;
  const V3 p(clamped);
  const V3 move = V3(d) * distance;
  if (LeavesThrough(move, region, face)) return clamped;

  float best = kFloatMax;
  int32_t bestEdge = -1;
  for (int k = 0; k < 3; ++k) {
    if ((region & (1u << k)) != 0) continue;
    const float t = CrossingParameter(p, p + move, face, k);
    if (t > 0.0f && t <= 1.0f && t < best) {
      best = t;
      bestEdge = k;
    }
  }
  if (bestEdge < 0) {
    edges = 0;
    return (p + move).Out();
  }
  edges = 1u << bestEdge;
  return (p + move * best).Out();
}

bool SlideDirection(const Vector3& d, const Vector3& n, Vector3& out) {
  const V3 dv(d), nv(n);
  if (!Finite(dv) || (dv.x == 0.0f && dv.y == 0.0f && dv.z == 0.0f)) return false;
  const float along = Dot(dv, nv);
  if (std::fabs(along) / Length(dv) > kSteepCos) return false;
  out = Unit(dv - nv * along, 0.0f).Out();
  return true;
}

bool Polywalker::FindGround(Vector3& position, WorldFace& face, const Collideable* ignore, ProbeAccelerator* probe,
                            uint32_t mask) {
  const Vector3 start(position.x, position.y, position.z + kGroundReach);
  const Vector3 displacement(0.0f, 0.0f, -2.0f * kGroundReach);
  Vector3 hit;
  CollisionSummary summary;
  if (!CollideLineSegmentAndWorld(start, displacement, hit, ignore, probe, &summary, mask, kSolidClass) ||
      summary.featureKind != CollisionSummary::kFace) {
    return false;
  }
  face = summary.face;
  position = hit;
  return true;
}

uint8_t Polywalker::Place(const PolywalkerParams& params, const Vector3& position) {
  state_ = kNotOnGround;
  position_ = position;
  ignore_ = params.ignore;
  probe_ = params.probe;
  mask_ = params.mask;
  shapeKind_ = params.shapeKind;
  staticMask_ = kStaticMask;
  if (!Finite(V3(position)) || !FindGround(position_, face_, ignore_, probe_, staticMask_)) return state_;
  if (!IsWalkable(face_)) return state_;
  Matrix upright;
  Matrix::SetTranslation(upright, position_);
  if (IsModelEmbeddedInWorld(upright, GetPresetShapeShrunk(shapeKind_), ignore_, probe_, mask_)) return state_;
  state_ = kOnGround;
  return state_;
}

bool Polywalker::FindGroundBeyondEdge(uint32_t edges, const Vector3& d, Vector3& position, WorldFace& face) const {
  const V3 n(face.normal);
  for (int k = 0; k < 3; ++k) {
    if ((edges & (1u << k)) == 0) continue;
    const V3 m = Unit(Cross(Edge(face, k), n));
    const Vector3 start = (V3(position) + n * 2.0f + m).Out();
    Vector3 end = (V3(position) - n * 2.0f + m).Out();
    CollisionSummary summary;
    if (!CollideSphereAndWorld(start, end, kEdgeProbeRadius, ignore_, probe_, &summary, staticMask_, kSolidClass)) {
      continue;
    }
    if (summary.featureKind != CollisionSummary::kFace || !IsWalkable(summary.face)) continue;
    // Ground that the direction would leave again at once is no way on.
    Vector3 onNew = position;
    const uint32_t bits = ClampPointToFace(onNew, summary.face);
    const bool oneEdge = bits == 1 || bits == 2 || bits == 4;
    if (oneEdge && LeavesThrough(V3(d), bits, summary.face)) continue;
    face = summary.face;
    position = (V3(end) - V3(summary.normal) * kEdgeProbeRadius).Out();
    return true;
  }
  return false;
}

bool Polywalker::CrossEdge(uint32_t edge, const Vector3& d, Vector3& position, WorldFace& face) const {
  for (int k = 0; k < 3; ++k) {
    if ((edge & (1u << k)) == 0) continue;
    WorldFace next;
    int32_t nextEdge = -1;
    if (FindAdjacentFace(face, k, next, nextEdge) && IsWalkable(next)) {
      face = next;
      return true;
    }
  }
  return FindGroundBeyondEdge(edge, d, position, face);
}

int32_t Polywalker::Step(const Vector3& direction, float& remaining, Vector3& obstacle, WalkPathList& path) {
  Vector3 d;
  if (!SlideDirection(direction, face_.normal, d)) return kStepStuck;
  int32_t crossings = 0;
  for (;;) {
    const Vector3 from = position_;
    const V3 n(face_.normal);

    // (A) slide along the face, crossing an edge it reaches going out.
    uint32_t edges = 0;
    const Vector3 slideEnd = SlideOnFace(from, d, face_, remaining, edges);
    int32_t a = 0;
    Vector3 aPosition = slideEnd, aNormal;
    WorldFace aFace = face_;
    const uint32_t out = edges & ExitEdges(V3(d), face_);
    if (out != 0) {
      const uint32_t edge = (out & 1u) != 0 ? 1u : ((out & 2u) != 0 ? 2u : 4u);
      if (CrossEdge(edge, d, aPosition, aFace)) {
        a = 1;
      } else {
        a = 2;
        const int k = edge == 1u ? 0 : (edge == 2u ? 1 : 2);
        aNormal = (-EdgeOutward(face_, k)).Out();
      }
    }

    // (B) look ahead one unit off the face.
    const Vector3 ahead = (V3(d) * Distance(slideEnd, from)).Out();
    int32_t b = 0;
    Vector3 bPosition = (V3(from) + V3(ahead)).Out(), bNormal;
    WorldFace bFace;
    Vector3 hit;
    CollisionSummary seen;
    if (CollideLineSegmentAndWorld((V3(from) + n).Out(), ahead, hit, ignore_, probe_, &seen, mask_, kSolidClass)) {
      if (seen.featureKind == CollisionSummary::kFace && IsWalkable(seen.face)) {
        b = 1;
        bPosition = hit;
        bFace = seen.face;
      } else {
        b = 2;
        bPosition = (V3(hit) - n).Out();
        bNormal = seen.normal;
      }
    }

    // (C) the body swept as far as the look-ahead went.
    const Vector3 bodyMove = (V3(d) * Distance(bPosition, from)).Out();
    Vector3 bodyAt;
    CollisionSummary struck;
    const bool c = CollideModelAndWorld(from, bodyMove, bodyAt, Vector3(), GetPresetShape(shapeKind_), ignore_, probe_,
                                        &struck, mask_);

    int32_t code = -1;  // goes on
    if (c) {
      code = kStepBodyBlocked;
      position_ = bodyAt;
      obstacle = struck.normal;
    } else if (b == 2) {
      code = kStepObstacle;
      position_ = bPosition;
      obstacle = bNormal;
    } else if (a == 2) {
      code = kStepEdgeBlocked;
      position_ = aPosition;
      obstacle = aNormal;
    } else if (b == 1) {
      position_ = bPosition;
      face_ = bFace;
    } else if (a == 1) {
      position_ = aPosition;
      face_ = aFace;
    } else {
      code = kStepDone;
      position_ = aPosition;
    }
    path.push_back({position_, Waypoint::kOrdinary});
    remaining -= Distance(position_, from);
    if (remaining < 0.0f || code == kStepDone) remaining = 0.0f;
    if (code >= 0) return code;
    if (++crossings >= kMaxSteps) return kStepStuck;
    if (remaining == 0.0f) return kStepDone;
    if (!SlideDirection(direction, face_.normal, d)) return kStepStuck;
  }
}

bool Polywalker::StepUpOrDown(int32_t code, const Vector3& obstacle, float& remaining) {
  V3 h(obstacle.x, obstacle.y, 0.0f);
  if (!(Length(h) > 0.0f)) return false;
  h = Unit(h, 0.0f);
  const V3 beyond = V3(position_) - h;
  const V3 up(0.0f, 0.0f, 1.0f);
  for (int attempt = code == kStepEdgeBlocked ? 0 : 1; attempt < 2; ++attempt) {
    // Down: from just below the edge to 16 lower. Up: from 16 above to just
    // above the foot (a ledge at most 15.5 higher).
    const V3 start = attempt == 0 ? beyond - up * kStepClearance : beyond + up * kStepReach;
    const V3 displacement = attempt == 0 ? up * -kStepReach : up * -(kStepReach - kStepClearance);
    Vector3 hit;
    CollisionSummary summary;
    if (!CollideLineSegmentAndWorld(start.Out(), displacement.Out(), hit, ignore_, probe_, &summary, staticMask_,
                                    kSolidClass)) {
      continue;
    }
    if (summary.featureKind != CollisionSummary::kFace || !IsWalkable(summary.face) || SameFace(summary.face, face_)) {
      continue;
    }
    face_ = summary.face;
    position_ = hit;
    remaining = remaining > 1.0f ? remaining - 1.0f : 0.0f;
    return true;
  }
  return false;
}

bool Polywalker::TurnAlongObstacles(Vector3& direction, const List<Vector3>& normals) const {
  const V3 n(face_.normal);
  const V3 D(direction);
  List<V3> projected(kMemStlList);
  for (const Vector3& N : normals) {
    const V3 p = V3(N) - n * Dot(V3(N), n);
    if (!(Length(p) >= kShortProjection)) return false;
    projected.push_back(Unit(p, 0.0f));
  }
  // Two obstacles facing each other or meeting at a right angle or less: a
  // corner or a trap.
  for (auto i = projected.begin(); i != projected.end(); ++i) {
    for (auto j = std::next(i); j != projected.end(); ++j) {
      if (Dot(*i, *j) <= 0.0f) return false;
    }
  }
  if (projected.empty()) return false;
  const V3* best = nullptr;
  for (const V3& p : projected) {
    if (best == nullptr || Dot(p, D) < Dot(*best, D)) best = &p;
  }
  const float s = kTurnPush * Length(D) + kTurnPush - Dot(D, *best);
  direction = Unit(D + *best * s, 0.0f).Out();
  return true;
}

Vector3 Polywalker::Walk(Vector3& out, const Vector3& direction, float distance) {
  WalkPathList path(kMemStlList);
  WalkPath(out, direction, path, distance, false);
  return out;
}

void Polywalker::WalkPath(Vector3& out, const Vector3& direction, WalkPathList& path, float distance, bool stop) {
  out = position_;
  if (state_ == kNotOnGround) return;
  path.clear();
  path.push_back({position_, Waypoint::kOrdinary});
  Vector3 D = Unit(V3(direction), 0.0f).Out();
  float remaining = std::isfinite(distance) ? distance : 0.0f;
  List<Vector3> obstacles(kMemStlList);

  for (int32_t steps = 0; remaining > 0.0f && steps < kMaxSteps; ++steps) {
    Vector3 obstacle;
    int32_t code = Step(D, remaining, obstacle, path);
    if (code == kStepStuck) {
      path.push_back({position_, Waypoint::kFinal});
      break;
    }
    if ((code == kStepEdgeBlocked || code == kStepObstacle) && StepUpOrDown(code, obstacle, remaining)) {
      path.back().kind = Waypoint::kStep;
      path.push_back({position_, Waypoint::kOrdinary});
      code = kStepDone;
    }
    if (code == kStepDone) continue;
    if (stop) {
      path.push_back({position_, Waypoint::kFinal});
      break;
    }
    obstacles.push_back(obstacle);
    const Vector3 before = D;
    if (!TurnAlongObstacles(D, obstacles)) break;
    remaining *= Dot(V3(before), V3(D));
  }
  path.back().kind = Waypoint::kFinal;
  out = position_;
}

}  // namespace vrk
