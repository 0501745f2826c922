#include "collision/Collideable.h"

#include <new>

#include "collision/CollisionSystem.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

Collideable::~Collideable() {
  if (instanceCount_ > 0) {
    if (CollisionSystem* system = CollisionSystem::Get()) {
      system->RemoveObject(this);
    } else {
      // The world went with the system: only the instances are left.
      int32_t count = 0;
      const console::Ptr32<CollisionInstance>* list = GetInstances(count);
      for (int32_t i = 0; i < count; ++i) delete list[i].get();
    }
  }
  ClearInstances();
  HandleData::ObjectDied(handle_);
}

void Collideable::GetPartMatrix(const int16_t*, Matrix& out) { Matrix::SetIdentity(out); }

bool Collideable::GetPartMotion(const int16_t*, Vector3&, Vector3&, const Matrix&, float) { return false; }

void Collideable::ApplySimulatedMotion(const SimulatedMotion&) {}

void Collideable::OnContacts(const CollisionSummaryPair*, int32_t) {}

bool Collideable::OnImpact(const CollisionSummary&, Vector3&) { return false; }

int32_t Collideable::GetKind() const { return 0; }

const console::Ptr32<CollisionInstance>* Collideable::GetInstances(int32_t& count) const {
  count = instanceCount_;
  if (count < 2) return &instances_;
  return console::FromAddr<const console::Ptr32<CollisionInstance>>(instances_.raw());
}

CollisionInstance* Collideable::GetFirstInstance() const {
  int32_t count = 0;
  const console::Ptr32<CollisionInstance>* list = GetInstances(count);
  return count > 0 ? list[0] : nullptr;
}

bool Collideable::SetInstances(CollisionInstance* const* instances, int32_t count) {
  ClearInstances();
  if (instances == nullptr || count <= 0) return true;
  if (count > kMaxInstances) {
    ReportError("Collideable: %d collision instances, at most %d are kept\n", count, kMaxInstances);
    return false;
  }
  if (count == 1) {
    instances_ = instances[0];
  } else {
    using Slot = console::Ptr32<CollisionInstance>;
    Alloc::EnsureInit();
    void* block = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(count * sizeof(Slot)), kListCategory);
    if (block == nullptr) return false;
    auto* list = static_cast<Slot*>(block);
    for (int32_t i = 0; i < count; ++i) new (&list[i]) Slot(instances[i]);
    instances_.set_raw(console::ToAddr(list));
  }
  instanceCount_ = static_cast<uint8_t>(count);
  return true;
}

void Collideable::ClearInstances() {
  if (instanceCount_ >= 2) Alloc::s_defAllocator->Free(console::FromAddr<void>(instances_.raw()));
  instanceCount_ = 0;
  instances_ = nullptr;
}

void* Collideable::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void Collideable::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

void DeleteCollideable(Collideable* collideable) { delete collideable; }

}  // namespace vrk

namespace vrk {

// ---- Collision instances ----

namespace {

// What a static instance hands out for the moving instance's own words: a
// word that nothing keeps.
uint32_t g_staticContactWord = 0;

}  // namespace

CollisionInstance::CollisionInstance(Collideable* owner, const CollisionModel* part, const Matrix& world,
                                     uint32_t category, uint32_t mask, const Symbol& name)
    : owner_(owner), matrix_(world), part_(part), name_(name) {
  SetCategoryAndMask(category, mask);
  flags_ = kAtRest;
}

CollisionInstance::~CollisionInstance() = default;

void* CollisionInstance::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kInstanceCategory);
}

void CollisionInstance::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

bool CollisionInstance::CanPair(const CollisionInstance* a, const CollisionInstance* b) {
  return a->owner_.raw() != b->owner_.raw() && ((a->category_ | b->category_) & kMoving) != 0;
}

bool CollisionInstance::WordsMeet(const CollisionInstance* a, const CollisionInstance* b) {
  return ((a->category_ & b->mask_) | (b->category_ & a->mask_)) != 0;
}

void CollisionInstance::SetCategoryAndMask(uint32_t category, uint32_t mask) {
  category_ = DeriveCategory(category);
  mask_ = mask;
}

Vector3& CollisionInstance::GetLinearVelocity() {
  static Vector3 zero;
  zero = Vector3::kZero;  // a caller may have written it
  return zero;
}
const Vector3& CollisionInstance::GetLinearVelocity() const { return Vector3::kZero; }
Vector3& CollisionInstance::GetAngularVelocity() { return GetLinearVelocity(); }
const Vector3& CollisionInstance::GetAngularVelocity() const { return Vector3::kZero; }
Matrix& CollisionInstance::GetPreviousMatrix() { return matrix_; }
const Matrix& CollisionInstance::GetPreviousMatrix() const { return matrix_; }

uint32_t& CollisionInstance::GetFrameContactWord() {
  g_staticContactWord = 0;
  return g_staticContactWord;
}

CollisionConstraint* CollisionInstance::GetConstraintSlots() { return nullptr; }
uint32_t CollisionInstance::GetUserWord() const { return 0; }
void CollisionInstance::Rest() {}

MovingCollisionInstance::MovingCollisionInstance(Collideable* owner, const CollisionModel* part, const Matrix& world,
                                                 uint32_t category, uint32_t mask, const Symbol& name,
                                                 uint32_t userWord)
    : CollisionInstance(owner, part, world, category, mask, name), previous_(world), userWord_(userWord) {
  Alloc::EnsureInit();
  void* slots = Alloc::s_defAllocator->Alloc(kConstraintSlots * sizeof(CollisionConstraint), kConstraintCategory);
  if (slots != nullptr) {
    auto* array = static_cast<CollisionConstraint*>(slots);
    for (int32_t i = 0; i < kConstraintSlots; ++i) new (&array[i]) CollisionConstraint;
    constraints_ = array;
  }
  SetFlags(kReportsImpacts);
}

MovingCollisionInstance::~MovingCollisionInstance() {
  if (constraints_) Alloc::s_defAllocator->Free(constraints_.get());
}

void MovingCollisionInstance::Rest() {
  linear_ = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
  angular_ = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
  SetFlags(kAtRest);
}

// ---- Materials and part properties ----

CollisionAttributeSet::~CollisionAttributeSet() = default;

void* CollisionAttributeSet::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void CollisionAttributeSet::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

CollisionMaterialFactory::~CollisionMaterialFactory() = default;

CollisionMaterial* CollisionMaterialFactory::CreateMaterial(const KeywordSet& set) const {
  return new CollisionMaterial(set);
}

CollisionPartProperties* CollisionMaterialFactory::CreatePartProperties(const KeywordSet& set) const {
  return new CollisionPartProperties(set);
}

const CollisionMaterialFactory& CollisionMaterialFactory::GetDefault() {
  static const CollisionMaterialFactory factory;
  return factory;
}

void GetPartCategoryAndMask(const CollisionPartProperties* properties, uint32_t& category, uint32_t& mask) {
  // Blocks light, sight and rain; solid, also to the rail laser.
  category = 0x004C004C;
  mask = kCollSolid;
  auto has = [&](const char* key) { return properties != nullptr && properties->GetBool(Symbol(key)); };
  if (properties != nullptr) {
    if (has("RainTransparent")) category &= ~0x400000u;
    if (has("TransparentToLineOfSight")) category &= ~kCollBlocksSight;
    if (has("ParticleBarrier")) category = (category & ~kCollSolid) | 0x4000;
    // A barrier is nothing but a barrier.
    if (has("VehicleBarrier") || has("CameraBarrier")) category = 0;
    if (has("VehicleBarrier")) category |= 0x10000;
    if (has("CameraBarrier")) category |= 0x20000;
    if (has("RailLaserSolid")) category |= 0x40000;
    if (has("SignalObject")) category = (category & ~kCollSolid) | 0x200;
    if (has("PlayerBarrier")) category = (category & ~(kCollSolid | kCollBlocksSight | 0x20u)) | 0x400;
    if (has("NoVehicleCollide")) category = (category & ~kCollSolid) | 0x400;
    if (has("HUDTagged")) category |= 0x100000;
    if (has("TransparentToLight")) category &= ~kCollBlocksLight;
  }
  if ((category & kCollSolid) != 0) category |= 0x80020;
  if (has("WeaponTransparent")) category &= ~(0x80000u | 0x20u | kCollBlocksSight);
  if ((category & kCollSolid) != 0) category |= kCollSolidEnd;
}

uint32_t DeriveCategory(uint32_t category) {
  uint32_t stored = category & 0x8fffffffu;
  if ((stored & kCollStatic) != 0) {
    if ((stored & kCollSolid) != 0) stored |= kCollStaticSolid;
    if ((stored & kCollSolidEnd) != 0) stored |= 0x20000000;
    if ((stored & kCollBlocksSight) != 0) stored |= 0x40000000;
  }
  return stored;
}

}  // namespace vrk
