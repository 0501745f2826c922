#include "world/cells/VolumeShape.h"

#include <algorithm>
#include <cmath>

#include "foundation/Alloc.h"
#include "foundation/Math.h"

namespace vrk {

namespace {

constexpr float kSectorEpsilon = 0.01f;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Square(float x) { return x * x; }
// Whether z lies between 0 and the height, whichever its sign.
bool WithinHeight(float z, float height) { return height >= 0.0f ? z >= 0.0f && z <= height : z <= 0.0f && z >= height; }

// The placement of a record: its Euler angles, then its position.
void Placement(Matrix& out, const Volume& record) {
  Matrix::FromEuler(out, record.rotation);
  out.m[3][0] = record.position.x;
  out.m[3][1] = record.position.y;
  out.m[3][2] = record.position.z;
  out.m[3][3] = 1.0f;
}

// A box of negative height: the frame moves down its own z axis by the
// height so that the box spans local z 0 .. |height|.
Matrix BoxPlacement(const Matrix& placement, float height) {
  Matrix out = placement;
  if (height < 0.0f) {
    for (int c = 0; c < 3; ++c) out.m[3][c] += out.m[2][c] * height;
  }
  return out;
}

}  // namespace

VolumeShape::VolumeShape(const Symbol& name, int32_t kind, const Matrix& placement, const Vector3& boxMin,
                         const Vector3& boxMax)
    : name_(name), kind_(kind) {
  Matrix::InverseRigid(placement, inverse_);
  if (boxMin.x < boxMax.x && boxMin.y < boxMax.y && boxMin.z < boxMax.z) {
    boxMin_ = boxMin;
    boxMax_ = boxMax;
    hasBox_ = true;
  }
}

VolumeShape::~VolumeShape() = default;

void* VolumeShape::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void VolumeShape::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

void VolumeShape::GetTransform(Matrix& out) const { Matrix::InverseRigid(inverse_, out); }

bool VolumeShape::Contains(const Vector3& p) const {
  if (!valid_) return false;
  if (hasBox_ && !(boxMin_.x < p.x && p.x < boxMax_.x && boxMin_.y < p.y && p.y < boxMax_.y && boxMin_.z < p.z &&
                   p.z < boxMax_.z)) {
    return false;
  }
  Vector3 q;
  Matrix::TransformPoint(q, inverse_, p);
  return ContainsLocal(q);
}

void VolumeShape::SetWorldBox(const Vector3& lo, const Vector3& hi) {
  Matrix placement;
  GetTransform(placement);
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    Vector3 w;
    Matrix::TransformPoint(w, placement, corner);
    if (i == 0) {
      boxMin_ = Vector3(w.x, w.y, w.z);
      boxMax_ = boxMin_;
      continue;
    }
    boxMin_ = Vector3(std::min(boxMin_.x, w.x), std::min(boxMin_.y, w.y), std::min(boxMin_.z, w.z));
    boxMax_ = Vector3(std::max(boxMax_.x, w.x), std::max(boxMax_.y, w.y), std::max(boxMax_.z, w.z));
  }
}

VolumeSector::VolumeSector(float start, float end)
    : u(Sin(start), -Cos(start), 0.0f), v(-Sin(end), Cos(end), 0.0f), enabled(std::fabs(start - end) > kSectorEpsilon) {}

bool VolumeSector::Passes(const Vector3& q) const { return Dot(q, u) > 0.0f || Dot(q, v) > 0.0f; }

BoxShape::BoxShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax,
                   float width, float length, float height)
    : VolumeShape(name, kBox, BoxPlacement(placement, height), boxMin, boxMax),
      halfWidth_(width * 0.5f),
      halfLength_(length * 0.5f),
      height_(std::fabs(height)) {
  valid_ = width != 0.0f && length != 0.0f && height != 0.0f;
}

void BoxShape::UpdateBounds() {
  SetWorldBox(Vector3(-halfWidth_, -halfLength_, 0.0f), Vector3(halfWidth_, halfLength_, height_));
  hasBox_ = true;
}

bool BoxShape::ContainsLocal(const Vector3& q) const {
  return std::fabs(q.x) <= halfWidth_ && std::fabs(q.y) <= halfLength_ && q.z >= 0.0f && q.z <= height_;
}

CappedSphereShape::CappedSphereShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin,
                                     const Vector3& boxMax, float radius, float capFraction)
    : VolumeShape(name, kCappedSphere, placement, boxMin, boxMax),
      radius_(radius),
      fraction_(capFraction),
      radiusSq_(radius * radius),
      cut_(-radius * Cos(kPi * capFraction)) {
  valid_ = radius != 0.0f;
  SetWorldBox(Vector3(-radius_, -radius_, cut_), Vector3(radius_, radius_, radius_));
}

bool CappedSphereShape::ContainsLocal(const Vector3& q) const {
  if (fraction_ != 0.0f && q.z < cut_) return false;
  return Dot(q, q) <= radiusSq_;
}

CylinderShape::CylinderShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin,
                             const Vector3& boxMax, float radius, float height, float start, float end)
    : VolumeShape(name, kCylinder, placement, boxMin, boxMax),
      radiusSq_(radius * radius),
      height_(height),
      sector_(start, end) {
  valid_ = radius != 0.0f && height != 0.0f;
}

bool CylinderShape::ContainsLocal(const Vector3& q) const {
  if (!WithinHeight(q.z, height_) || Square(q.x) + Square(q.y) > radiusSq_) return false;
  return !sector_.enabled || sector_.Passes(q);
}

ConeFrustumShape::ConeFrustumShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin,
                                   const Vector3& boxMax, float bottom, float top, float height, float start,
                                   float end)
    : VolumeShape(name, kConeFrustum, placement, boxMin, boxMax),
      bottomSq_(bottom * bottom),
      linear_(height != 0.0f ? 2.0f * bottom * (top - bottom) / height : 0.0f),
      quadratic_(height != 0.0f ? Square((top - bottom) / height) : 0.0f),
      height_(height),
      maxRadius_(std::max(bottom, top)),
      sector_(start, end) {
  valid_ = height != 0.0f && !(bottom == 0.0f && top == 0.0f);
}

void ConeFrustumShape::UpdateBounds() {
  SetWorldBox(Vector3(-maxRadius_, -maxRadius_, 0.0f), Vector3(maxRadius_, maxRadius_, height_));
  hasBox_ = true;
}

bool ConeFrustumShape::ContainsLocal(const Vector3& q) const {
  if (!WithinHeight(q.z, height_)) return false;
  if (Square(q.x) + Square(q.y) > bottomSq_ + linear_ * q.z + quadratic_ * Square(q.z)) return false;
  return !sector_.enabled || sector_.Passes(q);
}

TorusShape::TorusShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax,
                       float ring, float tube, float start, float end)
    : VolumeShape(name, kTorus, placement, boxMin, boxMax),
      ring_(ring),
      tube_(tube),
      tubeSq_(tube * tube),
      sector_(start + kHalfPi, end + kHalfPi) {
  valid_ = tube != 0.0f;
}

bool TorusShape::ContainsLocal(const Vector3& q) const {
  if (std::fabs(q.z) > tube_ || !sector_.Passes(q)) return false;
  const float d = std::sqrt(Square(q.x) + Square(q.y)) - ring_;
  return Square(d) + Square(q.z) <= tubeSq_;
}

CylindricalShellShape::CylindricalShellShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin,
                                             const Vector3& boxMax, float radiusA, float radiusB, float height,
                                             float start, float end)
    : VolumeShape(name, kShell, placement, boxMin, boxMax),
      innerSq_(Square(std::min(radiusA, radiusB))),
      outerSq_(Square(std::max(radiusA, radiusB))),
      height_(height),
      sector_(start + kHalfPi, end + kHalfPi) {
  valid_ = height != 0.0f && !(radiusA == 0.0f && radiusB == 0.0f);
}

bool CylindricalShellShape::ContainsLocal(const Vector3& q) const {
  if (!WithinHeight(q.z, height_)) return false;
  const float r2 = Square(q.x) + Square(q.y);
  if (r2 < innerSq_ || r2 > outerSq_) return false;
  return !sector_.enabled || sector_.Passes(q);
}

VolumeShape* CreateVolumeShape(const Volume& record) {
  Matrix placement;
  Placement(placement, record);
  float p[5] = {};
  for (int i = 0; i < 5 && i < record.parameters.GetCount(); ++i) p[i] = record.parameters[i];
  const Vector3& lo = record.boundsMin;
  const Vector3& hi = record.boundsMax;
  VolumeShape* shape = nullptr;
  switch (record.kind) {
    case VolumeShape::kBox: shape = new BoxShape(record.name, placement, lo, hi, p[0], p[1], p[2]); break;
    case VolumeShape::kCappedSphere: shape = new CappedSphereShape(record.name, placement, lo, hi, p[0], p[1]); break;
    case VolumeShape::kCylinder:
      shape = new CylinderShape(record.name, placement, lo, hi, p[0], p[1], p[2], p[3]);
      break;
    case VolumeShape::kConeFrustum:
      shape = new ConeFrustumShape(record.name, placement, lo, hi, p[0], p[1], p[2], p[3], p[4]);
      break;
    case VolumeShape::kTorus: shape = new TorusShape(record.name, placement, lo, hi, p[0], p[1], p[2], p[3]); break;
    case VolumeShape::kShell:
      shape = new CylindricalShellShape(record.name, placement, lo, hi, p[0], p[1], p[2], p[3], p[4]);
      break;
    default: return nullptr;
  }
  if (shape == nullptr) return nullptr;
  shape->SetFlags(record.usage);
  shape->UpdateBounds();
  return shape;
}

}  // namespace vrk
