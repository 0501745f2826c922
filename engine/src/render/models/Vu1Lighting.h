// VU1 lighting on the VU1 data memory: the irradiance of a vertex normal
// from the pass's 13-quadword lighting block (times the mesh colour), and
// the resident routines that load the point-light block (VU address 380),
// add point lights to a batch's colours (393) and fade its alpha with
// distance (485).
#pragma once
#include <cstdint>

namespace console::vu1 {
struct ProgramContext;
}

inline constexpr uint32_t kVu1LightingQwords = 13;
inline constexpr uint32_t kVu1PointLightQwords = 6;

// Multiplies the lighting block at `from` (13 consecutive quadwords) by the
// mesh colour (R, G, B, A integers, 128 = full) component by component into
// L0-L12 at `to`, `toStride` quadwords apart (1 for the rigid programs, 4 for
// the skinned programs' bone groups).
void Vu1ScaleLightingBlock(console::vu1::ProgramContext& ctx, uint32_t from, uint32_t to, uint32_t toStride,
                           const uint32_t colour[4]);

// The vertex colour for normal n from L0-L12 at `lights` (stride as above):
// the quadratic form of the block, each component limited to 0-128 and
// converted to an integer.
void Vu1Irradiance(console::vu1::ProgramContext& ctx, uint32_t lights, uint32_t stride, const float n[3],
                   uint32_t rgba[4]);

// Copies the six quadwords of the point-light block at `from` to 1001-1006.
void Vu1LoadPointLights(console::vu1::ProgramContext& ctx, uint32_t from);

// Adds each point light whose flag bit is set (0x40, 0x80, 0x100: lights 0,
// 1, 2) to the RGB of the n vertices' RGBAQ values in the output packet: the
// light colour falling linearly to 0 at the radius, distances in view units,
// the sum limited to 255. Alpha is unchanged.
void Vu1PointLights(console::vu1::ProgramContext& ctx, uint32_t input, uint32_t output, uint32_t n, uint32_t flags);

// Scales the alpha of the n vertices' RGBAQ values by
// clamp(a + b x depth, 0, 1), a and b from quadword 1000.
void Vu1DistanceFade(console::vu1::ProgramContext& ctx, uint32_t input, uint32_t output, uint32_t n);
