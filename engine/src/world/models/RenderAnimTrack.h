// Running the render-animation tracks of a model's materials against a
// render instance, at the global render-animation time.
#pragma once
#include "render/models/RenderInstance.h"
#include "world/models/Model.h"

namespace vrk {

enum RenderAnimTrackKind : uint32_t {
  kTrackWave = 0,
  kTrackScroll = 1,
  kTrackFrames = 2,
  kTrackScrollAlternate = 3,
  kTrackFramesAlternate = 4,
};

// Scroll tracks move the layer's texture coordinates along their axis (0 u,
// 1 v, any other none) by the fraction of rate × time; frame tracks show frame int(rate × time)
// modulo the layer's frame count. Wave tracks run through the wave
// oscillators, not here; other kinds do nothing.
void RunRenderAnimTrack(const RenderAnimTrack& track, RenderInstance* instance, float time);

// The global render-animation time in seconds (0 at start): the game update
// advances it once per frame and every track runs at it.
float AdvanceRenderAnimTime(float dt);
float GetRenderAnimTime();
void ResetRenderAnimTime();

}  // namespace vrk
