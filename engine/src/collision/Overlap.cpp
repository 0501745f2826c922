#include "collision/Overlap.h"

#include "collision/Collideable.h"
#include "collision/CollisionSystem.h"
#include "collision/ProbeAccelerator.h"
#include "collision/SweepMath.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

using namespace collision_math;

// Room for a depth-first walk of the deepest tree a model may hold: a walk
// never holds more nodes than the tree is deep. One stack serves every
// walk; they never nest.
constexpr int32_t kWalkStack = CollisionModel::kMaxTreeDepth;
const CollisionNode* s_walk[kWalkStack];

// Whether c lies strictly inside the node's box grown by r.
bool NodeHoldsCentre(const CollisionNode& node, const V3& c, float r) {
  for (int i = 0; i < 3; ++i) {
    const float x = Axis(c, i);
    if (!(node.min[i] - r < x && x < node.max[i] + r)) return false;
  }
  return true;
}

bool SphereMeetsFace(const V3& c, const CFace& face, float r) {
  V3 k[3];
  for (int i = 0; i < 3; ++i) k[i] = V3(face.GetCorner(i));
  const V3 n = FaceNormal(k);
  return SphereOverlapsFace(c.Out(), k[0].Out(), k[1].Out(), k[2].Out(), n.Out(), r, -Dot(k[0], n));
}

// The faces of the tree under root that the sphere (c, r) reaches; each
// is passed to found, which answers whether to go on.
template <typename Found>
void WalkFaces(const CollisionNode* root, const V3& c, float r, Found&& found) {
  if (root == nullptr) return;
  const CollisionNode** stack = s_walk;
  int32_t top = 0;
  stack[top++] = root;
  while (top > 0) {
    const CollisionNode* node = stack[--top];
    if (!NodeHoldsCentre(*node, c, r)) continue;
    if (node->IsLeaf()) {
      const CFace* faces = node->firstFace.get();
      for (int32_t i = 0; faces != nullptr && i < node->faceCount; ++i) {
        if (SphereMeetsFace(c, faces[i], r) && !found(faces[i])) return;
      }
      continue;
    }
    for (const auto& child : node->child) {
      if (child.get() == nullptr) continue;
      if (top == kWalkStack) {
        ReportError("SphereOverlapsModel: the model's tree is deeper than a stored tree may be\n");
        return;
      }
      stack[top++] = child.get();
    }
  }
}

bool SphereMeetsSpheres(const V3& c, const CollisionModel& model, float r) {
  const CollisionContact* spheres = model.GetSpheres();
  for (int32_t i = 0; spheres != nullptr && i < model.GetSphereCount(); ++i) {
    if (SphereOverlapsSphere(c.Out(), r, spheres[i])) return true;
  }
  return false;
}

// The sphere in the model's frame against its faces, then its spheres.
bool SphereMeetsModel(const V3& c, const CollisionModel& model, float r) {
  bool hit = false;
  WalkFaces(model.GetRoot(), c, r, [&](const CFace&) {
    hit = true;
    return false;
  });
  return hit || SphereMeetsSpheres(c, model, r);
}

V3 Place(const Matrix& m, const Vector3& p) {
  Vector3 out;
  Matrix::TransformPoint(out, m, p);
  return V3(out);
}

// Every sphere of `spheres` placed by m against model.
bool SpheresMeetModel(const CollisionModel& spheres, const Matrix& m, const CollisionModel& model) {
  const CollisionContact* list = spheres.GetSpheres();
  for (int32_t i = 0; list != nullptr && i < spheres.GetSphereCount(); ++i) {
    if (SphereMeetsModel(Place(m, list[i].centre), model, list[i].radius)) return true;
  }
  return false;
}

// A ray from c along the leaning direction below: whether it meets the
// face at a distance above 0 (Moller-Trumbore).
bool RayCrossesFace(const V3& c, const V3& d, const CFace& face) {
  const V3 k0(face.GetCorner(0)), k1(face.GetCorner(1)), k2(face.GetCorner(2));
  const V3 e1 = k1 - k0, e2 = k2 - k0;
  const V3 p = Cross(d, e2);
  const float det = Dot(e1, p);
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const V3 t = c - k0;
  const float u = Dot(t, p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const V3 q = Cross(t, e1);
  const float v = Dot(d, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  return Dot(e2, q) * inv > 0.0f;
}

// Whether the ray from c along d can reach the node's box (slab test).
bool RayMeetsNode(const CollisionNode& node, const V3& c, const V3& d) {
  float near = 0.0f, far = 3.4e38f;
  for (int i = 0; i < 3; ++i) {
    const float o = Axis(c, i), dir = Axis(d, i);
    const float lo = (static_cast<float>(node.min[i]) - o) / dir;
    const float hi = (static_cast<float>(node.max[i]) - o) / dir;
    near = std::fmax(near, std::fmin(lo, hi));
    far = std::fmin(far, std::fmax(lo, hi));
  }
  return near <= far;
}

}  // namespace

void MakeWorldFace(WorldFace& out, const CFace& face, const Matrix& matrix, Collideable* owner) {
  V3 k[3];
  for (int i = 0; i < 3; ++i) {
    k[i] = V3(face.GetCorner(i));
    Matrix::TransformPoint(out.corner[i], matrix, face.GetCorner(i));
  }
  Matrix::RotateVector(out.normal, matrix, FaceNormal(k).Out());
  out.face = &face;
  out.owner = owner;
}

float PointLineDistance(const Vector3& c, const Vector3& a, const Vector3& b) {
  const V3 ab = V3(b) - V3(a);
  const V3 ac = V3(c) - V3(a);
  if (ab.x == 0.0f && ab.y == 0.0f && ab.z == 0.0f) return Length(ac);
  const V3 cross = Cross(ab, ac);
  return std::sqrt(Dot(cross, cross) / Dot(ab, ab));
}

bool SphereOverlapsSegment(const Vector3& c, const Vector3& a, const Vector3& b, float r) {
  if (PointLineDistance(c, a, b) > r) return false;
  const V3 ab = V3(b) - V3(a);
  const float length = Length(ab);
  const V3 u = length > kTiny ? ab * (1.0f / length) : V3();
  const float s = Dot(V3(c) - V3(a), u);
  if (s >= 0.0f && s <= length) return true;
  return Length(V3(c) - V3(a)) <= r || Length(V3(c) - V3(b)) <= r;
}

bool SphereOverlapsFace(const Vector3& c, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                        const Vector3& n, float r, float d) {
  const V3 centre(c);
  const V3 k[3] = {V3(p0), V3(p1), V3(p2)};
  for (const V3& corner : k) {
    const V3 off = corner - centre;
    if (Dot(off, off) < r * r) return true;
  }
  const V3 normal(n);
  const float s = Dot(normal, centre) + d;
  if (std::fabs(s) > r) return false;
  const V3 q = centre - normal * s;
  bool inside = true;
  for (int e = 0; e < 3 && inside; ++e) inside = Dot(Cross(k[e] - q, k[(e + 1) % 3] - q), normal) >= 0.0f;
  if (inside) return true;
  for (int e = 0; e < 3; ++e) {
    if (SphereOverlapsSegment(c, k[e].Out(), k[(e + 1) % 3].Out(), r)) return true;
  }
  return false;
}

bool SphereOverlapsSphere(const Vector3& c, float r, const CollisionContact& sphere) {
  return Length(V3(c) - V3(sphere.centre)) < r + sphere.radius;
}

bool SphereOverlapsModel(const Vector3& c, const CollisionModel* model, float r) {
  return model != nullptr && SphereMeetsModel(V3(c), *model, r);
}

bool PointInsideModel(const Vector3& c, const CollisionModel* model) {
  if (model == nullptr || model->GetRoot() == nullptr) return false;
  // The direction leans off every axis so the ray does not run along the
  // edges of axis-aligned faces, where a crossing would count twice.
  const V3 origin(c), d(1.0f, 0.000137f, 0.000291f);
  const CollisionNode** stack = s_walk;
  int32_t top = 0, crossings = 0;
  stack[top++] = model->GetRoot();
  while (top > 0) {
    const CollisionNode* node = stack[--top];
    if (!RayMeetsNode(*node, origin, d)) continue;
    if (node->IsLeaf()) {
      const CFace* faces = node->firstFace.get();
      for (int32_t i = 0; faces != nullptr && i < node->faceCount; ++i) crossings += RayCrossesFace(origin, d, faces[i]);
      continue;
    }
    for (const auto& child : node->child) {
      if (child.get() == nullptr) continue;
      if (top == kWalkStack) {
        ReportError("PointInsideModel: the model's tree is deeper than a stored tree may be\n");
        return false;
      }
      stack[top++] = child.get();
    }
  }
  return (crossings & 1) != 0;
}

bool SphereOverlapsInstance(const Vector3& c, const CollisionInstance& instance, float r, Array<WorldFace>* faces) {
  const CollisionModel* model = instance.GetModelPart();
  if (model == nullptr) return false;
  const Matrix& matrix = instance.GetMatrix();
  V3 local;
  if (Matrix::HasRotation(matrix) == 0) {
    local = V3(c) - V3(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
  } else {
    Matrix inverse;
    Matrix::InverseRigid(matrix, inverse);
    local = Place(inverse, c);
  }
  if (faces == nullptr) return SphereMeetsModel(local, *model, r);

  const int32_t before = faces->GetCount();
  WalkFaces(model->GetRoot(), local, r, [&](const CFace& face) {
    WorldFace world;
    MakeWorldFace(world, face, matrix, instance.GetOwner());
    faces->Add(world);
    return true;
  });
  return faces->GetCount() > before || SphereMeetsSpheres(local, *model, r);
}

bool ModelOverlapsInstance(const Matrix& matrix, const CollisionModel* model, const CollisionInstance& instance) {
  const CollisionModel* other = instance.GetModelPart();
  if (model == nullptr || other == nullptr) return false;
  Matrix inverseA;
  Matrix inverseB;
  Matrix::InverseRigid(matrix, inverseA);
  Matrix::InverseRigid(instance.GetMatrix(), inverseB);
  Matrix aToB;  // A's frame into B's
  Matrix bToA;
  Matrix::Multiply(aToB, inverseB, matrix);
  Matrix::Multiply(bToA, inverseA, instance.GetMatrix());
  return SpheresMeetModel(*model, aToB, *other) || SpheresMeetModel(*other, bToA, *model);
}

namespace {

// The embedding walk's stack over a static tree.
constexpr int32_t kStaticStack = 1000;
int32_t s_staticWalk[kStaticStack];

bool IsSolidCandidate(const CollisionInstance* instance, const Collideable* ignore, uint32_t mask) {
  // Empty static-tree leaves and disabled or destroyed instances take no part.
  if (instance == nullptr || instance->GetState() != CollisionInstance::kActive) return false;
  if (instance->GetOwner() == ignore || (instance->GetCategory() & mask) == 0) return false;
  const CollisionModel* model = instance->GetModelPart();
  return model != nullptr && (model->GetClassUnion() & 0x1) != 0;
}

bool BoxesMeet(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
  return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
         bMin.z <= aMax.z;
}

// The probe's broadphase entry moved to box, or null without one.
BroadphaseEntry* MoveProbe(CollisionSystem& system, ProbeAccelerator* probe, const AxisBox& box) {
  probe = ProbeAccelerator::ForQuery(probe, system);
  MovingCollisionInstance* instance = probe != nullptr ? probe->GetInstance() : nullptr;
  BroadphaseEntry* entry = instance != nullptr ? instance->GetBroadphaseEntry() : nullptr;
  if (entry != nullptr) system.GetBroadphase()->UpdateBox(entry, box);
  return entry;
}

// Each solid candidate among the probe's pairs passed to test, which
// answers whether to go on.
template <typename Test>
void ForEachPaired(BroadphaseEntry* entry, const Collideable* ignore, uint32_t mask, Test&& test) {
  for (BroadphasePair* pair = entry != nullptr ? entry->FirstPair() : nullptr; pair != nullptr;
       pair = pair->next.get()) {
    BroadphaseEntry* other = pair->other.get();
    auto* instance = other != nullptr ? static_cast<CollisionInstance*>(other->GetOwner()) : nullptr;
    if (!IsSolidCandidate(instance, ignore, mask) || (instance->GetFlags() & CollisionInstance::kProbe) != 0) continue;
    if (!test(*instance)) return;
  }
}

// The sphere embedding behind the public queries.
bool IsSphereEmbedded(const Vector3& c, float r, const Collideable* ignore, ProbeAccelerator* probe, uint32_t mask,
                      Array<WorldFace>* faces) {
  CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr) return false;
  const AxisBox box = SweepBox(c, c, r);
  bool hit = false;
  ForEachPaired(MoveProbe(*system, probe, box), ignore, mask, [&](CollisionInstance& instance) {
    if (SphereOverlapsInstance(c, instance, r, faces)) hit = true;
    return !hit || faces != nullptr;
  });
  if (hit && faces == nullptr) return true;
  for (const auto& handle : system->GetStaticTrees()) {
    const BoxTree* tree = handle.get();
    if (tree == nullptr) continue;
    int32_t top = 0;
    s_staticWalk[top++] = 0;
    while (top > 0) {
      const BoxTreeNode& node = tree->GetNode(s_staticWalk[--top]);
      if (!BoxesMeet(node.min, node.max, box.min, box.max)) continue;
      if (node.child[0] == BoxTreeNode::kNone && node.child[1] == BoxTreeNode::kNone) {
        auto* instance = static_cast<CollisionInstance*>(const_cast<void*>(node.item));
        if (IsSolidCandidate(instance, ignore, mask) && instance->GetState() == 0 &&
            SphereOverlapsInstance(c, *instance, r, faces)) {
          hit = true;
          if (faces == nullptr) return true;
        }
        continue;
      }
      for (int32_t child : node.child) {
        if (child == BoxTreeNode::kNone) continue;
        if (top == kStaticStack) {
          ReportError("IsSphereEmbeddedInWorld: a static tree is deeper than the walk can follow\n");
          continue;
        }
        s_staticWalk[top++] = child;
      }
    }
  }
  return hit;
}

}  // namespace

bool IsSphereEmbeddedInWorld(const Vector3& centre, float radius, const Collideable* ignore, ProbeAccelerator* probe,
                             uint32_t mask) {
  return IsSphereEmbedded(centre, radius, ignore, probe, mask, nullptr);
}

bool IsSphereEmbeddedInWorldCollect(const Vector3& centre, Array<WorldFace>& faces, const Collideable* ignore,
                                    ProbeAccelerator* probe, uint32_t mask, float radius) {
  return IsSphereEmbedded(centre, radius, ignore, probe, mask, &faces);
}

bool IsModelEmbeddedInWorld(const Matrix& matrix, const CollisionModel* model, const Collideable* ignore,
                            ProbeAccelerator* probe, uint32_t mask) {
  if (model == nullptr || model->GetSpheres() == nullptr) return false;
  for (int32_t i = 0; i < model->GetSphereCount(); ++i) {
    const CollisionContact& sphere = model->GetSpheres()[i];
    if ((sphere.flags & 0x1) == 0) continue;
    Vector3 centre;
    Matrix::TransformPoint(centre, matrix, sphere.centre);
    if (IsSphereEmbedded(centre, sphere.radius, ignore, probe, mask, nullptr)) return true;
  }
  return false;
}

bool QueryObjectAgainstWorld(const Matrix& matrix, const CollisionModel* model, const Collideable* ignore,
                             ProbeAccelerator* probe, uint32_t mask, Array<console::Ptr32<Collideable>>* owners) {
  CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr || model == nullptr) return false;
  AxisBox local;
  GetCollisionModelExtents(local.min, local.max, model);
  bool hit = false;
  ForEachPaired(MoveProbe(*system, probe, TransformBox(local, matrix)), ignore, mask, [&](CollisionInstance& instance) {
    if (!ModelOverlapsInstance(matrix, model, instance)) return true;
    hit = true;
    if (owners == nullptr) return false;
    Collideable* owner = instance.GetOwner();
    for (const auto& known : *owners) {
      if (known.get() == owner) return true;
    }
    owners->Add(owner);
    return true;
  });
  return hit;
}

bool ObjectsOverlap(const Collideable* a, const Collideable* b) {
  if (a == nullptr || b == nullptr) return false;
  int32_t countA = 0;
  int32_t countB = 0;
  const console::Ptr32<CollisionInstance>* listA = a->GetInstances(countA);
  const console::Ptr32<CollisionInstance>* listB = b->GetInstances(countB);
  for (int32_t i = 0; i < countA; ++i) {
    const CollisionInstance* ia = listA[i].get();
    if (ia == nullptr) continue;
    for (int32_t j = 0; j < countB; ++j) {
      const CollisionInstance* jb = listB[j].get();
      if (jb == nullptr) continue;
      const bool meet = (ia->GetCategory() != 0 && jb->GetMask() != 0) || (ia->GetMask() != 0 && jb->GetCategory() != 0);
      if (meet && ModelOverlapsInstance(ia->GetMatrix(), ia->GetModelPart(), *jb)) return true;
    }
  }
  return false;
}

bool FindNearestWorldSurface(const Vector3& centre, float radius, NearestSurface& out, const Collideable* ignore,
                             uint32_t mask) {
  Array<WorldFace> faces(kMemCollTemp);
  if (!(radius > 0.0f) || !IsSphereEmbedded(centre, radius, ignore, nullptr, mask, &faces)) return false;
  bool found = false;
  for (const WorldFace& face : faces) {
    Vector3 point;
    ClosestPointOnTriangle(point, face.corner[0], face.corner[1], face.corner[2], centre);
    const float distance = Length(V3(point) - V3(centre));
    // A face only grazing the query's box is farther than the radius.
    if (distance > radius || (found && distance >= out.distance)) continue;
    out.point = point;
    out.normal = face.normal;
    out.distance = distance;
    out.owner = face.owner;
    found = true;
  }
  return found;
}

Vector3& ClosestPointOnTriangle(Vector3& out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                const Vector3& p) {
  // By the region of the triangle's plane p falls in: a corner, an edge or
  // the inside.
  const V3 a(p0), b(p1), c(p2), q(p);
  const V3 ab = b - a, ac = c - a, ap = q - a;
  const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return out = a.Out();
  const V3 bp = q - b;
  const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return out = b.Out();
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return out = (a + ab * (d1 / (d1 - d3))).Out();
  const V3 cp = q - c;
  const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return out = c.Out();
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return out = (a + ac * (d2 / (d2 - d6))).Out();
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    return out = (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))).Out();
  const float sum = va + vb + vc;
  // A triangle of no area: its first corner.
  if (!(std::fabs(sum) > kTiny)) return out = a.Out();
  return out = (a + ab * (vb / sum) + ac * (vc / sum)).Out();
}

Vector3& ClosestPointOnSegment(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p) {
  const V3 ab = V3(b) - V3(a);
  const float length = Length(ab);
  const V3 u = length > kTiny ? ab * (1.0f / length) : V3();
  const float s = Dot(V3(p) - V3(a), u);
  if (s > length) {
    out = Vector3(b.x, b.y, b.z);
  } else if (s > 0.0f) {
    out = (V3(a) + u * s).Out();
  } else {
    out = Vector3(a.x, a.y, a.z);
  }
  return out;
}

bool SegmentExitFromBox(const Vector3& e, const Vector3& q, const Vector3& min, const Vector3& max, Vector3& out) {
  const V3 d = V3(e) - V3(q);
  float t = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float di = Axis(d, i);
    const float qi = Axis(V3(q), i);
    float ti = 1.0f;
    if (di > 0.0f) ti = (Axis(V3(max), i) - qi) / di;
    if (di < 0.0f) ti = (Axis(V3(min), i) - qi) / di;
    t = i == 0 ? ti : std::fmin(t, ti);
  }
  out = (V3(q) + d * t).Out();
  return true;
}

}  // namespace vrk
