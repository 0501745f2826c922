// The three-matrix programs of the VU1 code image (rigid programs 7 and 8):
// the vertices of three-matrix models are blended between two position
// keys, two texture keys and two colour keys by three curves of 16 samples
// that the instance's three matrices supply each draw. Program 7 draws the
// normal meshes, program 8 the overlay meshes (screen refraction). Both
// compact the six-quadword input vertices in place to the strip output's
// three-quadword layout.
#pragma once
#include <cstdint>

#include "render/models/Vu1RigidPrograms.h"

// Per-draw input, relative to the input buffer.
namespace vu1three {
inline constexpr uint32_t kSamples = 249;  // 16 quadwords: (m0[j], m1[j], m2[j])
inline constexpr uint32_t kInstanceMatrix = 265;
inline constexpr uint32_t kVertexScale = 269;
inline constexpr uint32_t kFlags = 270;       // x flag word, y GIF tag high word (program 7)
inline constexpr uint32_t kColour = 271;      // program 7
inline constexpr uint32_t kTexOffset = 272;   // program 7: two 4.12 values; program 8: the mesh colour
inline constexpr uint32_t kPointLights = 273; // program 7; program 8: w = the overlay parameter
inline constexpr uint32_t kOutput = 289;
inline constexpr uint32_t kMaxVertices = 41;
inline constexpr uint32_t kInputQwords = 6;  // per vertex before compaction
// The curve samples while the draw runs: 0-15 and sample 0 again at 16.
inline constexpr uint32_t kCurves = 0;
}  // namespace vu1three

inline constexpr uint32_t kVu1ThreeMatrixProgram = 7;
inline constexpr uint32_t kVu1ThreeMatrixOverlayProgram = 8;

Vu1ProgramFunction Vu1ThreeMatrixProgram(bool overlay);

// Registers programs 7 and 8 with VU1 under the code image's ids.
bool RegisterVu1ThreeMatrixPrograms();
