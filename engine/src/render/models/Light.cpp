#include "render/models/Light.h"

#include <cmath>
#include <cstring>

namespace vrk {

namespace {

constexpr int L00 = 0, L1m1 = 1, L10 = 2, L11 = 3, L2m2 = 4, L2m1 = 5, L20 = 6, L21 = 7, L22 = 8;

// Irradiance of the default lighting.
constexpr float kDefaultCoefficients[kShCoefficients][3] = {
    {0.38f, 0.43f, 0.45f},    {0.29f, 0.36f, 0.41f},   {0.04f, 0.03f, 0.01f},
    {-0.10f, -0.10f, -0.09f}, {-0.06f, -0.06f, -0.04f}, {0.01f, -0.01f, -0.05f},
    {-0.09f, -0.13f, -0.15f}, {-0.06f, -0.05f, -0.04f}, {0.02f, 0.00f, -0.05f}};

float AtMost1(float v) { return v < 1.0f ? v : 1.0f; }

// A fog colour component 0-1 as a byte (out-of-range values held at the ends).
uint32_t ColourByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

void SetNone(float q[4]) {
  q[0] = q[1] = q[2] = 0.0f;
  q[3] = 1.0f;
}

}  // namespace

void ProjectLights(const DirectionalLight* lights, int count, const float ambient[3], ShCoefficients out) {
  std::memset(out, 0, sizeof(ShCoefficients));
  for (int c = 0; c < 3; ++c) out[L00][c] = ambient[c] * 1.1283791f;
  for (int i = 0; i < count; ++i) {
    const float* d = lights[i].direction;
    for (int c = 0; c < 3; ++c) {
      const float k = lights[i].colour[c];
      out[L00][c] += 0.2820950f * k;
      out[L1m1][c] += -0.4886030f * k * d[1];
      out[L10][c] += -0.4886030f * k * d[2];
      out[L11][c] += -0.4886030f * k * d[0];
      out[L2m2][c] += 1.0925480f * k * d[0] * d[1];
      out[L2m1][c] += 1.0925480f * k * d[1] * d[2];
      out[L21][c] += 1.0925480f * k * d[2] * d[0];
      out[L20][c] += 0.9461759f * k * (d[2] * d[2] - 1.0f / 3.0f);
      out[L22][c] += 0.5462740f * k * (d[0] * d[0] - d[1] * d[1]);
    }
  }
}

void SetLightingCoefficients(const ShCoefficients l, LightingBlock out) {
  constexpr float c1 = 0.429043f, d = 1.023328f, c3 = 0.743125f, c4 = 0.886227f, c5 = 0.247708f;
  std::memset(out, 0, sizeof(LightingBlock));
  for (int c = 0; c < 3; ++c) {
    out[0][c] = c1 * l[L22][c];
    out[1][c] = c1 * l[L2m2][c];
    out[2][c] = c1 * l[L21][c];
    out[3][c] = d * l[L11][c];
    out[4][c] = c1 * l[L2m2][c];
    out[5][c] = -c1 * l[L22][c];
    out[6][c] = c1 * l[L2m1][c];
    out[7][c] = d * l[L1m1][c];
    out[8][c] = c1 * l[L21][c];
    out[9][c] = c1 * l[L2m1][c];
    out[10][c] = c3 * l[L20][c];
    out[11][c] = d * l[L10][c];
    out[12][c] = c4 * l[L00][c] - c5 * l[L20][c];
  }
  out[12][3] = 1.0f;
}

LightingState::LightingState() {
  for (DirectionalLight& light : lights_) {
    SetNone(light.colour);
    SetNone(light.direction);
  }
  for (int i = 0; i < kPointLights; ++i) SetPointLight(i, nullptr);
  ShCoefficients defaults = {};
  for (int i = 0; i < kShCoefficients; ++i)
    for (int c = 0; c < 3; ++c) defaults[i][c] = kDefaultCoefficients[i][c];
  SetCoefficients(defaults);
}

void LightingState::SetFog(const FogRecord& fog) {
  fogEnabled_ = fog.enabled != 0;
  fogStart_ = fog.start;
  fogEnd_ = fog.end;
  fogColour_ = ColourByte(fog.red) | ColourByte(fog.green) << 8 | ColourByte(fog.blue) << 16;
}

void LightingState::SetAmbient(float r, float g, float b) {
  ambient_[0] = AtMost1(r);
  ambient_[1] = AtMost1(g);
  ambient_[2] = AtMost1(b);
}

void LightingState::SetLight(int index, const DirectionalLight* light) {
  if (index < 0 || index >= kDirectionalLights) return;
  DirectionalLight& l = lights_[index];
  if (light) {
    for (int c = 0; c < 3; ++c) l.colour[c] = AtMost1(light->colour[c]);
    std::memcpy(l.direction, light->direction, sizeof l.direction);
  } else {
    SetNone(l.colour);
    SetNone(l.direction);
  }
  blockValid_ = false;
}

void LightingState::SetColourScale(float r, float g, float b) {
  const float in[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    const float v = in[c] * 128.0f;
    colourScale_[c] = static_cast<uint16_t>(v < 128.0f ? (v > 0.0f ? v : 0.0f) : 128.0f);
  }
  colourScale_[3] = 128;
}

void LightingState::SetPointLight(int index, const PointLight* light) {
  if (index < 0 || index >= kPointLights) return;
  PointLight& p = points_[index];
  if (light) {
    p = *light;
    p.position[3] = light->radius;
  } else {
    p = PointLight();
    p.position[0] = p.position[1] = p.position[2] = 1e9f;
  }
}

const LightingBlock& LightingState::GetLightingBlock() {
  if (!blockValid_) {
    ShCoefficients coefficients;
    ProjectLights(lights_, kDirectionalLights, ambient_, coefficients);
    SetCoefficients(coefficients);
  }
  return block_;
}

void LightingState::SetCoefficients(const ShCoefficients coefficients) {
  SetLightingCoefficients(coefficients, block_);
  blockValid_ = true;
}

void LightingState::BuildPointLightBlock(const Matrix& viewProjection, float out[kPointLightBlockQwords][4]) const {
  for (int i = 0; i < kPointLights; ++i) {
    const PointLight& p = points_[i];
    Vector4 clip;
    Matrix::TransformVector4(clip, viewProjection, Vector4{p.position[0], p.position[1], p.position[2], 1.0f});
    out[2 * i][0] = clip.x;
    out[2 * i][1] = clip.y;
    out[2 * i][2] = clip.z;
    out[2 * i][3] = p.radius;
    for (int c = 0; c < 3; ++c) out[2 * i + 1][c] = p.colour[c] * 128.0f;
    out[2 * i + 1][3] = 1.0f / p.radius;
  }
}
}  // namespace vrk
