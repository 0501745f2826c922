// The VU1 resident library's strip output (VU address 4) and triangle
// clipper (160), as host functions that the VU1 programs call on the VU1
// data memory. The strip output decides triangle by triangle whether the GS
// draws it (facing, restart bits), converts the batch's XYZF2 values to the
// GS's fixed-point form, hands triangles that leave the clip volume to the
// clipper and kicks the batch's GIF packet; the clipper cuts a triangle
// against the six planes of the clip volume and kicks the visible part as a
// triangle fan.
#pragma once
#include <cstdint>

namespace console::vu1 {
struct ProgramContext;
}

// Quadwords of VU1 data memory shared by every program.
namespace vu1mem {
inline constexpr uint32_t kClipAreas[3] = {910, 940, 970};  // source, destination, packet at a batch's start
inline constexpr uint32_t kClipAreaTexture = 10;             // texture values (clip code in w) within an area
inline constexpr uint32_t kClipAreaColour = 20;              // colours as floats within an area
inline constexpr uint32_t kFadeConstants = 1000;
inline constexpr uint32_t kPointLightBlock = 1001;  // 6 quadwords
inline constexpr uint32_t kScreenScale = 1007;
inline constexpr uint32_t kScreenOffset = 1008;
inline constexpr uint32_t kGuardBandScale = 1009;
inline constexpr uint32_t kGuardBandOffset = 1010;
inline constexpr uint32_t kProjectionReciprocals = 1011;
inline constexpr uint32_t kViewMatrix = 1012;
inline constexpr uint32_t kProjectionMatrix = 1016;
inline constexpr uint32_t kViewProjection = 1020;
}  // namespace vu1mem

// The batch flag word's bits (the packet's flag word ORed with the w word of
// the batch header).
namespace vu1flag {
inline constexpr uint32_t kDoubleSided = 0x0001;
inline constexpr uint32_t kDisplaced = 0x0004;
inline constexpr uint32_t kFastPath = 0x0008;
inline constexpr uint32_t kChunkContinuation = 0x0010;
inline constexpr uint32_t kReversedFacing = 0x0020;
inline constexpr uint32_t kPointLight0 = 0x0040;
inline constexpr uint32_t kPointLight1 = 0x0080;
inline constexpr uint32_t kPointLight2 = 0x0100;
inline constexpr uint32_t kPointLights = kPointLight0 | kPointLight1 | kPointLight2;
inline constexpr uint32_t kConstantFarDepth = 0x0400;
inline constexpr uint32_t kDistanceFade = 0x0800;
inline constexpr uint32_t kOverlayModulation = 0x1000;
}  // namespace vu1flag

// Clip codes: the bits of a position beyond each plane of -|w|..|w|.
inline constexpr uint32_t kClipPosX = 0x01, kClipNegX = 0x02, kClipPosY = 0x04, kClipNegY = 0x08,
                          kClipPosZ = 0x10, kClipNegZ = 0x20;
uint32_t Vu1ClipCode(const float position[4]);

// The facing of the triangle p0, p1, p2 in clip space seen from the eye
// point (0, 0, m32): true when negative.
bool Vu1ClipSpaceNegative(const float* p0, const float* p1, const float* p2, float m32);

// The vector unit's float-to-integer conversions: truncation toward zero,
// saturating at the int32 range (and 0 for NaN); the fixed-point form takes
// four fraction bits.
int32_t Vu1Ftoi0(float v);
int32_t Vu1Ftoi4(float v);

// One batch as the strip output sees it. Input buffer at `input`: the batch
// header, then per vertex the clip-space position, the texture values (s, t,
// q before the division) and the unpacked third quadword (bit 0 of y the
// winding bit, bit 0 of z the restart bit). Output packet at `output`: the
// program has written per vertex ST, RGBAQ (integers) and XYZF2 as floats
// (screen X, Y, Z and fog F).
struct Vu1StripBatch {
  uint32_t input = 0;
  uint32_t output = 0;
  uint32_t clipUnion = 0;  // OR of the vertices' clip codes
  uint32_t flags = 0;
  uint32_t gifTag[4] = {};  // the packet's GIF tag, written at output + 0
};

// The strip output: point lights and distance fade when the flags ask,
// culling and conversion (through the clipper for triangles that leave the
// clip volume), then XGKICK of the output packet.
void Vu1StripOutput(console::vu1::ProgramContext& ctx, const Vu1StripBatch& batch);

// The clipper's three work areas; the strip output starts every batch with
// 910, 940, 970 and the rotation continues across the batch's triangles.
struct Vu1ClipAreas {
  uint32_t source = vu1mem::kClipAreas[0];
  uint32_t destination = vu1mem::kClipAreas[1];
  uint32_t packet = vu1mem::kClipAreas[2];
};

// One triangle corner for the clipper: clip-space position, texture values
// before the division and the colour as floats (0-255).
struct Vu1ClipVertex {
  float position[4];
  float texture[3];
  float colour[4];
};

// A triangle cut by a plane grows by at most one corner per plane.
inline constexpr uint32_t kVu1MaxClipVertices = 9;

// The triangle clipper: draws the part of the triangle inside the clip
// volume as a fan (the batch tag's PRIM changed from strip to fan) built in
// the packet area and kicked; nothing when no part is inside. Gives the
// number of fan vertices kicked (0 when nothing was drawn).
uint32_t Vu1ClipTriangle(console::vu1::ProgramContext& ctx, const Vu1ClipVertex corners[3],
                         const uint32_t gifTag[4], Vu1ClipAreas& areas);
