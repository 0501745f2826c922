// The VU1 side of mesh packets: where the rigid and skinned mesh programs
// find their per-draw input in the input buffer, and the per-vertex work
// every mesh program shares (model-to-clip products, screen values, fog and
// the write-back that the strip output reads).
#pragma once
#include <cstdint>

namespace console::vu1 {
struct ProgramContext;
}

// Per-draw input of the rigid programs, relative to the input buffer.
namespace vu1rigid {
inline constexpr uint32_t kInstanceMatrix = 175;  // rows X, Y, Z, T
inline constexpr uint32_t kVertexScale = 179;
inline constexpr uint32_t kFlags = 180;  // x flag word, y GIF tag high word
inline constexpr uint32_t kFadeConstants = 181;
inline constexpr uint32_t kLighting = 188;  // 13 quadwords
inline constexpr uint32_t kColour = 201;
inline constexpr uint32_t kTexOffset = 202;  // w: overlay parameter of program 5
inline constexpr uint32_t kDisplacement = 203;  // 8 quadwords
inline constexpr uint32_t kPointLights = 211;   // 6 quadwords
inline constexpr uint32_t kOutput = 217;
inline constexpr uint32_t kMaxVertices = 58;
// Kept outside the buffers for the whole draw.
inline constexpr uint32_t kLightProducts = 0;       // L0-L12
inline constexpr uint32_t kDisplacementVectors = 13;  // D0-D7 in mesh units
inline constexpr uint32_t kDisplacementCount = 8;
}  // namespace vu1rigid

// Per-draw input of the skinned programs, relative to the input buffer.
namespace vu1skin {
inline constexpr uint32_t kBoneMatrices = 22;  // 4 quadwords per bone
inline constexpr uint32_t kVertexScale = 142;
inline constexpr uint32_t kFlags = 143;
inline constexpr uint32_t kBoneCount = 144;  // w
inline constexpr uint32_t kLighting = 145;
inline constexpr uint32_t kColour = 158;
inline constexpr uint32_t kTexOffset = 159;  // w: overlay parameter of program 5
inline constexpr uint32_t kFadeConstants = 160;
inline constexpr uint32_t kPointLights = 161;
inline constexpr uint32_t kOutput = 167;
// The batch's vertices stay below the header at 142.
inline constexpr uint32_t kMaxVertices = 47;
// Kept outside the buffers: clip matrix of bone b at 4b, its normal matrix
// at 120 + 4b, L0-L12 in the fourth quadword of the groups from 123.
inline constexpr uint32_t kNormalMatrices = 120;
inline constexpr uint32_t kLightProducts = 123;
inline constexpr uint32_t kLightStride = 4;
inline constexpr uint32_t kMaxNormalBones = 30;  // programs that keep normal matrices
inline constexpr uint32_t kMaxBones = 60;        // programs 0 and 6
}  // namespace vu1skin

// A 4x4 matrix as four rows (X, Y, Z, T), row vectors on the left.
struct Vu1Matrix {
  float r[4][4];
};

// Reads four quadwords from `qw` (each quadword on its own: addresses wrap).
Vu1Matrix Vu1ReadMatrix(const console::vu1::ProgramContext& ctx, uint32_t qw);
void Vu1WriteMatrix(const console::vu1::ProgramContext& ctx, uint32_t qw, const Vu1Matrix& m);
// a x b, each product and sum rounded on its own (no fused steps).
Vu1Matrix Vu1Multiply(const Vu1Matrix& a, const Vu1Matrix& b);
// The point (x, y, z, 1) or the direction (x, y, z, 0) times m.
void Vu1TransformPoint(const float p[3], const Vu1Matrix& m, float out[4]);
void Vu1TransformDirection(const float d[3], const Vu1Matrix& m, float out[4]);
// The matrix with rows X, Y, Z multiplied by sx, sy, sz.
Vu1Matrix Vu1ScaleRows(const Vu1Matrix& m, const float scale[3]);
float Vu1Dot3(const float a[3], const float b[3]);

// The screen transform of the pass (1007, 1008): X, Y, Z = offset + scale x
// clip / w, F = offset w + scale w x w.
struct Vu1ScreenTransform {
  float scale[4];
  float offset[4];
};
// farDepth: every vertex gets the far end of the depth range (the z offset
// becomes offset + scale, the z scale 0).
Vu1ScreenTransform Vu1LoadScreenTransform(const console::vu1::ProgramContext& ctx, bool farDepth);

// One transformed vertex k of a batch: the clip position and texture values
// are written back over the input vertex, ST (values / w), RGBAQ and the
// screen values (floats, F clamped to 0-255 and taken from fogW) go to the
// output packet. Gives the vertex's clip code.
struct Vu1VertexOut {
  float clip[4];
  float stq[3];
  uint32_t rgba[4];
  float fogW;
};
uint32_t Vu1EmitVertex(const console::vu1::ProgramContext& ctx, uint32_t input, uint32_t output, uint32_t k,
                       const Vu1VertexOut& v, const Vu1ScreenTransform& screen);

// The unpacked integer words of a quadword as floats.
void Vu1IntVector(const console::vu1::ProgramContext& ctx, uint32_t qw, float out[4]);
// Colour word c times the mesh colour / 128, truncated.
void Vu1ModulateColour(const uint32_t c[4], const uint32_t mesh[4], uint32_t out[4]);
// h = 0.5 v^ - n (n . v^): half the reflection of the view vector v about n.
void Vu1HalfReflection(const float v[3], const float n[3], float h[3]);

// The batch's vertex count (NLOOP of the header), limited to what fits the
// buffer half (the header is rewritten with the limited count), and the output GIF tag: the header with its y word replaced
// by gifHigh (keepHeaderTag: the header's own) and NLOOP the limited count.
uint32_t Vu1BatchCount(const console::vu1::ProgramContext& ctx, uint32_t input, uint32_t maxVertices);
void Vu1BatchTag(const console::vu1::ProgramContext& ctx, uint32_t input, uint32_t n, uint32_t gifHigh,
                 bool keepHeaderTag, uint32_t tag[4]);

// Program state that lives in the VU1 floating-point registers between
// MSCAL and MSCNT (vf1 onward): any trivially copyable set-up record.
void Vu1SaveState(console::vu1::ProgramContext& ctx, const void* state, uint32_t bytes);
void Vu1LoadState(const console::vu1::ProgramContext& ctx, void* state, uint32_t bytes);
inline constexpr uint32_t kVu1StateBytes = 31 * 16;
