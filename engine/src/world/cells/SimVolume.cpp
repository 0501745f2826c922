#include "world/cells/SimVolume.h"

#include "foundation/Alloc.h"

namespace vrk {

void* SimVolume::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void SimVolume::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

void SimVolume::AddReached(SimVolume* volume) {
  if (volume != nullptr) reached_.Add(volume);
}

SoundVolume::SoundVolume(VolumeShape* shape) : shape_(shape) {}

SoundVolume::~SoundVolume() { ClearLinks(); }

void SoundVolume::ClearLinks() {
  for (SoundLink* link : links_) {
    if (link == nullptr) continue;
    delete link->plane;
    delete link;
  }
  links_.Clear();
  volumes_.Clear();
}

void SoundVolume::AddOpening(SoundVolume* volume, SoundLink* link) {
  volumes_.Add(volume);
  links_.Add(link);
}

Vector3 SoundVolume::GetCentre() const {
  if (shape_ == nullptr) return Vector3();
  Matrix placement;
  shape_->GetTransform(placement);
  const auto* box = shape_->GetKind() == VolumeShape::kBox ? static_cast<const BoxShape*>(shape_) : nullptr;
  Vector3 centre;
  Matrix::TransformPoint(centre, placement, Vector3(0.0f, 0.0f, box ? box->GetHeight() * 0.5f : 0.0f));
  return Vector3(centre.x, centre.y, centre.z);
}

}  // namespace vrk
