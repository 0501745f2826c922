// Particle drawing: the draws of the emitter classes (defined in
// ParticleDraw.cpp) advance an instance's living particles by its pending
// time and hand them to the render device, one call per instance: sprite
// records to DrawSprites or DrawBufferSprites, quads and beam segments to
// DrawTriangles3D, and one render-instance draw per model particle.
#pragma once
#include <cstdint>

namespace vrk {

class EffectFactory;
class Texture;

namespace particledraw {

// What one draw of an instance outputs at most; particles beyond the limit
// are neither advanced nor drawn in that draw. 341 sprite records of three
// quadwords fill the 16 KB scratchpad.
inline constexpr int kMaxSprites = 341;
inline constexpr int kMaxModels = 300;
inline constexpr int kMaxQuads = 300;
inline constexpr int kMaxBeamPoints = 300;

// The render-queue blend mode of a definition: 3 with flags bit 6, else 2.
uint32_t BlendMode(const EffectFactory& factory);
// The render-device texture of texture slot i; null for an empty slot or
// one not loaded.
Texture* SlotTexture(const EffectFactory& factory, int i);
// A colour of 0-to-1 components as the device's vertex colour word: each
// component x 255 truncated (limited to a byte), red in the first byte.
uint32_t PackColour(const float rgba[4]);

}  // namespace particledraw
}  // namespace vrk
