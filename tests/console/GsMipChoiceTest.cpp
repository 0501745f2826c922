// The 4-pixel mipmap loop takes a group's choice of levels from a kept range
// of Q instead of a logarithm per pixel: every Q inside the range gives the
// one-pixel choice, and pixels whose Q lies at the levels' boundaries draw
// the reference loop's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "console/gs/internal/Pixel.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

using raster::ChooseLevels;
using raster::LodCache;
using raster::MipChoice;
using raster::MipQRange;
using raster::QRangeOf;

bool Same(const MipChoice& x, const MipChoice& y) {
  return x.lv == y.lv && x.next == y.next && x.w == y.w && x.linear == y.linear && x.two == y.two;
}

// The Q where the level of detail is `lod` for the state's L and K.
float QAt(const TextureState& ts, double lod) {
  return static_cast<float>(std::exp2((ts.k - lod) / static_cast<double>(1 << ts.l)));
}

// For every filter, level count, L and K: Q inside a choice's range (its
// ends, the floats next to them and points across it), either sign, takes
// that choice.
TEST(GsMipChoiceTest, EveryQInsideARangeTakesItsChoice) {
  const float inf = std::numeric_limits<float>::infinity();
  int ranges = 0, checked = 0;
  for (int mmin = 0; mmin < 8; ++mmin) {
    for (int mxl : {0, 1, 3, 6}) {
      for (int l = 0; l < 4; ++l) {
        for (float k : {0.0f, 1.5f, -2.25f, 7.9375f, -128.0f, 127.9375f}) {
          TextureState ts;
          ts.mmin = mmin, ts.mxl = mxl, ts.l = l, ts.k = k, ts.mmag = 1;
          for (double lod = -3.0; lod < 9.0; lod += 0.37) {
            SCOPED_TRACE(::testing::Message() << "mmin " << mmin << " mxl " << mxl << " L " << l << " K " << k
                                              << " lod " << lod);
            LodCache lods;
            const float made = lods.Of(ts, QAt(ts, lod));
            const MipChoice want = ChooseLevels(ts, made);
            const MipQRange r = QRangeOf(ts, made);
            if (r.lo > r.hi) continue;
            ++ranges;
            EXPECT_GT(r.lo, 0.0f);
            EXPECT_LT(r.hi, inf);
            std::vector<float> qs = {r.lo, r.hi, std::nextafter(r.lo, inf), std::nextafter(r.hi, 0.0f)};
            for (int i = 1; i < 64; ++i) qs.push_back(r.lo + (r.hi - r.lo) * static_cast<float>(i) / 64.0f);
            for (float q : qs) {
              if (!(q >= r.lo && q <= r.hi)) continue;
              for (float signedQ : {q, -q}) {
                LodCache fresh;
                EXPECT_TRUE(Same(ChooseLevels(ts, fresh.Of(ts, signedQ)), want)) << "Q " << signedQ;
                ++checked;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(ranges, 1000);
  EXPECT_GT(checked, 100000);
}

// The ranges are not needlessly narrow: a level of detail well inside a
// nearest-level band (or a weight's 256th) has its own Q inside its range,
// and zero, infinity, NaN and subnormal Q lie outside every range (the
// scalar choice gives them their fixed levels of detail).
TEST(GsMipChoiceTest, RangesHoldTheirOwnQAndShutOutSpecialQ) {
  TextureState ts;
  ts.mxl = 3, ts.mmin = 2;
  for (double lod : {0.2, 1.0, 2.3, 5.0}) {
    const float q = QAt(ts, lod);
    LodCache lods;
    const MipQRange r = QRangeOf(ts, lods.Of(ts, q));
    EXPECT_TRUE(q >= r.lo && q <= r.hi) << "lod " << lod;
  }
  ts.mmin = 5, ts.l = 1, ts.k = 0.5f;
  const float q = QAt(ts, 1.0 + 100.5 / 256.0);  // mid-way along a weight's 256th
  LodCache lods;
  const MipQRange r = QRangeOf(ts, lods.Of(ts, q));
  EXPECT_TRUE(q >= r.lo && q <= r.hi);
  const float special[] = {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(), 0x1p-127f};
  for (int mmin : {0, 2, 5}) {
    ts.mmin = mmin;
    for (double lod : {-1.0, 0.1, 3.0, 40.0, 150.0}) {
      LodCache fresh;
      const MipQRange range = QRangeOf(ts, fresh.Of(ts, QAt(ts, lod)));
      const __m128 absQ = _mm_setr_ps(special[0], special[1], special[2], special[3]);
      EXPECT_FALSE(range.Holds(absQ, 1)) << "zero";
      EXPECT_FALSE(range.Holds(absQ, 2)) << "infinity";
      EXPECT_FALSE(range.Holds(absQ, 4)) << "NaN";
      EXPECT_FALSE(range.Holds(absQ, 8)) << "subnormal";
      EXPECT_FALSE(range.Holds(_mm_set1_ps(special[4]), 15)) << "subnormal";
    }
  }
}

// Triangles whose Q varies over a few millionths either side of a
// boundary of levels (or of a weight's 256th), so that groups meet the
// boundary inside them, drawn by every loop.
struct EdgeCase {
  const char* name;
  int mxl, mmin, l, k16;
  double lod;  // the boundary
};
const EdgeCase kEdges[] = {
    {"nearest-level-half", 2, 2, 0, 0, 0.5},
    {"nearest-level-one-and-a-half", 3, 4, 1, 8, 1.5},
    {"last-level", 2, 3, 0, 0, 2.0},
    {"weight-step", 2, 5, 0, 0, 1.0 + 77.0 / 256.0},
    {"weight-step-large-l", 3, 5, 3, -20, 0.0 + 200.0 / 256.0},
    {"magnification-edge", 2, 2, 2, 4, 0.0},
};

std::vector<uint8_t> DrawEdge(const EdgeCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ32, false), Scissor(0, 255, 0, 255), TestReg(false, 1))
      .Ad({{TEX0_1, Tex0(0x1000, 2, PSMT8, 6, 6, true, 0, 0x2000, PSMCT32, 0, 1)},
           {TEX1_1, uint64_t(c.mxl) << 2 | (1ull << 5) | (uint64_t(c.mmin) << 6) | (uint64_t(c.l) << 19) |
                        (uint64_t(c.k16 & 0xFFF) << 32)},
           {MIPTBP1_1, 0x1800 | (1ull << 14) | (0x1A00ull << 20) | (1ull << 34) | (0x1B00ull << 40) | (1ull << 54)},
           {COLCLAMP, 1}})
      .Send();
  const double q0 = std::exp2((c.k16 / 16.0 - c.lod) / static_cast<double>(1 << c.l));
  for (int tri = 0; tri < 8; ++tri) {
    // Q runs from q0 (1 - e) on the left to q0 (1 + e) on the right, e a
    // few millionths to a few ten-thousandths.
    const double e = 2e-6 * static_cast<double>(1 << tri);
    const int y0 = tri * 30;
    Packet p;
    p.Ad({{PRIM, uint64_t(kTri | kIip | kTme)}});
    const int xs[3] = {0, 250, 0}, ys[3] = {y0, y0, y0 + 40};
    for (int v = 0; v < 3; ++v) {
      const float q = static_cast<float>(q0 * (v == 1 ? 1.0 + e : 1.0 - e));
      p.Ad({{RGBAQ, 0x80808080ull | (FloatBits(q) << 32)},
            {ST, FloatBits(0.3f * q) | (FloatBits(0.6f * q) << 32)},
            {XYZ2, Xyz(xs[v], ys[v], 0)}});
    }
    p.Send();
  }
  return LocalMemoryCopy();
}

TEST(GsMipChoiceTest, GroupsAtALevelBoundaryMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(41);
  for (const EdgeCase& c : kEdges) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return DrawEdge(c, noise); });
  }
}

// Sprites whose rows step only S, by steps of a quarter, half, one or two
// texels from fractional starts (the 4-pixel loop then takes S straight from
// the ramp), with their left and right edges inside groups of 4: every loop
// draws the reference's bits, for one level, two levels, either filter,
// blending, fog and a depth test that always passes.
struct RampCase {
  const char* name;
  int mxl, mmag, mmin;
  bool lcm;
  int k16;
  bool stq, blend, fog;
  int tfx;
};
const RampCase kRamps[] = {
    {"one-level-nearest", 2, 0, 2, true, 16, false, true, false, 0},
    {"two-levels-linear", 3, 1, 5, true, 24, false, false, true, 1},
    {"no-levels-magnified", 0, 1, 1, false, 0, false, true, false, 2},
    {"stq-constant-q", 2, 1, 3, false, 8, true, true, true, 0},
};

std::vector<uint8_t> DrawRamps(const RampCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(300, PSMZ24, true), Scissor(2, 250, 0, 255), TestReg(true, 1))
      .Ad({{TEX0_1, Tex0(0x1000, 2, PSMT8, 6, 6, true, c.tfx, 0x2000, PSMCT32, 0, 1)},
           {TEX1_1, uint64_t(c.lcm) | (uint64_t(c.mxl) << 2) | (uint64_t(c.mmag) << 5) | (uint64_t(c.mmin) << 6) |
                        (uint64_t(c.k16 & 0xFFF) << 32)},
           {MIPTBP1_1, 0x1800 | (1ull << 14) | (0x1A00ull << 20) | (1ull << 34) | (0x1B00ull << 40) | (1ull << 54)},
           {ALPHA_1, Alpha(0, 1, 0, 1, 0)},
           {FOGCOL, 0x203040},
           {COLCLAMP, 1}})
      .Send();
  const int prim = kSprite | kTme | (c.stq ? 0 : kFst) | (c.blend ? kAbe : 0) | (c.fog ? kFge : 0);
  const int steps16[] = {4, 8, 16, 32};  // U per pixel in 1/16 texel
  for (int i = 0; i < 8; ++i) {
    const int x0 = 1 + 13 * i, w = 9 + 17 * i, y0 = 30 * i;
    const int u0 = 3 + 5 * i, du = steps16[i % 4];
    const float q = 0.5f;
    auto st = [&](int u16, int v16) {  // S and T over a Q of one half for the same texels
      return FloatBits(static_cast<float>(u16) / 16.0f / 64.0f * q) |
             (FloatBits(static_cast<float>(v16) / 16.0f / 64.0f * q) << 32);
    };
    Packet()
        .Ad({{PRIM, uint64_t(prim)},
             {RGBAQ, 0x70406080ull | (FloatBits(q) << 32)},
             {FOG, 0x60ull << 56},
             {UV, Uv(u0, 20)},
             {ST, st(u0, 20)},
             {XYZ2, Xyz(x0, y0, 0x1234)},
             {FOG, 0x60ull << 56},
             {UV, Uv(u0 + du * w, 20 + 16 * 25)},
             {ST, st(u0 + du * w, 20 + 16 * 25)},
             {XYZ2, Xyz(x0 + w, y0 + 25, 0x1234)}})
        .Send();
  }
  return LocalMemoryCopy();
}

TEST(GsMipChoiceTest, SpriteRowsSteppingOnlySMatchTheReferenceBitForBit) {
  const std::vector<uint8_t> noise = Noise(57);
  for (const RampCase& c : kRamps) {
    SCOPED_TRACE(c.name);
    ExpectEveryLoopMatches(noise, [&] { return DrawRamps(c, noise); });
  }
}

}  // namespace
}  // namespace console::gs::test
