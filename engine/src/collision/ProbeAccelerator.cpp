#include "collision/ProbeAccelerator.h"

#include "collision/CollisionSystem.h"
#include "foundation/Alloc.h"

namespace vrk {

bool CollideableMeetsBox(const Collideable& collideable, const Vector3& min, const Vector3& max) {
  Vector3 lo, hi;
  if (!collideable.GetBounds(lo, hi)) return true;
  return lo.x <= max.x && hi.x >= min.x && lo.y <= max.y && hi.y >= min.y && lo.z <= max.z && hi.z >= min.z;
}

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

const Array<console::Ptr32<Collideable>>& ProbeAccelerator::Candidates(const CollisionSystem& system,
                                                                       const Vector3& min, const Vector3& max) {
  if (!Covers(system, min, max)) Fill(system, min, max);
  return candidates_;
}

bool ProbeAccelerator::Covers(const CollisionSystem& system, const Vector3& min, const Vector3& max) const {
  return fills_ > 0 && system_.get() == &system && revision_ == system.GetRevision() && min.x >= min_.x &&
         min.y >= min_.y && min.z >= min_.z && max.x <= max_.x && max.y <= max_.y && max.z <= max_.z;
}

void ProbeAccelerator::Fill(const CollisionSystem& system, const Vector3& min, const Vector3& max) {
  min_ = Vector3(min.x - kMargin, min.y - kMargin, min.z - kMargin);
  max_ = Vector3(max.x + kMargin, max.y + kMargin, max.z + kMargin);
  system_ = &system;
  revision_ = system.GetRevision();
  ++fills_;
  candidates_.Clear();
  for (const auto& c : system.GetCollideables()) {
    if (CollideableMeetsBox(*c.get(), min_, max_)) candidates_.Add(c);
  }
}

ProbeAccelerator* CreateProbeAccelerator(const Symbol& name) { return new ProbeAccelerator(name); }

void DestroyProbeAccelerator(ProbeAccelerator* accelerator) { delete accelerator; }

}  // namespace vrk
