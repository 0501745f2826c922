// The nearest-texel 4-pixel loop (textures under fog or an alpha test NEVER
// folded away) against the one-pixel reference: spans whose S, T and Q do
// not step (one texel for the whole span) and 16-bit texels whose alpha
// comes from TA0, TA1 or, for black ones under AEM, zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

constexpr uint64_t kNeverFbOnly = 1 | (1 << 12);  // alpha test NEVER, FB_ONLY
constexpr uint32_t kTbp = 0x1000;

struct NearCase {
  const char* name;
  uint32_t tpsm;
  int wrap;  // CLAMP's WMS and WMT
  bool fog;
  uint64_t alpha;  // ~0: no blending
  int tfx;
  bool aem;
  float s, t, q;  // the same at every vertex
};

const uint64_t kOver = Alpha(0, 1, 0, 1, 0);
const NearCase kCases[] = {
    {"ct16-clamp-corner", PSMCT16, 1, false, kOver, 0, false, 0.0f, 1.0f, 1.0f},
    {"ct16-repeat-aem", PSMCT16, 0, true, kOver, 1, true, 0.3f, -0.7f, 0.5f},
    {"ct16s-region-clamp", PSMCT16S, 2, false, ~0ull, 2, true, 2.5f, 0.25f, 2.0f},
    {"ct16-q-zero", PSMCT16, 0, true, kOver, 0, false, 0.5f, 0.5f, 0.0f},
    {"ct16-negative-zero", PSMCT16, 3, false, Alpha(1, 0, 2, 2, 0x40), 3, false, -0.0f, -0.0f, 1.0f},
    {"ct32-repeat", PSMCT32, 0, true, kOver, 0, false, 0.61f, 0.13f, 1.5f},
    {"ct24-clamp", PSMCT24, 1, false, ~0ull, 1, true, -3.0f, 9.0f, 1.0f},
};

// Texels of an 8 x 8 texture: every kind of 16-bit alpha (top bit set,
// clear, black with and without it), the rest varied.
std::vector<uint32_t> Texels() {
  std::vector<uint32_t> t(64);
  const uint32_t kinds[] = {0x0000, 0x8000, 0x7FFF, 0xFFFF, 0x001F, 0x83E0, 0x7C00, 0x0001};
  for (size_t i = 0; i < t.size(); ++i) t[i] = i < 8 ? kinds[i] : (0x9E37u * static_cast<uint32_t>(i) ^ 0x5A5Au) & 0xFFFF;
  return t;
}

// Gouraud triangles whose S/T/Q are the case's at every vertex, and one
// whose S/T step across it, over noise.
std::vector<uint8_t> Draw(const NearCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  std::vector<uint32_t> texels = Texels();
  if (c.tpsm == PSMCT32 || c.tpsm == PSMCT24)
    for (uint32_t& v : texels) v = v * 0x00010101u ^ 0x80000000u;
  Upload(kTbp, 1, c.tpsm, 0, 0, 8, 8, texels);
  const bool abe = c.alpha != ~0ull;
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ24, true), Scissor(3, 250, 0, 255), TestReg(true, 1, false, 0) | kNeverFbOnly)
      .Ad({{TEX0_1, Tex0(kTbp, 1, c.tpsm, 3, 3, true, c.tfx)},
           {TEX1_1, 0},
           {CLAMP_1, uint64_t(c.wrap) | (uint64_t(c.wrap) << 2) | (1ull << 4) | (6ull << 14) | (2ull << 24) | (5ull << 34)},
           {TEXA, 0x30 | (0xA0ull << 32) | (uint64_t(c.aem) << 15)},
           {ALPHA_1, abe ? c.alpha : 0},
           {FOGCOL, 0x336699}})
      .Send();
  const uint64_t prim = kTri | kIip | kTme | (abe ? kAbe : 0) | (c.fog ? kFge : 0);
  uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int tri = 0; tri < 10; ++tri) {
    Packet p;
    p.Ad({{PRIM, prim}});
    for (int v = 0; v < 3; ++v) {
      // The last triangle's S/T step: the loop's other path beside the fixed one.
      const float s = tri == 9 ? c.s + static_cast<float>(v) * 1.7f : c.s, t = tri == 9 ? c.t - static_cast<float>(v) : c.t;
      p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(c.q) << 32)},
            {ST, FloatBits(s) | (FloatBits(t) << 32)},
            {FOG, uint64_t(next() & 255) << 56},
            {XYZ2, uint64_t(next() % (100 * 16) + (tri * 13 % 140) * 16) |
                       (uint64_t(next() % (100 * 16) + (tri * 11 % 140) * 16) << 16) | (uint64_t(next()) << 32)}});
    }
    p.Send();
  }
  return LocalMemoryCopy();
}

TEST(GsNearestSpanTest, FixedTexelSpansAndSixteenBitAlphaMatchTheReference) {
  const std::vector<uint8_t> noise = Noise(77);
  for (const NearCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return Draw(c, noise); });
  }
}

// A black texel under AEM draws with alpha 0 (DECAL with TCC: the texel's
// own alpha), a texel with its top bit set with TA1, one without with TA0.
TEST(GsNearestSpanTest, SixteenBitTexelAlphaFollowsTexa) {
  const std::vector<uint8_t> noise = Noise(78);
  const uint32_t kinds[] = {0x0000, 0x8000, 0x7FFF};
  const uint32_t alphas[] = {0x00, 0xA0, 0x30};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ResetGs(noise);
    Upload(kTbp, 1, PSMCT16, 0, 0, 8, 8, std::vector<uint32_t>(64, kinds[k]));
    Packet()
        .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ24, true), Scissor(0, 63, 0, 63), TestReg(false, 1, false, 0) | kNeverFbOnly)
        .Ad({{TEX0_1, Tex0(kTbp, 1, PSMCT16, 3, 3, true, 1)},
             {TEX1_1, 0},
             {CLAMP_1, 0},
             {TEXA, 0x30 | (0xA0ull << 32) | (1ull << 15)},
             {PRIM, uint64_t(kTri | kIip | kTme)},
             {RGBAQ, Rgbaq(10, 20, 30, 40)},
             {ST, FloatBits(0.5f) | (FloatBits(0.5f) << 32)},
             {XYZ2, Xyz(0, 0, 0)},
             {RGBAQ, Rgbaq(50, 60, 70, 80)},
             {XYZ2, Xyz(40, 0, 0)},
             {XYZ2, Xyz(0, 40, 0)}})
        .Send();
    const uint32_t rgb = k == 2 ? 0xF8F8F8 : 0;
    EXPECT_EQ(ReadPixel(0, 4, PSMCT32, 5, 5), rgb | alphas[k] << 24);
    EXPECT_EQ(ReadPixel(0, 4, PSMCT32, 20, 10), rgb | alphas[k] << 24);
  }
}

}  // namespace
}  // namespace console::gs::test
