#include "world/models/RenderAnimTrack.h"

#include <cmath>

namespace vrk {

namespace {

float g_renderAnimTime = 0.0f;

// The value minus its integer part, truncated towards zero.
float Fraction(float value) { return value - std::trunc(value); }

}  // namespace

void RunRenderAnimTrack(const RenderAnimTrack& track, RenderInstance* instance, float time) {
  if (instance == nullptr) return;
  const uint32_t kind = track.word >> 28;
  const uint32_t parameter = track.word >> 16 & 0xFFF;
  const int32_t layer = static_cast<int32_t>(track.word & 0xFFFF);
  const int32_t alternate = kind == kTrackScrollAlternate || kind == kTrackFramesAlternate ? 1 : 0;
  if (kind == kTrackScroll || kind == kTrackScrollAlternate) {
    // Only axes 0 (u) and 1 (v) scroll.
    if (parameter > 1) return;
    const float offset = Fraction(track.rate * time);
    instance->SetMaterialUVOffset(layer, alternate, parameter == 0 ? offset : 0.0f, parameter == 0 ? 0.0f : offset);
  } else if (kind == kTrackFrames || kind == kTrackFramesAlternate) {
    const int32_t count = instance->GetRenderAnimFrameCount(layer, alternate);
    if (count == 0) return;
    const float frames = track.rate * time;
    // Out-of-range products (a bad rate) show frame 0 rather than overflow.
    const int64_t whole = std::isfinite(frames) && std::fabs(frames) < 2147483648.0f ? static_cast<int64_t>(frames) : 0;
    const int32_t frame = static_cast<int32_t>(whole % count);
    instance->SetMaterialFrame(layer, frame, alternate);
  }
}

float AdvanceRenderAnimTime(float dt) { return g_renderAnimTime += dt; }
float GetRenderAnimTime() { return g_renderAnimTime; }
void ResetRenderAnimTime() { g_renderAnimTime = 0.0f; }

}  // namespace vrk
