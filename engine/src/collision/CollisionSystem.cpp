#include "collision/CollisionSystem.h"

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
// Generations never repeat, so a probe made in a system that is gone never
// takes its successor for its own.
uint32_t s_lastGeneration = 0;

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
    ReportError("CollisionSystem: an instance stays in its static tree until the tree is removed\n");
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
    ReportError("CollisionSystem: a static batch is already open; it goes on collecting\n");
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
      ReportError("CollisionSystem: a static instance whose box is not a number is left out of its tree\n");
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

}  // namespace vrk
