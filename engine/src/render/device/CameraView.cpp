#include "render/device/CameraView.h"

#include <cmath>

#include "foundation/Math.h"

namespace vrk {

namespace {

constexpr float kQuarterTurn = -1.5707964f;
// An up hint whose cross product with the view line has every component
// inside this is taken as parallel to the line.
constexpr float kParallel = 0.1f;

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Normalize(const Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0f) return v;
  return Vector3(v.x / length, v.y / length, v.z / length);
}

bool Small(const Vector3& v) {
  return -kParallel < v.x && v.x < kParallel && -kParallel < v.y && v.y < kParallel && -kParallel < v.z &&
         v.z < kParallel;
}

}  // namespace

void CameraView::SetPositionAndAngles(const Vector3& position, const Vector3& angles) {
  Matrix::SetIdentity(frame_);
  float s, c;
  SinCos(kQuarterTurn, s, c);
  Matrix::PostRotateZ(frame_, s, c);
  Matrix::PostRotateY(frame_, s, c);
  SinCos(angles.x, s, c);
  Matrix::PostRotateX(frame_, s, c);
  SinCos(angles.y, s, c);
  Matrix::PostRotateY(frame_, s, c);
  SinCos(angles.z, s, c);
  Matrix::PostRotateZ(frame_, s, c);
  frame_.m[3][0] = position.x;
  frame_.m[3][1] = position.y;
  frame_.m[3][2] = position.z;
  frame_.m[3][3] = 1.0f;
}

void CameraView::SetLookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
  const Vector3 z = Normalize(Vector3(eye.x - target.x, eye.y - target.y, eye.z - target.z));
  Vector3 u = Normalize(up);
  Vector3 x = Cross(u, z);
  if (Small(x)) {
    u = Vector3(z.z, z.x, z.y);
    x = Cross(u, z);
  }
  x = Normalize(x);
  const Vector3 y = Normalize(Cross(z, x));
  Matrix::SetAxesAndPosition(frame_, x, y, z, eye);
}

}  // namespace vrk
