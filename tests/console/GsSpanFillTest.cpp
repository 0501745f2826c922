// Flat fills and blends that leave the fragment alone give the same bits as
// the loops that draw pixel by pixel and blend.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

struct FillCase {
  const char* name;
  uint32_t fpsm, zpsm;
  bool zte;  // depth test ALWAYS
  bool zmsk;
  uint32_t fbmsk;
  bool fba;
  uint32_t fbp, zbp;  // pages: odd ones start the buffers off a 16-element grid of rows only by the base
  int scanmsk;
  uint64_t alpha;  // with ABE: forms that leave the fragment alone
};

const FillCase kFills[] = {
    {"ct32-z24", PSMCT32, PSMZ24, true, false, 0, false, 0, 300, 0, ~0ull},
    {"ct32-z32", PSMCT32, PSMZ32, true, false, 0, true, 0, 300, 0, ~0ull},
    {"ct24-z24-zmsk", PSMCT24, PSMZ24, true, true, 0, false, 0, 300, 0, ~0ull},
    {"fbmsk-no-depth", PSMCT32, PSMZ32, false, false, 0x00FF00F0, true, 0, 300, 0, ~0ull},
    {"fbmsk-all", PSMCT32, PSMZ24, true, false, 0xFFFFFFFF, false, 0, 300, 0, ~0ull},
    {"ct24-fbmsk", PSMCT24, PSMZ32, true, false, 0x0000FF00, true, 0, 300, 0, ~0ull},
    {"odd-pages", PSMCT32, PSMZ24, true, false, 0, false, 7, 301, 0, ~0ull},
    {"scan-even", PSMCT32, PSMZ24, true, false, 0, false, 0, 300, 2, ~0ull},
    {"scan-odd", PSMCT24, PSMZ32, true, false, 0x80000000, false, 0, 300, 3, ~0ull},
    {"blend-keeps-cs", PSMCT32, PSMZ24, true, false, 0, false, 0, 300, 0, Alpha(1, 1, 0, 0, 0)},
    {"blend-keeps-cs-fix", PSMCT24, PSMZ24, false, false, 0, true, 0, 300, 0, Alpha(2, 2, 2, 0, 0x50)},
};

// Untextured sprites of every alignment and size (one pixel, one row, odd
// edges, wider than the scissor) over noise, and a flat triangle.
std::vector<uint8_t> DrawFills(const FillCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  const bool abe = c.alpha != ~0ull;
  Packet()
      .Target(Frame(c.fbp, 4, c.fpsm, c.fbmsk), Zbuf(c.zbp, c.zpsm, c.zmsk), Scissor(3, 250, 1, 254), TestReg(c.zte, 1))
      .Ad({{ALPHA_1, abe ? c.alpha : 0},
           {FBA_1, c.fba},
           {SCANMSK, uint64_t(c.scanmsk)}})
      .Send();
  const int prim = kSprite | (abe ? kAbe : 0);
  struct Rect {
    int x0, y0, x1, y1;
  } rects[] = {{0, 0, 256, 256}, {5, 3, 6, 4},    {8, 8, 16, 10},   {9, 17, 23, 18},  {16, 32, 64, 96},
               {7, 41, 57, 90}, {100, 101, 131, 140}, {240, 0, 260, 300}, {17, 200, 250, 255}, {30, 30, 30, 60}};
  uint32_t seed = 9;
  for (const Rect& r : rects) {
    seed = seed * 1664525u + 1013904223u;
    Packet()
        .Ad({{PRIM, uint64_t(prim)},
             {XYZ2, Xyz(r.x0, r.y0, 0)},
             {RGBAQ, seed | (FloatBits(1.0f) << 32)},
             {XYZ2, Xyz(r.x1, r.y1, seed ^ 0xA5A5A5A5u)}})
        .Send();
  }
  // A sprite with its corners given the other way round, at sub-pixel places.
  Packet()
      .Ad({{PRIM, uint64_t(prim)},
           {XYZ2, (uint64_t(201 * 16 + 9)) | (uint64_t(180 * 16 + 3) << 16)},
           {RGBAQ, 0x7F10E020ull | (FloatBits(1.0f) << 32)},
           {XYZ2, (uint64_t(33 * 16 + 15)) | (uint64_t(61 * 16 + 8) << 16) | (0xFFFFFFFFull << 32)}})
      .Send();
  // A flat triangle: its spans go through the span loops.
  Packet()
      .Ad({{PRIM, uint64_t(kTri | (abe ? kAbe : 0))},
           {XYZ2, Xyz(10, 150, 77)},
           {XYZ2, Xyz(200, 160, 77)},
           {RGBAQ, 0x11223344ull | (FloatBits(1.0f) << 32)},
           {XYZ2, Xyz(60, 250, 77)}})
      .Send();
  return LocalMemoryCopy();
}

// The fills (4-pixel spans on) against the pixel-by-pixel spans, over the
// frame and depth formats, masks, FBA, buffers that start on odd pages, scan
// masks and blends that leave the fragment alone.
TEST(GsSpanFillTest, FlatFillsMatchThePixelLoopBitForBit) {
  const std::vector<uint8_t> noise = Noise(4242);
  for (const FillCase& c : kFills) {
    SCOPED_TRACE(c.name);
    SetVectorSpans(false);
    const std::vector<uint8_t> reference = DrawFills(c, noise);
    SetVectorSpans(true);
    const std::vector<uint8_t> image = DrawFills(c, noise);
    EXPECT_NE(FirstDifference(noise, reference), noise.size()) << "nothing drawn";
    EXPECT_EQ(FirstDifference(reference, image), reference.size());
  }
  SetVectorSpans(true);
}

// Blending forms with A = B and D = Cs draw as no blending: bilinear
// textured triangles through the specialised loops (which then skip the
// blend) against the reference loop, which blends; with D another operand
// they still blend.
TEST(GsSpanFillTest, BlendsThatLeaveTheFragmentMatchTheBlendingReference) {
  const std::vector<uint8_t> noise = Noise(4242);
  struct BlendCase {
    uint64_t alpha;
    bool pabe, colclamp, fba;
    uint32_t fpsm;
    int ztst;
  } cases[] = {
      {Alpha(0, 0, 0, 0, 0), false, true, false, PSMCT32, 2},
      {Alpha(1, 1, 1, 0, 0), true, true, true, PSMCT32, 3},
      {Alpha(2, 2, 2, 0, 0xC0), false, false, false, PSMCT24, 2},
      {Alpha(1, 1, 2, 0, 0x20), false, false, true, PSMCT32, 0},
      // A = B with D = Cd or 0 still changes the fragment.
      {Alpha(0, 0, 0, 1, 0), false, true, false, PSMCT32, 2},
      {Alpha(1, 1, 2, 2, 0x40), true, true, false, PSMCT24, 0},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << std::hex << c.alpha);
    auto draw = [&] {
      ResetGs(noise);
      Packet()
          .Target(Frame(0, 4, c.fpsm), Zbuf(300, PSMZ24, false), Scissor(3, 250, 0, 255), TestReg(c.ztst != 0, c.ztst))
          .Ad({{TEX0_1, Tex0(0x1000, 2, PSMCT32, 6, 6, true, 0)},
               {TEX1_1, uint64_t(1) << 5 | uint64_t(1) << 6},  // bilinear
               {CLAMP_1, 0},
               {ALPHA_1, c.alpha},
               {PABE, c.pabe},
               {COLCLAMP, c.colclamp},
               {FBA_1, c.fba}})
          .Send();
      uint32_t seed = 31;
      auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
      for (int tri = 0; tri < 12; ++tri) {
        Packet p;
        p.Ad({{PRIM, uint64_t(kTri | kIip | kTme | kAbe)}});
        for (int v = 0; v < 3; ++v) {
          const float q = 0.5f + static_cast<float>(next() % 1000) / 700.0f;
          p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(q) << 32)},
                {ST, FloatBits(static_cast<float>(next() % 300) / 100.0f * q) |
                         (FloatBits(static_cast<float>(next() % 300) / 100.0f * q) << 32)},
                {XYZ2, uint64_t(next() % (120 * 16) + (tri * 11 % 130) * 16) |
                           (uint64_t(next() % (120 * 16) + (tri * 7 % 130) * 16) << 16) | (uint64_t(next()) << 32)}});
        }
        p.Send();
      }
      return LocalMemoryCopy();
    };
    ExpectEveryLoopMatches(noise, draw);
  }
}

}  // namespace
}  // namespace console::gs::test
