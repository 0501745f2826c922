#include "collision/NarrowPhase.h"

#include <cmath>

#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

// How far behind a plane, or inside a sphere, a start may lie and still
// count as touching at time 0.
constexpr float kTolerance = 0.1f;
constexpr float kTiny = 5.421011e-20f;       // 2^-64: shorter directions stay unnormalised
constexpr float kParallel = 2.938736e-39f;   // 2^-128: crossed directions this short are parallel
constexpr float kMinDenominator = 1e-6f;

struct V3 {
  float x, y, z;
  V3() : x(0), y(0), z(0) {}
  V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  explicit V3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(float s) const { return {x * s, y * s, z * s}; }
  V3 operator-() const { return {-x, -y, -z}; }
  Vector3 Out() const { return Vector3(x, y, z); }
};

float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(const V3& v) { return std::sqrt(Dot(v, v)); }
// v / |v| when |v| is above limit, else v as it is.
V3 Unit(const V3& v, float limit = kTiny) {
  const float len = Length(v);
  return len > limit ? v * (1.0f / len) : v;
}
float Axis(const V3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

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
  const V3 h = s * 0.5f;
  const V3 d = c - (p + h);
  const V3 ah(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(Axis(d, i)) > Axis(e, i) + Axis(ah, i)) return false;
  }
  const V3 dh = Cross(d, h);
  if (std::fabs(dh.x) > e.y * ah.z + e.z * ah.y) return false;
  if (std::fabs(dh.y) > e.z * ah.x + e.x * ah.z) return false;
  if (std::fabs(dh.z) > e.x * ah.y + e.y * ah.x) return false;
  return true;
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
      ReportError("SweepModel: the model's tree links loop; the sweep stops there");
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
        if (!overflowReported) ReportError("SweepModel: the model's tree is deeper than the sweep can follow");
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

}  // namespace vrk
