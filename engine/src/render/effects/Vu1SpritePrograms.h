// The two sprite programs of the VU1 code image. Both expand the rotated
// sprites that the render device's sprite operations hand over (centre,
// size, angle, colour) into camera-facing quads in clip space with one
// matrix product per sprite; a sprite that reaches outside the clip volume
// is dropped (its vertices carry ADC), never clipped.
//
// Program 0 (DrawSprites): one strip of four vertices per sprite; a batch
// that no sprite is fogged in goes out with the unfogged GIF tag template.
// Program 1 (DrawBufferSprites): each sprite twice, first with its own
// texture, then with the pass's copy of the draw buffer sampled at the
// sprite's own place shifted by (du, dv), writing alpha only.
#pragma once
#include <cstdint>

#include "render/models/Vu1RigidPrograms.h"

// Input of program 0, relative to the input buffer.
namespace vu1sprite {
inline constexpr uint32_t kCentres = 1;
inline constexpr uint32_t kSizes = 33;     // width, height, cos, sin
inline constexpr uint32_t kColours = 65;   // R, G, B, A integers
inline constexpr uint32_t kUnfoggedTag = 97;
inline constexpr uint32_t kOutput = 98;
inline constexpr uint32_t kMaxSprites = 32;
}  // namespace vu1sprite

// Input of program 1, relative to the input buffer, and its two shared
// quadwords: TEX0_1 / TEX1_1 of the pass's screen copy (909) and of the
// sprites' own texture (908), each TEX0 in x-y and TEX1 in z-w.
namespace vu1bufsprite {
inline constexpr uint32_t kCentres = 1;
inline constexpr uint32_t kSizes = 17;
inline constexpr uint32_t kColours = 33;
inline constexpr uint32_t kOffsets = 49;    // du, dv
inline constexpr uint32_t kRegisters = 65;  // x: TEX0_1's number, z: TEX1_1's
inline constexpr uint32_t kFrame = 66;      // A+D of FRAME_1 writing alpha only
inline constexpr uint32_t kOutput = 67;
inline constexpr uint32_t kMaxSprites = 16;
inline constexpr uint32_t kScreenCopyTexture = 909;
inline constexpr uint32_t kOwnTexture = 908;
}  // namespace vu1bufsprite

inline constexpr uint32_t kVu1SpritePrograms = 2;

// The function of sprite program `index` (0-1), or null.
Vu1ProgramFunction Vu1SpriteProgram(uint32_t index);

// Registers both sprite programs with VU1 under the code image's ids; false
// when an id already names another function.
bool RegisterVu1SpritePrograms();
