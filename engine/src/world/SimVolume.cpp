#include "world/SimVolume.h"

#include <cmath>

#include "foundation/Alloc.h"

namespace vrk {

namespace {

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
Vector3 Minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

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

float SoundSegmentCost(const Vector3& start, const SoundVolume* startVolume, const Vector3& end,
                       const SoundVolume* endVolume, const SoundLinkPlane& plane) {
  const float length = Length(Minus(end, start));
  const float s1 = Dot(plane.normal, start) + plane.distance;
  const float s2 = Dot(plane.normal, end) + plane.distance;
  if (s1 * s2 > 0.0f) return length * startVolume->GetFactor() + startVolume->GetOffset();
  const float t = std::fabs(s1) + std::fabs(s2);
  if (t <= 0.0f) return 0.0f;
  return length * std::fabs(s1) / t * startVolume->GetFactor() + startVolume->GetOffset() * 0.5f +
         length * std::fabs(s2) / t * endVolume->GetFactor() + endVolume->GetOffset() * 0.5f;
}

bool BuildSoundLink(SoundLink* link, SoundVolume* near, SoundVolume* far) {
  if (link == nullptr || near == nullptr || far == nullptr) return false;
  auto* plane = new SoundLinkPlane;
  if (plane == nullptr) return false;
  const Vector3 a = near->GetCentre();
  const Vector3 b = far->GetCentre();
  const Vector3 d = Minus(b, a);
  const float len = Length(d);
  plane->normal = len > 0.0f ? Vector3(d.x / len, d.y / len, d.z / len) : Vector3(0.0f, 0.0f, 1.0f);
  const Vector3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  plane->distance = -Dot(plane->normal, mid);
  link->near = near;
  link->far = far;
  link->plane = plane;
  link->planeKind = SoundLink::kConstructed;
  link->cost = SoundSegmentCost(b, far, a, near, *plane);
  return true;
}

}  // namespace vrk
