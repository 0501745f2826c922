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

void DrawScreenRect(float x0, float y0, float x1, float y1, const float rgba[4], float depth, bool overlay) {
  if (!(rgba[3] > 0.0f)) return;
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return;
  const uint32_t colour = PackUIColour(rgba);
  // Going round the corners.
  const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  PS2RenderDevice::QuadVertex quad[4] = {};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].colour = colour;
  }
  device->DrawQuadList(nullptr, quad, 1, overlay ? UIGlyphBatch::kOverlayDrawFlags : UIGlyphBatch::kDrawFlags, depth);
}

void HUDFader::Draw() const {
  const float coverage = GetCoverage();
  if (coverage <= 0.0f) return;
  // The whole screen, over every kind of screen art.
  const float rgba[4] = {colour_[0], colour_[1], colour_[2], coverage};
  DrawScreenRect(0.0f, 0.0f, 1.0f, 1.0f, rgba, depth_, true);
}

vrk::Vector4 HUDFader::Unpack(uint32_t abgr) {
  auto part = [abgr](int shift) { return static_cast<float>((abgr >> shift) & 0xFF) / 255.0f; };
  return vrk::Vector4(part(0), part(8), part(16), part(24));
}
