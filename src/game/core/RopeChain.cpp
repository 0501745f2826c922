#include "game/core/RopeChain.h"

#include <cmath>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"

namespace game {

namespace {

using vrk::Vector3;

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Mul(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
float Length(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

}  // namespace

bool ReadRopeDefinition(const uint8_t* bytes, uint32_t size, RopeDefinition& out) {
  if (bytes == nullptr || size < RopeDefinition::kSize) {
    vrk::ReportError("rope: a definition needs %u bytes, %u remain\n", RopeDefinition::kSize, size);
    return false;
  }
  RopeDefinition d;
  d.firstBone = console::wire::GetI32(bytes);
  d.lastBone = console::wire::GetI32(bytes + 4);
  for (int k = 0; k < 2; ++k) {
    d.anchorBones[k] = console::wire::GetI32(bytes + 8 + 4 * k);
    d.anchorOffsetBones[k] = console::wire::GetI32(bytes + 16 + 4 * k);
  }
  d.params.stiffness = console::wire::GetF32(bytes + 28);
  d.params.springDamping = console::wire::GetF32(bytes + 32);
  d.params.anchorDrag = console::wire::GetF32(bytes + 36);
  d.params.drag = console::wire::GetF32(bytes + 40);
  if (d.firstBone < 0 || d.lastBone < d.firstBone || d.anchorBones[0] < 0 || d.anchorBones[1] < 0 ||
      d.anchorOffsetBones[0] < 0 || d.anchorOffsetBones[1] < 0) {
    vrk::ReportError("rope: bones %d to %d carried by %d and %d refused\n", d.firstBone, d.lastBone,
                     d.anchorBones[0], d.anchorBones[1]);
    return false;
  }
  out = d;
  return true;
}

void RopeChain::Init(const Vector3* positions, int count, const RopeParameters& params) {
  points_.Clear();
  restLengths_.Clear();
  forces_.Clear();
  params_ = params;
  maxJump_ = 0.0f;
  if (count < 2 || !points_.Reserve(count) || !restLengths_.Reserve(count - 1) || !forces_.Resize(count)) return;
  for (int i = 0; i < count; ++i) points_.Add(Point{positions[i], Vector3()});
  for (int i = 0; i + 1 < count; ++i) restLengths_.Add(Length(Sub(positions[i + 1], positions[i])));
  maxJump_ = Length(Sub(positions[count - 1], positions[0])) / static_cast<float>(count - 1);
}

void RopeChain::ShiftWhole(Vector3& startMove, Vector3& endMove, const Vector3& startAnchor,
                           const Vector3& endAnchor) {
  const int n = points_.GetCount();
  const float longest = std::fmax(Length(startMove), Length(endMove));
  if (!(longest > maxJump_)) return;
  // All but maxJump of the jump moves the whole rope at once, spread
  // linearly between the two ends' moves.
  const float f = 1.0f - maxJump_ / longest;
  const float last = static_cast<float>(n - 1);
  for (int i = 0; i < n; ++i) {
    const Vector3 move = Add(Mul(startMove, static_cast<float>(n - 1 - i) / last), Mul(endMove, i / last));
    points_[i].position = Add(points_[i].position, Mul(move, f));
  }
  startMove = Sub(startAnchor, points_[0].position);
  endMove = Sub(endAnchor, points_[n - 1].position);
}

int RopeChain::Update(const Vector3& startAnchor, const Vector3& endAnchor, float dt) {
  const int n = points_.GetCount();
  if (n < 2) return 0;
  Vector3 startMove = Sub(startAnchor, points_[0].position);
  Vector3 endMove = Sub(endAnchor, points_[n - 1].position);
  ShiftWhole(startMove, endMove, startAnchor, endAnchor);
  // A frame of no time moves the ends without giving them a speed.
  const float inverse = dt > 0.0f ? 1.0f / dt : 0.0f;
  points_[0].velocity = Mul(startMove, inverse);
  points_[n - 1].velocity = Mul(endMove, inverse);
  const Vector3 oldStart = points_[0].position;
  const Vector3 oldEnd = points_[n - 1].position;
  const int steps = static_cast<int>(std::floor(dt * kStepsPerSecond)) + 1;
  const float h = dt / static_cast<float>(steps);
  for (int k = 1; k <= steps; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(steps);
    points_[0].position = Add(oldStart, Mul(startMove, t));
    points_[n - 1].position = Add(oldEnd, Mul(endMove, t));
    Integrate(h);
  }
  return steps;
}

void RopeChain::Integrate(float h) {
  const int n = points_.GetCount();
  const Vector3 average = Mul(Add(points_[0].velocity, points_[n - 1].velocity), 0.5f);
  for (int i = 1; i + 1 < n; ++i) points_[i].position = Add(points_[i].position, Mul(points_[i].velocity, h));
  for (int i = 1; i + 1 < n; ++i) forces_[i] = Vector3();
  for (int i = 0; i + 1 < n; ++i) {
    const Vector3 d = Sub(points_[i + 1].position, points_[i].position);
    const float length = Length(d);
    // Coinciding points pull along no direction.
    const Vector3 dir = length > 0.0f ? Mul(d, 1.0f / length) : Vector3();
    const Vector3 relative = Sub(points_[i + 1].velocity, points_[i].velocity);
    const Vector3 force = Add(Mul(dir, (length - restLengths_[i]) * params_.stiffness * kStiffnessScale),
                              Mul(relative, params_.springDamping));
    if (i > 0) forces_[i] = Add(forces_[i], force);              // the segment after point i
    if (i + 1 < n - 1) forces_[i + 1] = Sub(forces_[i + 1], force);  // the segment before point i + 1
  }
  for (int i = 1; i + 1 < n; ++i) {
    Point& p = points_[i];
    Vector3 force = forces_[i];
    force = Sub(force, Mul(Sub(p.velocity, average), params_.anchorDrag));
    force = Sub(force, Mul(p.velocity, params_.drag));
    force.z -= kGravity;
    p.velocity = Add(p.velocity, Mul(force, h));
    p.position = Add(p.position, Mul(force, 0.5f * h * h));
  }
}

}  // namespace game
