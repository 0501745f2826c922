#include "render/models/SceneLight.h"

#include <cmath>

#include "anim/AnimClass.h"
#include "anim/AnimReel.h"
#include "foundation/Math.h"
#include "foundation/Matrix.h"

namespace vrk {

namespace {

// Contributions are projected a batch at a time.
constexpr int kBatch = 32;
// Where the search for the dominant light starts.
constexpr float kBestDistanceStart = 9999999.0f;
// Nearer than this a point light has no direction of its own.
constexpr float kPointNear = 0.01f;
// Nearer than this Shade takes no direction from the light's position.
constexpr float kShadeNear = 0.0001f;
constexpr float kLargest = 3.4028235e38f;
constexpr float kDegreesToRadians = 0.017453292f;

// Animation channels of a light (name 0).
constexpr uint8_t kRotationGroup = 0;
constexpr uint8_t kPositionGroup = 1;
constexpr uint8_t kColourGroup = 12;
constexpr uint8_t kFirstColourComponent = 9;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v = point - from and its length.
float Offset(const Vector3& point, const Vector3& from, Vector3& v) {
  v = Vector3(point.x - from.x, point.y - from.y, point.z - from.z);
  return std::sqrt(Dot(v, v));
}

void SetContribution(DirectionalLight& out, const Vector4& colour, float f, const Vector3& travel) {
  out.colour[0] = colour.x * f;
  out.colour[1] = colour.y * f;
  out.colour[2] = colour.z * f;
  out.colour[3] = 1.0f;
  out.direction[0] = travel.x;
  out.direction[1] = travel.y;
  out.direction[2] = travel.z;
  out.direction[3] = 0.0f;
}

Vector4 Scaled(const Vector4& c, float f) { return Vector4(c.x * f, c.y * f, c.z * f, c.w * f); }

// The ranking weight of a received factor.
float Weight(float f) { return f > 1.0f ? 0.0f : 1.0f - f; }

// The animation's length in seconds: its reel's, else its class state's.
float Duration(const AnimationRef& animation) {
  if (const AnimReel* reel = animation.GetReel()) return reel->GetDuration();
  if (const AnimClass* cls = animation.GetClass()) return cls->GetLength(animation.GetIndex());
  return 0.0f;
}

void AddInto(ShCoefficients sum, const ShCoefficients part) {
  for (int i = 0; i < kShCoefficients; ++i)
    for (int c = 0; c < 3; ++c) sum[i][c] += part[i][c];
}

}  // namespace

// ---- SceneLight ----

SceneLight::~SceneLight() = default;

void SceneLight::SetAnimations(const Array<RefPtr<AnimationRef>>& animations) {
  if (animations.IsEmpty()) {
    animations_ = Array<RefPtr<AnimationRef>>(kMemStlArray);
    return;
  }
  Array<RefPtr<AnimationRef>> copy(kMemStlArray);
  if (!copy.Reserve(animations.GetCount())) return;
  for (const RefPtr<AnimationRef>& a : animations) copy.Add(a);
  animations_ = static_cast<Array<RefPtr<AnimationRef>>&&>(copy);
}

bool SceneLight::SampleChannel(uint8_t group, uint8_t component, float& value) const {
  if (!HasAnimation() || animations_[0].Get() == nullptr) return false;
  const AnimReel* reel = animations_[0]->GetReel();
  if (reel == nullptr || reel->FindChannel(0, group, component) < 0) return false;
  value = reel->Sample(0, group, component, nullptr, animationTime_);
  return true;
}

void SceneLight::Animate(float dt) {
  animationTime_ += dt;
  if (!HasAnimation() || animations_[0].Get() == nullptr) return;
  // One wrap a call: a step longer than the animation leaves the rest for
  // the next frames.
  const float duration = Duration(*animations_[0]);
  if (duration < animationTime_) animationTime_ -= duration;
  SampleChannel(kColourGroup, kFirstColourComponent, colour_.x);
  SampleChannel(kColourGroup, kFirstColourComponent + 1, colour_.y);
  SampleChannel(kColourGroup, kFirstColourComponent + 2, colour_.z);
}

// ---- ScenePositionalLight ----

void ScenePositionalLight::SetPosition(const Vector3& position) {
  vector_ = Vector3(position.x, position.y, position.z, vector_.w);
  InvalidateBounds();
}

void ScenePositionalLight::SetFarFade(bool on) {
  on ? AddFlags(kFarFade) : RemoveFlags(kFarFade);
  InvalidateBounds();
}
void ScenePositionalLight::SetFarFadeStart(float d) { farStart_ = d; }
void ScenePositionalLight::SetFarFadeEnd(float d) {
  farEnd_ = d;
  InvalidateBounds();
}
void ScenePositionalLight::SetNearFade(bool on) { on ? AddFlags(kNearFade) : RemoveFlags(kNearFade); }
void ScenePositionalLight::SetNearFadeStart(float d) { nearStart_ = d; }
void ScenePositionalLight::SetNearFadeEnd(float d) { nearEnd_ = d; }

bool ScenePositionalLight::Attenuate(float d, float& value) const {
  float a = 1.0f;
  if (GetNearFade()) {
    if (d < nearStart_) return false;
    if (d < nearEnd_) a = (d - nearStart_) / (nearEnd_ - nearStart_);
  }
  if (GetFarFade()) {
    if (d >= farEnd_) return false;
    if (d > farStart_) a = 1.0f - (d - farStart_) / (farEnd_ - farStart_);
  }
  value *= a;
  return true;
}

void ScenePositionalLight::SetUnbounded(Vector3& min, Vector3& max) {
  min = Vector3(-kLargest, -kLargest, -kLargest);
  max = Vector3(kLargest, kLargest, kLargest);
}

void ScenePositionalLight::UpdateBounds() const {
  ComputeBounds(boundsMin_, boundsMax_);
  MarkFlags(kBoundsValid);
}

void ScenePositionalLight::GetBounds(Vector3& min, Vector3& max) const {
  if ((GetFlags() & kBoundsValid) == 0) UpdateBounds();
  min = boundsMin_;
  max = boundsMax_;
}

bool ScenePositionalLight::ClipToBounds(Vector3& min, Vector3& max) const {
  Vector3 lo, hi;
  GetBounds(lo, hi);
  if (hi.x < min.x || hi.y < min.y || hi.z < min.z || max.x < lo.x || max.y < lo.y || max.z < lo.z) return false;
  min = Vector3(std::fmax(min.x, lo.x), std::fmax(min.y, lo.y), std::fmax(min.z, lo.z), min.w);
  max = Vector3(std::fmin(max.x, hi.x), std::fmin(max.y, hi.y), std::fmin(max.z, hi.z), max.w);
  return true;
}

bool ScenePositionalLight::Contains(const Vector3& point) const {
  Vector3 min = point, max = point;
  return ClipToBounds(min, max);
}

float ScenePositionalLight::Shade(const Vector3& point, Vector3& direction, Vector4& colour) const {
  if (!Contains(point)) return kUnlit;
  Vector3 v;
  const float d = Offset(point, GetPosition(), v);
  float f = GetIntensity();
  if (!Attenuate(d, f)) return kUnlit;
  direction = d > kShadeNear ? Vector3(v.x / d, v.y / d, v.z / d) : Vector3(0.0f, 0.0f, 1.0f);
  colour = Scaled(GetColour(), f);
  return Weight(f);
}

void ScenePositionalLight::Animate(float dt) {
  SceneLight::Animate(dt);
  if (!HasAnimation()) return;
  Vector3 p = GetPosition();
  bool moved = SampleChannel(kPositionGroup, 0, p.x);
  moved = SampleChannel(kPositionGroup, 1, p.y) || moved;
  moved = SampleChannel(kPositionGroup, 2, p.z) || moved;
  if (moved) SetPosition(p);
}

// ---- ScenePointLight ----

bool ScenePointLight::Illuminate(const Vector3& point, DirectionalLight& out, float& distance) const {
  Vector3 v;
  const float d = Offset(point, GetPosition(), v);
  distance = d;
  const Vector3 travel = d < kPointNear ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(v.x / d, v.y / d, v.z / d);
  float f = GetIntensity();
  if (!Attenuate(d, f)) return false;
  SetContribution(out, GetColour(), f, travel);
  return true;
}

void ScenePointLight::ComputeBounds(Vector3& min, Vector3& max) const {
  if (!GetFarFade()) return SetUnbounded(min, max);
  const Vector3& p = GetPosition();
  const float r = GetFarFadeEnd();
  min = Vector3(p.x - r, p.y - r, p.z - r);
  max = Vector3(p.x + r, p.y + r, p.z + r);
}

// ---- SceneSpotLight ----

void SceneSpotLight::SetAngles(const Vector3& angles) {
  angles_ = angles;
  Matrix m;
  Matrix::FromEuler(m, angles);
  axis_ = Vector3(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
  InvalidateBounds();
}

void SceneSpotLight::SetDirection(const Vector3& angles) {
  baseAngles_ = angles;
  SetAngles(angles);
}

void SceneSpotLight::SetInnerAngle(float degrees) {
  innerHalf_ = degrees * 0.5f * kDegreesToRadians;
  innerCos_ = Cos(innerHalf_);
}

void SceneSpotLight::SetOuterAngle(float degrees) {
  outerHalf_ = degrees * 0.5f * kDegreesToRadians;
  outerCos_ = Cos(outerHalf_);
  InvalidateBounds();
}

bool SceneSpotLight::Cone(float c, float& f) const {
  if (!(c >= outerCos_)) return false;
  if (c < innerCos_) f *= (c - outerCos_) / (innerCos_ - outerCos_);
  return true;
}

bool SceneSpotLight::Illuminate(const Vector3& point, DirectionalLight& out, float& distance) const {
  Vector3 v;
  const float d = Offset(point, GetPosition(), v);
  distance = d;
  // A point at the light itself lies in no direction of the cone.
  if (!(d > 0.0f)) return false;
  const Vector3 travel(v.x / d, v.y / d, v.z / d);
  float f = GetIntensity();
  if (!Attenuate(d, f) || !Cone(Dot(travel, axis_), f)) return false;
  SetContribution(out, GetColour(), f, travel);
  return true;
}

float SceneSpotLight::Shade(const Vector3& point, Vector3& direction, Vector4& colour) const {
  if (!Contains(point)) return kUnlit;
  Vector3 v;
  const float d = Offset(point, GetPosition(), v);
  if (d <= kShadeNear) return kUnlit;
  const Vector3 travel(v.x / d, v.y / d, v.z / d);
  const float c = Dot(travel, axis_);
  if (c < outerCos_) return kUnlit;
  float f = GetIntensity();
  if (!Attenuate(d, f)) return kUnlit;
  Cone(c, f);
  direction = travel;
  colour = Scaled(GetColour(), f);
  return Weight(f);
}

void SceneSpotLight::ComputeBounds(Vector3& min, Vector3& max) const {
  if (!GetFarFade()) return SetUnbounded(min, max);
  const float r = GetFarFadeEnd();
  const float h = outerHalf_;
  const float axis[3] = {axis_.x, axis_.y, axis_.z};
  const float p[3] = {GetPosition().x, GetPosition().y, GetPosition().z};
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    const float a = axis[i] < -1.0f ? -1.0f : (axis[i] > 1.0f ? 1.0f : axis[i]);
    const float theta = std::asin(a);
    const float along = a * r;
    lo[i] = p[i] + std::fmin(std::fmin(r * Sin(theta - h), along), 0.0f);
    hi[i] = p[i] + std::fmax(std::fmax(r * Sin(theta + h), along), 0.0f);
  }
  min = Vector3(lo[0], lo[1], lo[2]);
  max = Vector3(hi[0], hi[1], hi[2]);
}

void SceneSpotLight::Animate(float dt) {
  ScenePositionalLight::Animate(dt);
  if (!HasAnimation()) return;
  Vector3 offset;
  SampleChannel(kRotationGroup, 0, offset.x);
  SampleChannel(kRotationGroup, 1, offset.y);
  SampleChannel(kRotationGroup, 2, offset.z);
  SetAngles(Vector3(baseAngles_.x + offset.x, baseAngles_.y + offset.y, baseAngles_.z + offset.z));
}

// ---- SceneDirectionalLight ----

void SceneDirectionalLight::SetDirection(const Vector3& direction) {
  const float squared = Dot(direction, direction);
  const float k = squared > 0.0f ? 1.0f / std::sqrt(squared) : 1.0f;
  vector_ = Vector3(direction.x * k, direction.y * k, direction.z * k);
}

bool SceneDirectionalLight::Illuminate(const Vector3&, DirectionalLight& out, float& distance) const {
  distance = kFarAway;
  SetContribution(out, GetColour(), GetIntensity(), vector_);
  return true;
}

float SceneDirectionalLight::Shade(const Vector3&, Vector3& direction, Vector4& colour) const {
  direction = vector_;
  colour = GetColour();
  return -1.0f;
}

void SceneDirectionalLight::GetBounds(Vector3& min, Vector3& max) const {
  min = Vector3(-kWorldExtent, -kWorldExtent, -kWorldExtent);
  max = Vector3(kWorldExtent, kWorldExtent, kWorldExtent);
}

// ---- LightSet ----

SceneLight* LightSet::FindLight(uint16_t id) const {
  if (id == 0) return nullptr;
  for (const RefPtr<SceneLight>& held : lights_)
    if (held.Get() != nullptr && held->GetHandle() == id) return held.Get();
  return nullptr;
}

void LightSet::Update(float dt) {
  for (const RefPtr<SceneLight>& held : lights_)
    if (held.Get() != nullptr) held->Animate(dt);
}

void LightSet::LightPoint(const Vector3& point, ShCoefficients target, SceneLight** dominant) const {
  if (dominant != nullptr) *dominant = nullptr;
  float bestDistance = kBestDistanceStart;
  float bestStrength = 0.0f;
  const float ambient[3] = {colour_.x, colour_.y, colour_.z};
  const float none[3] = {0.0f, 0.0f, 0.0f};
  ProjectLights(nullptr, 0, ambient, target);
  DirectionalLight batch[kBatch];
  int n = 0;
  auto flush = [&] {
    if (n == 0) return;
    ShCoefficients part;
    ProjectLights(batch, n, none, part);
    AddInto(target, part);
    n = 0;
  };
  for (const RefPtr<SceneLight>& held : lights_) {
    SceneLight* light = held.Get();
    float distance = 0.0f;
    if (light == nullptr || !light->Illuminate(point, batch[n], distance)) continue;
    const float* c = batch[n].colour;
    const float strength = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (dominant != nullptr && (distance < bestDistance || strength * 0.75f > bestStrength)) {
      *dominant = light;
      bestDistance = distance;
      bestStrength = strength;
    }
    if (++n == kBatch) flush();
  }
  flush();
  for (int i = 0; i < kShCoefficients; ++i) target[i][3] = 1.0f;
}

}  // namespace vrk
