// Small 3-vector helpers shared by the bone handles and bone dynamics, and
// the rotations they build: about an axis through a pivot, and the shortest
// arc between two directions.
#pragma once
#include <cmath>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk::bonemath {

inline Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 Mul(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
inline Vector3 Row(const Matrix& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// acos of a cosine clamped to [-1, 1]: 1 or more gives 0, -1 or less pi.
inline float ClampedAcos(float c) {
  if (!(c < 1.0f)) return 0.0f;
  if (!(c > -1.0f)) return 3.14159265f;
  return std::acos(c);
}

// Any unit direction at right angles to v (v non-zero).
inline Vector3 Perpendicular(const Vector3& v) {
  const Vector3 helper = std::fabs(v.x) < 0.9f * Length(v) ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 p = Cross(v, helper);
  return Mul(p, 1.0f / Length(p));
}

// The rotation by angle about axis with the pivot held still.
inline void RotationAbout(Matrix& out, const Vector3& axis, float angle, const Vector3& pivot) {
  Matrix::FromAxisAngle(out, axis, angle);
  Vector3 turned;
  Matrix::RotateVector(turned, out, pivot);
  out.m[3][0] = pivot.x - turned.x;
  out.m[3][1] = pivot.y - turned.y;
  out.m[3][2] = pivot.z - turned.z;
  out.m[3][3] = 1.0f;
}

// The shortest rotation turning direction from onto direction to, about
// pivot; the identity when either is (nearly) zero (the product of their
// squared lengths below 1e-4) or they already agree.
inline void RotationBetween(Matrix& out, const Vector3& from, const Vector3& to, const Vector3& pivot) {
  const float ff = Dot(from, from);
  const float tt = Dot(to, to);
  if (ff * tt < 1e-4f) {
    Matrix::SetIdentity(out);
    return;
  }
  const float angle = ClampedAcos(Dot(from, to) / std::sqrt(ff * tt));
  if (angle == 0.0f) {
    Matrix::SetIdentity(out);
    return;
  }
  Vector3 axis = Cross(from, to);
  if (Dot(axis, axis) < 1e-12f * ff * tt) axis = Perpendicular(from);  // opposite directions
  RotationAbout(out, axis, angle, pivot);
}

// m, then r.
inline void Then(Matrix& m, const Matrix& r) { Matrix::Multiply(m, r, m); }

}  // namespace vrk::bonemath
