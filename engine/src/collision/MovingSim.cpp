#include "collision/MovingSim.h"

#include <cmath>

#include "collision/CollisionSystem.h"
#include "collision/ImpactResponse.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

constexpr int32_t kMovingReserve = 500;
constexpr int32_t kRetestReserve = 10;
constexpr int32_t kWalkReserve = 100;
// Velocities that differ by no more than this per component are unchanged.
constexpr float kUnchangedVelocity = 1e-4f;
// A part id whose bits under this mask are zero is the owner's root.
constexpr uint16_t kPartIdMask = 0x8FFF;

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Length2(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsMoving(const CollisionInstance* instance) {
  return (instance->GetCategory() & CollisionInstance::kMoving) != 0;
}
bool IsProbe(const CollisionInstance* instance) { return (instance->GetFlags() & CollisionInstance::kProbe) != 0; }
bool AtRest(const CollisionInstance* instance) { return (instance->GetFlags() & CollisionInstance::kAtRest) != 0; }

// v scaled to length limit when its squared length is above limit^2.
void Limit(Vector3& v, float limit) {
  if (Length2(v) <= limit * limit) return;
  const float scale = limit / Length(v);
  v = Vector3(v.x * scale, v.y * scale, v.z * scale);
}

bool SameVelocity(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) <= kUnchangedVelocity && std::fabs(a.y - b.y) <= kUnchangedVelocity &&
         std::fabs(a.z - b.z) <= kUnchangedVelocity;
}

bool Contains(const InstanceSet& set, const CollisionInstance* instance) {
  for (const CollisionInstance* member : set) {
    if (member == instance) return true;
  }
  return false;
}

CollisionInstance* PairOther(const BroadphasePair* pair) {
  BroadphaseEntry* other = pair->other.get();
  return other != nullptr ? static_cast<CollisionInstance*>(other->GetOwner()) : nullptr;
}

// The broadphase sorts x and y only: z is checked here.
bool OverlapInZ(const BroadphaseEntry& a, const BroadphaseEntry& b) {
  return a.min.coord[2] <= b.max.coord[2] && b.min.coord[2] <= a.max.coord[2];
}

bool BoxesOverlap(const Vector3& centreA, const Vector3& halfA, const Vector3& centreB, const Vector3& halfB) {
  return std::fabs(centreA.x - centreB.x) <= halfA.x + halfB.x &&
         std::fabs(centreA.y - centreB.y) <= halfA.y + halfB.y &&
         std::fabs(centreA.z - centreB.z) <= halfA.z + halfB.z;
}

// Whether the simulation may test I against O at all.
bool MayMeet(const CollisionInstance* I, const CollisionInstance* O) {
  return O != nullptr && O != I && O->GetOwner() != I->GetOwner() && !IsProbe(O) &&
         CollisionInstance::WordsMeet(I, O);
}

void ClearDirty(BroadphasePair* pair) {
  pair->dirty = 0;
  if (BroadphasePair* twin = pair->twin.get()) twin->dirty = 0;
}

// Sorts an owner's contacts by the time of their first summary, keeping the
// order of equal times (lists are short).
void SortByTime(Array<CollisionSummaryPair>& list) {
  for (int32_t i = 1; i < list.GetCount(); ++i) {
    const CollisionSummaryPair moved = list[i];
    int32_t j = i;
    for (; j > 0 && list[j - 1].Own().t > moved.Own().t; --j) list[j] = list[j - 1];
    list[j] = moved;
  }
}

// The simulated part matrix turned into the owner's root matrix: the
// owner's current root-to-part offset is kept.
Matrix RootFromPart(Collideable& owner, const CollisionModel* part, const Matrix& simulated) {
  if (part == nullptr || (static_cast<uint16_t>(part->GetBoneId()) & kPartIdMask) == 0) return simulated;
  const int16_t rootPart[2] = {0, 0};
  Matrix root, partNow, partInverse, offset, out;
  owner.GetPartMatrix(rootPart, root);
  owner.GetPartMatrix(part->GetPartReference(), partNow);
  Matrix::InverseRigid(partNow, partInverse);
  Matrix::Multiply(offset, partInverse, root);  // root, then the part's inverse
  Matrix::Multiply(out, simulated, offset);     // the offset, then the simulated part
  return out;
}

}  // namespace

CollisionQuery SimulationQuery() {
  CollisionQuery query;
  query.classFlags = CollisionQuery::kSolid | CollisionQuery::kTouchClasses;
  query.mode = CollisionQuery::kNearestHit;
  query.classCheck = 0;
  return query;
}

bool IsSlow(const CollisionInstance& instance) {
  return Length(instance.GetLinearVelocity()) < kRestLinearSpeed &&
         Length(instance.GetAngularVelocity()) < kRestAngularSpeed;
}

void AdvanceInstance(CollisionInstance& instance, float step) {
  Matrix m = instance.GetMatrix();
  const Vector3& v = instance.GetLinearVelocity();
  m.m[3][0] += v.x * step;
  m.m[3][1] += v.y * step;
  m.m[3][2] += v.z * step;
  const Vector3& w = instance.GetAngularVelocity();
  const float speed = Length(w);
  if (speed != 0.0f) {
    Matrix turn;
    Matrix::FromAxisAngle(turn, w, speed * step);
    Matrix::MultiplyRotation(m, turn);
  }
  instance.SetMatrix(m);
}

void RefreshBroadphaseEntry(Broadphase& broadphase, CollisionInstance& instance, float time) {
  AxisBox local;
  GetCollisionModelExtents(local.min, local.max, instance.GetModelPart());
  broadphase.UpdateSwept(instance.GetBroadphaseEntry(), instance.GetMatrix(), local, instance.GetLinearVelocity(),
                         instance.GetAngularVelocity(), time);
}

void MarkPairsDirty(const CollisionInstance& instance) {
  const BroadphaseEntry* entry = instance.GetBroadphaseEntry();
  if (entry == nullptr) return;
  for (BroadphasePair* pair = entry->FirstPair(); pair != nullptr; pair = pair->next.get()) {
    pair->dirty = 1;
    if (BroadphasePair* twin = pair->twin.get()) twin->dirty = 1;
  }
}

void AddToRetest(InstanceSet& retest, CollisionInstance* instance) {
  if (instance == nullptr || !IsMoving(instance)) return;
  if (!Contains(retest, instance)) retest.Add(instance);
  const BroadphaseEntry* entry = instance->GetBroadphaseEntry();
  if (entry == nullptr) return;
  for (BroadphasePair* pair = entry->FirstPair(); pair != nullptr; pair = pair->next.get()) {
    pair->dirty = 1;
    if (BroadphasePair* twin = pair->twin.get()) twin->dirty = 1;
    CollisionInstance* other = PairOther(pair);
    if (other != nullptr && !Contains(retest, other)) retest.Add(other);
  }
}

int32_t EarliestImpact(const Array<CollisionHit>& P, float dt, float& toi) {
  int32_t best = -1;
  float bestTime = 3.4028235e38f;
  for (int32_t i = 0; i < P.GetCount(); ++i) {
    if (P[i].t <= bestTime) {
      bestTime = P[i].t;
      best = i;
    }
  }
  toi = best >= 0 ? bestTime : dt;
  return best;
}

void RemoveImpactsOf(Array<CollisionHit>& P, const CollisionInstance* a, const CollisionInstance* b) {
  const CollisionInstance* movingA = a != nullptr && IsMoving(a) ? a : nullptr;
  const CollisionInstance* movingB = b != nullptr && IsMoving(b) ? b : nullptr;
  auto names = [](const CollisionHit& hit, const CollisionInstance* x) {
    return x != nullptr && (hit.a.get() == x || hit.b.get() == x);
  };
  for (int32_t i = 0; i < P.GetCount();) {
    if (!names(P[i], movingA) && !names(P[i], movingB)) {
      ++i;
      continue;
    }
    const int32_t last = P.GetCount() - 1;
    if (i != last) P[i] = P[last];
    P.Resize(last);
  }
}

void RecordContacts(SummaryPairMap& contacts, const Array<CollisionHit>& C) {
  for (const CollisionHit& R : C) {
    for (int side = 0; side < 2; ++side) {
      CollisionInstance* self = side == 0 ? R.a.get() : R.b.get();
      CollisionInstance* other = side == 0 ? R.b.get() : R.a.get();
      if (self == nullptr || other == nullptr || self->GetOwner() == nullptr) continue;
      Array<CollisionSummaryPair>& list = contacts.try_emplace(self->GetOwner(), kMemCollTemp).first->second;
      CollisionSummaryPair* found = nullptr;
      for (CollisionSummaryPair& pair : list) {
        if (pair.Other().owner.get() == other->GetOwner()) {
          found = &pair;
          break;
        }
      }
      // One pair per other object: the earliest touch of the frame.
      if (found != nullptr && !(R.t < found->Own().t)) continue;
      if (found == nullptr) {
        list.Add(CollisionSummaryPair());
        found = &list[list.GetCount() - 1];
      }
      found->summary[0].Fill(R, side, true);
      found->summary[1].Fill(R, 1 - side, true);
    }
  }
}

void DropContactsAfter(SummaryPairMap& contacts, const Collideable* owner, float time) {
  if (owner == nullptr) return;
  for (auto& [self, list] : contacts) {
    for (int32_t i = 0; i < list.GetCount();) {
      const CollisionSummaryPair& pair = list[i];
      const bool names = self == owner || pair.Other().owner.get() == owner;
      if (names && pair.Own().t > time) {
        list.Erase(&list[i]);
      } else {
        ++i;
      }
    }
  }
}

MovingSimulation::MovingSimulation(CollisionSystem& system)
    : system_(system), moving_(kMovingReserve, kMemCollTemp) {}

void MovingSimulation::Run(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  GatherMovingInstances(dt);
  UpdateBroadphase(dt);
  SummaryPairMap impacts(kMemStlMap);
  SummaryPairMap contacts(kMemStlMap);
  Simulate(impacts, contacts, dt);
  for (CollisionInstance* instance : moving_) instance->GetPreviousMatrix() = instance->GetMatrix();
  Report(impacts, contacts);
}

void MovingSimulation::GatherMovingInstances(float dt) {
  moving_.Clear();
  for (const auto& node : system_.GetMovingInstances()) {
    MovingCollisionInstance* instance = node.get();
    if (instance == nullptr) continue;
    instance->GetFrameContactWord() = 0;
    Collideable* owner = instance->GetOwner();
    const CollisionModel* part = instance->GetModelPart();
    Vector3& linear = instance->GetLinearVelocity();
    Vector3& angular = instance->GetAngularVelocity();
    if (owner == nullptr ||
        !owner->GetPartMotion(part != nullptr ? part->GetPartReference() : nullptr, linear, angular,
                              instance->GetPreviousMatrix(), dt)) {
      instance->Rest();
      continue;
    }
    if (!Finite(linear) || !Finite(angular)) {
      ReportError("Collision: a part's motion is not a number; the part stays where it is\n");
      instance->Rest();
      continue;
    }
    if (IsSlow(*instance)) {
      instance->Rest();
      continue;
    }
    instance->ClearFlags(CollisionInstance::kAtRest);
    moving_.Add(instance);
    Limit(linear, kMaxLinearSpeed);
    Limit(angular, kMaxAngularSpeed);
  }
}

void MovingSimulation::UpdateBroadphase(float dt) {
  Broadphase* broadphase = system_.GetBroadphase();
  if (broadphase == nullptr) return;
  for (CollisionInstance* instance : moving_) {
    if (!AtRest(instance)) RefreshBroadphaseEntry(*broadphase, *instance, dt);
  }
}

void MovingSimulation::Simulate(SummaryPairMap& impacts, SummaryPairMap& contacts, float dt) {
  passes_ = 0;
  for (CollisionInstance* instance : moving_) MarkPairsDirty(*instance);
  Array<CollisionHit> P(kMemStlArray);
  InstanceSet retest(kRetestReserve, kMemCollTemp);
  const CollisionQuery query = SimulationQuery();
  float t = 0.0f;
  bool firstPass = true;
  if (!(t < dt)) return;
  float toi = dt;
  do {
    for (CollisionInstance* member : retest) {
      if (IsSlow(*member)) member->Rest();
    }
    Array<CollisionHit> C(kMemCollTemp);
    FindImpacts(P, C, query, firstPass ? moving_ : retest, dt, t);
    RecordContacts(contacts, C);
    if (firstPass) {
      firstPass = false;
    } else {
      retest.Clear();
    }
    const int32_t best = EarliestImpact(P, dt, toi);
    float step = toi - t;
    if (step < kMinSimulationStep) {
      step = 0.0f;
      if (P.GetCount() > 0) toi = t;
    }
    if (step > 0.0f) {
      for (CollisionInstance* instance : moving_) {
        if (!AtRest(instance)) AdvanceInstance(*instance, step);
      }
    }
    if (best >= 0) {
      const CollisionHit hit = P[best];  // P changes while it is handled
      HandleImpact(hit, toi, dt, impacts, contacts, retest, P);
    }
    t = toi;
    ++passes_;
  } while (passes_ < kMaxSimulationPasses && (toi < dt || P.GetCount() > 0));
}

void MovingSimulation::TestAndRecord(CollisionInstance& I, CollisionInstance& O, Array<CollisionHit>& P,
                                     Array<CollisionHit>& C, const CollisionQuery& query, float remaining, float t) {
  const int32_t before = C.GetCount();
  CollisionHit hit;
  if (TestPair(I, O, hit, C, query, remaining)) {
    hit.t += t;
    P.Add(hit);
  }
  for (int32_t i = before; i < C.GetCount(); ++i) C[i].t += t;
}

void MovingSimulation::FindImpacts(Array<CollisionHit>& P, Array<CollisionHit>& C, const CollisionQuery& query,
                                   const InstanceSet& set, float dt, float t) {
  const float remaining = dt - t;
  for (CollisionInstance* I : set) {
    if (!IsMoving(I) || IsProbe(I)) continue;
    BroadphaseEntry* entry = I->GetBroadphaseEntry();
    if (entry == nullptr) continue;
    for (BroadphasePair* pair = entry->FirstPair(); pair != nullptr; pair = pair->next.get()) {
      if (pair->dirty == 0) continue;
      CollisionInstance* O = PairOther(pair);
      if (MayMeet(I, O) && OverlapInZ(*entry, *pair->other.get())) TestAndRecord(*I, *O, P, C, query, remaining, t);
      ClearDirty(pair);
    }
    if (!system_.GetStaticTrees().empty()) WalkStaticTrees(*I, P, C, query, remaining, t);
  }
}

void MovingSimulation::WalkStaticTrees(CollisionInstance& I, Array<CollisionHit>& P, Array<CollisionHit>& C,
                                       const CollisionQuery& query, float remaining, float t) {
  const AxisBox box = I.GetBroadphaseEntry()->GetBox();
  const Vector3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                       (box.min.z + box.max.z) * 0.5f);
  const Vector3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f,
                     (box.max.z - box.min.z) * 0.5f);
  Array<int32_t> stack(kWalkReserve, kMemCollTemp);
  for (const auto& handle : system_.GetStaticTrees()) {
    const BoxTree* tree = handle.get();
    if (tree == nullptr || tree->GetNodes().GetCount() == 0) continue;
    stack.Clear();
    stack.Add(0);
    while (stack.GetCount() > 0) {
      const int32_t index = stack[stack.GetCount() - 1];
      stack.Resize(stack.GetCount() - 1);
      const BoxTreeNode& node = tree->GetNode(index);
      const Vector3 nodeCentre((node.min.x + node.max.x) * 0.5f, (node.min.y + node.max.y) * 0.5f,
                               (node.min.z + node.max.z) * 0.5f);
      const Vector3 nodeHalf((node.max.x - node.min.x) * 0.5f, (node.max.y - node.min.y) * 0.5f,
                             (node.max.z - node.min.z) * 0.5f);
      if (!BoxesOverlap(centre, half, nodeCentre, nodeHalf)) continue;
      auto* O = static_cast<CollisionInstance*>(const_cast<void*>(node.item));
      if (O != nullptr && O->GetState() == CollisionInstance::kActive && MayMeet(&I, O)) {
        TestAndRecord(I, *O, P, C, query, remaining, t);
      }
      for (int32_t child : node.child) {
        if (child != BoxTreeNode::kNone) stack.Add(child);
      }
    }
  }
}

void MovingSimulation::ReportImpactTo(CollisionInstance* self, CollisionInstance* other, const CollisionHit& best,
                                      int side, SummaryPairMap& impacts) {
  Collideable* owner = self->GetOwner();
  if ((self->GetFlags() & CollisionInstance::kReportsImpacts) == 0 || owner == nullptr) return;
  CollisionSummaryPair pair;
  pair.summary[0].FillPair(best, side);
  impacts.try_emplace(owner, kMemCollTemp).first->second.Add(pair);
  Vector3 reaction;
  if (owner->OnImpact(pair.Own(), reaction) && IsMoving(self)) RespondToImpact(self, other, pair.Own(), reaction);
}

void MovingSimulation::HandleImpact(const CollisionHit& best, float toi, float dt, SummaryPairMap& impacts,
                                    SummaryPairMap& contacts, InstanceSet& retest, Array<CollisionHit>& P) {
  CollisionInstance* A = best.a.get();
  CollisionInstance* B = best.b.get();
  if (A == nullptr || B == nullptr) {
    RemoveImpactsOf(P, A, B);
    return;
  }
  const Vector3 linearA = A->GetLinearVelocity(), angularA = A->GetAngularVelocity();
  const Vector3 linearB = B->GetLinearVelocity(), angularB = B->GetAngularVelocity();

  ReportImpactTo(A, B, best, 0, impacts);
  ReportImpactTo(B, A, best, 1, impacts);

  if (best.contactKind == CollisionHit::kResting) {
    A->Rest();
    B->Rest();
  } else {
    RespondToImpactPair(A, B, best.normal, best.coefficientA, best.coefficientB);
  }
  if (IsSlow(*A)) A->Rest();
  if (IsSlow(*B)) B->Rest();
  if (SameVelocity(linearA, A->GetLinearVelocity()) && SameVelocity(angularA, A->GetAngularVelocity()) &&
      SameVelocity(linearB, B->GetLinearVelocity()) && SameVelocity(angularB, B->GetAngularVelocity())) {
    A->Rest();
    B->Rest();
  }
  if (Broadphase* broadphase = system_.GetBroadphase()) {
    for (CollisionInstance* x : {A, B}) {
      if (IsMoving(x)) RefreshBroadphaseEntry(*broadphase, *x, dt - toi);
    }
  }
  AddToRetest(retest, A);
  AddToRetest(retest, B);
  RemoveImpactsOf(P, A, B);
  DropContactsAfter(contacts, A->GetOwner(), toi);
  DropContactsAfter(contacts, B->GetOwner(), toi);
}

void MovingSimulation::Report(SummaryPairMap& impacts, SummaryPairMap& contacts) {
  for (auto& [owner, list] : contacts) {
    if (list.GetCount() == 0) continue;
    SortByTime(list);
    owner->OnContacts(&list[0], list.GetCount());
  }
  for (auto& [owner, list] : impacts) {
    CollisionInstance* primary = owner->GetFirstInstance();
    if (primary == nullptr || list.GetCount() == 0) continue;
    SimulatedMotion motion;
    motion.root = RootFromPart(*owner, primary->GetModelPart(), primary->GetMatrix());
    motion.linear = primary->GetLinearVelocity();
    motion.angular = primary->GetAngularVelocity();
    motion.impacts = &list[0];
    motion.impactCount = list.GetCount();
    owner->ApplySimulatedMotion(motion);
  }
}

}  // namespace vrk
