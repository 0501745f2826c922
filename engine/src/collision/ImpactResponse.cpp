#include "collision/ImpactResponse.h"

#include <cmath>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/Overlap.h"

namespace vrk {

namespace {

// Normals closer than this (squared distance) are the same constraint.
constexpr float kSameNormal = 1e-8f;
// Two constraint normals this opposed wedge the instance: in resolving, a
// second solve is tried; in solving, the result is zero.
constexpr float kOpposedDot = -0.9f;
constexpr float kWedgeCross = 0.5f;
constexpr float kFacingCross = 0.0174f;  // about one degree
constexpr float kParallel = 1e-8f;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Scale(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
bool IsZero(const Vector3& a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }
float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
float Axis(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
const Vector3 kStill(0.0f, 0.0f, 0.0f, 1.0f);

bool Meets(const Vector3& v, const VelocityPlane& p) { return Dot(v, p.normal) + p.d >= 0.0f; }

// Whether two of the normals face each other within the cross limit.
template <typename NormalAt>
bool Opposed(int32_t count, NormalAt normal, float crossLimit) {
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      const Vector3& a = normal(i);
      const Vector3& b = normal(j);
      if (Dot(a, b) < kOpposedDot && Length(Cross(a, b)) < crossLimit) return true;
    }
  }
  return false;
}

// The planes of the slots for velocity v: the faster v slides along a
// plane, the more it may sink into it.
void BuildPlanes(const Vector3& v, const CollisionConstraint* slots, int32_t count, VelocityPlane* planes) {
  for (int32_t i = 0; i < count; ++i) {
    const Vector3& n = slots[i].normal;
    const float t = Length(Sub(v, Scale(n, Dot(v, n))));
    const float e = (slots[i].a + slots[i].b) - 0.01f * t;
    planes[i].normal = n;
    planes[i].d = e - 0.05f * std::fabs(e) - 0.0025f;
  }
}

// Whether p meets every plane except skipA and skipB.
bool MeetsOthers(const Vector3& p, const VelocityPlane* planes, int32_t count, int32_t skipA, int32_t skipB) {
  for (int32_t k = 0; k < count; ++k) {
    if (k != skipA && k != skipB && !Meets(p, planes[k])) return false;
  }
  return true;
}

}  // namespace

void ComputeApproachSpeeds(const CollisionInstance* a, const CollisionInstance* b, const Vector3& n, float& speedA,
                           float& speedB) {
  speedA = 0.0f;
  speedB = 0.0f;
  if ((b->GetCategory() & CollisionInstance::kMoving) == 0) return;
  const float dA = Dot(a->GetLinearVelocity(), n);
  const float dB = Dot(b->GetLinearVelocity(), n);
  if (Sign(-dA) == Sign(dB)) return;
  if (std::fabs(dA) < std::fabs(dB)) {
    speedA = -dA;
    speedB = dA;
  } else {
    speedA = -dB;
    speedB = dB;
  }
}

void RespondToImpact(CollisionInstance* a, const CollisionInstance* b, const CollisionSummary&, const Vector3& n) {
  float speedA = 0.0f;
  float speedB = 0.0f;
  ComputeApproachSpeeds(a, b, n, speedA, speedB);
  ApplyResponse(a, n, speedA, 0.0f);
}

void RespondToImpactPair(CollisionInstance* a, CollisionInstance* b, const Vector3& n, float valueA, float valueB) {
  float speedA = 0.0f;
  float speedB = 0.0f;
  ComputeApproachSpeeds(a, b, n, speedA, speedB);
  ApplyResponse(a, n, speedA, valueA);
  if ((b->GetCategory() & CollisionInstance::kMoving) != 0) {
    ApplyResponse(b, Vector3(-n.x, -n.y, -n.z, n.w), speedB, valueB);
  }
}

void ApplyResponse(CollisionInstance* x, const Vector3& n, float a, float b) {
  if ((x->GetFlags() & CollisionInstance::kAtRest) != 0) return;
  if (x->GetUserWord() != 0) {
    x->Rest();
    return;
  }
  DefaultResponse(x, n, a, b);
}

bool AddConstraint(CollisionInstance* x, const Vector3& n, float a, float b) {
  CollisionConstraint* slots = x->GetConstraintSlots();
  uint32_t& used = x->GetFrameContactWord();
  if (slots == nullptr || used >= static_cast<uint32_t>(MovingCollisionInstance::kConstraintSlots)) {
    x->Rest();
    return false;
  }
  for (uint32_t i = 0; i < used; ++i) {
    const Vector3 d = Sub(slots[i].normal, n);
    if (Dot(d, d) >= kSameNormal) continue;
    if (a + b < slots[i].a + slots[i].b) {
      slots[i].a = a;
      slots[i].b = b;
    }
    return true;
  }
  slots[used].normal = n;
  slots[used].a = a;
  slots[used].b = b;
  ++used;
  return true;
}

void DefaultResponse(CollisionInstance* x, const Vector3& n, float a, float b) {
  if (!AddConstraint(x, n, a, b)) return;
  CollisionConstraint* slots = x->GetConstraintSlots();
  const auto used = static_cast<int32_t>(x->GetFrameContactWord());
  Vector3& v = x->GetLinearVelocity();
  Vector3& w = x->GetAngularVelocity();
  ResolveConstraints(v, w, slots, used);
  if (IsZero(w)) {
    for (int32_t i = 0; i < used; ++i) slots[i].b = 0.0f;
  }
  if (IsZero(v)) {
    w = kStill;
    x->SetFlags(CollisionInstance::kAtRest);
  }
}

void ResolveConstraints(Vector3& v, Vector3& w, const CollisionConstraint* slots, int32_t count) {
  if (count > MovingCollisionInstance::kConstraintSlots) count = MovingCollisionInstance::kConstraintSlots;
  VelocityPlane planes[MovingCollisionInstance::kConstraintSlots];
  BuildPlanes(v, slots, count, planes);
  Vector3 u1 = SolveVelocity(v, planes, count);
  if (!IsZero(u1) && Opposed(count, [slots](int32_t i) -> const Vector3& { return slots[i].normal; }, kWedgeCross)) {
    // Wedged: try again with the tangential speed of the first answer.
    BuildPlanes(u1, slots, count, planes);
    const Vector3 u2 = SolveVelocity(v, planes, count);
    if (Length(Sub(u2, v)) < Length(Sub(u1, v))) {
      u1 = u2;
      w = kStill;
    }
  }
  if (IsZero(w) && !IsZero(u1)) {
    // A result faster along its own direction than the old velocity allows
    // is no answer.
    const float speed = Length(u1);
    const Vector3 e1 = Scale(u1, 1.0f / speed);
    if (1.1f * Dot(v, e1) + 0.25f < speed) u1 = Vector3::kZero;
  }
  v = Vector3(u1.x, u1.y, u1.z, v.w);
}

Vector3 SolveVelocity(const Vector3& v, const VelocityPlane* planes, int32_t count) {
  if (count > kMaxSolvedPlanes) count = kMaxSolvedPlanes;
  if (count <= 0) return v;
  if (Opposed(count, [planes](int32_t i) -> const Vector3& { return planes[i].normal; }, kFacingCross)) {
    return Vector3::kZero;
  }
  if (MeetsOthers(v, planes, count, -1, -1)) return v;

  bool found = false;
  Vector3 best = Vector3::kZero;
  float bestDistance = 0.0f;
  auto consider = [&](const Vector3& candidate) {
    const float distance = Length(Sub(candidate, v));
    if (!found || distance <= bestDistance) {
      best = candidate;
      bestDistance = distance;
      found = true;
    }
  };
  for (int32_t i = 0; i < count; ++i) {
    const Vector3& n = planes[i].normal;
    const Vector3 p = Sub(v, Scale(n, Dot(v, n) + planes[i].d));
    if (MeetsOthers(p, planes, count, i, i)) consider(p);
  }
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      PlaneLine line;
      if (!PlaneIntersectionLine(planes[i], planes[j], line)) continue;
      const Vector3 p = Add(line.point, Scale(line.direction, Dot(Sub(v, line.point), line.direction)));
      if (MeetsOthers(p, planes, count, i, j)) consider(p);
    }
  }
  return best;
}

bool PlaneIntersectionLine(const VelocityPlane& p, const VelocityPlane& q, PlaneLine& line) {
  const Vector3 direction = Cross(p.normal, q.normal);
  const float squares[3] = {direction.x * direction.x, direction.y * direction.y, direction.z * direction.z};
  if (squares[0] <= kParallel && squares[1] <= kParallel && squares[2] <= kParallel) return false;
  int k = 0;
  if (squares[1] > squares[k]) k = 1;
  if (squares[2] > squares[k]) k = 2;
  // Coordinate k is 0; the other two solve nP . x = -dP and nQ . x = -dQ.
  const int i = (k + 1) % 3;
  const int j = (k + 2) % 3;
  const float pi = Axis(p.normal, i), pj = Axis(p.normal, j);
  const float qi = Axis(q.normal, i), qj = Axis(q.normal, j);
  const float det = pi * qj - pj * qi;
  const float xi = (-p.d * qj + q.d * pj) / det;
  const float xj = (-q.d * pi + p.d * qi) / det;
  float point[3] = {0.0f, 0.0f, 0.0f};
  point[i] = xi;
  point[j] = xj;
  line.point = Vector3(point[0], point[1], point[2]);
  line.direction = Scale(direction, 1.0f / Length(direction));
  return true;
}

namespace {

bool SameCorner(const CFace& face, int k, const Vector3& corner) {
  const Vector3 c = face.GetCorner(k);
  return c.x == corner.x && c.y == corner.y && c.z == corner.z;
}

}  // namespace

const CFace* FindAdjacentModelFace(const CollisionModel& model, const CFace* face, int32_t edge, int32_t& outEdge) {
  outEdge = -1;
  const CFace* faces = model.GetFaces();
  const int32_t count = model.GetFaceCount();
  if (faces == nullptr || face < faces || face >= faces + count || edge < 0 || edge > 2) return nullptr;
  const Vector3 from = face->GetCorner(edge);
  const Vector3 to = face->GetCorner((edge + 1) % 3);
  for (int32_t f = 0; f < count; ++f) {
    const CFace& other = faces[f];
    if (&other == face) continue;
    for (int k = 0; k < 3; ++k) {
      const int next = (k + 1) % 3;
      if ((SameCorner(other, k, from) && SameCorner(other, next, to)) ||
          (SameCorner(other, k, to) && SameCorner(other, next, from))) {
        outEdge = k;
        return &other;
      }
    }
  }
  return nullptr;
}

bool FindAdjacentFace(const WorldFace& face, int32_t edge, WorldFace& out, int32_t& outEdge) {
  outEdge = -1;
  Collideable* owner = face.owner.get();
  if (owner == nullptr || face.face.get() == nullptr) return false;
  int32_t count = 0;
  const console::Ptr32<CollisionInstance>* instances = owner->GetInstances(count);
  for (int32_t i = 0; i < count; ++i) {
    const CollisionInstance* instance = instances[i].get();
    const CollisionModel* model = instance != nullptr ? instance->GetModelPart() : nullptr;
    if (model == nullptr) continue;
    const CFace* faces = model->GetFaces();
    if (faces == nullptr || face.face.get() < faces || face.face.get() >= faces + model->GetFaceCount()) continue;
    const CFace* next = FindAdjacentModelFace(*model, face.face.get(), edge, outEdge);
    if (next == nullptr) return false;
    MakeWorldFace(out, *next, instance->GetMatrix(), owner);
    return true;
  }
  return false;
}

}  // namespace vrk
