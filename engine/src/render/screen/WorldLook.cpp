#include "render/screen/WorldLook.h"

#include <cmath>

#include "render/device/RenderDevice.h"

namespace vrk {

namespace {

struct WorldLook {
  int32_t intensity = 128;
  uint8_t tint[3] = {128, 128, 128};
  uint32_t suppression = 0;
  float share = 1.0f;
};

WorldLook g_look;

uint8_t TintByte(float v) {
  const float scaled = v * 128.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

void SetWorldIntensity(float intensity) {
  const float scaled = intensity * 128.0f;
  // Out-of-range and NaN values stay representable instead of overflowing.
  if (!(scaled > -1.0e9f && scaled < 1.0e9f)) {
    g_look.intensity = 0;
    return;
  }
  g_look.intensity = static_cast<int32_t>(scaled);
}

int32_t GetWorldIntensity() { return g_look.intensity; }

void SetWorldTint(float r, float g, float b) {
  g_look.tint[0] = TintByte(r);
  g_look.tint[1] = TintByte(g);
  g_look.tint[2] = TintByte(b);
}

const uint8_t* GetWorldTint() { return g_look.tint; }

void SetAmbientSuppression(uint32_t bits) { g_look.suppression |= bits; }
void ClearAmbientSuppression(uint32_t bits) { g_look.suppression &= ~bits; }
uint32_t GetAmbientSuppression() { return g_look.suppression; }

void SetAmbientEffectShare(float share) { g_look.share = share; }
float GetAmbientEffectShare() { return g_look.share; }

void ResetWorldLook() { g_look = WorldLook{}; }

void DrawFullScreenQuad(PS2RenderDevice* device, uint32_t flags, uint32_t colour, float depth, float bias) {
  if (device == nullptr) return;
  PS2RenderDevice::QuadVertex quad[4] = {};
  const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].z = depth;
    quad[i].colour = colour;
    quad[i].u = corners[i][0];
    quad[i].v = corners[i][1];
  }
  device->DrawQuadList(nullptr, quad, 1, flags, bias);
}

}  // namespace vrk
