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

namespace {

constexpr float kPlaneEpsilon = 1e-3f;  // how near two planes must be to count as one

float Side(const SoundLinkPlane& p, const Vector3& v) { return Dot(p.normal, v) + p.distance; }

bool Near(float a, float b) { return std::fabs(a - b) <= kPlaneEpsilon; }

// +1 when the normals are equal, -1 when opposite, 0 otherwise.
int Parallel(const Vector3& a, const Vector3& b) {
  if (Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z)) return 1;
  if (Near(a.x, -b.x) && Near(a.y, -b.y) && Near(a.z, -b.z)) return -1;
  return 0;
}

// The six face planes of a box volume, normals pointing out; false for
// other shapes.
bool BoxFaces(const SoundVolume* volume, SoundLinkPlane faces[6]) {
  const VolumeShape* shape = volume->GetShape();
  if (shape == nullptr || shape->GetKind() != VolumeShape::kBox) return false;
  const auto* box = static_cast<const BoxShape*>(shape);
  Matrix placement;
  shape->GetTransform(placement);
  const float hw = box->GetHalfWidth();
  const float hl = box->GetHalfLength();
  const float h = box->GetHeight();
  const struct {
    Vector3 normal;
    Vector3 point;
  } local[6] = {{{1, 0, 0}, {hw, 0, 0}},  {{-1, 0, 0}, {-hw, 0, 0}}, {{0, 1, 0}, {0, hl, 0}},
                {{0, -1, 0}, {0, -hl, 0}}, {{0, 0, 1}, {0, 0, h}},    {{0, 0, -1}, {0, 0, 0}}};
  for (int i = 0; i < 6; ++i) {
    Vector3 n, p;
    Matrix::RotateVector(n, placement, local[i].normal);
    Matrix::TransformPoint(p, placement, local[i].point);
    faces[i].normal = Vector3(n.x, n.y, n.z);
    faces[i].distance = -Dot(faces[i].normal, p);
  }
  return true;
}

// The plane of a link between two box volumes: the one face they share
// between their centres (kind 0), else halfway between the one pair of
// parallel faces that both separate the centres (kind 1). False when
// neither is unique.
bool FacePlane(const SoundLinkPlane nearFaces[6], const SoundLinkPlane farFaces[6], const Vector3& a,
               const Vector3& b, SoundLinkPlane& out, int32_t& kind) {
  int shared = 0, parallel = 0;
  SoundLinkPlane sharedPlane, midPlane;
  for (int i = 0; i < 6; ++i) {
    const SoundLinkPlane& fn = nearFaces[i];
    if (Side(fn, a) * Side(fn, b) >= 0.0f) continue;  // does not separate the centres
    for (int j = 0; j < 6; ++j) {
      const SoundLinkPlane& ff = farFaces[j];
      const int sign = Parallel(fn.normal, ff.normal);
      if (sign == 0) continue;
      const float farDistance = ff.distance * static_cast<float>(sign);
      if (Near(fn.distance, farDistance)) {
        ++shared;
        sharedPlane = fn;
      } else if (Side(ff, a) * Side(ff, b) < 0.0f) {
        ++parallel;
        midPlane.normal = fn.normal;
        midPlane.distance = (fn.distance + farDistance) * 0.5f;
      }
    }
  }
  if (shared == 1) {
    out = sharedPlane;
    kind = SoundLink::kSharedFace;
    return true;
  }
  if (shared == 0 && parallel == 1) {
    out = midPlane;
    kind = SoundLink::kMidPlane;
    return true;
  }
  return false;
}

}  // namespace

bool BuildSoundLink(SoundLink* link, SoundVolume* near, SoundVolume* far) {
  if (link == nullptr || near == nullptr || far == nullptr) return false;
  auto* plane = new SoundLinkPlane;
  if (plane == nullptr) return false;
  const Vector3 a = near->GetCentre();
  const Vector3 b = far->GetCentre();
  SoundLinkPlane nearFaces[6], farFaces[6];
  int32_t kind = SoundLink::kConstructed;
  if (!BoxFaces(near, nearFaces) || !BoxFaces(far, farFaces) || !FacePlane(nearFaces, farFaces, a, b, *plane, kind)) {
    // The plane halfway along the segment between the centres, facing the
    // far one.
    const Vector3 d = Minus(b, a);
    const float len = Length(d);
    plane->normal = len > 0.0f ? Vector3(d.x / len, d.y / len, d.z / len) : Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    plane->distance = -Dot(plane->normal, mid);
    kind = SoundLink::kConstructed;
  }
  link->near = near;
  link->far = far;
  link->plane = plane;
  link->planeKind = kind;
  link->cost = SoundSegmentCost(b, far, a, near, *plane);
  return true;
}

}  // namespace vrk
