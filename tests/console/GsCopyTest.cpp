// Screen copies drawn as sprite strips 32 pixels wide, as the renderer's
// full-screen passes draw them: the 4-pixel copy loop (rows read once and
// kept for the next row, or groups of 4 texels read straight from the
// texture, weights of 0 and 128 taken without multiplies, texels left alone
// by the texture function and blends that give them back), and the rows
// drawn in pairs on AVX2, give the reference loop's bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "console/gs/internal/Copy.h"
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
  int draw = 0;  // 0 sprites with UV, 1 sprites with S, T and Q (Q = 2), 2 each strip as two triangles with UV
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
    // The sample level's copy: no texture alpha, the sprite's alpha of 0x80,
    // so the blend leaves the filtered texels; U at 56 lines the texel
    // columns up with the frame's groups of 4 (read a group at a time).
    {"no-tcc-half-v-groups", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"no-tcc-quarter-v-groups", 56, 12, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"no-tcc-one-row-groups", 56, 8, 16, PSMCT32, PSMZ32, 1, true, PSMCT32, 0, false, 0x80808080, 1, 1, kOver, 0, true},
    {"no-tcc-groups-region-clamp", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 2, 2, kOver, 0},
    {"no-tcc-groups-z-writes", 56, 0, 16, PSMCT32, PSMZ24, 1, false, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"no-tcc-groups-gequal", 56, 0, 16, PSMCT32, PSMZ32, 2, false, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"no-tcc-groups-fbmsk", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0x0F0F00FF},
    {"no-tcc-groups-fb24", 56, 0, 16, PSMCT24, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"no-tcc-groups-pabe-no-clamp", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0, false, true, false},
    // Blends that give Cs back with other operands or FIX, and ones that do not.
    {"no-tcc-fix-128", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x40808080, 0, 2, Alpha(0, 1, 2, 1, 128), 0},
    {"no-tcc-cs-times-alpha", 56, 12, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, Alpha(0, 2, 0, 2, 0), 0},
    {"no-tcc-fix-127", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, Alpha(0, 1, 2, 1, 127), 0},
    {"no-tcc-alpha-7f", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x7F808080, 0, 2, kOver, 0},
    {"no-tcc-alpha-ff", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0xFF808080, 0, 2, kOver, 0},
    {"no-tcc-colour-not-128", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x8080807F, 0, 2, kOver, 0},
    {"no-tcc-decal", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 1, false, 0x80102030, 0, 2, kOver, 0},
    {"no-tcc-highlight", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 2, false, 0x80808080, 0, 2, kOver, 0},
    {"tcc-groups-over", 56, 0, 16, PSMCT32, PSMZ24, 1, false, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0},
    {"tcc-groups-alpha-blend", 56, 12, 16, PSMCT32, PSMZ32, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, Alpha(1, 0, 1, 0, 0), 0},
    {"no-tcc-groups-texture16", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT16, 0, false, 0x80808080, 0, 2, kOver, 0},
    {"no-tcc-groups-downsample", 56, 0, 32, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 1, 2, kOver, 0},
    {"no-tcc-groups-repeat-v", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 0, kOver, 0},
    {"no-tcc-groups-clamp-v-row-on", 56, 16, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 1, 1, kOver, 0},
    {"no-tcc-groups-region-repeat-v", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 3, kOver, 0},
    // S, T and Q, and triangles (whose rows start at other columns).
    {"stq-half-v", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0, false, false, true, 1},
    {"stq-downsample-2", 16, 8, 32, PSMCT32, PSMZ32, 1, false, PSMCT32, 0, true, 0x80808080, 0, 0, kOver, 0, false, false, true, 1},
    {"triangles-half-v", 8, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, true, 0x80808080, 0, 2, kOver, 0, false, false, true, 2},
    {"triangles-quarter-u", 4, 8, 16, PSMCT32, PSMZ32, 1, false, PSMCT32, 0, true, 0x80808080, 2, 0, kOver, 0, false, false, true, 2},
    {"stq-no-tcc-groups", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0, false, false, true, 1},
    {"triangles-no-tcc-groups", 56, 0, 16, PSMCT32, PSMZ24, 1, true, PSMCT32, 0, false, 0x80808080, 0, 2, kOver, 0, false, false, true, 2},
};

// Where the strips go: columns x0..x1-1 in strips `width` wide (the last
// what is left), rows y0..y0+rows-1. The texture's columns keep to the
// pixels' as at x0 = 3.
struct StripGeometry {
  int x0 = 3, x1 = 163, width = 32, y0 = 10, rows = 60;
  int scanmsk = 0;
};

// Strips 32 pixels wide over pixels (3, 10)..(163, 70), the first cut by the
// scissor at 5 and the last 16 wide, from a 64 x 64 texture over noise
// (also the frame and depth); returns local memory afterwards.
std::vector<uint8_t> DrawStrips(const StripCase& c, const std::vector<uint8_t>& noise, const StripGeometry& at = {}) {
  ResetGs(noise);
  const bool blend = c.alpha != kNoBlend;
  Packet()
      .Target(Frame(0, 4, c.fpsm, c.fbmsk), Zbuf(300, c.zpsm, c.zmsk), Scissor(5, 250, 0, 255), TestReg(true, c.ztst))
      .Ad({{TEX0_1, Tex0(0x1000, 2, c.tpsm, 6, 6, c.tcc, c.tfx)},
           {TEX1_1, (1ull << 5) | (1ull << 6)},
           {CLAMP_1, uint64_t(c.wms) | (uint64_t(c.wmt) << 2) | (5ull << 4) | (40ull << 14) | (7ull << 24) | (50ull << 34)},
           {TEXA, 0x30 | (0xA0ull << 32)},
           {ALPHA_1, blend ? c.alpha : 0},
           {FBA_1, uint64_t(c.fba)},
           {PABE, uint64_t(c.pabe)},
           {COLCLAMP, uint64_t(c.colclamp)},
           {SCANMSK, uint64_t(at.scanmsk)}})
      .Send();
  const int prim = (c.draw == 2 ? kTri : kSprite) | kTme | (c.draw == 1 ? 0 : kFst) | (blend ? kAbe : 0);
  const int y0 = at.y0, y1 = at.y0 + at.rows;
  for (int x = at.x0; x < at.x1; x += at.width) {
    const int x1 = std::min(x + at.width, at.x1);
    const int u0 = c.u16 + (x - 3) * c.step16, v0 = c.v16;
    const int u1 = c.u16 + (x1 - 3) * c.step16, v1 = c.v16 + at.rows * c.step16;
    const uint32_t z = 0x00ABCDEF + static_cast<uint32_t>(x);
    // A corner: its texel coordinates (as ST with Q = 2 on the 64-texel
    // texture, S = u / 32) and position.
    auto corner = [&](Packet& p, int u16, int v16, int px, int py) {
      if (c.draw == 1) {
        p.Ad({{ST, FloatBits(static_cast<float>(u16) / 512.0f) | (uint64_t(FloatBits(static_cast<float>(v16) / 512.0f)) << 32)}});
      } else {
        p.Ad({{UV, Uv(u16, v16)}});
      }
      p.Ad({{XYZ2, Xyz(px, py, z)}});
    };
    Packet p;
    p.Ad({{PRIM, uint64_t(prim)}, {RGBAQ, uint64_t(c.rgba) | (uint64_t(FloatBits(2.0f)) << 32)}});
    if (c.draw == 2) {
      corner(p, u0, v0, x, y0), corner(p, u1, v0, x1, y0), corner(p, u0, v1, x, y1);
      corner(p, u1, v0, x1, y0), corner(p, u1, v1, x1, y1), corner(p, u0, v1, x, y1);
    } else {
      corner(p, u0, v0, x, y0), corner(p, u1, v1, x1, y1);
    }
    p.Send();
  }
  return LocalMemoryCopy();
}

TEST(GsCopyTest, StripCopiesMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(99);
  for (const StripCase& c : kStrips) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return DrawStrips(c, noise); });
  }
}

// A primitive's rows drawn a batch at a time give the bits of the same rows
// drawn one by one and of the reference loop: strips of other widths (one
// group, groups cut at both ends, one pixel), starting off and on a group's
// edge, over row counts below, at and past a batch, near the scissor's
// bottom edge.
TEST(GsCopyTest, StripRowsInBatchesMatchRowByRowAndTheReference) {
  const std::vector<uint8_t> noise = Noise(7);
  const StripGeometry shapes[] = {
      {3, 163, 32, 10, 60},  {0, 128, 32, 0, 32},   {4, 68, 4, 20, 33},   {1, 40, 13, 5, 1},
      {6, 19, 1, 30, 65},    {7, 250, 64, 40, 97},  {2, 35, 3, 230, 40},  {8, 200, 48, 3, 31},
  };
  for (const StripCase& c : kStrips) {
    if (c.ztst != 1) continue;  // GEQUAL over the noise's depth leaves small shapes undrawn
    for (const StripGeometry& at : shapes) {
      SCOPED_TRACE(::testing::Message() << c.name << " x " << at.x0 << ".." << at.x1 << " by " << at.width << ", y "
                                        << at.y0 << " + " << at.rows);
      SetRowBatches(false);
      const std::vector<uint8_t> rowByRow = ExpectEveryLoopMatches(noise, [&] { return DrawStrips(c, noise, at); });
      SetRowBatches(true);
      const std::vector<uint8_t> batched = ExpectEveryLoopMatches(noise, [&] { return DrawStrips(c, noise, at); });
      EXPECT_EQ(FirstDifference(rowByRow, batched), rowByRow.size());
    }
  }
}

// A screen copy's sprite taken whole (its rows shown to pair once, then
// drawn two at a time) gives the bits of its rows drawn a batch at a time
// and of the reference: sprites whose rows all pair, runs that the wrap or
// the region clamp cuts short at either end, odd first rows, a left edge
// the scissor cuts, the bottom edge, bands of rows on the helper threads,
// and sprites the whole-sprite check must refuse (S, T and Q, two texels a
// row, weights other than a half, region repeat, a scan mask, columns off
// the 8-pixel groups, triangles). The pairs go a block row of 8 rows at a
// time: runs that start and end inside one (1 to 3 pairs), on its edges,
// and across page rows.
TEST(GsCopyTest, CopySpritesTakenWholeMatchTheirRowsInBatches) {
  const std::vector<uint8_t> noise = Noise(31);
  const StripGeometry shapes[] = {
      {8, 248, 32, 0, 100},  {8, 136, 32, 11, 40},  {0, 128, 32, 0, 32},      {16, 80, 64, 230, 40},
      {8, 72, 8, 3, 61},     {8, 136, 64, 0, 128},  {8, 136, 32, 10, 60, 2}, {11, 139, 32, 4, 50},
      {8, 200, 32, 5, 90},   {8, 136, 32, 7, 41},   {24, 88, 16, 1, 5},
  };
  SetBandsPausable(false);
  for (const StripCase& c : kStrips) {
    // Texel columns on the frame's (the copies that may pair, and the states
    // beside them that must not); GEQUAL leaves small shapes undrawn.
    if (c.u16 != 56 || c.ztst != 1) continue;
    for (const StripGeometry& at : shapes) {
      SCOPED_TRACE(::testing::Message() << c.name << " x " << at.x0 << ".." << at.x1 << " by " << at.width << ", y "
                                        << at.y0 << " + " << at.rows << ", scan mask " << at.scanmsk);
      ExpectEveryLoopMatches(noise, [&] { return DrawStrips(c, noise, at); });
      const std::vector<uint8_t> whole = DrawStrips(c, noise, at);
      SetSpriteCopies(false);
      const std::vector<uint8_t> batched = DrawStrips(c, noise, at);
      SetSpriteCopies(true);
      EXPECT_EQ(FirstDifference(whole, batched), whole.size());
    }
  }
  SetBandsPausable(true);
}

// Strips 32 pixels wide on 8-pixel columns, each pixel the mean of the two
// texel rows either side of its centre (V half a texel off, U on texel
// centres), from a texture whose columns lie as the frame's: on hosts with
// AVX2 rows go in pairs where their lines allow (from row 10 or 11 on, and
// not where an even row's upper texel row is odd).
struct StripCopyCase {
  const char* name;
  int y0;      // the strips' first row
  int rowsUp;  // texel row y - rowsUp is the upper of pixel row y's two
};
const StripCopyCase kStripCopies[] = {
    {"pairs-from-row-10", 10, 0},
    {"pairs-from-row-11", 11, 0},
    {"texel-rows-odd", 10, -7},
};

std::vector<uint8_t> DrawStripCopy(const StripCopyCase& k, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  const int y1 = k.y0 + 51;
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ32, false), Scissor(0, 255, 0, 255), TestReg(false, 1))
      .Ad({{TEX0_1, Tex0(0x1000, 4, PSMCT32, 8, 8, true, 0)},
           {TEX1_1, (1ull << 5) | (1ull << 6)},  // linear
           {CLAMP_1, 0},
           {PRMODECONT, 1}})
      .Send();
  for (int x = 32; x < 160; x += 32) {
    // V of a row's centre: a whole number, half a texel below the upper texel row's centre.
    auto v16 = [&](int y) { return (y - k.rowsUp + 1) * 16; };
    Packet()
        .Ad({{PRIM, uint64_t(kSprite | kTme | kFst)},
             {RGBAQ, Rgbaq(128, 128, 128, 128)},
             {UV, Uv(x * 16 + 8, v16(k.y0))},
             {XYZ2, Xyz(x, k.y0, 0)},
             {UV, Uv((x + 32) * 16 + 8, v16(y1))},
             {XYZ2, Xyz(x + 32, y1, 0)}})
        .Send();
  }
  return LocalMemoryCopy();
}

TEST(GsCopyTest, StripRowsInPairsMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(2031);
  for (const StripCopyCase& k : kStripCopies) {
    SCOPED_TRACE(k.name);
    ExpectEveryLoopMatches(noise, [&] { return DrawStripCopy(k, noise); });
  }
}

// The copy's checks on a primitive's S ramp and Q, worked from the floats'
// bits: the powers of two frexp finds, and ramps that stay exact.
TEST(GsCopyTest, RampAndPowerOfTwoChecksFromTheBits) {
  using raster::ExactRamp;
  using raster::PowerOfTwo;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float minSub = std::numeric_limits<float>::denorm_min(), maxF = std::numeric_limits<float>::max();
  struct PowerCase {
    float v;
    bool want;
  };
  const PowerCase powers[] = {
      {1.0f, true}, {0.5f, true}, {2.0f, true}, {1024.0f, true}, {0x1p-126f, true}, {0x1p127f, true},
      {minSub, true}, {0x1p-130f, true}, {3.0f * minSub, false}, {0x1.8p-130f, false},  // subnormals
      {0.0f, false}, {-0.0f, false}, {-1.0f, false}, {-0.5f, false}, {-minSub, false},
      {3.0f, false}, {0.75f, false}, {1.0f + 0x1p-23f, false}, {maxF, false}, {inf, false}, {-inf, false}, {nan, false},
  };
  for (const PowerCase& c : powers) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(PowerOfTwo(c.v), c.want);
    int e = 0;  // the definition it stands for
    EXPECT_EQ(PowerOfTwo(c.v), c.v > 0.0f && std::isfinite(c.v) && std::frexp(c.v, &e) == 0.5f);
  }
  struct RampCase {
    float start, step;
    int n;
    bool want;
  };
  const RampCase ramps[] = {
      {0.5f, 1.0f, 32, true}, {0.0f, 0.0f, 100, true}, {-0.0f, 2.0f, 8, true}, {-3.5f, 0.25f, 64, true},
      {0x1p22f, 1.0f, 10, true},                   // a grain of a half: within 2^23
      {0x1p23f - 1.0f, 1.0f, 1, false},            // the last value and its half above 2^23
      {0x1p22f, 0.5f, 10, true}, {0x1p22f, 0.25f, 4, false},  // a grain of a quarter: within 2^22
      {0x1p21f, 0.25f, 4, true}, {0.75f, 1.0f, 0, true}, {1.0f, 0x1p30f, 1, false},  // a huge step
      {0x1p-24f, 0.0f, 1, true}, {0x1p-25f, 0.0f, 1, false},  // small grains shrink the limit
      {0x1p-90f, 0.0f, 1, false}, {minSub, 1.0f, 4, false}, {1.0f, minSub, 4, false},  // subnormals
      {inf, 1.0f, 1, false}, {1.0f, -inf, 1, false}, {nan, 1.0f, 1, false}, {1.0f, nan, 1, false},
      {-0x1p22f, -1.0f, 100, true}, {-0x1p23f + 4.0f, -1.0f, 4, false},  // negative ramps
      {maxF, 0.0f, 1, false},
  };
  for (const RampCase& c : ramps) {
    SCOPED_TRACE(::testing::Message() << c.start << " + i * " << c.step << ", i <= " << c.n);
    EXPECT_EQ(ExactRamp(c.start, c.step, c.n), c.want);
  }
}

// The half-texel copy averages the two texel rows each pixel lies between,
// rounding down, and blends that over the frame: checked against the
// texels and the frame read back before drawing.
TEST(GsCopyTest, HalfTexelCopyAveragesTwoRowsAndBlends) {
  const std::vector<uint8_t> noise = Noise(99);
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
