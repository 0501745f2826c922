#include "collision/NarrowPhase.h"

#include <cmath>

#include "collision/Overlap.h"
#include "collision/SweepMath.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

using namespace collision_math;

// How far behind a plane, or inside a sphere, a start may lie and still
// count as touching at time 0.
constexpr float kTolerance = 0.1f;
constexpr float kParallel = 2.938736e-39f;   // 2^-128: crossed directions this short are parallel
constexpr float kMinDenominator = 1e-6f;

// A contact found within one face or sphere: the time as a fraction of the
// swept segment, the normal and the contact kind.
struct Contact {
  float t = 0.0f;
  V3 normal;
  uint32_t kind = CollisionHit::kSphereFace;
};

bool ImpactCandidate(const SweepRecord& r, uint32_t featureClass) {
  if (r.query.classCheck != 0) return (r.query.classFlags & 0x2) != 0 && (featureClass & 0x1) != 0;
  return (featureClass & 0x1) != 0 && (r.modeWord & 0x1) != 0;
}

bool TouchCandidate(const SweepRecord& r, uint32_t featureClass) {
  if (r.query.classCheck != 0) return (r.query.classFlags & 0x4) != 0 && (featureClass & 0xe) != 0;
  return ((featureClass | r.modeWord) & 0x6) != 0 && (featureClass & 0x7) != 0 && (r.modeWord & 0x7) != 0;
}

// The ball of radius r at p moving along s (over one unit) against a point
// ball of radius q at c: the entry as a fraction of s, or the start when it
// lies inside by less than the tolerance.
bool SweepPoint(const V3& p, const V3& s, float r, const V3& c, Contact& out) {
  const float length = Length(s);
  const V3 u = length > kTiny ? s * (1.0f / length) : V3();
  const V3 w = c - p;
  const float along = Dot(w, u);
  if (along <= 0.0f) return false;
  const float reach = r * r - (Dot(w, w) - along * along);
  if (reach < 0.0f) return false;
  const float entry = along - std::sqrt(reach);
  if (entry > length) return false;
  if (entry >= 0.0f) {
    out.t = entry / length;
  } else if (r - Length(w) < kTolerance) {
    out.t = 0.0f;
  } else {
    return false;
  }
  const V3 centre = p + u * (entry > 0.0f ? entry : 0.0f);
  const V3 away = centre - c;
  out.normal = Length(away) > 0.0f ? Unit(away, 0.0f) : -u;
  return true;
}

// Whether x lies inside the triangle k (edges included), seen along n.
bool Inside(const V3& x, const V3 k[3], const V3& n) {
  for (int e = 0; e < 3; ++e) {
    if (Dot(Cross(k[e] - x, k[(e + 1) % 3] - x), n) < 0.0f) return false;
  }
  return true;
}

// The ball against the infinite cylinder of radius r around the edge a..b.
// A hit whose closest point lies beyond an end names that end in vertex
// (0 for a, 1 for b) instead.
bool SweepEdge(const V3& p, const V3& s, float r, const V3& a, const V3& b, Contact& out, int& vertex) {
  vertex = -1;
  const V3 edge = b - a;
  const float edgeLength = Length(edge);
  const V3 e = Unit(edge);
  const V3 w = p - a;
  const V3 wp = w - e * Dot(w, e);
  float t;
  if (Length(Cross(Unit(s), e)) <= kParallel) {
    if (Dot(wp, wp) > r * r) return false;
    t = 0.0f;
  } else {
    const V3 sp = s - e * Dot(s, e);
    const float A = Dot(sp, sp);
    if (A < kMinDenominator) return false;
    const float B = 2.0f * Dot(wp, sp);
    const float C = Dot(wp, wp) - r * r;
    const float disc = B * B - 4.0f * A * C;
    if (disc < 0.0f) return false;
    t = (-B - std::sqrt(disc)) / (2.0f * A);
    if (t > 1.0f) return false;
    if (t < 0.0f) {
      // Starting inside the cylinder: a touch at once when shallow and
      // moving in.
      if (C > 0.0f || B >= 0.0f || r - Length(wp) >= kTolerance) return false;
      t = 0.0f;
    }
  }
  const V3 centre = p + s * t;
  const float along = edgeLength > kTiny ? Dot(centre - a, e) / edgeLength : 0.0f;
  if (along < 0.0f || along > 1.0f) {
    vertex = along < 0.0f ? 0 : 1;
    return false;
  }
  const V3 off = centre - (a + e * Dot(centre - a, e));
  out.t = t;
  out.normal = Length(off) > 0.0f ? Unit(off, 0.0f) : -Unit(s);
  out.kind = CollisionHit::kSphereFace;
  return true;
}

void Earliest(bool found, const Contact& c, bool& have, Contact& best) {
  if (found && (!have || c.t < best.t)) {
    best = c;
    have = true;
  }
}

// The face against the ball (or segment) at p moving along s (the record's
// displacement times best), as a fraction of s.
bool SweepFace(const CFace& face, const V3& p, const V3& s, float r, Contact& out) {
  V3 k[3];
  for (int i = 0; i < 3; ++i) k[i] = V3(face.GetCorner(i));
  const V3 cross = Cross(k[1] - k[0], k[2] - k[0]);
  if (!(Length(cross) > 0.0f)) return false;  // a face without area has no front
  const V3 n = Unit(cross, 0.0f);
  const float ns = Dot(n, s);
  const bool front = ns < 0.0f;
  const float d = Dot(n, p - k[0]) - r;  // to the plane moved out by r
  if (front) {
    if (d + ns > 0.0f) return false;
    if (d >= -kTolerance) {
      const float t = -d / ns > 0.0f ? -d / ns : 0.0f;
      if (Inside(p + s * t - n * r, k, n)) {
        out = {t, n, r > 0.0f ? CollisionHit::kSphereFace : CollisionHit::kSegmentFace};
        return true;
      }
    }
  }
  if (r <= 0.0f) return false;

  bool have = false;
  bool vertexTried[3] = {false, false, false};
  Contact c;
  for (int e = 0; e < 3; ++e) {
    const bool frontBit = ((face.bits >> (10 + 2 * e)) & 1) != 0;
    const bool backBit = ((face.bits >> (11 + 2 * e)) & 1) != 0;
    if (!((front && frontBit) || backBit)) continue;
    int vertex;
    const bool hit = SweepEdge(p, s, r, k[e], k[(e + 1) % 3], c, vertex);
    Earliest(hit, c, have, out);
    if (vertex >= 0) vertexTried[vertex == 0 ? e : (e + 1) % 3] = true;
  }
  for (int v = 0; v < 3; ++v) {
    if (vertexTried[v]) Earliest(SweepPoint(p, s, r, k[v], c), c, have, out);
  }
  return have;
}

// Separating axes of the segment p..p+s against the node's box grown by r
// (touching counts as overlap).
bool NodeMeetsSegment(const CollisionNode& node, const V3& p, const V3& s, float r) {
  const V3 lo(node.min[0], node.min[1], node.min[2]);
  const V3 hi(node.max[0], node.max[1], node.max[2]);
  const V3 c = (lo + hi) * 0.5f;
  const V3 e = (hi - lo) * 0.5f + V3(r, r, r);
  return SegmentMeetsBox(c, e, p, s);
}

// One model sweep in progress.
class Sweep {
 public:
  Sweep(const SweepRecord& record, Array<CollisionHit>& hits, Array<CollisionHit>& contacts, float& best)
      : record_(record), hits_(hits), contacts_(contacts), best_(best), p_(record.start),
        displacement_(record.displacement) {}

  // The segment searched now: the displacement times the current best.
  V3 Segment() const { return displacement_ * best_; }
  const V3& Start() const { return p_; }
  float Radius() const { return record_.radius; }
  bool Stopped() const { return stopped_; }
  bool Impacted() const { return impacted_; }

  // A contact found as a fraction of the current segment, on a feature of
  // the given class.
  void Record(const Contact& c, uint32_t featureClass, uint32_t featureKind, const void* feature) {
    CollisionHit hit;
    hit.t = c.t * best_;
    if (hit.t > best_) return;
    hit.normal = c.normal.Out();
    hit.contactKind = c.kind;
    hit.featureKindB = featureKind;
    hit.featureB = feature;
    if (ImpactCandidate(record_, featureClass)) RecordImpact(hit);
    if (TouchCandidate(record_, featureClass)) contacts_.Add(hit);
  }

 private:
  void RecordImpact(const CollisionHit& hit) {
    impacted_ = true;
    if (record_.query.mode == CollisionQuery::kAllHits) {
      hits_.Add(hit);
      return;
    }
    best_ = hit.t;
    if (hits_.GetCount() == 0) hits_.Add(hit);
    else hits_[0] = hit;
    if (record_.query.mode == CollisionQuery::kAnyHit) stopped_ = true;
  }

  const SweepRecord& record_;
  Array<CollisionHit>& hits_;
  Array<CollisionHit>& contacts_;
  float& best_;
  V3 p_;
  V3 displacement_;
  bool impacted_ = false;
  bool stopped_ = false;
};

// The traversal stack all model sweeps share (they never nest).
const CollisionNode* s_stack[kNarrowPhaseStackSize];
// A tree holds at most 65535 nodes (its count is 16-bit), each reached
// once; more visits mean the links loop.
constexpr int32_t kMaxVisits = 65535;

void SweepFaces(Sweep& sweep, const CollisionNode* root, uint32_t faceClass) {
  int32_t top = 0;
  s_stack[top++] = root;
  bool overflowReported = false;
  for (int32_t visits = 0; top > 0 && !sweep.Stopped(); ++visits) {
    if (visits == kMaxVisits) {
      ReportError("SweepModel: the model's tree links loop; the sweep stops there\n");
      return;
    }
    const CollisionNode* node = s_stack[--top];
    if (!NodeMeetsSegment(*node, sweep.Start(), sweep.Segment(), sweep.Radius())) continue;
    if (node->IsLeaf()) {
      const CFace* faces = node->firstFace.get();
      for (int32_t i = 0; i < node->faceCount && faces != nullptr && !sweep.Stopped(); ++i) {
        Contact c;
        if (SweepFace(faces[i], sweep.Start(), sweep.Segment(), sweep.Radius(), c)) {
          sweep.Record(c, faceClass, CollisionHit::kFace, &faces[i]);
        }
      }
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      const CollisionNode* child = node->child[k].get();
      if (child == nullptr) continue;
      if (top >= kNarrowPhaseStackSize) {
        if (!overflowReported) ReportError("SweepModel: the model's tree is deeper than the sweep can follow\n");
        overflowReported = true;
        continue;
      }
      s_stack[top++] = child;
    }
  }
}

}  // namespace

bool SweepModel(const SweepRecord& record, const CollisionNode* root, const CollisionContact* spheres,
                int32_t sphereCount, Array<CollisionHit>& hits, Array<CollisionHit>& contacts, float& best) {
  Sweep sweep(record, hits, contacts, best);
  if (root != nullptr &&
      (ImpactCandidate(record, record.faceClass) || TouchCandidate(record, record.faceClass))) {
    SweepFaces(sweep, root, record.faceClass);
  }
  if ((record.query.classFlags & CollisionQuery::kNoSpheres) == 0 && spheres != nullptr) {
    for (int32_t i = 0; i < sphereCount && !sweep.Stopped(); ++i) {
      const CollisionContact& sphere = spheres[i];
      if (!ImpactCandidate(record, sphere.flags) && !TouchCandidate(record, sphere.flags)) continue;
      Contact c;
      if (!SweepPoint(sweep.Start(), sweep.Segment(), record.radius + sphere.radius, V3(sphere.centre), c)) continue;
      c.kind = CollisionHit::kSphereSphere;
      sweep.Record(c, sphere.flags, CollisionHit::kSphere, &sphere);
    }
  }
  return sweep.Impacted();
}

bool SweepSphereSphere(const Vector3& start, const Vector3& displacement, float radius,
                       const CollisionContact& sphere, float best, CollisionHit& hit) {
  Contact c;
  if (!SweepPoint(V3(start), V3(displacement) * best, radius + sphere.radius, V3(sphere.centre), c)) return false;
  hit.t = c.t * best;
  hit.normal = c.normal.Out();
  hit.contactKind = CollisionHit::kSphereSphere;
  return true;
}

bool IntersectSegmentSphere(const Vector3& start, const Vector3& end, const Vector3& centre, float radius,
                            Vector3& point) {
  const V3 p(start), s = V3(end) - V3(start);
  Contact c;
  if (!SweepPoint(p, s, radius, V3(centre), c)) return false;
  point = (p + s * c.t).Out();
  return true;
}

namespace {

// Angular velocities within this of zero on every axis do not rotate.
constexpr float kRotationEpsilon = 1e-4f;
// Below this angle (0.1 degree) an offset's turn is taken as linear.
constexpr float kSmallAngle = 0.0017453293f;
constexpr float kTinyTime = 2.938736e-39f;  // 2^-128
// Refinement of rotating pairs: times this short are not refined further.
constexpr float kRefineFloor = 1e-5f;
constexpr float kRefineStep = 0.9f;
constexpr int kRefinements = 5;

bool Rotates(const Vector3& w) {
  return std::fabs(w.x) > kRotationEpsilon || std::fabs(w.y) > kRotationEpsilon || std::fabs(w.z) > kRotationEpsilon;
}

// v turned by angle about the axis of w (v itself for a zero w).
V3 RotateAbout(const V3& v, const V3& w, float angle) {
  const float length = Length(w);
  if (!(length > 0.0f)) return v;
  const V3 k = w * (1.0f / length);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0f - c));
}

V3 Row(const Matrix& m, int r) { return V3(m.m[r][0], m.m[r][1], m.m[r][2]); }
V3 PlacePoint(const Matrix& m, const V3& p) { return Row(m, 0) * p.x + Row(m, 1) * p.y + Row(m, 2) * p.z + Row(m, 3); }
V3 Turn(const Matrix& m, const V3& v) { return Row(m, 0) * v.x + Row(m, 1) * v.y + Row(m, 2) * v.z; }

// m with its rotation followed by a turn of angle about w; the
// translation stays.
Matrix TurnPose(const Matrix& m, const V3& w, float angle) {
  Matrix out = m;
  for (int r = 0; r < 3; ++r) {
    const V3 row = RotateAbout(Row(m, r), w, angle);
    out.m[r][0] = row.x;
    out.m[r][1] = row.y;
    out.m[r][2] = row.z;
  }
  return out;
}

Matrix RigidInverse(const Matrix& m) {
  Matrix out;
  Matrix::InverseRigid(m, out);
  return out;
}

// Whether a sphere's classes meet the query's: class flag 2 with solid
// (bit 0), 4 with bits 1 or 2, 8 with bit 3.
bool SphereMatches(const CollisionQuery& q, uint32_t flags) {
  return ((q.classFlags & 0x2) != 0 && (flags & 0x1) != 0) || ((q.classFlags & 0x4) != 0 && (flags & 0x6) != 0) ||
         ((q.classFlags & 0x8) != 0 && (flags & 0x8) != 0);
}

// One sweep of a pair: the spheres of one side (the mover) against the
// model of the other (the target), in passes, keeping the earliest impact.
class PairSweep {
 public:
  PairSweep(CollisionInstance& first, CollisionHit& result, Array<CollisionHit>& contacts, float T)
      : first_(first), result_(result), contacts_(contacts), T_(T), best_(T) {}

  bool Found() const { return found_; }

  void Pass(CollisionInstance& mover, CollisionInstance& target, const CollisionQuery& query) {
    const CollisionModel* model = mover.GetModelPart();
    if (model == nullptr || target.GetModelPart() == nullptr) return;
    if ((model->GetFlags() & CollisionModel::kBoundingSphereValid) != 0) {
      const CollisionContact& bound = model->GetBoundingSphere();
      const V3 centre = PlacePoint(mover.GetMatrix(), V3(bound.centre));
      if (!SphereOverlapsInstance(centre.Out(), target, bound.radius)) {
        if (!SphereMatches(query, bound.flags)) return;
        if (!SweepSphere(mover, target, bound, query, false)) return;
      }
    }
    const CollisionContact* spheres = model->GetSpheres();
    for (int32_t i = 0; spheres != nullptr && i < model->GetSphereCount() && !Stopped(query); ++i) {
      if (SphereMatches(query, spheres[i].flags)) SweepSphere(mover, target, spheres[i], query, true);
    }
  }

  bool Stopped(const CollisionQuery& query) const { return found_ && query.mode == CollisionQuery::kAnyHit; }

 private:
  // The sphere's start and velocity in the target's frame.
  struct Local {
    V3 offset;  // the sphere's centre from the mover's origin, in world axes
    V3 start;
    V3 velocity;
  };

  Local Express(const CollisionInstance& mover, const CollisionInstance& target, const CollisionContact& sphere,
                const CollisionQuery& query) const {
    Local l;
    const Matrix& ma = mover.GetMatrix();
    const V3 wA(mover.GetAngularVelocity());
    const V3 vA(mover.GetLinearVelocity());
    l.offset = Turn(ma, V3(sphere.centre));
    const V3 start = l.offset + Row(ma, 3);
    const float angle = Length(wA) * T_;
    V3 motion = vA * T_;
    if (angle < kSmallAngle) {
      motion = motion + Cross(wA, l.offset) * T_;
    } else {
      motion = motion + (RotateAbout(l.offset, wA, angle) - l.offset);
    }
    const V3 velocity = T_ > kTinyTime ? motion * (1.0f / T_) : vA + Cross(wA, l.offset);

    const Matrix& mb = target.GetMatrix();
    const V3 wB(target.GetAngularVelocity());
    const V3 vB(target.GetLinearVelocity());
    const Matrix inverse = RigidInverse(mb);
    const bool turning = Rotates(target.GetAngularVelocity());
    if (query.classCheck != 0) {
      l.start = PlacePoint(inverse, start);
      l.velocity = Turn(inverse, velocity);
    } else if (!turning && Matrix::HasRotation(mb) == 0) {
      l.start = start - Row(mb, 3);
      l.velocity = velocity - vB;
    } else if (!turning) {
      l.start = PlacePoint(inverse, start);
      l.velocity = Turn(inverse, velocity - vB);
    } else if (T_ > kTinyTime) {
      Matrix end = TurnPose(mb, wB, Length(wB) * T_);
      const V3 moved = Row(mb, 3) + vB * T_;
      end.m[3][0] = moved.x;
      end.m[3][1] = moved.y;
      end.m[3][2] = moved.z;
      l.start = PlacePoint(inverse, start);
      const V3 localEnd = PlacePoint(RigidInverse(end), start + velocity * T_);
      l.velocity = (localEnd - l.start) * (1.0f / T_);
    } else {
      l.start = PlacePoint(inverse, start);
      l.velocity = Turn(inverse, velocity - vB) + Cross(-wB, l.start);
    }
    return l;
  }

  // The target's surface speed along n at the contact time t.
  float TargetCoefficient(const CollisionInstance& target, const Local& l, float t, const V3& n) const {
    const V3 w(target.GetAngularVelocity());
    if (!Rotates(target.GetAngularVelocity()) || !(T_ - t > 0.0f)) return 0.0f;
    const V3 p = l.start + l.velocity * t;
    const Matrix& mb = target.GetMatrix();
    const V3 at = PlacePoint(TurnPose(mb, w, -Length(w) * t), p);
    const V3 atEnd = PlacePoint(TurnPose(mb, w, -Length(w) * T_), p);
    return Dot((atEnd - at) * (1.0f / (T_ - t)), n);
  }

  // The mover's surface speed along n at the sphere's offset.
  float MoverCoefficient(const CollisionInstance& mover, const V3& offset, const V3& n) const {
    const V3 w(mover.GetAngularVelocity());
    const float linear = Dot(Cross(w, offset), n);
    if (!(T_ > kTinyTime)) return linear;
    const float turned = Dot((RotateAbout(offset, w, Length(w) * T_) - offset) * (1.0f / T_), n);
    return turned < linear ? turned : linear;
  }

  // Names a hit's sides in the caller's order: the sphere side gets kind
  // kSphere and the sphere, the target the feature the sweep found; the
  // normal (world axes, towards the sphere) is turned towards the caller's
  // first instance.
  void Name(CollisionHit& hit, CollisionInstance& mover, CollisionInstance& target, const CollisionContact& sphere,
            const V3& normal, float moverCoefficient, float targetCoefficient) const {
    const uint32_t kind = hit.featureKindB;
    const void* feature = hit.featureB.get();
    const bool moverFirst = &mover == &first_;
    hit.a = moverFirst ? &mover : &target;
    hit.b = moverFirst ? &target : &mover;
    hit.featureKindA = moverFirst ? CollisionHit::kSphere : kind;
    hit.featureA = moverFirst ? static_cast<const void*>(&sphere) : feature;
    hit.featureKindB = moverFirst ? kind : CollisionHit::kSphere;
    hit.featureB = moverFirst ? feature : static_cast<const void*>(&sphere);
    hit.normal = (moverFirst ? normal : -normal).Out();
    hit.coefficientA = moverFirst ? moverCoefficient : targetCoefficient;
    hit.coefficientB = moverFirst ? targetCoefficient : moverCoefficient;
  }

  // Sweeps one sphere of the mover; with record, its earliest impact may
  // become the result and its touches are appended. Whether it hit or
  // touched anything.
  bool SweepSphere(CollisionInstance& mover, CollisionInstance& target, const CollisionContact& sphere,
                   const CollisionQuery& query, bool record) {
    const CollisionModel& model = *target.GetModelPart();
    const Local l = Express(mover, target, sphere, query);
    SweepRecord sweep;
    sweep.start = l.start.Out();
    sweep.displacement = l.velocity.Out();
    sweep.radius = sphere.radius;
    sweep.modeWord = sphere.flags;
    sweep.query = query;
    sweep.faceClass = model.GetFaceClass();
    Array<CollisionHit> hits(kMemCollMisc);
    Array<CollisionHit> touches(kMemCollMisc);
    float best = best_;
    SweepModel(sweep, model.GetRoot(), model.GetSpheres(), model.GetSphereCount(), hits, touches, best);
    if (!record) return hits.GetCount() > 0 || touches.GetCount() > 0;

    const bool turned = Matrix::HasRotation(target.GetMatrix()) != 0;
    auto worldNormal = [&](const CollisionHit& h) {
      const V3 n(h.normal);
      return turned ? Turn(target.GetMatrix(), n) : n;
    };
    for (CollisionHit& h : hits) {
      if (!(h.t <= best_)) continue;
      const V3 n = worldNormal(h);
      const float targetCoefficient = TargetCoefficient(target, l, h.t, n);
      best_ = h.t;
      result_ = h;
      Name(result_, mover, target, sphere, n, MoverCoefficient(mover, l.offset, n), targetCoefficient);
      found_ = true;
    }
    for (CollisionHit& h : touches) {
      Name(h, mover, target, sphere, worldNormal(h), 0.0f, 0.0f);
      contacts_.Add(h);
    }
    return hits.GetCount() > 0 || touches.GetCount() > 0;
  }

  CollisionInstance& first_;
  CollisionHit& result_;
  Array<CollisionHit>& contacts_;
  float T_;
  float best_;
  bool found_ = false;
};

bool HasSpheres(const CollisionModel* m) { return m != nullptr && m->GetSphereCount() > 0; }
bool HasFaces(const CollisionModel* m) { return m != nullptr && m->GetRoot() != nullptr && m->GetFaceCount() > 0; }

void Append(Array<CollisionHit>& to, const Array<CollisionHit>& from) {
  for (const CollisionHit& h : from) to.Add(h);
}

}  // namespace

bool SweepPair(CollisionInstance& a, CollisionInstance& b, CollisionHit& hit, Array<CollisionHit>& contacts,
               const CollisionQuery& query, float T) {
  CollisionInstance* mover = &a;
  CollisionInstance* target = &b;
  if (HasSpheres(a.GetModelPart()) && HasSpheres(b.GetModelPart()) &&
      Length(V3(b.GetAngularVelocity())) > Length(V3(a.GetAngularVelocity()))) {
    mover = &b;
    target = &a;
  }
  PairSweep sweep(a, hit, contacts, T);
  sweep.Pass(*mover, *target, query);
  if (!sweep.Stopped(query) && HasFaces(mover->GetModelPart()) && HasSpheres(target->GetModelPart())) {
    CollisionQuery exchanged = query;
    exchanged.classFlags |= CollisionQuery::kNoSpheres;
    sweep.Pass(*target, *mover, exchanged);
  }
  return sweep.Found();
}

bool TestPair(CollisionInstance& a, CollisionInstance& b, CollisionHit& hit, Array<CollisionHit>& contacts,
              const CollisionQuery& query, float T) {
  if (!Rotates(a.GetAngularVelocity()) && !Rotates(b.GetAngularVelocity())) {
    return SweepPair(a, b, hit, contacts, query, T);
  }
  CollisionHit current;
  Array<CollisionHit> currentContacts(kMemCollMisc);
  if (!SweepPair(a, b, current, currentContacts, query, T)) return false;
  // A rotating body's path is only approximated by one sweep: shorter
  // spans are sampled while they still hit, and the earliest time kept.
  for (int i = 0; i < kRefinements && current.t >= kRefineFloor; ++i) {
    const float shorter = current.t * kRefineStep;
    if (shorter <= kRefineFloor) break;
    CollisionHit fresh;
    Array<CollisionHit> freshContacts(kMemCollMisc);
    if (!SweepPair(a, b, fresh, freshContacts, query, shorter)) break;
    current = fresh;
    currentContacts = freshContacts;
    if (i + 1 == kRefinements) {
      // Still hitting earlier every time: the bodies rest against each
      // other.
      currentContacts.Clear();
      current.t = 0.0f;
      current.contactKind = CollisionHit::kResting;
    }
  }
  hit = current;
  Append(contacts, currentContacts);
  return true;
}

bool SweepSphereAgainstModel(const CollisionModel* model, const Vector3& start, const Vector3& delta, float radius,
                             uint32_t flags) {
  if (model == nullptr) return false;
  SweepRecord record;
  record.start = start;
  record.displacement = delta;
  record.radius = radius;
  record.query.classFlags = flags;
  record.query.mode = CollisionQuery::kAnyHit;
  record.query.classCheck = 1;
  record.faceClass = model->GetFaceClass();
  Array<CollisionHit> hits(kMemCollTemp);
  Array<CollisionHit> touches(kMemCollTemp);
  hits.Add(CollisionHit());
  float best = 1.0f;
  return SweepModel(record, model->GetRoot(), model->GetSpheres(), model->GetSphereCount(), hits, touches, best);
}

}  // namespace vrk
