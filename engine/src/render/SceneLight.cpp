#include "render/SceneLight.h"

#include <cmath>
#include <cstring>

#include "foundation/Matrix.h"

namespace vrk {

namespace {

// Contributions are projected a batch at a time.
constexpr int kBatch = 32;
// Where the search for the dominant light starts.
constexpr float kBestDistanceStart = 9999999.0f;

// travel: the unit direction the light travels at the point (from the light
// to the point), as the irradiance projection takes it.
void SetContribution(DirectionalLight& out, const SceneLight& light, float scale, const Vector3& travel) {
  const Vector4& c = light.GetColour();
  const float k = light.GetIntensity() * scale;
  out.colour[0] = c.x * k;
  out.colour[1] = c.y * k;
  out.colour[2] = c.z * k;
  out.colour[3] = 1.0f;
  out.direction[0] = travel.x;
  out.direction[1] = travel.y;
  out.direction[2] = travel.z;
  out.direction[3] = 0.0f;
}

// Distance and unit direction from the light's position to point; false
// outside the range (or at the light's own position, which has no
// direction).
bool Towards(const ScenePositionalLight& light, const Vector3& point, Vector3& unit, float& distance) {
  const Vector3& p = light.GetPosition();
  const float dx = point.x - p.x, dy = point.y - p.y, dz = point.z - p.z;
  distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float range = light.GetRange();
  if (!(distance < range) || !(distance > 0.0f)) return false;
  unit = Vector3(dx / distance, dy / distance, dz / distance);
  return true;
}

void AddInto(ShCoefficients sum, const ShCoefficients part) {
  for (int i = 0; i < kShCoefficients; ++i)
    for (int c = 0; c < 3; ++c) sum[i][c] += part[i][c];
}

}  // namespace

bool ScenePositionalLight::Reach(const Vector3& point, DirectionalLight& out, float& distance) const {
  Vector3 unit;
  if (!Towards(*this, point, unit, distance)) return false;
  SetContribution(out, *this, 1.0f - distance / GetRange(), unit);
  return true;
}

bool SceneSpotLight::Reach(const Vector3& point, DirectionalLight& out, float& distance) const {
  Vector3 unit;
  if (!Towards(*this, point, unit, distance)) return false;
  Matrix m;
  Matrix::FromEuler(m, GetAngles());
  // The angle between the light's axis and the way from the light to the point.
  const float cosine = m.m[0][0] * unit.x + m.m[0][1] * unit.y + m.m[0][2] * unit.z;
  const float angle = std::acos(cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine));
  const float inner = GetCone(0), outer = GetCone(1);
  if (!(angle <= outer)) return false;
  float cone = 1.0f;
  if (angle > inner && outer > inner) cone = (outer - angle) / (outer - inner);
  SetContribution(out, *this, (1.0f - distance / GetRange()) * cone, unit);
  return true;
}

bool SceneDirectionalLight::Reach(const Vector3&, DirectionalLight& out, float& distance) const {
  const Vector3& d = GetDirection();
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(length > 0.0f)) return false;
  distance = kFarAway;
  SetContribution(out, *this, 1.0f, Vector3(d.x / length, d.y / length, d.z / length));
  return true;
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
    if (light == nullptr || !light->Reach(point, batch[n], distance)) continue;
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
