// The look of the world as the game switches it for the frame: the world
// intensity and tint the device draws the world with, the share of the
// world's own ambient full-screen effects and the flags that suppress them,
// and full-screen quads with a render mode, colour and depth.
#pragma once
#include <cstdint>

class PS2RenderDevice;

namespace vrk {

// Intensity stored x 128 as an integer (1.0 = 128).
void SetWorldIntensity(float intensity);
int32_t GetWorldIntensity();
// Tint colour: each channel x 128, clamped to 0..255.
void SetWorldTint(float r, float g, float b);
const uint8_t* GetWorldTint();

// Suppression bits of the world's ambient full-screen effects: while either
// is set they are skipped.
inline constexpr uint32_t kAmbientSuppressFlash = 0x04;
inline constexpr uint32_t kAmbientSuppressVision = 0x20;
void SetAmbientSuppression(uint32_t bits);
void ClearAmbientSuppression(uint32_t bits);
uint32_t GetAmbientSuppression();
// The share (normally 1) by which the world's ambient effects are scaled for
// the frame; the frame start puts it back to 1.
void SetAmbientEffectShare(float share);
float GetAmbientEffectShare();

// Back to the start-up look: intensity 1, tint (1, 1, 1), no suppression,
// share 1.
void ResetWorldLook();

// A quad over the whole view in the current pass: colour 0xAARRGGBB, the
// render mode bits of flags passed through, depth (z) and the sort bias.
void DrawFullScreenQuad(PS2RenderDevice* device, uint32_t flags, uint32_t colour, float depth, float bias);

}  // namespace vrk
