#include "render/models/Vu1Lighting.h"

#include <cmath>
#include <cstring>

#include "console/vu1/Programs.h"
#include "render/device/Vu1Library.h"

namespace {

using console::vu1::ProgramContext;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// nx a + ny b + nz c + d, one rounding per step as the vector unit's
// multiply-add chain gives.
float Chain(float nx, float ny, float nz, float a, float b, float c, float d) {
  float acc = nx * a;
  float t = ny * b;
  acc = acc + t;
  t = nz * c;
  acc = acc + t;
  return acc + d;
}

}  // namespace

void Vu1ScaleLightingBlock(ProgramContext& ctx, uint32_t from, uint32_t to, uint32_t toStride,
                           const uint32_t colour[4]) {
  for (uint32_t q = 0; q < kVu1LightingQwords; ++q) {
    float src[4];
    std::memcpy(src, ctx.Floats(from + q), sizeof src);
    float* dst = ctx.Floats(to + q * toStride);
    for (int c = 0; c < 4; ++c) dst[c] = src[c] * static_cast<float>(static_cast<int32_t>(colour[c]));
  }
}

void Vu1Irradiance(ProgramContext& ctx, uint32_t lights, uint32_t stride, const float n[3], uint32_t rgba[4]) {
  auto L = [&](uint32_t i) { return ctx.Floats(lights + i * stride); };
  for (int c = 0; c < 4; ++c) {
    float u0 = Chain(n[0], n[1], n[2], L(0)[c], L(1)[c], L(2)[c], L(3)[c]);
    float u1 = Chain(n[0], n[1], n[2], L(4)[c], L(5)[c], L(6)[c], L(7)[c]);
    float u2 = Chain(n[0], n[1], n[2], L(8)[c], L(9)[c], L(10)[c], L(11)[c]);
    float colour = Chain(n[0], n[1], n[2], u0, u1, u2, L(12)[c]);
    rgba[c] = static_cast<uint32_t>(Vu1Ftoi0(Clamp(colour, 0.0f, 128.0f)));
  }
}

void Vu1LoadPointLights(ProgramContext& ctx, uint32_t from) {
  for (uint32_t q = 0; q < kVu1PointLightQwords; ++q) {
    float v[4];
    std::memcpy(v, ctx.Floats(from + q), sizeof v);
    std::memcpy(ctx.Floats(vu1mem::kPointLightBlock + q), v, sizeof v);
  }
}

void Vu1PointLights(ProgramContext& ctx, uint32_t input, uint32_t output, uint32_t n, uint32_t flags) {
  const float* recip = ctx.Floats(vu1mem::kProjectionReciprocals);
  for (uint32_t light = 0; light < 3; ++light) {
    if (!(flags & (vu1flag::kPointLight0 << light))) continue;
    const float* at = ctx.Floats(vu1mem::kPointLightBlock + 2 * light);
    const float* colour = ctx.Floats(vu1mem::kPointLightBlock + 2 * light + 1);
    float radius = at[3], invRadius = colour[3];
    for (uint32_t k = 0; k < n; ++k) {
      const float* p = ctx.Floats(input + 1 + 3 * k);
      float d[3];
      for (int c = 0; c < 3; ++c) {
        float diff = p[c] - at[c];
        d[c] = diff * recip[c];
      }
      float sq = d[0] * d[0];
      float t = d[1] * d[1];
      sq = sq + t;
      t = d[2] * d[2];
      sq = sq + t;
      float dist = std::sqrt(sq);
      // At or beyond the radius (or for a NaN distance) the light adds
      // nothing; near the radius rounding must not turn it into a loss.
      if (!(dist < radius)) continue;
      uint32_t* rgba = ctx.Words(output + 2 + 3 * k);
      for (int c = 0; c < 3; ++c) {
        float fall = colour[c] * invRadius;
        float lost = fall * dist;
        float add = colour[c] - lost;
        if (add < 0.0f) add = 0.0f;
        float sum = static_cast<float>(static_cast<int32_t>(rgba[c])) + add;
        rgba[c] = static_cast<uint32_t>(Vu1Ftoi0(Clamp(sum, 0.0f, 255.0f)));
      }
    }
  }
}

void Vu1DistanceFade(ProgramContext& ctx, uint32_t input, uint32_t output, uint32_t n) {
  const float* fade = ctx.Floats(vu1mem::kFadeConstants);
  float perW = fade[1] * ctx.Floats(vu1mem::kProjectionReciprocals)[3];
  for (uint32_t k = 0; k < n; ++k) {
    float w = ctx.Floats(input + 1 + 3 * k)[3];
    float t = perW * w;
    float f = Clamp(fade[0] + t, 0.0f, 1.0f);
    uint32_t* rgba = ctx.Words(output + 2 + 3 * k);
    float alpha = static_cast<float>(static_cast<int32_t>(rgba[3])) * f;
    rgba[3] = static_cast<uint32_t>(Vu1Ftoi0(alpha));
  }
}
