// Small and thin textured triangles and sprites (spans of 1 to 8 pixels,
// many rows to a primitive, overlapping one another) through the 4-pixel
// loops, which take a primitive's rows in batches, give the same bits as the
// one-pixel loops and the reference loop: each depth test and buffer, texture
// format, texture function, blending, flat and shaded colour, spans cut by
// the scissor.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

struct ShortCase {
  const char* name;
  uint32_t tpsm;  // 0: untextured
  bool stq;       // S/T/Q, else UV
  int ztst;       // 0: depth test off
  uint32_t zpsm;
  bool zmsk;
  int tfx;
  bool shaded;
  uint64_t alpha;  // kNoBlend: blending off
  uint32_t fpsm;
};

constexpr uint64_t kNoBlend = ~0ull;
const uint64_t kOver = Alpha(0, 1, 0, 1, 0);

const ShortCase kCases[] = {
    {"ct32-stq-gequal", PSMCT32, true, 2, PSMZ32, false, 0, true, kNoBlend, PSMCT32},
    {"ct32-stq-greater-z24-flat", PSMCT32, true, 3, PSMZ24, false, 0, false, kNoBlend, PSMCT32},
    {"ct32-stq-always-zmask-decal", PSMCT32, true, 1, PSMZ32, true, 1, true, kNoBlend, PSMCT32},
    {"ct32-stq-no-depth-over", PSMCT32, true, 0, PSMZ32, false, 0, true, kOver, PSMCT32},
    {"ct24-stq-gequal-highlight", PSMCT24, true, 2, PSMZ32, false, 2, true, kNoBlend, PSMCT24},
    {"ct16-stq-greater-over", PSMCT16, true, 3, PSMZ24, false, 3, true, kOver, PSMCT32},
    {"t8-stq-gequal-fix-blend", PSMT8, true, 2, PSMZ32, false, 0, false, Alpha(0, 2, 2, 1, 0x50), PSMCT32},
    {"t4-uv-gequal", PSMT4, false, 2, PSMZ32, false, 0, true, kNoBlend, PSMCT32},
    {"ct32-uv-greater", PSMCT32, false, 3, PSMZ32, false, 0, true, kOver, PSMCT32},
    {"untextured-gequal", 0, false, 2, PSMZ24, false, 0, true, kNoBlend, PSMCT32},
};

// Thin triangles 1 to 8 pixels wide and up to 70 rows tall (more rows than
// a batch holds), each drawn over the one before, some running past the
// scissor's left and right edges; then small sprites. Local memory starts as
// noise, which is also the texture, the CLUT and the depth.
std::vector<uint8_t> Draw(const ShortCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  const bool textured = c.tpsm != 0;
  Packet()
      .Target(Frame(0, 4, c.fpsm), Zbuf(300, c.zpsm, c.zmsk), Scissor(10, 245, 0, 255), TestReg(c.ztst != 0, c.ztst))
      .Ad({{TEX0_1, Tex0(0x1000, 1, textured ? c.tpsm : uint32_t{PSMCT32}, 6, 6, true, c.tfx, 0x2000, PSMCT32, 0, 1)},
           {TEX1_1, 0},
           {CLAMP_1, 0},
           {TEXA, 0x30 | (0xA0ull << 32) | (1ull << 15)},
           {ALPHA_1, c.alpha == kNoBlend ? 0 : c.alpha},
           {COLCLAMP, 1}})
      .Send();
  const int prim = (c.shaded ? kIip : 0) | (textured ? kTme : 0) | (c.alpha != kNoBlend ? kAbe : 0) | (c.stq ? 0 : kFst);
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // A vertex at (x, y) in 12.4 with texel coordinates (s, t) over the 64x64 texture.
  auto vertex = [&](Packet& p, uint64_t x, uint64_t y, float s, float t) {
    const float q = 0.3f + static_cast<float>(next() % 100) / 40.0f;
    const uint64_t z = (next() & 0xFFFFFF) | (next() & 0xFF000000u);
    if (c.stq) {
      p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(q) << 32)}, {ST, FloatBits(s / 64.0f * q) | (FloatBits(t / 64.0f * q) << 32)}});
    } else {
      p.Ad({{RGBAQ, next() & 0xFFFFFFFFull}, {UV, Uv(static_cast<int>(s * 16.0f), static_cast<int>(t * 16.0f))}});
    }
    p.Ad({{XYZ2, x | (y << 16) | (z << 32)}});
  };
  for (int tri = 0; tri < 160; ++tri) {
    const uint64_t width = (1 + tri % 8) * 16 + next() % 16, height = (2 + next() % 70) * 16;
    // Each triangle starts near the one before; some cross the scissor's edges.
    const uint64_t x = (tri % 5 == 0 ? 2 + tri % 12 : tri % 5 == 1 ? 236 + tri % 12 : 20 + (tri * 37) % 200) * 16 + next() % 16;
    const uint64_t y = ((tri * 13) % 180) * 16 + next() % 16;
    Packet p;
    p.Ad({{PRIM, uint64_t(kTri | prim)}});
    const float s = static_cast<float>(next() % 64), t = static_cast<float>(next() % 64);
    vertex(p, x, y, s, t);
    vertex(p, x + width, y + height / 3, s + 5.0f, t + 11.0f);
    vertex(p, x + next() % 32, y + height, s + 2.0f, t + 30.0f);
    p.Send();
  }
  for (int spr = 0; spr < 40; ++spr) {
    const uint64_t x = (4 + (spr * 29) % 240) * 16 + next() % 16, y = (spr * 6) * 16 + next() % 16;
    Packet p;
    p.Ad({{PRIM, uint64_t(kSprite | prim)}});
    const float s = static_cast<float>(next() % 60);
    vertex(p, x, y, s, 3.0f);
    vertex(p, x + (1 + spr % 8) * 16, y + (3 + spr % 40) * 16, s + 4.0f, 40.0f);
    p.Send();
  }
  return LocalMemoryCopy();
}

TEST(GsShortSpanTest, ShortSpansMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(777);
  for (const ShortCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return Draw(c, noise); });
  }
}

}  // namespace
}  // namespace console::gs::test
