// The decal program of the VU1 code image: draws the strips a decal capture
// built (render/Decal.h). Each vertex comes with its world position, the
// projector's texture values (the GS divides s and t by q, so the texture
// follows the projector) and a colour word carrying the winding and restart
// bits; the decal colour arrives once per draw. Depth is pulled slightly
// toward the viewer so the decal wins against the surface it lies on.
#pragma once
#include <cstdint>

#include "render/models/Vu1RigidPrograms.h"

// Input of the decal program, relative to the input buffer: the batch's GIF
// tag at 0, three quadwords per vertex from 1, the decal colour at 217.
namespace vu1decal {
inline constexpr uint32_t kColour = 217;
inline constexpr uint32_t kOutput = 218;
inline constexpr uint32_t kMaxVertices = 72;
// The screen z scale is multiplied by this.
inline constexpr float kDepthScale = 0.9998999834060669f;
}  // namespace vu1decal

Vu1ProgramFunction Vu1DecalProgram();

// Registers the program with VU1 under the code image's id; false when the
// id already names another function.
bool RegisterVu1DecalProgram();
