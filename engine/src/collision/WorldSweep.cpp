#include "collision/WorldSweep.h"

#include <algorithm>

#include "collision/CollisionSystem.h"
#include "collision/ProbeAccelerator.h"
#include "collision/SweepMath.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

using namespace collision_math;

constexpr float kMinSweepRadius = 0.01f;
// The static walk's stack, shared by every walk (queries never nest).
constexpr int32_t kWalkStackSize = 1000;
int32_t s_walk[kWalkStackSize];

// The world query's class flags select a model whose class union has the
// matching bit: 2 solid (bit 0), 4 bit 2, 8 bit 3.
bool ClassesSelect(uint32_t flags, uint32_t classUnion) {
  return ((flags & 0x2) != 0 && (classUnion & 0x1) != 0) || ((flags & 0x4) != 0 && (classUnion & 0x4) != 0) ||
         ((flags & 0x8) != 0 && (classUnion & 0x8) != 0);
}

bool IsCandidate(const CollisionInstance* instance, const Collideable* ignore, uint32_t mask, uint32_t flags) {
  // Empty static-tree leaves and disabled or destroyed instances take no part.
  if (instance == nullptr || instance->GetState() != CollisionInstance::kActive) return false;
  if (instance->GetOwner() == ignore || (instance->GetCategory() & mask) == 0) return false;
  const CollisionModel* model = instance->GetModelPart();
  return model != nullptr && ClassesSelect(flags, model->GetClassUnion());
}

Vector3 WorldNormal(const Matrix& m, const Vector3& n) {
  if (Matrix::HasRotation(m) == 0) return n;
  Vector3 out;
  Matrix::RotateVector(out, m, n);
  return out;
}

Vector3 Along(const Vector3& start, const Vector3& displacement, float t) {
  return (V3(start) + V3(displacement) * t).Out();
}

// One sphere sweep through the world.
class WorldWalk {
 public:
  WorldWalk(const Vector3& start, const Vector3& displacement, float radius, const Collideable* ignore, uint32_t mask,
            const CollisionQuery& query, Array<CollisionHit>& hits)
      : start_(start), displacement_(displacement), radius_(radius), ignore_(ignore), mask_(mask), query_(query),
        hits_(hits), modeWord_((query.classFlags & 0x4) != 0 ? 2u : 0u) {}

  float T() const { return t_; }

  // The static trees, then the probe's pairs.
  bool Run(const CollisionSystem& system, ProbeAccelerator& probe) {
    bool hit = false;
    for (const auto& tree : system.GetStaticTrees()) {
      if (tree.get() != nullptr && SweepStatic(*tree)) hit = true;
      if (hit && query_.mode == CollisionQuery::kAnyHit) return true;
    }
    const AxisBox box = SweepBox(start_, Along(start_, displacement_, t_), radius_);
    return SweepDynamic(system, probe, box) || hit;
  }

 private:
  // Sweeps one instance; true when the walk must stop (mode 0 hit).
  bool Test(CollisionInstance& instance, bool& hit) {
    if (!SweepInstance(start_, displacement_, modeWord_, instance, hits_, query_, radius_, t_)) return false;
    hit = true;
    if (query_.mode == CollisionQuery::kAllHits) return false;
    t_ = hits_[0].t;
    return query_.mode == CollisionQuery::kAnyHit;
  }

  bool SweepStatic(const BoxTree& tree) {
    bool hit = false;
    int32_t top = 0;
    s_walk[top++] = 0;
    const V3 start(start_);
    while (top > 0) {
      const BoxTreeNode& node = tree.GetNode(s_walk[--top]);
      const V3 lo(node.min), hi(node.max);
      const V3 half = (hi - lo) * 0.5f + V3(radius_, radius_, radius_);
      if (!SegmentMeetsBox((lo + hi) * 0.5f, half, start, V3(displacement_) * t_)) continue;
      const int32_t left = node.child[0];
      const int32_t right = node.child[1];
      if (left == BoxTreeNode::kNone && right == BoxTreeNode::kNone) {
        auto* instance = static_cast<CollisionInstance*>(const_cast<void*>(node.item));
        if (IsCandidate(instance, ignore_, mask_, query_.classFlags) && instance->GetState() == 0 &&
            Test(*instance, hit)) {
          return true;
        }
        continue;
      }
      // The child nearer the start is popped first; on a tie the right one.
      int32_t first = right;
      int32_t second = left;
      if (left != BoxTreeNode::kNone && right != BoxTreeNode::kNone && Distance2(tree.GetNode(left), start) <
                                                                           Distance2(tree.GetNode(right), start)) {
        first = left;
        second = right;
      }
      for (int32_t child : {second, first}) {
        if (child == BoxTreeNode::kNone) continue;
        if (top == kWalkStackSize) {
          ReportError("World sweep: a static tree is deeper than the walk can follow\n");
          continue;
        }
        s_walk[top++] = child;
      }
    }
    return hit;
  }

  static float Distance2(const BoxTreeNode& node, const V3& p) {
    const V3 d = (V3(node.min) + V3(node.max)) * 0.5f - p;
    return Dot(d, d);
  }

  bool SweepDynamic(const CollisionSystem& system, ProbeAccelerator& probe, const AxisBox& box) {
    MovingCollisionInstance* instance = probe.GetInstance();
    BroadphaseEntry* entry = instance != nullptr ? instance->GetBroadphaseEntry() : nullptr;
    if (entry == nullptr) return false;
    system.GetBroadphase()->UpdateBox(entry, box);
    bool hit = false;
    for (BroadphasePair* pair = entry->FirstPair(); pair != nullptr; pair = pair->next.get()) {
      BroadphaseEntry* other = pair->other.get();
      if (other == nullptr) continue;
      auto* candidate = static_cast<CollisionInstance*>(other->GetOwner());
      if (!IsCandidate(candidate, ignore_, mask_, query_.classFlags)) continue;
      if ((candidate->GetFlags() & CollisionInstance::kProbe) != 0) continue;
      // The broadphase sorts on x and y only.
      if (other->min.coord[2] > entry->max.coord[2] || other->max.coord[2] < entry->min.coord[2]) continue;
      if (Test(*candidate, hit)) return true;
    }
    return hit;
  }

  Vector3 start_;
  Vector3 displacement_;
  float radius_;
  const Collideable* ignore_;
  uint32_t mask_;
  const CollisionQuery& query_;
  Array<CollisionHit>& hits_;
  uint32_t modeWord_;
  float t_ = 1.0f;
};

CollisionQuery MakeQuery(uint32_t flags, uint32_t mode) {
  CollisionQuery q;
  q.classFlags = flags;
  q.mode = mode;
  q.classCheck = 1;
  return q;
}

// The solid nearest-hit query of the object and model sweeps.
const CollisionQuery kSolidNearest = MakeQuery(CollisionQuery::kSolid, CollisionQuery::kNearestHit);

// Sweeps the instances of a collideable whose category meets mask (every
// one when mask is 0xFFFFFFFF); true when any was hit.
bool SweepCollideable(const Vector3& start, const Vector3& displacement, float radius, Collideable& collideable,
                      uint32_t mask, Array<CollisionHit>& hits, float& t) {
  int32_t count = 0;
  const console::Ptr32<CollisionInstance>* instances = collideable.GetInstances(count);
  bool hit = false;
  for (int32_t i = 0; i < count; ++i) {
    CollisionInstance* instance = instances[i].get();
    if (instance == nullptr || (instance->GetCategory() & mask) == 0) continue;
    if (SweepInstance(start, displacement, 1, *instance, hits, kSolidNearest, radius, t)) {
      hit = true;
      t = hits[0].t;
    }
  }
  return hit;
}

}  // namespace

void CollisionSummary::Fill(const CollisionHit& hit, int side, bool addMotion) {
  const bool sideB = side != 0;
  CollisionInstance* instance = sideB ? hit.b.get() : hit.a.get();
  const uint32_t kind = sideB ? hit.featureKindB : hit.featureKindA;
  const void* feature = sideB ? hit.featureB.get() : hit.featureA.get();
  if (instance == nullptr) {
    owner = nullptr;
    return;
  }
  const CollisionModel* model = instance->GetModelPart();
  owner = instance->GetOwner();
  matrix = instance->GetMatrix();
  boneId = model != nullptr ? static_cast<uint16_t>(model->GetBoneId()) : 0;
  secondId = model != nullptr ? static_cast<uint16_t>(model->GetSecondId()) : 0;
  normal = sideB ? hit.normal : (-V3(hit.normal)).Out();
  t = hit.t;
  classFlags = model != nullptr ? model->GetClassUnion() : 0;
  const Vector3 motion = addMotion ? (V3(instance->GetLinearVelocity()) * hit.t).Out() : Vector3();
  int32_t materialIndex = -1;
  if (kind == CollisionHit::kFace && feature != nullptr) {
    featureKind = kFace;
    const auto* f = static_cast<const CFace*>(feature);
    MakeWorldFace(face, *f, matrix, owner.get());
    for (Vector3& corner : face.corner) corner = (V3(corner) + V3(motion)).Out();
    materialIndex = f->GetMaterial();
  } else if (kind == CollisionHit::kSphere && feature != nullptr) {
    featureKind = kSphere;
    const auto* s = static_cast<const CollisionContact*>(feature);
    contact = CollisionContact();
    Matrix::TransformPoint(contact.centre, matrix, s->centre);
    contact.centre = (V3(contact.centre) + V3(motion)).Out();
    contact.radius = s->radius;
    contact.tag = s->tag;
    classFlags = s->flags;
    materialIndex = s->material;
  } else {
    featureKind = kOther;
  }
  material = model != nullptr && materialIndex >= 0 ? model->GetMaterial(materialIndex) : nullptr;
  properties = model != nullptr ? model->GetProperties() : nullptr;
}

void CollisionSummary::FillPair(const CollisionHit& hit, int side) {
  const int first = side == 1 ? 1 : 0;
  Fill(hit, first, false);
  (this + 1)->Fill(hit, 1 - first, false);
}

AxisBox SweepBox(const Vector3& a, const Vector3& b, float r) {
  if (r < kMinSweepRadius) r = kMinSweepRadius;
  AxisBox box;
  box.min = Vector3(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::min(a.z, b.z) - r);
  box.max = Vector3(std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, std::max(a.z, b.z) + r);
  return box;
}

bool SweepInstance(const Vector3& start, const Vector3& displacement, uint32_t modeWord, CollisionInstance& instance,
                   Array<CollisionHit>& hits, const CollisionQuery& query, float radius, float t) {
  const CollisionModel* model = instance.GetModelPart();
  if (model == nullptr) return false;
  const Matrix& matrix = instance.GetMatrix();
  Matrix inverse;
  Matrix::InverseRigid(matrix, inverse);
  SweepRecord record;
  Matrix::TransformPoint(record.start, inverse, start);
  Matrix::RotateVector(record.displacement, inverse, displacement);
  record.radius = radius;
  record.modeWord = modeWord;
  record.query = query;
  record.faceClass = model->GetFaceClass();

  const bool all = query.mode == CollisionQuery::kAllHits;
  if (!all && hits.GetCount() == 0) hits.Add(CollisionHit());
  const int32_t before = hits.GetCount();
  Array<CollisionHit> touches(kMemCollTemp);
  float best = t;
  const bool impact =
      SweepModel(record, model->GetRoot(), model->GetSpheres(), model->GetSphereCount(), hits, touches, best);
  if (!impact && touches.GetCount() == 0) return false;

  auto finish = [&](CollisionHit& h) {
    h.normal = WorldNormal(matrix, h.normal);
    h.b = &instance;
  };
  if (all) {
    for (int32_t i = before; i < hits.GetCount(); ++i) finish(hits[i]);
    for (CollisionHit& h : touches) {
      finish(h);
      hits.Add(h);
    }
    return true;
  }
  // The narrow phase wrote its impact into the first record in the model's
  // frame.
  if (impact) finish(hits[0]);
  int32_t earliest = -1;
  for (int32_t i = 0; i < touches.GetCount(); ++i) {
    if (touches[i].t < (earliest < 0 ? hits[0].t : touches[earliest].t)) earliest = i;
  }
  if (earliest >= 0) {
    hits[0] = touches[earliest];
    finish(hits[0]);
  }
  return true;
}

bool QueryCollisionWorld(const Vector3& start, const Vector3& displacement, Vector3& end, const Collideable* ignore,
                         ProbeAccelerator* probe, CollisionSummary* summary, uint32_t mask, const CollisionQuery& query,
                         Array<CollisionSummary>* results, float radius) {
  const bool all = query.mode == CollisionQuery::kAllHits;
  CollisionSystem* system = CollisionSystem::Get();
  if (system != nullptr) probe = ProbeAccelerator::ForQuery(probe, *system);
  if (system == nullptr || probe == nullptr) {
    if (!all && summary != nullptr) summary->owner = nullptr;
    return false;
  }
  Array<CollisionHit> hits(kMemCollTemp);
  if (!all) hits.Add(CollisionHit());
  WorldWalk walk(start, displacement, radius, ignore, mask, query, hits);
  const bool hit = walk.Run(*system, *probe);
  if (hit) end = Along(start, displacement, walk.T());
  if (!all) {
    if (summary == nullptr) return hit;
    if (hit) {
      summary->Fill(hits[0], 1, false);
    } else {
      summary->owner = nullptr;
    }
    return hit;
  }
  if (hit && results != nullptr) {
    for (const CollisionHit& h : hits) {
      results->Add(CollisionSummary());
      results->Back().Fill(h, 1, false);
    }
    std::sort(results->begin(), results->end(),
              [](const CollisionSummary& a, const CollisionSummary& b) { return a.t < b.t; });
  }
  return hit;
}

bool CollideSphereAndWorld(const Vector3& start, Vector3& end, float radius, const Collideable* ignore,
                           ProbeAccelerator* probe, CollisionSummary* summary, uint32_t mask, uint32_t flags) {
  const Vector3 displacement = (V3(end) - V3(start)).Out();
  return QueryCollisionWorld(start, displacement, end, ignore, probe, summary, mask,
                             MakeQuery(flags, CollisionQuery::kNearestHit), nullptr, radius);
}

bool CollideSphereAndWorld(const Vector3& start, const Vector3& displacement, Vector3& result, float radius,
                           const Collideable* ignore, ProbeAccelerator* probe, CollisionSummary* summary,
                           uint32_t mask, uint32_t flags) {
  return QueryCollisionWorld(start, displacement, result, ignore, probe, summary, mask,
                             MakeQuery(flags, CollisionQuery::kNearestHit), nullptr, radius);
}

bool CollideSphereAndWorld(const Vector3& start, Vector3& end, float radius, const Collideable* ignore,
                           ProbeAccelerator* probe, Array<CollisionSummary>& results, uint32_t mask, uint32_t flags) {
  const Vector3 displacement = (V3(end) - V3(start)).Out();
  return QueryCollisionWorld(start, displacement, end, ignore, probe, nullptr, mask,
                             MakeQuery(flags, CollisionQuery::kAllHits), &results, radius);
}

bool CollideLineSegmentAndWorld(const Vector3& start, Vector3& end, const Collideable* ignore, ProbeAccelerator* probe,
                                CollisionSummary* summary, uint32_t mask, uint32_t flags) {
  return CollideSphereAndWorld(start, end, 0.0f, ignore, probe, summary, mask, flags);
}

bool CollideLineSegmentAndWorld(const Vector3& start, const Vector3& displacement, Vector3& result,
                                const Collideable* ignore, ProbeAccelerator* probe, CollisionSummary* summary,
                                uint32_t mask, uint32_t flags) {
  return CollideSphereAndWorld(start, displacement, result, 0.0f, ignore, probe, summary, mask, flags);
}

bool IntersectLineSegmentAndWorld(const Vector3& start, Vector3& end, ProbeAccelerator* probe, uint32_t mask,
                                  uint32_t flags) {
  const Vector3 displacement = (V3(end) - V3(start)).Out();
  return QueryCollisionWorld(start, displacement, end, nullptr, probe, nullptr, mask,
                             MakeQuery(flags, CollisionQuery::kAnyHit), nullptr, 0.0f);
}

bool CollideSphereAndCollideable(const Vector3& start, Vector3& end, float radius, Collideable* collideable,
                                 CollisionSummary* summary) {
  if (collideable == nullptr) return false;
  const Vector3 displacement = (V3(end) - V3(start)).Out();
  Array<CollisionHit> hits(kMemCollTemp);
  hits.Add(CollisionHit());
  float t = 1.0f;
  if (!SweepCollideable(start, displacement, radius, *collideable, 0xFFFFFFFFu, hits, t)) return false;
  end = Along(start, displacement, t);
  if (summary != nullptr) summary->Fill(hits[0], 1, false);
  return true;
}

bool CollideModelAndWorld(const Vector3& offset, const Vector3& displacement, Vector3& move, const Vector3& orientation,
                          const CollisionModel* model, const Collideable* ignore, ProbeAccelerator* probe,
                          CollisionSummary* summary, uint32_t mask) {
  if (model == nullptr || model->GetSpheres() == nullptr) return false;
  Matrix turn;
  Matrix::FromEuler(turn, orientation);
  float least = 3.4028235e38f;
  bool any = false;
  for (int32_t i = 0; i < model->GetSphereCount(); ++i) {
    const CollisionContact& sphere = model->GetSpheres()[i];
    Vector3 centre;
    Matrix::RotateVector(centre, turn, sphere.centre);
    const Vector3 start = (V3(centre) + V3(offset)).Out();
    CollisionSummary local;
    Vector3 end;
    if (!QueryCollisionWorld(start, displacement, end, ignore, probe, &local, mask, kSolidNearest, nullptr,
                             sphere.radius)) {
      continue;
    }
    any = true;
    const float moved = Length(V3(end) - V3(start));
    if (moved < least) {
      least = moved;
      move = (V3(end) - V3(centre)).Out();
      if (summary != nullptr) *summary = local;
    }
  }
  return any;
}

bool CollideModelAndObject(const Vector3& start, Vector3& end, const Matrix& matrix, const CollisionModel* model,
                           Collideable* collideable, uint32_t mask) {
  if (model == nullptr || collideable == nullptr || model->GetSpheres() == nullptr) return false;
  const Vector3 displacement = (V3(end) - V3(start)).Out();
  Array<CollisionHit> hits(kMemCollTemp);
  hits.Add(CollisionHit());
  float t = 1.0f;
  bool any = false;
  for (int32_t i = 0; i < model->GetSphereCount(); ++i) {
    const CollisionContact& sphere = model->GetSpheres()[i];
    Vector3 placed;
    Matrix::TransformPoint(placed, matrix, sphere.centre);
    const Vector3 sphereStart = (V3(start) + V3(placed)).Out();
    if (SweepCollideable(sphereStart, displacement, sphere.radius, *collideable, mask, hits, t)) any = true;
  }
  if (any) end = Along(start, displacement, t);
  return any;
}

}  // namespace vrk
