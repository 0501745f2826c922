#include "game/planner/ProximitySensor.h"

#include "foundation/Alloc.h"
#include "foundation/Matrix.h"
#include "world/creatures/Creature.h"

ProximitySet::ProximitySet() : pairs_(new vrk::Broadphase()) {}

ProximitySet::~ProximitySet() { delete pairs_; }

void* ProximitySensor::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void ProximitySensor::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

ProximitySensor* ProximitySensor::Create(ProximitySet* set, vrk::Creature* creature, uint32_t flags, float radius) {
  return new ProximitySensor(set, creature, flags, radius);
}

ProximitySensor::ProximitySensor(ProximitySet* set, vrk::Creature* creature, uint32_t flags, float radius)
    : set_(set), creature_(creature), radius_(radius), flags_(flags) {
  if (set_ != nullptr && set_->GetPairs() != nullptr) proxy_ = set_->GetPairs()->Insert(this, Box(), vrk::Matrix::kIdentity);
}

ProximitySensor::~ProximitySensor() {
  if (proxy_ != nullptr) set_->GetPairs()->Remove(proxy_);
}

bool ProximitySensor::ShouldPair(const vrk::BroadphaseOwner* self, const vrk::BroadphaseOwner* other) const {
  const auto* a = static_cast<const ProximitySensor*>(self);
  const auto* b = static_cast<const ProximitySensor*>(other);
  if (a->creature_ == b->creature_) return false;
  const auto either = [a, b](uint32_t one, uint32_t other) {
    return ((a->flags_ & one) != 0 && (b->flags_ & other) != 0) || ((a->flags_ & other) != 0 && (b->flags_ & one) != 0);
  };
  return either(kTrigger, kActivator) || either(kSweeper, kSwept);
}

vrk::AxisBox ProximitySensor::Box() const {
  const vrk::Vector4& p = creature_->GetPosition();
  return vrk::AxisBox{vrk::Vector3(p.x - radius_, p.y - radius_, p.z - radius_),
                      vrk::Vector3(p.x + radius_, p.y + radius_, p.z + radius_)};
}

void ProximitySensor::UpdateBounds() {
  if (proxy_ != nullptr) set_->GetPairs()->SetBox(proxy_, Box());
}

template <class Visit>
void ProximitySensor::ForEachPair(Visit visit) const {
  if (proxy_ == nullptr) return;
  const vrk::AxisBox own = proxy_->GetBox();
  for (const vrk::BroadphasePair* pair = proxy_->FirstPair(); pair != nullptr; pair = pair->next.get()) {
    const vrk::BroadphaseEntry* other = pair->other.get();
    // The set sorts x and y only.
    const vrk::AxisBox box = other->GetBox();
    if (box.min.z > own.max.z || own.min.z > box.max.z) continue;
    visit(static_cast<ProximitySensor*>(other->GetOwner()));
  }
}

void ProximitySensor::CollectOverlappingCreatures(vrk::Array<vrk::Creature*>& out) const {
  ForEachPair([&](ProximitySensor* s) { out.Add(s->creature_); });
}

void ProximitySensor::CollectOverlappingSensors(vrk::Array<ProximitySensor*>& out) const {
  ForEachPair([&](ProximitySensor* s) { out.Add(s); });
}

namespace {
ProximitySet* s_triggerSet = nullptr;
}  // namespace

ProximitySet* GetTriggerProximitySet() { return s_triggerSet; }
void SetTriggerProximitySet(ProximitySet* set) { s_triggerSet = set; }
