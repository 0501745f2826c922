// Screen copies drawn as sprite strips 32 pixels wide, as the renderer's
// full-screen passes draw them: the 4-pixel copy loop (rows read once and
// kept for the next row, weights of 0 and 128 taken without multiplies,
// texels left alone by the texture function) gives the reference loop's bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

constexpr uint64_t kNoBlend = ~0ull;
const uint64_t kOver = Alpha(0, 1, 0, 1, 0);

struct StripCase {
  const char* name;
  int u16, v16;  // UV at the top left corner, in 1/16 texel
  int step16;    // texels a pixel in U and V, in 1/16
  uint32_t fpsm, zpsm;
  int ztst;  // 1 ALWAYS, 2 GEQUAL
  bool zmsk;
  uint32_t tpsm;
  int tfx;
  bool tcc;
  uint32_t rgba;  // the sprite's flat colour
  int wms, wmt;   // CLAMP: 0 REPEAT, 1 CLAMP, 2 REGION_CLAMP, 3 REGION_REPEAT
  uint64_t alpha;
  uint32_t fbmsk;
  bool fba = false;
  bool pabe = false, colclamp = true;
};

const StripCase kStrips[] = {
    // The sample level's copy: half a texel down (wv 128), depth writes off and on.
    {"half-v", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"half-v-z24-writes", 8, 0, 16, PSMCT32, PSMZ24, 1, false, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"half-v-z32-writes", 8, 0, 16, PSMCT32, PSMZ32, 1, false, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"half-v-gequal", 8, 0, 16, PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    // Half a texel across, both ways, a plain copy, other weights.
    {"half-u", 0, 8, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 0, kOver, 0},
    {"half-both", 0, 0, 16, PSMCT32, PSMZ32, 1, false, PSMCT32, 1, true, 0x60A07080, 0, 0, kOver, 0},
    {"copy", 8, 8, 16, PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, 0x80808080, 0, 0, kNoBlend, 0},
    {"quarter-v", 8, 12, 16, PSMCT32, PSMZ24, 1, false, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"quarter-u", 4, 8, 16, PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, 0x80808080, 2, 0, kOver, 0},
    {"quarter-both", 12, 4, 16, PSMCT32, PSMZ32, 1, true, PSMCT32, 2, true, 0x80808080, 3, 3, Alpha(1, 0, 2, 2, 0x50), 0},
    // The texture function at work: a colour other than 128, alpha from the colour.
    {"modulate-colour", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80A07060, 0, 2, kOver, 0},
    {"modulate-no-tcc", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"decal-no-blend", 0, 8, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 1, true, 0x10203040, 1, 1, kNoBlend, 0},
    // Masks, a 24-bit frame, FBA, other texture formats, downsampling, wraps.
    {"fbmsk", 8, 0, 16, PSMCT32, PSMZ24, 1, false, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0x00FF00F0},
    {"fb24-fba", 0, 0, 16, PSMCT24, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0, true},
    {"fba-no-blend", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kNoBlend, 0, true},
    {"texture16", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT16, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"texture24", 0, 8, 16, PSMCT32, PSMZ24, 1, false, PSMCT24, 0, true, 0x80808080, 0, 0, kOver, 0},
    {"downsample-2-half", 16, 0, 32, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"downsample-4", 8, 8, 64, PSMCT32, PSMZ24, 1, false, PSMCT32, 0, true, 0x80808080, 1, 2, kOver, 0},
    {"region-repeat-u", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 3, 2, kOver, 0},
    // The blend's per-pixel switch and wrapping colours.
    {"over-pabe-wrap", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0, false, true, false},
    {"over-wrap-modulate", 0, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0xF0F0F0F0, 0, 2, kOver, 0, false, false, false},
};

std::vector<uint8_t> Noise() {
  std::vector<uint8_t> out(kLocalBytes);
  uint32_t seed = 99;
  for (size_t i = 0; i < kLocalBytes; i += 4) {
    seed = seed * 1664525u + 1013904223u;
    std::memcpy(&out[i], &seed, 4);
  }
  return out;
}

// Strips 32 pixels wide over pixels (3, 10)..(163, 70), the first cut by the
// scissor at 5 and the last 16 wide, from a 64 x 64 texture over noise
// (also the frame and depth); returns local memory afterwards.
std::vector<uint8_t> DrawStrips(const StripCase& c, const std::vector<uint8_t>& noise) {
  Reset();
  for (int p = 1; p <= 3; ++p) GifResetPath(p);
  std::memcpy(LocalMemory(), noise.data(), kLocalBytes);
  const bool blend = c.alpha != kNoBlend;
  Packet()
      .Ad({{FRAME_1, Frame(0, 4, c.fpsm, c.fbmsk)},
           {ZBUF_1, Zbuf(300, c.zpsm, c.zmsk)},
           {SCISSOR_1, Scissor(5, 250, 0, 255)},
           {XYOFFSET_1, 0},
           {PRMODECONT, 1},
           {TEST_1, TestReg(true, c.ztst)},
           {TEX0_1, Tex0(0x1000, 2, c.tpsm, 6, 6, c.tcc, c.tfx)},
           {TEX1_1, (1ull << 5) | (1ull << 6)},
           {CLAMP_1, uint64_t(c.wms) | (uint64_t(c.wmt) << 2) | (5ull << 4) | (40ull << 14) | (7ull << 24) | (50ull << 34)},
           {TEXA, 0x30 | (0xA0ull << 32)},
           {ALPHA_1, blend ? c.alpha : 0},
           {FBA_1, uint64_t(c.fba)},
           {PABE, uint64_t(c.pabe)},
           {COLCLAMP, uint64_t(c.colclamp)}})
      .Send();
  const int prim = kSprite | kTme | kFst | (blend ? kAbe : 0);
  for (int x = 3; x < 163; x += 32) {
    const int x1 = x + 32 < 163 ? x + 32 : 163;
    const int u0 = c.u16 + (x - 3) * c.step16, v0 = c.v16;
    const int u1 = c.u16 + (x1 - 3) * c.step16, v1 = c.v16 + 60 * c.step16;
    Packet()
        .Ad({{PRIM, uint64_t(prim)},
             {RGBAQ, uint64_t(c.rgba) | (0x3F800000ull << 32)},
             {UV, Uv(u0, v0)},
             {XYZ2, Xyz(x, 10, 0x00ABCDEF + static_cast<uint32_t>(x))},
             {UV, Uv(u1, v1)},
             {XYZ2, Xyz(x1, 70, 0x00ABCDEF + static_cast<uint32_t>(x))}})
        .Send();
  }
  return std::vector<uint8_t>(LocalMemory(), LocalMemory() + kLocalBytes);
}

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t at = 0;
  while (at < a.size() && a[at] == b[at]) ++at;
  return at;
}

TEST(GsCopyTest, StripCopiesMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise();
  for (const StripCase& c : kStrips) {
    SCOPED_TRACE(c.name);
    SetFullSpans(false);
    const std::vector<uint8_t> reference = DrawStrips(c, noise);
    EXPECT_NE(FirstDifference(noise, reference), noise.size()) << "nothing drawn";
    SetFullSpans(true);
    for (bool vector : {false, true}) {
      SetVectorSpans(vector);
      const std::vector<uint8_t> image = DrawStrips(c, noise);
      const size_t at = FirstDifference(reference, image);
      EXPECT_EQ(at, reference.size()) << (vector ? "4-pixel" : "1-pixel") << " differs at byte " << at;
    }
  }
  SetFullSpans(true);
  SetVectorSpans(true);
}

// The half-texel copy averages the two texel rows each pixel lies between,
// rounding down, and blends that over the frame: checked against the
// texels and the frame read back before drawing.
TEST(GsCopyTest, HalfTexelCopyAveragesTwoRowsAndBlends) {
  const std::vector<uint8_t> noise = Noise();
  const StripCase& c = kStrips[0];
  std::memcpy(LocalMemory(), noise.data(), kLocalBytes);
  const std::vector<uint32_t> texels = Download(0x1000, 2, PSMCT32, 0, 0, 64, 64);
  const std::vector<uint32_t> before = Download(0, 4, PSMCT32, 0, 10, 163, 60);
  DrawStrips(c, noise);
  const std::vector<uint32_t> after = Download(0, 4, PSMCT32, 0, 10, 163, 60);
  for (int y = 0; y < 60; ++y) {
    // v = y: rows y - 1 and y (REGION_CLAMP keeps them within 7..50).
    const int ya = std::min(std::max(y - 1, 7), 50), yb = std::min(std::max(y, 7), 50);
    for (int x = 5; x < 163; ++x) {
      const int u = (x - 3 + 64 * 4) & 63;  // REPEAT
      const uint32_t ta = texels[static_cast<size_t>(ya * 64 + u)], tb = texels[static_cast<size_t>(yb * 64 + u)];
      const uint32_t old = before[static_cast<size_t>(y * 163 + x)];
      const int as = static_cast<int>(((ta >> 24) + (tb >> 24)) / 2);
      uint32_t want = static_cast<uint32_t>(as) << 24;
      for (int ch = 0; ch < 3; ++ch) {
        const int cs = static_cast<int>((((ta >> (8 * ch)) & 255) + ((tb >> (8 * ch)) & 255)) / 2);
        const int cd = static_cast<int>((old >> (8 * ch)) & 255);
        const int out = std::min(std::max((((cs - cd) * as) >> 7) + cd, 0), 255);
        want |= static_cast<uint32_t>(out) << (8 * ch);
      }
      ASSERT_EQ(after[static_cast<size_t>(y * 163 + x)], want) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace console::gs::test
