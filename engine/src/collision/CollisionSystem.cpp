#include "collision/CollisionSystem.h"

#include <cmath>
#include <new>

#include "collision/CollisionModelBuild.h"
#include "collision/MovingSim.h"
#include "collision/ProbeAccelerator.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"

namespace vrk {

namespace {

CollisionSystem* s_system = nullptr;
// Revisions never repeat, not even across systems, so a cache filled from a
// system that is gone never matches its successor.
uint32_t s_lastRevision = 0;
uint32_t s_lastGeneration = 0;

Vector3 Min(const Vector3& a, const Vector3& b) {
  return Vector3(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
Vector3 Max(const Vector3& a, const Vector3& b) {
  return Vector3(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}

// The candidates of a query over min..max.
const Array<console::Ptr32<Collideable>>& Candidates(const CollisionSystem& system, ProbeAccelerator* accelerator,
                                                     const Vector3& min, const Vector3& max) {
  return accelerator != nullptr ? accelerator->Candidates(system, min, max) : system.GetCollideables();
}

// Whether a query of mask that ignores `ignore` considers c.
bool Considered(const Collideable& c, uint32_t mask, const void* ignore) {
  return (c.GetCategory() & mask) != 0 && (ignore == nullptr || c.GetOwner() != ignore);
}

}  // namespace

void* CollisionSystem::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void CollisionSystem::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

void CollisionSystem::CreatePools() { CreateBroadphasePools(); }

void CollisionSystem::DestroyPools() { DestroyBroadphasePools(); }

// The global is set before the default probe is made: the probe finds the
// broadphase and the default model through it.
CollisionSystem::CollisionSystem() {
  if (TimerDisplay* display = TimerDisplay::Get()) timer_ = display->AddTimer(Symbol("Collision"));
  broadphase_ = new Broadphase;
  // The default model: no faces or spheres, its box -1..1 on every axis.
  defaultModel_ = CreateCollisionModels(0, nullptr, 0, nullptr);
  generation_ = ++s_lastGeneration;
  revision_ = ++s_lastRevision;
  s_system = this;
  defaultProbe_ = CreateProbeAccelerator(Symbol("dummyProbeAcc"));
}

// Instances still registered are their owners' to have removed first.
CollisionSystem::~CollisionSystem() {
  DestroyProbeAccelerator(defaultProbe_);
  defaultProbe_ = nullptr;
  s_system = nullptr;
  for (auto& tree : staticTrees_) delete tree.get();
  staticTrees_.clear();
  if (pending_ != nullptr) {
    pending_->~InstanceArray();
    Alloc::s_defAllocator->Free(pending_);
    pending_ = nullptr;
  }
  DeleteCollisionModel(defaultModel_);
  defaultModel_ = nullptr;
  delete broadphase_;
  broadphase_ = nullptr;
}

void InitCollision() {
  if (s_system != nullptr) return;
  CollisionSystem::CreatePools();
  new CollisionSystem;
}

void ShutdownCollision() {
  delete s_system;
  CollisionSystem::DestroyPools();
}

void UpdateCollision(float dt) { CollisionSystem::Update(dt); }

CollisionSystem* CollisionSystem::Create() {
  InitCollision();
  return s_system;
}

void CollisionSystem::Destroy() { ShutdownCollision(); }

CollisionSystem* CollisionSystem::Get() { return s_system; }

void CollisionSystem::Update(float dt) {
  CollisionSystem* system = Get();
  if (system == nullptr) return;
  const TimedSection timed(system->timer_);
  system->time_ += dt;
  // The moving instances' step of the frame.
  MovingSimulation(*system).Run(dt);
}

void CollisionSystem::AddInstance(CollisionInstance* instance) {
  if (instance == nullptr) return;
  const uint32_t category = instance->GetCategory();
  if ((category & CollisionInstance::kMoving) != 0) {
    moving_.push_back(static_cast<MovingCollisionInstance*>(instance));
  }
  if (pending_ != nullptr && (category & CollisionInstance::kStatic) != 0) {
    pending_->Add(instance);
    return;
  }
  instance->SetBroadphaseEntry(broadphase_->InsertInstance(instance, instance->GetMatrix()));
}

bool CollisionSystem::RemoveInstance(CollisionInstance* instance) {
  if (instance == nullptr) return true;
  if (InStaticTree(instance)) {
    ReportError("CollisionSystem: an instance stays in its static tree until the tree is removed");
    return false;
  }
  moving_.remove_if([instance](const auto& m) { return m.get() == instance; });
  if (pending_ != nullptr) {
    for (auto* it = pending_->begin(); it != pending_->end(); ++it) {
      if (it->get() == instance) {
        pending_->Erase(it);
        break;
      }
    }
  }
  broadphase_->Remove(instance->GetBroadphaseEntry());
  instance->SetBroadphaseEntry(nullptr);
  return true;
}

bool CollisionSystem::InStaticTree(const CollisionInstance* instance) const {
  if ((instance->GetFlags() & CollisionInstance::kInStaticTree) == 0) return false;
  for (const auto& tree : staticTrees_) {
    for (const BoxTreeNode& node : tree->GetNodes()) {
      if (node.item == instance) return true;
    }
  }
  return false;
}

void CollisionSystem::BeginStaticBatch() {
  if (pending_ != nullptr) {
    ReportError("CollisionSystem: a static batch is already open; it goes on collecting");
    return;
  }
  void* place = Alloc::s_defAllocator->Alloc(sizeof(InstanceArray), kMemStlArray);
  if (place != nullptr) pending_ = new (place) InstanceArray(kMemCollTemp);
}

StaticTreeHandle CollisionSystem::EndStaticBatch() {
  if (pending_ == nullptr) return nullptr;
  StaticTreeHandle handle = nullptr;
  if (pending_->GetCount() > 0) {
    if (BoxTree* tree = BuildStaticTree(*pending_)) {
      staticTrees_.push_back(tree);
      handle = &staticTrees_.back();
    }
  }
  pending_->~InstanceArray();
  Alloc::s_defAllocator->Free(pending_);
  pending_ = nullptr;
  return handle;
}

void CollisionSystem::RemoveStaticTree(StaticTreeHandle handle) {
  for (auto it = staticTrees_.begin(); it != staticTrees_.end(); ++it) {
    if (&*it != handle) continue;
    delete it->get();
    staticTrees_.erase(it);
    return;
  }
}

BoxTree* CollisionSystem::BuildStaticTree(const InstanceArray& batch) {
  const int32_t count = batch.GetCount();
  if (count == 0) return nullptr;
  Array<const void*> items(count, kMemCollTemp);
  Array<CollisionInstance*> members(count, kMemCollTemp);
  Array<Vector3> mins(count, kMemCollTemp), maxs(count, kMemCollTemp);
  for (const auto& entry : batch) {
    CollisionInstance* instance = entry.get();
    Vector3 lo, hi;
    GetCollisionModelExtents(lo, hi, instance->GetModelPart());
    const AxisBox world = TransformBox({lo, hi}, instance->GetMatrix());
    if (!IsOrderedBox(world)) {
      ReportError("CollisionSystem: a static instance whose box is not a number is left out of its tree");
      continue;
    }
    items.Add(instance);
    members.Add(instance);
    mins.Add(world.min);
    maxs.Add(world.max);
  }
  if (items.GetCount() == 0) return nullptr;
  BoxTree* tree = BoxTree::Build(&items[0], &mins[0], &maxs[0], items.GetCount());
  if (tree == nullptr) return nullptr;
  for (CollisionInstance* member : members) member->SetFlags(CollisionInstance::kInStaticTree);
  return tree;
}

void CollisionSystem::Register(Collideable* collideable) {
  if (collideable == nullptr || IsRegistered(collideable)) return;
  collideables_.Add(collideable);
  revision_ = ++s_lastRevision;
}

void CollisionSystem::Remove(Collideable* collideable) {
  for (auto* it = collideables_.begin(); it != collideables_.end(); ++it) {
    if (it->get() == collideable) {
      collideables_.Erase(it);
      revision_ = ++s_lastRevision;
      return;
    }
  }
}

bool CollisionSystem::IsRegistered(const Collideable* collideable) const {
  for (const auto& c : collideables_) {
    if (c.get() == collideable) return true;
  }
  return false;
}

void CollisionSystem::UpdateBox(BoxCollideable* box, const Vector3& min, const Vector3& max) {
  if (box == nullptr) return;
  box->SetBox(min, max);
  revision_ = ++s_lastRevision;
}

bool CollideLineSegmentAndWorld(const Vector3& from, Vector3& to, const void* ignore, ProbeAccelerator* accelerator,
                                CollisionSummary* summary, uint32_t mask, uint32_t flags) {
  const CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr) return false;
  const Vector3 delta(to.x - from.x, to.y - from.y, to.z - from.z);
  const Vector3 lo = Min(from, to), hi = Max(from, to);
  const Array<console::Ptr32<Collideable>>& candidates = Candidates(*system, accelerator, lo, hi);

  const Collideable* best = nullptr;
  float bestT = 0.0f;
  Vector3 bestNormal;
  for (const auto& entry : candidates) {
    const Collideable* c = entry.get();
    if (!Considered(*c, mask, ignore) || !CollideableMeetsBox(*c, lo, hi)) continue;
    float t;
    Vector3 normal;
    if (!c->IntersectSegment(from, delta, t, normal)) continue;
    if (best == nullptr || t < bestT) {
      best = c;
      bestT = t;
      bestNormal = normal;
    }
    if ((flags & kQueryFirstHit) == 0) break;
  }
  if (best == nullptr) return false;

  to = Vector3(from.x + delta.x * bestT, from.y + delta.y * bestT, from.z + delta.z * bestT);
  if (summary != nullptr) {
    summary->object = best->GetOwner();
    summary->collideable = best;
    summary->point = to;
    summary->normal = bestNormal;
    summary->planeDistance = bestNormal.x * to.x + bestNormal.y * to.y + bestNormal.z * to.z;
    summary->fraction = bestT;
  }
  return true;
}

bool IsModelEmbeddedInWorld(const Matrix& matrix, const CollisionModel* model, const void* ignore,
                            ProbeAccelerator* accelerator, uint32_t mask) {
  const CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr || model == nullptr) return false;
  Vector3 lo, hi;
  model->GetWorldBox(matrix, lo, hi);
  for (const auto& entry : Candidates(*system, accelerator, lo, hi)) {
    const Collideable* c = entry.get();
    if (Considered(*c, mask, ignore) && c->OverlapsBox(lo, hi)) return true;
  }
  return false;
}

}  // namespace vrk
