// The span loops for states off the nearest-texel fast path (bilinear
// textures, mipmaps, fog, alpha and destination alpha tests, dithering,
// 16-bit buffers) give the same bits as the one-pixel reference loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

struct SpanCase {
  const char* name;
  uint32_t fpsm, zpsm;
  int ztst;  // 0: depth test off
  bool zmsk;
  uint32_t tpsm;  // ~0u: untextured
  int tfx;
  bool tcc, stq;
  int wrap;       // CLAMP WMS/WMT
  uint64_t tex1;  // filters, mip levels, LOD
  uint64_t alpha;  // ~0: blending off
  uint64_t test;   // alpha and destination alpha test bits of TEST
  bool pabe, colclamp, fba, fog, dither;
  uint32_t fbmsk;
  uint32_t tbp = 0x1000;  // texture base block (0: the frame itself)
};

// TEX1: MXL, MMAG, MMIN, L and K.
constexpr uint64_t Tex1(int mxl, int mmag, int mmin, bool lcm = false, int l = 0, int k16 = 0) {
  return uint64_t(lcm) | (uint64_t(mxl) << 2) | (uint64_t(mmag) << 5) | (uint64_t(mmin) << 6) | (uint64_t(l) << 19) |
         (uint64_t(k16 & 0xFFF) << 32);
}
constexpr uint64_t kNoBlend = ~0ull;
constexpr uint64_t kLinear = Tex1(0, 1, 1);

const SpanCase kCases[] = {
    // Bilinear, on the fast path's stages: each texture format, depth test and blending form.
    {"linear32", PSMCT32, PSMZ32, 2, false, PSMCT32, 0, false, false, 0, kLinear, Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"linear32-sprite-clamp", PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, false, 2, kLinear, Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"linear24", PSMCT24, PSMZ24, 3, false, PSMCT24, 1, true, true, 1, Tex1(0, 1, 4), kNoBlend, 0, false, true, true, false, false, 0},
    {"linear16", PSMCT32, PSMZ32, 2, true, PSMCT16, 2, true, true, 3, Tex1(0, 1, 5), Alpha(0, 2, 2, 1, 0x90), 0, true, false, false, false, false, 0},
    {"linear16s", PSMCT32, PSMZ32, 0, false, PSMCT16S, 3, true, false, 0, kLinear, Alpha(1, 0, 1, 2, 0), 0, false, false, true, false, false, 0x00FF00FF},
    {"linear8", PSMCT32, PSMZ24, 2, false, PSMT8, 0, true, true, 2, kLinear, Alpha(0, 1, 0, 1, 0), 0, true, true, false, false, false, 0},
    {"linear4", PSMCT24, PSMZ32, 1, false, PSMT4, 0, false, false, 0, kLinear, kNoBlend, 0, false, true, false, false, false, 0xF0000000},
    {"linear-reads-frame", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 2, kLinear, Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0, 0},
    {"linear-ate-always", PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, true, 0, kLinear, Alpha(0, 1, 0, 1, 0), 1 | (1 << 1), false, true, false, false, false, 0},
    // Mipmaps and the level of detail: nearest and linear, from Q and fixed.
    {"mip-nearest8", PSMCT32, PSMZ24, 2, false, PSMT8, 0, true, true, 0, Tex1(2, 0, 2, false, 1, -8), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"mip-nearest8-uv", PSMCT32, PSMZ24, 1, true, PSMT8, 0, false, false, 0, Tex1(1, 0, 2), kNoBlend, 0, false, true, false, false, false, 0},
    {"mip-linear32", PSMCT32, PSMZ32, 3, false, PSMCT32, 1, true, true, 1, Tex1(3, 1, 5, false, 2, 24), kNoBlend, 0, false, true, false, false, false, 0},
    {"mip-between16", PSMCT32, PSMZ32, 2, false, PSMCT16, 0, true, true, 0, Tex1(2, 0, 3, false, 0, 5), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    // 8-bit mipmapped textures: between levels, linear within one, each wrap mode, fixed LOD.
    {"mip-trilinear8", PSMCT32, PSMZ24, 2, false, PSMT8, 0, true, true, 0, Tex1(3, 1, 5, false, 1, 8), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"mip-linear8-clamp", PSMCT32, PSMZ32, 3, false, PSMT8, 1, true, true, 1, Tex1(2, 1, 4, false, 0, -4), kNoBlend, 0, false, true, false, false, false, 0},
    {"mip-between8-region", PSMCT32, PSMZ32, 1, true, PSMT8, 0, false, true, 2, Tex1(2, 0, 3, false, 2, 16), kNoBlend, 0, false, true, false, false, false, 0},
    {"mip-fixed8-region-repeat", PSMCT32, PSMZ32, 0, false, PSMT8, 2, true, true, 3, Tex1(2, 1, 5, true, 0, 24), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"mip-trilinear8-uv", PSMCT32, PSMZ24, 2, false, PSMT8, 0, true, false, 0, Tex1(2, 1, 5, false, 0, 4), kNoBlend, 0, false, true, false, false, false, 0},
    {"mip-nearest8-greater-region-repeat", PSMCT32, PSMZ32, 3, false, PSMT8, 0, true, true, 3, Tex1(2, 0, 2, false, 0, 8), kNoBlend, 0, false, true, false, false, false, 0},
    {"mip-nearest8-no-depth-fog-masked", PSMCT24, PSMZ32, 0, false, PSMT8, 0, false, true, 1, Tex1(3, 0, 2, false, 1, 0), Alpha(0, 2, 2, 1, 0x90), 0, true, false, true, true, false, 0xFF00FF00},
    {"lod-fixed4", PSMCT32, PSMZ32, 0, false, PSMT4, 0, true, true, 2, Tex1(0, 1, 0, true, 0, -16), kNoBlend, 0, false, true, false, false, false, 0},
    {"mag-min-differ", PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, true, 0, Tex1(0, 0, 1, false, 1, 0), kNoBlend, 0, false, true, false, false, false, 0},
    // The other stages: alpha tests and their failure modes, destination
    // alpha, fog, dithering, 16-bit frames and depth, indexed formats in
    // the 32-bit layout.
    {"ate-fb-only", PSMCT32, PSMZ24, 2, false, PSMCT32, 0, true, false, 0, 0, Alpha(0, 2, 0, 1, 0), 1 | (0 << 1) | (1 << 12), false, true, false, false, false, 0},
    {"ate-greater-rgb", PSMCT32, PSMZ32, 2, false, PSMT8, 0, true, true, 0, 0, kNoBlend, 1 | (6 << 1) | (0x40 << 4) | (3 << 12), false, true, false, false, false, 0},
    {"ate-less-zb-only", PSMCT16, PSMZ16, 3, false, PSMCT32, 0, true, true, 0, kLinear, kNoBlend, 1 | (2 << 1) | (0x70 << 4) | (2 << 12), false, true, false, false, true, 0},
    {"date-fog", PSMCT32, PSMZ32, 2, false, PSMCT16, 0, true, false, 0, 0, Alpha(0, 1, 0, 1, 0), (1 << 14) | (1 << 15), false, true, false, true, false, 0},
    {"fb16-untextured", PSMCT16S, PSMZ16S, 2, false, ~0u, 0, false, false, 0, 0, Alpha(0, 1, 0, 1, 0), 0, false, true, true, false, true, 0},
    // Alpha tests on the stages the fast loops take: each failure mode,
    // nearest, bilinear and mipmapped textures, 16-bit ones most.
    {"ate-geq-keep16", PSMCT32, PSMZ24, 2, false, PSMCT16, 0, true, true, 0, 0, Alpha(0, 1, 0, 1, 0), 1 | (5 << 1) | (0x40 << 4), false, true, false, false, false, 0},
    {"ate-never-fb-only16s", PSMCT32, PSMZ32, 2, false, PSMCT16S, 0, true, false, 1, 0, Alpha(0, 1, 0, 1, 0), 1 | (0 << 1) | (1 << 12), true, true, false, false, false, 0},
    {"ate-zb-only-linear16", PSMCT24, PSMZ24, 3, false, PSMCT16, 1, true, true, 3, kLinear, kNoBlend, 1 | (2 << 1) | (0x70 << 4) | (2 << 12), false, true, false, false, false, 0},
    {"ate-rgb-only-mip8", PSMCT32, PSMZ32, 2, true, PSMT8, 0, true, true, 0, Tex1(2, 0, 2, false, 1, -8), Alpha(0, 1, 0, 1, 0), 1 | (6 << 1) | (0x30 << 4) | (3 << 12), false, true, true, false, false, 0x0000FF00},
    {"ate-notequal-24", PSMCT32, PSMZ24, 1, false, PSMCT24, 2, false, false, 2, 0, kNoBlend, 1 | (7 << 1) | (0x80 << 4) | (1 << 12), false, false, false, false, false, 0},
    {"ate-lequal-depth-off4", PSMCT32, PSMZ32, 0, false, PSMT4, 3, true, true, 0, kLinear, Alpha(0, 2, 2, 1, 0x90), 1 | (3 << 1) | (0x60 << 4), true, true, false, false, false, 0},
    // Fog on the same loops, alone and with the alpha test's frame-only writes.
    {"fog-ate-never-mag-linear16", PSMCT32, PSMZ24, 2, false, PSMCT16, 0, true, true, 0, Tex1(0, 1, 0), Alpha(1, 0, 0, 0, 0), 1 | (1 << 12), false, true, false, true, false, 0},
    {"fog-linear32", PSMCT24, PSMZ32, 3, false, PSMCT32, 2, true, false, 1, kLinear, Alpha(0, 1, 0, 1, 0), 0, true, false, true, true, false, 0xFF},
    {"fog-mip8-region", PSMCT32, PSMZ24, 1, false, PSMT8, 0, false, true, 2, Tex1(2, 1, 5, false, 0, 4), kNoBlend, 0, false, true, false, true, false, 0},
    // An alpha test NEVER that writes the frame (or its colours) only, drawn
    // by the test-free loops where the texture is filtered, and textures
    // whose two filters differ, drawn by the linear 4-pixel loop where a whole
    // span takes that filter (the others one pixel at a time).
    {"never-fb-only-nearest32", PSMCT32, PSMZ32, 1, false, PSMCT32, 0, true, true, 0, 0, Alpha(0, 1, 0, 1, 0), 1 | (0 << 1) | (1 << 12), false, true, false, false, false, 0},
    {"never-fb-only-nearest16-uv", PSMCT32, PSMZ24, 2, false, PSMCT16, 1, false, false, 1, 0, kNoBlend, 1 | (0 << 1) | (1 << 12), true, true, true, false, false, 0x0000FF00},
    {"never-rgb-only32", PSMCT32, PSMZ32, 3, false, PSMCT32, 0, true, true, 0, kLinear, Alpha(0, 1, 0, 1, 0), 1 | (0 << 1) | (3 << 12), false, true, true, false, false, 0x00FF0000},
    {"never-rgb-only24", PSMCT24, PSMZ32, 2, false, PSMCT32, 0, true, true, 0, 0, kNoBlend, 1 | (0 << 1) | (3 << 12), false, true, false, false, false, 0},
    {"mixed-never-fb-only16", PSMCT32, PSMZ32, 1, false, PSMCT16, 0, true, true, 0, Tex1(0, 1, 0), Alpha(0, 1, 0, 1, 0), 1 | (1 << 12), false, true, false, false, false, 0},
    {"mixed-mag-nearest32-uv", PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, false, 0, Tex1(0, 0, 1, false, 0, 4), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"mixed-min-mip-linear24-clamp", PSMCT32, PSMZ24, 3, false, PSMCT24, 1, true, true, 1, Tex1(0, 0, 4, false, 1, -8), kNoBlend, 0, false, true, false, false, false, 0},
    {"mixed-region-repeat16-l2", PSMCT24, PSMZ32, 2, true, PSMCT16, 2, true, true, 3, Tex1(0, 1, 2, false, 2, 8), Alpha(0, 2, 2, 1, 0x90), 0, true, true, false, false, false, 0},
    {"mixed-fixed-lod-linear32", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, true, 2, Tex1(0, 1, 0, true, 0, -16), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    {"mixed-min-nearest16-uv", PSMCT32, PSMZ24, 2, false, PSMCT16, 0, true, false, 1, Tex1(0, 1, 0, false, 0, 16), Alpha(0, 1, 0, 1, 0), 0, true, true, false, false, false, 0},
    {"mixed-fixed-lod-zero16", PSMCT32, PSMZ32, 1, false, PSMCT16, 0, true, true, 0, Tex1(0, 1, 0, true, 0, 0), Alpha(0, 1, 0, 1, 0), 1 | (1 << 12), false, true, false, false, false, 0},
    {"mixed-fixed-lod-nearest32", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, true, 2, Tex1(0, 1, 0, true, 0, 16), Alpha(0, 1, 0, 1, 0), 0, false, true, false, false, false, 0},
    // Fog on the 4-pixel loops: differing filters, nearest alone, bilinear,
    // and an alpha test NEVER folded away on a nearest texture.
    {"fog-mixed-min-nearest16", PSMCT32, PSMZ24, 2, false, PSMCT16, 0, true, true, 0, Tex1(0, 1, 0, false, 0, 8), Alpha(0, 1, 0, 1, 0), 0, false, true, false, true, false, 0},
    {"fog-mixed-mag-nearest16-uv-clamp", PSMCT32, PSMZ32, 1, true, PSMCT16, 1, true, false, 1, Tex1(0, 0, 1), kNoBlend, 0, false, true, false, true, false, 0x00FF0000},
    {"fog-nearest32-highlight", PSMCT32, PSMZ32, 3, false, PSMCT32, 2, true, true, 3, 0, Alpha(0, 1, 0, 1, 0), 0, true, true, true, true, false, 0},
    {"fog-linear16", PSMCT32, PSMZ24, 2, false, PSMCT16, 0, true, true, 0, kLinear, Alpha(0, 1, 0, 1, 0), 0, false, true, false, true, false, 0},
    {"fog-never-rgb-only-nearest32", PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, true, 0, 0, kNoBlend, 1 | (0 << 1) | (3 << 12), false, true, false, true, false, 0},
    {"never-fb-only-nearest24-uv", PSMCT32, PSMZ24, 1, false, PSMCT24, 3, false, false, 2, 0, Alpha(0, 1, 0, 1, 0), 1 | (1 << 12), false, true, false, false, false, 0},
    {"t8h-linear", PSMCT32, PSMZ32, 1, false, PSMT8H, 0, true, true, 0, kLinear, kNoBlend, 0, false, true, false, true, false, 0},
    {"t4hh", PSMCT24, PSMZ24, 2, false, PSMT4HH, 1, true, false, 0, Tex1(1, 0, 2), kNoBlend, 0, false, true, false, false, false, 0},
};

// Local memory back to the noise, and the case's registers.
void Begin(const SpanCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  const bool tme = c.tpsm != ~0u;
  Packet()
      .Target(Frame(0, 4, c.fpsm, c.fbmsk), Zbuf(300, c.zpsm, c.zmsk), Scissor(3, 250, 0, 255),
              TestReg(c.ztst != 0, c.ztst, false, 0) | c.test)  // the case's alpha test as given
      .Ad({{TEX0_1, Tex0(c.tbp, 2, tme ? c.tpsm : uint32_t{PSMCT32}, 6, 6, c.tcc, c.tfx, 0x2000, PSMCT32, 0, 1)},
           {TEX1_1, c.tex1},
           {MIPTBP1_1, 0x1800 | (1ull << 14) | (0x1A00ull << 20) | (1ull << 34) | (0x1B00ull << 40) | (1ull << 54)},
           {CLAMP_1, uint64_t(c.wrap) | (uint64_t(c.wrap) << 2) | (5ull << 4) | (40ull << 14) | (7ull << 24) | (50ull << 34)},
           {TEXA, 0x30 | (0xA0ull << 32) | (1ull << 15)},
           {ALPHA_1, c.alpha == kNoBlend ? 0 : c.alpha},
           {PABE, c.pabe},
           {COLCLAMP, c.colclamp},
           {FBA_1, c.fba},
           {FOGCOL, 0x336699},
           {DTHE, c.dither},
           {DIMX, 0x1234567076543210ull}})
      .Send();
}

int PrimOf(const SpanCase& c) {
  const bool tme = c.tpsm != ~0u;
  return kTri | kIip | (tme ? kTme : 0) | (c.stq ? 0 : kFst) | (c.alpha != kNoBlend ? kAbe : 0) | (c.fog ? kFge : 0);
}

// Draws the case's triangles (some slivers, depth over the whole range) and
// a sprite over local memory filled with noise, which is also the texture,
// CLUT and depth; returns local memory afterwards.
std::vector<uint8_t> Draw(const SpanCase& c, const std::vector<uint8_t>& noise) {
  Begin(c, noise);
  uint32_t seed = 77;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  uint8_t* mem = LocalMemory();
  const int prim = PrimOf(c);
  for (int tri = 0; tri < 24; ++tri) {
    int size = tri % 4 == 0 ? 6 : 120;
    Packet p;
    p.Ad({{PRIM, uint64_t(prim)}});
    for (int v = 0; v < 3; ++v) {
      uint64_t x = next() % (size * 16) + (tri * 9 % 130) * 16, y = next() % (size * 16) + (tri * 7 % 130) * 16;
      uint64_t z = c.zpsm == PSMZ24 && tri % 3 == 0 ? 0xFFFFFFFFull - next() % 0x1000000 : next();
      // Some at the ends of the range, where the interpolated depths are bounded.
      if (tri % 6 == 1) z = 0xFFFFFFFFull - next() % 256;
      if (tri % 6 == 3) z = next() % 256;
      // Q over two octaves picks mip levels and blends between them.
      float q = 0.25f + static_cast<float>(next() % 1000) / 400.0f;
      p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(c.stq ? q : 1.0f) << 32)},
            {ST, FloatBits(static_cast<float>(next() % 300) / 100.0f * q) |
                     (FloatBits(static_cast<float>(next() % 300) / 100.0f * q) << 32)},
            {UV, Uv(static_cast<int>(next() % 2000), static_cast<int>(next() % 2000))},
            {FOG, uint64_t(next() & 255) << 56},
            {XYZ2, x | (y << 16) | (z << 32)}});
    }
    p.Send();
  }
  // A sprite: flat depth and colour, S stepping across it, Q below one.
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | (prim & ~7))},
           {UV, Uv(8, 24)},
           {ST, FloatBits(0.1f) | (FloatBits(0.2f) << 32)},
           {XYZ2, Xyz(5, 200, 0x12345678)},
           {RGBAQ, 0x90407020ull | (FloatBits(0.4f) << 32)},
           {UV, Uv(1000, 900)},
           {ST, FloatBits(1.3f) | (FloatBits(0.9f) << 32)},
           {XYZ2, Xyz(243, 253, 0x12345678)}})
      .Send();
  mem = LocalMemory();  // after the drawing
  return std::vector<uint8_t>(mem, mem + kLocalBytes);
}

TEST(GsFullSpanTest, SpecialisedLoopsMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(2024);
  for (const SpanCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return Draw(c, noise); });
  }
}

// Screen copies: bilinear sprites whose U steps a whole number of texels a
// pixel, so every pixel of a row shares its weights. UV in 1/16 texel.
struct CopyCase {
  SpanCase state;
  int u16, v16;  // UV at the sprite's top left corner
  int step16;    // texels a pixel in U and V
  float q;       // Q when sampled with S/T/Q
};

const uint64_t kOver = Alpha(0, 1, 0, 1, 0);
const CopyCase kCopies[] = {
    // Texel centres on pixel centres: the filter is a plain copy.
    {{"copy", PSMCT32, PSMZ32, 1, true, PSMCT32, 1, true, false, 0, kLinear, kNoBlend, 0, false, true, false, false, false, 0}, 8, 8, 16, 1},
    {{"copy-blend", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 0, kLinear, kOver, 0, false, true, false, false, false, 0}, 8, 8, 16, 1},
    {{"half-texel", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 0, kLinear, kOver, 0, false, true, false, false, false, 0}, 0, 0, 16, 1},
    {{"quarter-texel", PSMCT24, PSMZ32, 0, false, PSMCT32, 0, false, false, 0, kLinear, kNoBlend, 0, false, true, true, false, false, 0}, 4, 12, 16, 1},
    {{"downsample-2", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 0, kLinear, kOver, 0, true, false, false, false, false, 0}, 16, 8, 32, 1},
    {{"downsample-4", PSMCT32, PSMZ32, 0, false, PSMCT16, 2, true, false, 0, kLinear, kOver, 0, false, true, false, false, false, 0xFF}, 24, 8, 64, 1},
    {{"region-clamp", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 2, kLinear, kOver, 0, false, true, false, false, false, 0}, 8, 8, 16, 1},
    {{"clamp-depth8", PSMCT32, PSMZ24, 2, false, PSMT8, 0, true, false, 1, kLinear, kOver, 0, false, true, false, false, false, 0}, 4, 8, 16, 1},
    {{"copy-fog", PSMCT32, PSMZ32, 1, true, PSMCT32, 1, true, false, 0, kLinear, kNoBlend, 0, false, true, false, true, false, 0}, 8, 8, 16, 1},
    {{"stq", PSMCT32, PSMZ32, 3, false, PSMCT32, 3, true, true, 3, kLinear, kOver, 0, false, true, false, false, false, 0}, 8, 8, 16, 0.5f},
    // Mipmapped sprites whose S steps one texel a pixel: level 0 by UV, level 1 by a Q of a half.
    {{"mip8-ramp", PSMCT32, PSMZ32, 1, true, PSMT8, 0, true, false, 0, Tex1(2, 0, 2), kOver, 0, false, true, false, false, false, 0}, 8, 8, 16, 1},
    {{"mip8-ramp-level1", PSMCT32, PSMZ32, 0, false, PSMT8, 0, true, true, 1, Tex1(2, 0, 2), kNoBlend, 0, false, true, false, false, false, 0}, 8, 8, 16, 0.5f},
    // Spans the shared weights cannot serve: 3 texels to 2 pixels, a
    // mirrored copy, a Q whose reciprocal rounds.
    {{"ratio-3-2", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 0, kLinear, kOver, 0, false, true, false, false, false, 0}, 8, 8, 24, 1},
    {{"mirrored", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, false, 0, kLinear, kOver, 0, false, true, false, false, false, 0}, 3208, 8, -16, 1},
    {{"stq-rounding", PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, true, 0, kLinear, kOver, 0, false, true, false, false, false, 0}, 8, 8, 16, 0.75f},
};

// The copy's sprite over pixels (0, 10)..(200, 60), the scissor cutting its
// left edge at 3.
std::vector<uint8_t> DrawCopy(const CopyCase& k, const std::vector<uint8_t>& noise) {
  Begin(k.state, noise);
  const int u1 = k.u16 + 200 * k.step16, v1 = k.v16 + 50 * k.step16;
  auto st = [&](int u16, int v16) {  // S/T of a UV over the 64-texel texture, times Q
    return FloatBits(static_cast<float>(u16) / 1024.0f * k.q) | (FloatBits(static_cast<float>(v16) / 1024.0f * k.q) << 32);
  };
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | (PrimOf(k.state) & ~7))},
           {RGBAQ, 0x80A07060ull | (FloatBits(k.q) << 32)},
           {UV, Uv(k.u16, k.v16)},
           {ST, st(k.u16, k.v16)},
           {XYZ2, Xyz(0, 10, 0x12345678)},
           {UV, Uv(u1, v1)},
           {ST, st(u1, v1)},
           {XYZ2, Xyz(200, 60, 0x12345678)}})
      .Send();
  return LocalMemoryCopy();
}

TEST(GsFullSpanTest, ScreenCopiesMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(2024);
  for (const CopyCase& k : kCopies) {
    SCOPED_TRACE(k.state.name);
    ExpectEveryLoopMatches(noise, [&] { return DrawCopy(k, noise); });
  }
}

// The plain copy puts texel (x, y - 10) of the texture (repeating every 64)
// at pixel (x, y).
TEST(GsFullSpanTest, ScreenCopyWithTexelCentresOnPixelsCopiesTheTexels) {
  const std::vector<uint8_t> noise = Noise(2024);
  const CopyCase& copy = kCopies[0];
  Begin(copy.state, noise);
  const std::vector<uint32_t> texels = Download(0x1000, 2, PSMCT32, 0, 0, 64, 64);
  DrawCopy(copy, noise);
  const std::vector<uint32_t> frame = Download(0, 4, PSMCT32, 0, 10, 200, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 3; x < 200; ++x)
      ASSERT_EQ(frame[static_cast<size_t>(y * 200 + x)], texels[static_cast<size_t>(y * 64 + (x & 63))]) << x << "," << y;
}

// Whole-screen copies in the frame's own layout, as the sample level draws
// them: U on texel centres, V on them (a plain copy), half a texel off from
// the texel rows' pairs (rows 2n and 2n + 1 filtered together) or half a
// texel off one row on (rows 2n - 1 and 2n, the sample's), from an even or
// an odd first row, with the sprite's alpha or the texture's.
TEST(GsFullSpanTest, FrameSizedCopiesMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(2025);
  struct Case {
    int v16, y0;
    bool tcc;
  };
  for (const Case& c : {Case{8, 0, false}, Case{16, 0, false}, Case{0, 0, false}, Case{0, 0, true}, Case{0, 1, false},
                        Case{16, 3, false}}) {
    SCOPED_TRACE(testing::Message() << "v16 " << c.v16 << ", first row " << c.y0 << ", tcc " << c.tcc);
    ExpectEveryLoopMatches(noise, [&] {
      ResetGs(noise);
      Packet()
          .Target(Frame(0, 2, PSMCT32), Zbuf(300, PSMZ24, true), Scissor(0, 127, 0, 127), TestReg(true, 1))
          .Ad({{TEX0_1, Tex0(32 * 32, 2, PSMCT32, 7, 7, c.tcc, 0)},
               {TEX1_1, kLinear},
               {CLAMP_1, 0 | (2ull << 2) | (uint64_t(c.y0) << 24) | (uint64_t(64 + c.y0 - 1) << 34)},
               {ALPHA_1, Alpha(0, 1, 0, 1, 0)},
               {PRIM, uint64_t(kSprite | kTme | kFst | kAbe)},
               {RGBAQ, Rgbaq(128, 128, 128, 128)},
               {UV, Uv(8, c.y0 * 16 + c.v16)},
               {XYZ2, Xyz(0, c.y0, 0)},
               {UV, Uv(128 * 16 + 8, (c.y0 + 64) * 16 + c.v16)},
               {XYZ2, Xyz(128, c.y0 + 64, 0)}})
          .Send();
      return LocalMemoryCopy();
    });
  }
}

// A bilinear sprite that smears the frame into itself: each pixel filters
// the one its left neighbour has just written, so the 4-pixel loops must
// not serve it.
TEST(GsFullSpanTest, FilteringTheFrameIntoItselfSeesEachPixelJustWritten) {
  const std::vector<uint8_t> noise = Noise(2024);
  std::vector<uint8_t> images[2];
  for (int full = 0; full < 2; ++full) {
    SetFullSpans(full == 1);
    ResetGs(noise);
    Packet()
        .Ad({{FRAME_1, Frame(0, 4, PSMCT32)},
             {SCISSOR_1, Scissor(0, 255, 0, 255)},
             {XYOFFSET_1, 0},
             {PRMODECONT, 1},
             {TEST_1, TestReg(false, 1)},
             {TEX0_1, Tex0(0, 4, PSMCT32, 8, 8, true, 1)},
             {TEX1_1, kLinear},
             {CLAMP_1, 0},
             {PRIM, uint64_t(kSprite | kTme | kFst)},
             {RGBAQ, Rgbaq(128, 128, 128, 128)},
             {UV, Uv(156, 10 * 16 + 8)},  // u = x - 0.25: texels x - 1 and x
             {XYZ2, Xyz(10, 10, 0)},
             {UV, Uv(1596, 20 * 16 + 8)},
             {XYZ2, Xyz(100, 20, 0)}})
        .Send();
    images[full] = LocalMemoryCopy();
  }
  SetFullSpans(true);
  EXPECT_EQ(FirstDifference(images[0], images[1]), images[0].size());
}

// Perspective texturing where every pixel's texel coordinate is whole
// (nearest) or whole after the half-texel offset (bilinear): each floor
// lands exactly on its boundary, in every loop.
TEST(GsFullSpanTest, WholeTexelCoordinatesFloorAlikeInEveryLoop) {
  const std::vector<uint8_t> noise = Noise(2024);
  for (uint64_t tex1 : {uint64_t{0}, kLinear}) {
    SCOPED_TRACE(tex1);
    const float offset = tex1 ? 0.5f / 64.0f : 0.0f;
    std::vector<uint8_t> images[3];
    for (int run = 0; run < 3; ++run) {  // reference, specialised one pixel at a time, 4 pixels at a time
      SetFullSpans(run != 0);
      SetVectorSpans(run == 2);
      ResetGs(noise);
      auto st = [&](float s, float t) { return FloatBits(s + offset) | (FloatBits(t + offset) << 32); };
      Packet()
          .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ32, false), Scissor(0, 255, 0, 255), TestReg(true, 1))
          .Ad({{TEX0_1, Tex0(0x1000, 2, PSMCT32, 6, 6, true, 0)},
               {TEX1_1, tex1},
               {CLAMP_1, 0},
               {PRIM, uint64_t(kTri | kTme)},
               {RGBAQ, Rgbaq(128, 128, 128, 128)},
               {ST, st(0.0f, 0.0f)},
               {XYZ2, Xyz(0, 0, 5)},
               {ST, st(3.125f, 0.0f)},  // 200 texels over 200 pixels
               {XYZ2, Xyz(200, 0, 5)},
               {ST, st(0.0f, 3.125f)},
               {XYZ2, Xyz(0, 200, 5)}})
          .Send();
      images[run] = LocalMemoryCopy();
    }
    EXPECT_EQ(FirstDifference(images[0], images[1]), images[0].size()) << "1-pixel";
    EXPECT_EQ(FirstDifference(images[0], images[2]), images[0].size()) << "4-pixel";
  }
  SetFullSpans(true);
  SetVectorSpans(true);
}

}  // namespace
}  // namespace console::gs::test
