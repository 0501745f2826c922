// Mipmapped 8-bit indexed textures through the specialised span loops, one
// pixel and 4 pixels at a time, give the same bits as the one-pixel
// reference loop: every filter, level count, fixed or computed level of
// detail, wrap mode, texture function, blending and depth test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

struct MipCase {
  const char* name;
  int mxl, mmag, mmin;
  bool lcm;
  int l, k16;  // L, and K in 1/16
  int wrap;    // CLAMP WMS/WMT
  int tfx;
  bool tcc, stq;
  uint64_t alpha;  // kNoBlend: blending off
  int ztst;        // 0: depth test off
  bool zmsk;
  uint32_t fpsm, zpsm, fbmsk;
  bool fba;
  bool levelsInFrame = false;  // level 1 inside the frame: the 4-pixel loop must not take it
};

constexpr uint64_t kNoBlend = ~0ull;
const uint64_t kOver = Alpha(0, 1, 0, 1, 0);

const MipCase kCases[] = {
    // MMIN 0..5 with MXL 1..3, each wrap mode, texture function and depth test.
    {"nearest-mxl1", 1, 0, 0, false, 0, 0, 0, 0, true, true, kOver, 2, false, PSMCT32, PSMZ24, 0, false},
    {"linear-level0", 2, 1, 1, false, 1, -8, 1, 1, true, true, kNoBlend, 3, false, PSMCT32, PSMZ32, 0, false},
    {"nearest-nearest-level", 3, 0, 2, false, 0, 8, 2, 2, true, true, kOver, 1, false, PSMCT32, PSMZ32, 0, false},
    {"nearest-between-levels", 3, 1, 3, false, 2, 16, 3, 3, true, true, Alpha(1, 0, 2, 2, 0x50), 0, false, PSMCT32, PSMZ32, 0, false},
    {"linear-nearest-level", 2, 0, 4, false, 1, 4, 0, 0, false, true, kNoBlend, 2, true, PSMCT32, PSMZ24, 0, false},
    {"trilinear", 3, 1, 5, false, 1, 8, 0, 0, true, true, kOver, 2, false, PSMCT32, PSMZ24, 0, false},
    {"trilinear-clamp-frame24", 2, 1, 5, false, 0, -4, 1, 1, false, true, kOver, 3, false, PSMCT24, PSMZ32, 0, false},
    {"trilinear-region-clamp", 1, 1, 5, false, 3, 0, 2, 2, true, true, Alpha(0, 2, 1, 1, 0), 2, true, PSMCT32, PSMZ32, 0x00FF00F0, true},
    {"trilinear-region-repeat", 2, 1, 5, false, 2, 24, 3, 3, true, true, kOver, 1, true, PSMCT32, PSMZ24, 0, false},
    // The reserved minification filters 6 and 7 take the between-levels path with nearest texels.
    {"reserved-min-filter", 3, 1, 6, false, 1, 0, 0, 2, true, true, kOver, 2, false, PSMCT32, PSMZ24, 0, false},
    // A fixed level of detail: between two levels, one level, below zero.
    {"lcm-between", 3, 1, 5, true, 0, 20, 0, 0, true, true, kOver, 2, false, PSMCT32, PSMZ32, 0, false},
    {"lcm-one-level", 2, 0, 2, true, 0, 24, 1, 1, true, true, kNoBlend, 0, false, PSMCT32, PSMZ32, 0, true},
    {"lcm-magnified", 2, 1, 5, true, 0, -16, 0, 2, true, true, kOver, 3, false, PSMCT32, PSMZ32, 0, false},
    // No levels past the first, magnification and minification differing.
    {"mxl0-mag-nearest", 0, 0, 1, false, 0, 8, 0, 0, true, true, kOver, 2, false, PSMCT32, PSMZ32, 0, false},
    {"mxl0-mag-linear", 0, 1, 4, false, 1, -4, 1, 3, true, true, kNoBlend, 2, false, PSMCT32, PSMZ32, 0, false},
    // UV coordinates (Q still picks the level) and levels that overlap the frame.
    {"uv-trilinear", 2, 1, 5, false, 0, 4, 0, 0, true, false, kNoBlend, 2, false, PSMCT32, PSMZ24, 0, false},
    {"levels-in-frame", 3, 1, 5, false, 1, 8, 0, 0, true, true, kOver, 2, false, PSMCT32, PSMZ24, 0, false, true},
};

constexpr uint64_t Tex1(const MipCase& c) {
  return uint64_t(c.lcm) | (uint64_t(c.mxl) << 2) | (uint64_t(c.mmag) << 5) | (uint64_t(c.mmin) << 6) |
         (uint64_t(c.l) << 19) | (uint64_t(c.k16 & 0xFFF) << 32);
}

// Triangles (slivers among them) with Q over five octaves, so that the level
// of detail walks across levels inside a span, then a sprite whose left edge
// the scissor cuts off a group boundary; over local memory filled with noise,
// which is also the texture, its levels, the CLUT and the depth.
std::vector<uint8_t> Draw(const MipCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  const uint64_t level1 = c.levelsInFrame ? 0x100 : 0x1800;
  Packet()
      .Target(Frame(0, 4, c.fpsm, c.fbmsk), Zbuf(300, c.zpsm, c.zmsk), Scissor(3, 250, 0, 255),
              TestReg(c.ztst != 0, c.ztst))
      .Ad({{TEX0_1, Tex0(0x1000, 2, PSMT8, 6, 6, c.tcc, c.tfx, 0x2000, PSMCT32, 0, 1)},
           {TEX1_1, Tex1(c)},
           {MIPTBP1_1, level1 | (1ull << 14) | (0x1A00ull << 20) | (1ull << 34) | (0x1B00ull << 40) | (1ull << 54)},
           {CLAMP_1, uint64_t(c.wrap) | (uint64_t(c.wrap) << 2) | (5ull << 4) | (40ull << 14) | (7ull << 24) | (50ull << 34)},
           {ALPHA_1, c.alpha == kNoBlend ? 0 : c.alpha},
           {FBA_1, c.fba},
           {COLCLAMP, 1}})
      .Send();
  const int prim = kTri | kIip | kTme | (c.stq ? 0 : kFst) | (c.alpha != kNoBlend ? kAbe : 0);
  uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int tri = 0; tri < 30; ++tri) {
    const int size = tri % 5 == 0 ? 5 : 140;
    Packet p;
    p.Ad({{PRIM, uint64_t(prim)}});
    for (int v = 0; v < 3; ++v) {
      const uint64_t x = next() % (size * 16) + (tri * 9 % 120) * 16, y = next() % (size * 16) + (tri * 7 % 120) * 16;
      const float q = 0.1f * static_cast<float>(1 << (next() % 5)) * (1.0f + static_cast<float>(next() % 100) / 100.0f);
      p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(c.stq ? q : 1.0f) << 32)},
            {ST, FloatBits(static_cast<float>(next() % 400) / 100.0f * q) |
                     (FloatBits(static_cast<float>(next() % 400) / 100.0f * q) << 32)},
            {UV, Uv(static_cast<int>(next() % 3000), static_cast<int>(next() % 3000))},
            {XYZ2, x | (y << 16) | (uint64_t(next()) << 32)}});
    }
    p.Send();
  }
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | (prim & ~7))},
           {RGBAQ, 0x90407020ull | (FloatBits(0.3f) << 32)},
           {UV, Uv(8, 24)},
           {ST, FloatBits(0.05f) | (FloatBits(0.1f) << 32)},
           {XYZ2, Xyz(1, 200, 0x12345678)},
           {UV, Uv(1800, 900)},
           {ST, FloatBits(1.9f) | (FloatBits(0.7f) << 32)},
           {XYZ2, Xyz(246, 253, 0x12345678)}})
      .Send();
  return LocalMemoryCopy();
}

TEST(GsMipSpanTest, MipmappedIndexedSpansMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(99);
  for (const MipCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return Draw(c, noise); });
  }
}

// Texels rewritten between two primitives of one draw state: the second
// draws the new ones, though its rows read the texel row the first's last
// row read (the 8-pixel loop keeps a window of texels for a primitive).
TEST(GsMipSpanTest, TexelsRewrittenBetweenPrimitivesAreDrawnAnew) {
  const std::vector<uint8_t> noise = Noise(7);
  auto draw = [&] {
    ResetGs(noise);
    // One level magnified (a fixed level of detail of -1): nearest texels.
    Packet()
        .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ32, false), Scissor(0, 255, 0, 255), TestReg(false, 1))
        .Ad({{TEX0_1, Tex0(0x1000, 2, PSMT8, 6, 6, true, 0, 0x2000, PSMCT32, 0, 1)},
             {TEX1_1, 1ull | (1ull << 2) | (0ull << 5) | (1ull << 6) | (uint64_t(-16 & 0xFFF) << 32)},
             {MIPTBP1_1, 0x1800 | (1ull << 14)},
             {CLAMP_1, 0}})
        .Send();
    // Every row in texel row 10, columns u0 to u1 (in 1/16) over 200 pixels.
    auto sprite = [](int y0, int u0, int u1) {
      Packet()
          .Ad({{PRIM, uint64_t(kSprite | kTme | kFst)},
               {RGBAQ, 0x80808080ull | (FloatBits(1.0f) << 32)},
               {UV, Uv(u0, 164)},
               {XYZ2, Xyz(0, y0, 0)},
               {UV, Uv(u1, 168)},
               {XYZ2, Xyz(200, y0 + 20, 0)}})
          .Send();
    };
    sprite(0, 8, 520);
    std::vector<uint32_t> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 37 + 11) & 255;
    Upload(0x1000, 2, PSMT8, 0, 0, 64, 64, texels);
    sprite(40, 504, 520);  // the columns of the first's last groups
    return LocalMemoryCopy();
  };
  ExpectEveryLoopMatches(noise, draw);
}

}  // namespace
}  // namespace console::gs::test
