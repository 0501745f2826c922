#include "ui/HUDFader.h"

#include <algorithm>
#include <cmath>

#include "render/device/RenderDevice.h"

namespace {

float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void HUDFader::Start(const vrk::Vector4& colour, float seconds, bool out) {
  colour_[0] = Clamp01(colour.x);
  colour_[1] = Clamp01(colour.y);
  colour_[2] = Clamp01(colour.z);
  colour_[3] = Clamp01(colour.w);
  // A negative or NaN time completes at once, as 0 does.
  duration_ = seconds > 0.0f ? seconds : 0.0f;
  elapsed_ = 0.0f;
  out_ = out;
}

void HUDFader::FadeFrom(const vrk::Vector4& colour, float seconds) { Start(colour, seconds, true); }

void HUDFader::FadeTo(const vrk::Vector4& colour, float seconds) { Start(colour, seconds, false); }

void HUDFader::Update(float dt) {
  if (!IsFading() || !(dt > 0.0f)) return;
  elapsed_ = std::min(duration_, elapsed_ + dt);
}

float HUDFader::GetCoverage() const {
  // Progress is 1 for a finished (or zero-length) fade: no division by 0.
  const float progress = elapsed_ < duration_ ? elapsed_ / duration_ : 1.0f;
  return colour_[3] * (out_ ? progress : 1.0f - progress);
}

void HUDFader::Draw() const {
  const float coverage = GetCoverage();
  if (coverage <= 0.0f) return;
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return;
  const float rgba[4] = {colour_[0], colour_[1], colour_[2], coverage};
  const uint32_t colour = PackUIColour(rgba);
  // The whole screen in screen fractions, going round its corners.
  static const float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  PS2RenderDevice::QuadVertex quad[4] = {};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = kCorners[i][0];
    quad[i].y = kCorners[i][1];
    quad[i].colour = colour;
  }
  device->DrawQuadList(nullptr, quad, 1, UIGlyphBatch::kOverlayDrawFlags, depth_);
}

vrk::Vector4 HUDFader::Unpack(uint32_t abgr) {
  auto part = [abgr](int shift) { return static_cast<float>((abgr >> shift) & 0xFF) / 255.0f; };
  return vrk::Vector4(part(0), part(8), part(16), part(24));
}
