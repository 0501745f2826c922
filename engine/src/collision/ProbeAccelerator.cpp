#include "collision/ProbeAccelerator.h"

#include "collision/CollisionSystem.h"
#include "foundation/Alloc.h"

namespace vrk {

ProbeAccelerator::ProbeAccelerator(const Symbol& name) : name_(name) {
  CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr) return;
  auto* probe = new MovingCollisionInstance(nullptr, system->GetDefaultModel(), Matrix::kIdentity, kProbeCategory,
                                            kProbeMask, name, kProbeUserWord);
  if (probe == nullptr) return;
  probe->SetFlags(CollisionInstance::kProbe);
  probe->SetBroadphaseEntry(system->GetBroadphase()->InsertInstance(probe, Matrix::kIdentity));
  probe_ = probe;
  generation_ = system->GetGeneration();
}

ProbeAccelerator::~ProbeAccelerator() {
  MovingCollisionInstance* probe = probe_.get();
  if (probe == nullptr) return;
  const CollisionSystem* system = CollisionSystem::Get();
  if (system != nullptr && system->GetGeneration() == generation_) {
    system->GetBroadphase()->Remove(probe->GetBroadphaseEntry());
  }
  probe->SetBroadphaseEntry(nullptr);
  probe->SetState(CollisionInstance::kDestroyed);
  delete probe;
  probe_ = nullptr;
}

void* ProbeAccelerator::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void ProbeAccelerator::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

ProbeAccelerator* ProbeAccelerator::ForQuery(ProbeAccelerator* probe, const CollisionSystem& system) {
  if (probe != nullptr && probe->probe_ && probe->generation_ == system.GetGeneration()) return probe;
  return system.GetDefaultProbe();
}

ProbeAccelerator* CreateProbeAccelerator(const Symbol& name) { return new ProbeAccelerator(name); }

void DestroyProbeAccelerator(ProbeAccelerator* accelerator) { delete accelerator; }

}  // namespace vrk
