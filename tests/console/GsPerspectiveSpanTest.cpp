// Perspective-correct (S/T/Q) textured triangles through the specialised
// span loops, one pixel and 4 pixels at a time, give the same bits as the
// one-pixel reference loop: every texture format, sizes up to 1024 texels
// (coordinates of ten bits), each wrap mode, depth test and buffer format,
// blending and texture function, spans starting at every alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

struct PerspectiveCase {
  const char* name;
  uint32_t tpsm;
  int tw, th;  // log2 of the texture's size
  int wrap;    // CLAMP WMS and WMT
  int ztst;    // 0: depth test off
  uint32_t zpsm;
  bool zmsk;
  int tfx;
  bool tcc;
  uint64_t alpha;  // kNoBlend: blending off
  uint32_t fpsm;
};

constexpr uint64_t kNoBlend = ~0ull;
const uint64_t kOver = Alpha(0, 1, 0, 1, 0);

const PerspectiveCase kCases[] = {
    // The common case: 32-bit texels, repeat, GEQUAL, modulate; then each depth test and buffer.
    {"ct32-repeat-gequal", PSMCT32, 6, 6, 0, 2, PSMZ32, false, 0, true, kNoBlend, PSMCT32},
    {"ct32-repeat-greater-z24", PSMCT32, 7, 5, 0, 3, PSMZ24, false, 0, true, kNoBlend, PSMCT32},
    {"ct32-repeat-always-zmask", PSMCT32, 5, 7, 0, 1, PSMZ32, true, 1, false, kNoBlend, PSMCT32},
    {"ct32-repeat-no-depth-blend", PSMCT32, 6, 6, 0, 0, PSMZ32, false, 0, true, kOver, PSMCT32},
    // Ten-bit coordinates: 1024 texels wide, and tall.
    {"ct32-1024-wide", PSMCT32, 10, 3, 0, 2, PSMZ24, false, 0, true, kNoBlend, PSMCT32},
    {"ct32-1024-tall", PSMCT32, 2, 10, 0, 2, PSMZ32, false, 2, true, kNoBlend, PSMCT32},
    // The other wrap modes: clamp, region clamp, region repeat.
    {"ct32-clamp", PSMCT32, 6, 6, 1, 2, PSMZ32, false, 0, true, kOver, PSMCT32},
    {"ct32-region-clamp", PSMCT32, 6, 6, 2, 3, PSMZ24, false, 3, true, kNoBlend, PSMCT24},
    {"ct32-region-repeat", PSMCT32, 6, 6, 3, 2, PSMZ32, false, 0, false, Alpha(0, 2, 2, 1, 0x60), PSMCT32},
    // The other texture formats.
    {"ct24-repeat", PSMCT24, 6, 6, 0, 2, PSMZ32, false, 0, true, kNoBlend, PSMCT32},
    {"ct16-repeat", PSMCT16, 7, 6, 0, 2, PSMZ24, false, 0, true, kOver, PSMCT32},
    {"t8-repeat", PSMT8, 6, 7, 0, 3, PSMZ32, false, 1, true, kNoBlend, PSMCT32},
    {"t4-region-repeat", PSMT4, 7, 7, 3, 2, PSMZ32, false, 0, true, kNoBlend, PSMCT32},
};

// Triangles with Q over four octaves (slivers among them, some spanning the
// texture's wrap several times), then a row of thin triangles whose left
// edges start at each of 8 pixel alignments; over local memory filled with
// noise, which is also the texture, the CLUT and the depth.
std::vector<uint8_t> Draw(const PerspectiveCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  const uint32_t tbw = c.tw > 6 ? 1u << (c.tw - 6) : 1u;
  Packet()
      .Target(Frame(0, 4, c.fpsm), Zbuf(300, c.zpsm, c.zmsk), Scissor(2, 252, 0, 255), TestReg(c.ztst != 0, c.ztst))
      .Ad({{TEX0_1, Tex0(0x1000, tbw, c.tpsm, c.tw, c.th, c.tcc, c.tfx, 0x2000, PSMCT32, 0, 1)},
           {TEX1_1, 0},
           {CLAMP_1, uint64_t(c.wrap) | (uint64_t(c.wrap) << 2) | (5ull << 4) | (40ull << 14) | (7ull << 24) |
                         (50ull << 34)},
           {TEXA, 0x30 | (0xA0ull << 32) | (1ull << 15)},
           {ALPHA_1, c.alpha == kNoBlend ? 0 : c.alpha},
           {COLCLAMP, 1}})
      .Send();
  const int prim = kTri | kIip | kTme | (c.alpha != kNoBlend ? kAbe : 0);
  uint32_t seed = 17;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto vertex = [&](Packet& p, uint64_t x, uint64_t y, float q, float s, float t) {
    p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(q) << 32)},
          {ST, FloatBits(s * q) | (FloatBits(t * q) << 32)},
          {XYZ2, x | (y << 16) | (uint64_t(next()) << 32)}});
  };
  for (int tri = 0; tri < 28; ++tri) {
    const int size = tri % 4 == 0 ? 7 : 150;
    const float range = tri % 3 == 0 ? 6.0f : 1.5f;  // texture widths across the triangle
    Packet p;
    p.Ad({{PRIM, uint64_t(prim)}});
    for (int v = 0; v < 3; ++v) {
      const uint64_t x = next() % (size * 16) + (tri * 9 % 110) * 16, y = next() % (size * 16) + (tri * 7 % 110) * 16;
      const float q = 0.2f * static_cast<float>(1 << (next() % 4)) * (1.0f + static_cast<float>(next() % 100) / 100.0f);
      vertex(p, x, y, q, static_cast<float>(next() % 1000) / 1000.0f * range - 0.5f,
             static_cast<float>(next() % 1000) / 1000.0f * range - 0.5f);
    }
    p.Send();
  }
  for (int shift = 0; shift < 8; ++shift) {
    Packet p;
    p.Ad({{PRIM, uint64_t(prim)}});
    const uint64_t x = static_cast<uint64_t>(8 + 29 * shift + shift) * 16, y = 200 * 16;
    vertex(p, x, y, 0.5f, 0.1f, 0.2f);
    vertex(p, x + 40 * 16, y + 8 * 16, 2.0f, 0.9f, 0.3f);
    vertex(p, x + 3 * 16, y + 50 * 16, 1.0f, 0.2f, 0.95f);
    p.Send();
  }
  return LocalMemoryCopy();
}

TEST(GsPerspectiveSpanTest, PerspectiveSpansMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(4242);
  for (const PerspectiveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return Draw(c, noise); });
  }
}

}  // namespace
}  // namespace console::gs::test
