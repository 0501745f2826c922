// Small three-component vector arithmetic shared by the collision tests
// (the narrow phase, the overlap tests): plain floats, no w component, so
// that every step rounds the same way wherever it runs.
#pragma once
#include <cmath>

#include "foundation/Vector.h"

namespace vrk::collision_math {

// 2^-64: shorter directions stay unnormalised.
inline constexpr float kTiny = 5.421011e-20f;

struct V3 {
  float x, y, z;
  V3() : x(0), y(0), z(0) {}
  V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  explicit V3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(float s) const { return {x * s, y * s, z * s}; }
  V3 operator-() const { return {-x, -y, -z}; }
  Vector3 Out() const { return Vector3(x, y, z); }
};

inline float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const V3& v) { return std::sqrt(Dot(v, v)); }
// v / |v| when |v| is above limit, else v as it is.
inline V3 Unit(const V3& v, float limit = kTiny) {
  const float len = Length(v);
  return len > limit ? v * (1.0f / len) : v;
}
inline float Axis(const V3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The corners of a face as floats and the unit normal of its winding
// (zero for a face without area).
inline V3 FaceNormal(const V3 k[3]) {
  const V3 cross = Cross(k[1] - k[0], k[2] - k[0]);
  return Length(cross) > 0.0f ? Unit(cross, 0.0f) : V3();
}

// Separating axes of the segment p..p+s against the box of centre c and
// half extents e (touching counts as overlap).
inline bool SegmentMeetsBox(const V3& c, const V3& e, const V3& p, const V3& s) {
  const V3 h = s * 0.5f;
  const V3 d = c - (p + h);
  const V3 ah(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(Axis(d, i)) > Axis(e, i) + Axis(ah, i)) return false;
  }
  const V3 dh = Cross(d, h);
  if (std::fabs(dh.x) > e.y * ah.z + e.z * ah.y) return false;
  if (std::fabs(dh.y) > e.z * ah.x + e.x * ah.z) return false;
  if (std::fabs(dh.z) > e.x * ah.y + e.y * ah.x) return false;
  return true;
}

}  // namespace vrk::collision_math
