// The lighting state the VU1 programs use: fog, an ambient colour and three
// directional lights turned into second-order spherical-harmonic
// irradiance (the 13-quadword lighting block), three point lights (the
// 6-quadword point-light block of a pass) and a colour scale.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

struct FogRecord {
  float start = 0.0f, end = 0.0f;
  float red = 0.0f, green = 0.0f, blue = 0.0f;  // 0-1
  uint8_t enabled = 0;
};

// A directional light as lights hand it over: colour in the first three
// floats, direction in the second quadword.
struct DirectionalLight {
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A point light: position in floats 0-2, colour in floats 4-6, radius the
// eighth float.
struct PointLight {
  float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float colour[3] = {0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

inline constexpr int kDirectionalLights = 3;
inline constexpr int kPointLights = 3;
inline constexpr int kLightingBlockQwords = 13;
inline constexpr int kPointLightBlockQwords = 6;
inline constexpr int kShCoefficients = 9;

// Irradiance coefficients, each an RGB quadword, in the order L00, L1-1,
// L10, L11, L2-2, L2-1, L20, L21, L22.
using ShCoefficients = float[kShCoefficients][4];
using LightingBlock = float[kLightingBlockQwords][4];

// The coefficients of an ambient colour and `count` lights (colour and
// direction each).
void ProjectLights(const DirectionalLight* lights, int count, const float ambient[3], ShCoefficients out);
// The lighting block of a set of coefficients: the quadratic form the VU1
// lighting evaluates per normal.
void SetLightingCoefficients(const ShCoefficients coefficients, LightingBlock out);

class LightingState {
 public:
  // The default lighting: a sky-like set of coefficients, no lights.
  LightingState();

  // The colour is stored as red x 255 | green x 255 << 8 | blue x 255 << 16.
  void SetFog(const FogRecord& fog);
  bool FogEnabled() const { return fogEnabled_; }
  float FogStart() const { return fogStart_; }
  float FogEnd() const { return fogEnd_; }
  uint32_t FogColour() const { return fogColour_; }

  // Each component at most 1.
  void SetAmbient(float r, float g, float b);
  const float* GetAmbient() const { return ambient_; }
  // Light index 0-2, or none; a change rebuilds the lighting block on its
  // next use. Other indexes are ignored.
  void SetLight(int index, const DirectionalLight* light);
  const DirectionalLight& GetLight(int index) const { return lights_[index < 0 || index > 2 ? 0 : index]; }
  // Each min(c x 128, 128), with 128 as the fourth value.
  void SetColourScale(float r, float g, float b);
  const uint16_t* GetColourScale() const { return colourScale_; }
  // Point light index 0-2, or none (far away, radius 0, black).
  void SetPointLight(int index, const PointLight* light);
  const PointLight& GetPointLight(int index) const { return points_[index < 0 || index > 2 ? 0 : index]; }

  // The lighting block, rebuilt from the lights and the ambient colour when
  // a light changed since it was last built.
  const LightingBlock& GetLightingBlock();
  bool LightingBlockValid() const { return blockValid_; }
  // Replaces the block with the one of these coefficients.
  void SetCoefficients(const ShCoefficients coefficients);

  // The point-light block of a pass: per light its position through the
  // view-projection (w the radius), then its colour x 128 with w = 1 / radius.
  void BuildPointLightBlock(const Matrix& viewProjection, float out[kPointLightBlockQwords][4]) const;

 private:
  bool fogEnabled_ = false;
  float fogStart_ = 0.0f, fogEnd_ = 0.0f;
  uint32_t fogColour_ = 0;
  float ambient_[3] = {0.0f, 0.0f, 0.0f};
  DirectionalLight lights_[kDirectionalLights];
  uint16_t colourScale_[4] = {128, 128, 128, 128};
  PointLight points_[kPointLights];
  LightingBlock block_ = {};
  bool blockValid_ = false;
};

}  // namespace vrk
