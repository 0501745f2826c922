// Primitives through the pixel pipeline: coverage, shading, texturing,
// blending, depth, alpha and destination alpha tests, scissor, masks.
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>

#include "GsTestUtil.h"
#include "console/core/Settings.h"
#include "console/gs/Draw.h"

namespace console::gs::test {
namespace {

// A flat sprite in a given colour.
void Sprite(int x0, int y0, int x1, int y1, uint64_t rgba, uint32_t z = 0, int prim = kSprite) {
  Packet().Ad({{PRIM, uint64_t(prim)}, {RGBAQ, rgba}, {XYZ2, Xyz(x0, y0, z)}, {XYZ2, Xyz(x1, y1, z)}}).Send();
}

int CountLit(int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += ReadPixel(0, 10, PSMCT32, x, y) != 0;
  return n;
}

// Sprites cover [x0, x1) x [y0, y1) in every frame format.
TEST_F(GsTest, SpriteCoversItsRectangleInEveryFrameFormat) {
  struct Case {
    uint32_t psm;
    uint32_t expect;
  } cases[] = {{PSMCT32, 0x80302010}, {PSMCT24, 0x302010}, {PSMCT16, 0x8000 | (6 << 10) | (4 << 5) | 2},
               {PSMCT16S, 0x8000 | (6 << 10) | (4 << 5) | 2}};
  for (const Case& c : cases) {
    SetUp();
    SetupFrame(c.psm);
    Sprite(10, 10, 20, 15, Rgbaq(0x10, 0x20, 0x30, 0x80));
    for (int y = 8; y < 17; ++y)
      for (int x = 8; x < 22; ++x) {
        bool inside = x >= 10 && x < 20 && y >= 10 && y < 15;
        ASSERT_EQ(Pixel(x, y, c.psm), inside ? c.expect : 0u) << "psm " << c.psm << " at " << x << "," << y;
      }
  }
}

// Two triangles sharing a diagonal fill a square once each: additive
// blending shows any pixel drawn twice.
TEST_F(GsTest, TrianglesSharingAnEdgeDrawEachPixelOnce) {
  SetupFrame();
  Packet().Ad({{ALPHA_1, Alpha(0, 2, 2, 1, 0x80)}}).Send();  // Cs * FIX + Cd
  // A rectangle off the pixel grid by (5/16, 8/16): columns 4..40, rows 3..29.
  auto at = [](int x, int y) { return Xyz(x, y, 0) + 5 + (8ull << 16); };
  Packet()
      .Ad({{PRIM, uint64_t(kTriStrip | kAbe)},
           {RGBAQ, Rgbaq(1, 1, 1, 0x80)},
           {XYZ2, at(3, 2)},
           {XYZ2, at(40, 2)},
           {XYZ2, at(3, 29)},
           {XYZ2, at(40, 29)}})
      .Send();
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) {
      uint32_t r = Pixel(x, y) & 0xFF;
      ASSERT_LE(r, 1u) << x << "," << y;
      lit += static_cast<int>(r);
    }
  EXPECT_EQ(lit, (41 - 4) * (30 - 3));
  EXPECT_EQ(Pixel(3, 10), 0u);
  EXPECT_NE(Pixel(4, 10), 0u);
}

// Top-left rule on a single triangle: left and top edges are in, right and
// bottom edges out.
TEST_F(GsTest, TriangleFollowsTopLeftRule) {
  SetupFrame();
  Packet()
      .Ad({{PRIM, uint64_t(kTri)}, {RGBAQ, Rgbaq(255, 0, 0, 0)}, {XYZ2, Xyz(0, 0, 0)}, {XYZ2, Xyz(8, 0, 0)}, {XYZ2, Xyz(0, 8, 0)}})
      .Send();
  // Rows 0..7; row y covers x in [0, 8 - y).
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, y) != 0, y < 8 && x < 8 - y) << x << "," << y;
}

TEST_F(GsTest, GouraudShadingInterpolatesAndFlatTakesLastVertex) {
  SetupFrame();
  Packet()
      .Ad({{PRIM, uint64_t(kTri | kIip)},
           {RGBAQ, Rgbaq(0, 0, 0, 0x80)},
           {XYZ2, Xyz(0, 0, 0)},
           {RGBAQ, Rgbaq(200, 0, 0, 0x80)},
           {XYZ2, Xyz(100, 0, 0)},
           {RGBAQ, Rgbaq(0, 0, 0, 0x80)},
           {XYZ2, Xyz(0, 100, 0)}})
      .Send();
  EXPECT_EQ(Pixel(0, 0) & 0xFF, 0u);
  EXPECT_NEAR(static_cast<int>(Pixel(50, 0) & 0xFF), 100, 1);
  EXPECT_NEAR(static_cast<int>(Pixel(25, 20) & 0xFF), 50, 1);
  Packet()
      .Ad({{PRIM, uint64_t(kTri)},
           {RGBAQ, Rgbaq(10, 0, 0, 0)},
           {XYZ2, Xyz(200, 0, 0)},
           {RGBAQ, Rgbaq(20, 0, 0, 0)},
           {XYZ2, Xyz(300, 0, 0)},
           {RGBAQ, Rgbaq(30, 0, 0, 0)},
           {XYZ2, Xyz(200, 100, 0)}})
      .Send();
  EXPECT_EQ(Pixel(210, 10) & 0xFF, 30u);
}

// Fans keep their first vertex, strips their last two; XYZ3 adds a vertex
// without drawing.
TEST_F(GsTest, FansStripsAndXyz3) {
  SetupFrame();
  Packet()
      .Ad({{PRIM, uint64_t(kTriFan)},
           {RGBAQ, Rgbaq(9, 9, 9, 0)},
           {XYZ2, Xyz(50, 50, 0)},
           {XYZ2, Xyz(60, 40, 0)},
           {XYZ2, Xyz(70, 50, 0)},   // first triangle
           {XYZ2, Xyz(60, 60, 0)}})  // second, around the same centre
      .Send();
  EXPECT_NE(Pixel(60, 45), 0u);
  EXPECT_NE(Pixel(60, 55), 0u);
  EXPECT_EQ(Pixel(45, 50), 0u);
  SetUp();
  SetupFrame();
  Packet()
      .Ad({{PRIM, uint64_t(kTriStrip)},
           {RGBAQ, Rgbaq(9, 9, 9, 0)},
           {XYZ3, Xyz(0, 0, 0)},
           {XYZ3, Xyz(10, 0, 0)},
           {XYZ3, Xyz(0, 10, 0)},  // no drawing kick
           {XYZ2, Xyz(10, 10, 0)}})
      .Send();
  EXPECT_EQ(Pixel(2, 2), 0u);   // first triangle was never kicked
  EXPECT_NE(Pixel(8, 8), 0u);   // the strip's second one was
}

TEST_F(GsTest, PointsAndLines) {
  SetupFrame();
  Packet().Ad({{PRIM, uint64_t(kPoint)}, {RGBAQ, Rgbaq(1, 2, 3, 4)}, {XYZ2, Xyz(7, 9, 0)}}).Send();
  EXPECT_EQ(Pixel(7, 9), 0x04030201u);
  EXPECT_EQ(CountLit(64, 64), 1);
  Packet().Ad({{PRIM, uint64_t(kLine)}, {RGBAQ, Rgbaq(5, 5, 5, 5)}, {XYZ2, Xyz(10, 20, 0)}, {XYZ2, Xyz(30, 30, 0)}}).Send();
  EXPECT_EQ(CountLit(64, 64), 1 + 20);  // one pixel per column of the major axis
  EXPECT_NE(Pixel(10, 20), 0u);
  EXPECT_NE(Pixel(20, 25), 0u);
}

TEST_F(GsTest, ScissorAndXyOffsetClip) {
  SetupFrame();
  Packet().Ad({{SCISSOR_1, Scissor(5, 9, 6, 8)}, {XYOFFSET_1, (100ull * 16) | ((200ull * 16) << 32)}}).Send();
  Sprite(100, 200, 120, 220, Rgbaq(1, 1, 1, 1));
  EXPECT_EQ(CountLit(64, 64), 5 * 3);
  EXPECT_NE(Pixel(5, 6), 0u);
  EXPECT_NE(Pixel(9, 8), 0u);
  EXPECT_EQ(Pixel(10, 8), 0u);
}

struct BlendCase {
  int a, b, c, d, fix;
  int cs, as, cd, ad;
  int expect;
};

// Every operand of the blend: (A - B) * C >> 7 + D, clamped.
TEST_F(GsTest, AlphaBlendingForms) {
  const BlendCase cases[] = {
      {0, 1, 0, 1, 0, 200, 0x40, 100, 0, 150},     // Cs over Cd by As: (200-100)*64/128+100
      {0, 1, 1, 1, 0, 200, 0x00, 100, 0x80, 200},  // by Ad
      {0, 1, 2, 1, 0x20, 200, 0, 100, 0, 125},     // by FIX
      {0, 2, 2, 1, 0x80, 200, 0, 100, 0, 255},     // additive, clamped
      {1, 0, 2, 2, 0x80, 50, 0, 20, 0, 0},         // Cd - Cs, clamped at 0
      {2, 0, 0, 1, 0, 100, 0x80, 150, 0, 50},      // Cd - Cs*As
      {0, 2, 0, 2, 0, 100, 0x40, 0, 0, 50},        // Cs*As
  };
  for (const BlendCase& c : cases) {
    SetUp();
    SetupFrame();
    Sprite(0, 0, 4, 4, Rgbaq(c.cd, c.cd, c.cd, c.ad));
    Packet().Ad({{ALPHA_1, Alpha(c.a, c.b, c.c, c.d, c.fix)}}).Send();
    Sprite(0, 0, 4, 4, Rgbaq(c.cs, c.cs, c.cs, c.as), 0, kSprite | kAbe);
    EXPECT_EQ(static_cast<int>(Pixel(1, 1) & 0xFF), c.expect)
        << c.a << c.b << c.c << c.d << " cs " << c.cs << " cd " << c.cd;
    EXPECT_EQ(Pixel(1, 1) >> 24, static_cast<uint32_t>(c.as));  // alpha is the source's
  }
}

TEST_F(GsTest, ColourClampOffWrapsAndPabeLimitsBlending) {
  SetupFrame();
  Packet().Ad({{COLCLAMP, 0}, {ALPHA_1, Alpha(0, 2, 2, 1, 0x80)}}).Send();
  Sprite(0, 0, 2, 2, Rgbaq(200, 0, 0, 0));
  Sprite(0, 0, 2, 2, Rgbaq(100, 0, 0, 0x80), 0, kSprite | kAbe);
  EXPECT_EQ(Pixel(0, 0) & 0xFF, (300u & 0xFF));
  Packet().Ad({{COLCLAMP, 1}, {PABE, 1}}).Send();
  Sprite(4, 0, 6, 2, Rgbaq(50, 0, 0, 0));
  Sprite(4, 0, 6, 2, Rgbaq(10, 0, 0, 0x7F), 0, kSprite | kAbe);  // alpha MSB clear: no blending
  EXPECT_EQ(Pixel(4, 0) & 0xFF, 10u);
}

struct DepthCase {
  int ztst;
  uint32_t first, second;
  bool drawn;
};

TEST_F(GsTest, DepthTestAndWrite) {
  const DepthCase cases[] = {{2, 100, 100, true}, {2, 100, 99, false}, {3, 100, 100, false},
                             {3, 100, 101, true}, {1, 100, 5, true},   {0, 100, 500, false}};
  for (uint32_t zpsm : {PSMZ32, PSMZ24, PSMZ16})
    for (const DepthCase& c : cases) {
      SetUp();
      SetupFrame(PSMCT32, zpsm);
      Packet().Ad({{TEST_1, TestReg(true, 1)}}).Send();
      Sprite(0, 0, 4, 4, Rgbaq(1, 0, 0, 0), c.first);
      Packet().Ad({{TEST_1, TestReg(true, c.ztst)}}).Send();
      Sprite(0, 0, 4, 4, Rgbaq(2, 0, 0, 0), c.second);
      EXPECT_EQ(Pixel(2, 2) & 0xFF, c.drawn ? 2u : 1u) << "ztst " << c.ztst << " zpsm " << zpsm;
      EXPECT_EQ(ReadPixel(300 * 32, 10, zpsm, 2, 2), c.drawn ? c.second : c.first);
    }
  // A masked depth buffer is tested but not written; depth clamps to the format.
  SetUp();
  SetupFrame(PSMCT32, PSMZ16);
  Packet().Ad({{TEST_1, TestReg(true, 2)}}).Send();
  Sprite(0, 0, 4, 4, Rgbaq(1, 0, 0, 0), 0x12345);
  EXPECT_EQ(ReadPixel(300 * 32, 10, PSMZ16, 0, 0), 0xFFFFu);
  Packet().Ad({{ZBUF_1, Zbuf(300, PSMZ16, true)}}).Send();
  Sprite(0, 0, 4, 4, Rgbaq(3, 0, 0, 0), 0xFFFF);
  EXPECT_EQ(Pixel(0, 0) & 0xFF, 3u);
  EXPECT_EQ(ReadPixel(300 * 32, 10, PSMZ16, 0, 0), 0xFFFFu);
}

struct AlphaTestCase {
  int afail;
  uint32_t pixel;  // after: background 0x11223344 with depth 10, failing sprite rgba 0x40556677 at depth 20
  uint32_t z;
};

TEST_F(GsTest, AlphaTestFailModes) {
  const AlphaTestCase cases[] = {
      {0, 0x11223344, 10}, {1, 0x40556677, 10}, {2, 0x11223344, 20}, {3, 0x11556677, 10}};
  for (const AlphaTestCase& c : cases) {
    SetUp();
    SetupFrame();
    Packet().Ad({{TEST_1, TestReg(true, 1)}}).Send();
    Sprite(0, 0, 2, 2, Rgbaq(0x44, 0x33, 0x22, 0x11), 10);
    Packet().Ad({{TEST_1, TestReg(true, 1, true, 6, 0x50, c.afail)}}).Send();  // GREATER 0x50 fails for 0x40
    Sprite(0, 0, 2, 2, Rgbaq(0x77, 0x66, 0x55, 0x40), 20);
    EXPECT_EQ(Pixel(0, 0), c.pixel) << "afail " << c.afail;
    EXPECT_EQ(ReadPixel(300 * 32, 10, PSMZ32, 0, 0), c.z) << "afail " << c.afail;
  }
}

TEST_F(GsTest, DestinationAlphaTestFrameMaskAndFba) {
  SetupFrame();
  Sprite(0, 0, 2, 2, Rgbaq(1, 1, 1, 0x80));  // alpha MSB set
  Sprite(2, 0, 4, 2, Rgbaq(1, 1, 1, 0x00));
  Packet().Ad({{TEST_1, (1ull << 14)}}).Send();  // DATE, DATM 0: pass where the MSB is clear
  Sprite(0, 0, 4, 2, Rgbaq(9, 9, 9, 0));
  EXPECT_EQ(Pixel(0, 0) & 0xFF, 1u);
  EXPECT_EQ(Pixel(2, 0) & 0xFF, 9u);
  Packet().Ad({{TEST_1, 0}, {FRAME_1, Frame(0, 10, PSMCT32, 0xFF00FF00)}, {FBA_1, 1}}).Send();
  Sprite(0, 4, 2, 6, Rgbaq(0x11, 0x22, 0x33, 0x04));
  EXPECT_EQ(Pixel(0, 4), 0x00330011u);  // masked green and alpha; FBA would have set bit 31
  Packet().Ad({{FRAME_1, Frame(0, 10, PSMCT32)}}).Send();
  Sprite(0, 6, 2, 8, Rgbaq(0x11, 0x22, 0x33, 0x04));
  EXPECT_EQ(Pixel(0, 6), 0x84332211u);
}

TEST_F(GsTest, FogMixesTowardsFogColour) {
  SetupFrame();
  Packet().Ad({{FOGCOL, 0x0000FF}}).Send();
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | kFge)},
           {RGBAQ, Rgbaq(0, 0, 0, 0)},
           {XYZF2, Xyz(0, 0, 0) | (128ull << 56)},
           {XYZF2, Xyz(4, 4, 0) | (128ull << 56)}})
      .Send();
  // F = 128: half the vertex colour, half the fog colour.
  EXPECT_EQ(Pixel(1, 1) & 0xFF, (127u * 255u) >> 8);
}

TEST_F(GsTest, DitheringAddsTheMatrixIn16BitFrames) {
  SetupFrame(PSMCT16);
  Packet().Ad({{DTHE, 1}, {DIMX, 3ull | (4ull << 4)}}).Send();  // (0,0) +3, (1,0) -4
  Sprite(0, 0, 4, 4, Rgbaq(13, 13, 13, 0));
  EXPECT_EQ(Pixel(0, 0, PSMCT16) & 31, 2u);  // (13 + 3) >> 3
  EXPECT_EQ(Pixel(1, 0, PSMCT16) & 31, 1u);  // (13 - 4) >> 3
}

// ---------------------------------------------------------------------------
// Texturing.

// A 16 x 16 texture of distinct texels at block 0x1000 in the given format.
std::vector<uint32_t> MakeTexture(uint32_t psm, int w, int h) {
  std::vector<uint32_t> t(w * h);
  for (int i = 0; i < w * h; ++i) {
    switch (PsmBits(psm)) {
      case 32: t[i] = 0x80000000u | static_cast<uint32_t>(i * 0x010203); break;
      case 16: t[i] = 0x8000u | static_cast<uint32_t>(i * 37 & 0x7FFF); break;
      case 8: t[i] = static_cast<uint32_t>(i & 255); break;
      default: t[i] = static_cast<uint32_t>(i & 15); break;
    }
  }
  return t;
}

void TexturedSprite(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1) {
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | kTme | kFst)},
           {RGBAQ, Rgbaq(128, 128, 128, 128)},
           {UV, Uv(u0 * 16, v0 * 16)},
           {XYZ2, Xyz(x0, y0, 0)},
           {UV, Uv(u1 * 16, v1 * 16)},
           {XYZ2, Xyz(x1, y1, 0)}})
      .Send();
}

TEST_F(GsTest, DecalSpriteCopiesTexturesInEveryDirectFormat) {
  for (uint32_t psm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S}) {
    SetUp();
    SetupFrame();
    auto tex = MakeTexture(psm, 16, 16);
    Upload(0x1000, 1, psm, 0, 0, 16, 16, tex);
    Packet().Ad({{TEX0_1, Tex0(0x1000, 1, psm, 4, 4, true, 1)}, {TEXA, 0x40 | (0x90ull << 32)}}).Send();
    TexturedSprite(0, 0, 16, 16, 0, 0, 16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t t = tex[y * 16 + x], expect;
        if (psm == PSMCT32) expect = t;
        else if (psm == PSMCT24) expect = (t & 0xFFFFFF) | 0x40000000u;
        else expect = ((t & 31) << 3) | (((t >> 5) & 31) << 11) | (((t >> 10) & 31) << 19) | 0x90000000u;
        ASSERT_EQ(Pixel(x, y), expect) << "psm " << psm << " at " << x << "," << y;
      }
  }
}

// Indexed textures go through the CLUT: 32-bit and 16-bit entries, CSM1's
// order, the CSA offset for 4-bit textures.
TEST_F(GsTest, IndexedTexturesUseTheClut) {
  struct Case {
    uint32_t psm, cpsm, csa;
  } cases[] = {{PSMT8, PSMCT32, 0}, {PSMT8, PSMCT16, 0}, {PSMT4, PSMCT32, 3}, {PSMT4, PSMCT16, 17}};
  for (const Case& c : cases) {
    SetUp();
    SetupFrame();
    auto tex = MakeTexture(c.psm, 16, 16);
    Upload(0x1000, 2, c.psm, 0, 0, 16, 16, tex);
    int entries = c.psm == PSMT8 ? 256 : 16;
    // CLUT: entry i has colour f(i); CSM1 stores entries 8..15 and 16..23 swapped.
    auto colour = [](int i) { return 0x80000000u | static_cast<uint32_t>((i * 3) | ((255 - i) << 8) | (i << 16)); };
    auto colour16 = [](int i) { return static_cast<uint32_t>(0x8000 | (i & 31) | ((31 - (i & 31)) << 5)); };
    std::vector<uint32_t> clut(entries);
    for (int i = 0; i < entries; ++i) {
      int pos = entries == 256 ? ((i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1)) : i;
      clut[pos] = c.cpsm == PSMCT32 ? colour(i) : colour16(i);
    }
    // Where CSA puts a 16-entry CLUT: 32-bit CLUTs may only use the first 16 offsets.
    Upload(0x2000, 1, c.cpsm, 0, 0, entries == 256 ? 16 : 8, entries == 256 ? 16 : 2, clut);
    Packet().Ad({{TEX0_1, Tex0(0x1000, 2, c.psm, 4, 4, true, 1, 0x2000, c.cpsm, c.csa, 1)}}).Send();
    TexturedSprite(0, 0, 16, 16, 0, 0, 16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int i = static_cast<int>(tex[y * 16 + x]);
        uint32_t expect;
        if (c.cpsm == PSMCT32) {
          expect = colour(i);
        } else {
          uint32_t v = colour16(i);
          expect = ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19);  // TEXA: TA1 0
        }
        ASSERT_EQ(Pixel(x, y), expect) << "psm " << c.psm << " cpsm " << c.cpsm << " at " << x << "," << y;
      }
  }
}

TEST_F(GsTest, ClutLoadRulesFollowCld) {
  SetupFrame();
  Upload(0x1000, 2, PSMT4, 0, 0, 1, 1, {1});
  Upload(0x2000, 1, PSMCT32, 0, 0, 8, 2, std::vector<uint32_t>(16, 0x11));
  Upload(0x2100, 1, PSMCT32, 0, 0, 8, 2, std::vector<uint32_t>(16, 0x22));
  auto draw = [&](uint32_t cbp, int cld) {
    Packet().Ad({{TEX0_1, Tex0(0x1000, 2, PSMT4, 4, 4, true, 1, cbp, PSMCT32, 0, cld)}}).Send();
    TexturedSprite(0, 0, 1, 1, 0, 0, 1, 1);
    return Pixel(0, 0) & 0xFF;
  };
  EXPECT_EQ(draw(0x2000, 1), 0x11u);
  EXPECT_EQ(draw(0x2100, 0), 0x11u);  // CLD 0 keeps the buffer
  EXPECT_EQ(draw(0x2100, 2), 0x22u);  // loads and records CBP0
  EXPECT_EQ(draw(0x2000, 1), 0x11u);
  EXPECT_EQ(draw(0x2100, 4), 0x11u);  // same as CBP0: no load
  EXPECT_EQ(draw(0x2000, 4), 0x11u);  // differs: loads (0x2000 again)
  EXPECT_EQ(draw(0x2100, 5), 0x22u);  // CBP1 was 0: loads
}

TEST_F(GsTest, TextureFunctionsModulateAndHighlight) {
  struct Case {
    int tfx;
    bool tcc;
    uint32_t expect;
  } cases[] = {{0, true, 0x20304050u},   // (Cf * Ct) >> 7 with Cf = 0x40 halves the texel
               {0, false, 0x40304050u},  // alpha stays the vertex's
               {2, true, 0x80708090u},   // + Af
               {3, true, 0x40708090u}};
  for (const Case& c : cases) {
    SetUp();
    SetupFrame();
    Upload(0x1000, 1, PSMCT32, 0, 0, 1, 1, {0x406080A0u});
    Packet().Ad({{TEX0_1, Tex0(0x1000, 1, PSMCT32, 0, 0, c.tcc, c.tfx)}}).Send();
    Packet()
        .Ad({{PRIM, uint64_t(kSprite | kTme | kFst)},
             {RGBAQ, Rgbaq(0x40, 0x40, 0x40, 0x40)},
             {UV, 0},
             {XYZ2, Xyz(0, 0, 0)},
             {UV, Uv(16, 16)},
             {XYZ2, Xyz(1, 1, 0)}})
        .Send();
    EXPECT_EQ(Pixel(0, 0), c.expect) << "tfx " << c.tfx;
  }
}

// The four CLAMP modes on a 4-texel-wide texture sampled from u = -2 to 10.
TEST_F(GsTest, ClampModes) {
  struct Case {
    uint64_t clamp;
    int expect[12];
  } cases[] = {
      {0, {2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},                           // REPEAT
      {1, {0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3}},                           // CLAMP
      {2 | (1ull << 4) | (2ull << 14), {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},  // REGION_CLAMP 1..2
      {3 | (1ull << 4) | (2ull << 14), {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3}},  // REGION_REPEAT (u & 1) | 2
  };
  for (const auto& c : cases) {
    SetUp();
    SetupFrame();
    Upload(0x1000, 1, PSMCT32, 0, 0, 4, 1, {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u});
    Packet().Ad({{TEX0_1, Tex0(0x1000, 1, PSMCT32, 2, 0, true, 1)}, {CLAMP_1, c.clamp}}).Send();
    Packet()
        .Ad({{PRIM, uint64_t(kSprite | kTme)},
             {RGBAQ, Rgbaq(128, 128, 128, 128)},
             {ST, 0xBF000000ull},  // s = -0.5 (u = -2 on a 4-wide texture), t = 0
             {XYZ2, Xyz(0, 0, 0)},
             {ST, 0x40200000ull},  // s = 2.5 (u = 10)
             {XYZ2, Xyz(12, 1, 0)}})
        .Send();
    for (int x = 0; x < 12; ++x) EXPECT_EQ(static_cast<int>(Pixel(x, 0) & 0xFF), c.expect[x]) << "clamp " << c.clamp << " x " << x;
  }
}

TEST_F(GsTest, BilinearFilterBlendsNeighbours) {
  SetupFrame();
  Upload(0x1000, 1, PSMCT32, 0, 0, 2, 1, {0x80000000u, 0x800000C8u});
  Packet().Ad({{TEX0_1, Tex0(0x1000, 1, PSMCT32, 1, 0, true, 1)}, {TEX1_1, (1ull << 5) | (1ull << 6)}, {CLAMP_1, 1}}).Send();
  // Pixel x samples u = x/4 + 0.5/4... from u 0.5 to 1.5 over 4 pixels: texel centres at 0.5 and 1.5.
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | kTme | kFst)},
           {RGBAQ, Rgbaq(128, 128, 128, 128)},
           {UV, Uv(8, 0)},
           {XYZ2, Xyz(0, 0, 0)},
           {UV, Uv(24, 16)},
           {XYZ2, Xyz(4, 1, 0)}})
      .Send();
  EXPECT_EQ(Pixel(0, 0) & 0xFF, 0u);
  EXPECT_NEAR(static_cast<int>(Pixel(2, 0) & 0xFF), 100, 1);
  EXPECT_NEAR(static_cast<int>(Pixel(3, 0) & 0xFF), 150, 1);
}

// Mipmaps: with LCM the level comes from K; the level's texture is at MIPTBP1.
TEST_F(GsTest, MipmapLevelFromFixedLod) {
  SetupFrame();
  Upload(0x1000, 1, PSMCT32, 0, 0, 8, 8, std::vector<uint32_t>(64, 0x80000011u));
  Upload(0x1100, 1, PSMCT32, 0, 0, 4, 4, std::vector<uint32_t>(16, 0x80000022u));
  uint64_t tex1 = 1 | (1ull << 2) | (2ull << 6) | (uint64_t(16) << 32);  // LCM, MXL 1, NEAREST_MIPMAP_NEAREST, K = 1.0
  Packet()
      .Ad({{TEX0_1, Tex0(0x1000, 1, PSMCT32, 3, 3, true, 1)}, {TEX1_1, tex1}, {MIPTBP1_1, 0x1100 | (1ull << 14)}})
      .Send();
  TexturedSprite(0, 0, 8, 8, 0, 0, 8, 8);
  EXPECT_EQ(Pixel(3, 3) & 0xFF, 0x22u);
  Packet().Ad({{TEX1_1, 1 | (1ull << 2) | (2ull << 6)}}).Send();  // K = 0: level 0
  TexturedSprite(0, 0, 8, 8, 0, 0, 8, 8);
  EXPECT_EQ(Pixel(3, 3) & 0xFF, 0x11u);
}

// Perspective: S/T/Q interpolate and divide per pixel.
TEST_F(GsTest, StqTexturingDividesByQ) {
  SetupFrame();
  std::vector<uint32_t> tex(16);
  for (int i = 0; i < 16; ++i) tex[i] = 0x80000000u | static_cast<uint32_t>(i);
  Upload(0x1000, 1, PSMCT32, 0, 0, 16, 1, tex);
  Packet().Ad({{TEX0_1, Tex0(0x1000, 1, PSMCT32, 4, 0, true, 1)}}).Send();
  auto st = [](float s, float t) { return FloatBits(s) | (FloatBits(t) << 32); };
  auto rgbaq = [](float q) { return 0x80808080ull | (FloatBits(q) << 32); };
  // Both vertices at Q = 2 with S doubled: the same texels as Q = 1.
  Packet()
      .Ad({{PRIM, uint64_t(kSprite | kTme)},
           {ST, st(0.0f, 0.0f)},
           {RGBAQ, rgbaq(2.0f)},
           {XYZ2, Xyz(0, 0, 0)},
           {ST, st(2.0f, 0.0f)},
           {RGBAQ, rgbaq(2.0f)},
           {XYZ2, Xyz(16, 1, 0)}})
      .Send();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(x, 0) & 0xFF, static_cast<uint32_t>(x));
}

}  // namespace
}  // namespace console::gs::test

namespace console::gs::test {
namespace {

// The specialised span loops and the general pixel pipeline agree: the same
// textured, depth-tested triangles drawn once plainly and once with a
// destination alpha test that always passes (which takes the general path).
TEST_F(GsTest, FastAndGeneralPathsAgree) {
  for (uint32_t psm : {PSMCT32, PSMCT16, PSMT8, PSMT4}) {
    SetUp();
    auto tex = MakeTexture(psm, 64, 64);
    Upload(0x1000, 2, psm, 0, 0, 64, 64, tex);
    std::vector<uint32_t> clut(256);
    for (int i = 0; i < 256; ++i) clut[i] = 0x80000000u | static_cast<uint32_t>(i * 0x00010307);
    Upload(0x2000, 1, PSMCT32, 0, 0, 16, 16, clut);
    for (int pass = 0; pass < 2; ++pass) {
      uint32_t fbp = pass == 0 ? 0 : 100;
      Packet()
          .Ad({{FRAME_1, Frame(fbp, 4, PSMCT32)},
               {ZBUF_1, Zbuf(300 + fbp, PSMZ24, false)},
               {SCISSOR_1, Scissor(0, 255, 0, 255)},
               {TEST_1, TestReg(true, 2) | (pass == 1 ? (1ull << 14) : 0)},
               {TEX0_1, Tex0(0x1000, 2, psm, 6, 6, true, 0, 0x2000, PSMCT32, 0, 1)},
               {CLAMP_1, 0}})
          .Send();
      Packet()
          .Ad({{PRIM, uint64_t(kTri | kTme | kFst | kIip)},
               {RGBAQ, Rgbaq(0x80, 0x40, 0x80, 0x80)},
               {UV, Uv(0, 0)},
               {XYZ2, Xyz(0, 0, 1000)},
               {RGBAQ, Rgbaq(0x80, 0x80, 0x20, 0x80)},
               {UV, Uv(200 * 16, 0)},
               {XYZ2, Xyz(200, 0, 5000)},
               {UV, Uv(0, 150 * 16)},
               {XYZ2, Xyz(0, 150, 3000)},
               {UV, Uv(200 * 16, 150 * 16)},
               {XYZ2, Xyz(200, 150, 100)}})  // a second triangle over the first: depth decides
          .Send();
    }
    int diff = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 210; ++x) {
        // Gouraud colours step in fixed point on one path and in floats on
        // the other: a colour may differ by one, two after modulation.
        uint32_t a = ReadPixel(0, 4, PSMCT32, x, y), b = ReadPixel(100 * 32, 4, PSMCT32, x, y);
        bool same = true;
        for (int sh = 0; sh < 32; sh += 8) same = same && std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)) <= 2;
        if (!same && diff++ < 5) ADD_FAILURE() << x << "," << y << " " << std::hex << a << " " << b;
      }
    EXPECT_EQ(diff, 0) << "psm " << psm;
    EXPECT_NE(ReadPixel(0, 4, PSMCT32, 100, 50), 0u);
  }
}

}  // namespace
}  // namespace console::gs::test

namespace console::gs::test {
namespace {

// The span loops that work on 4 pixels at a time give the same bits as the
// ones that work pixel by pixel, in each state they serve: frame and depth
// formats, depth tests and masks, texture formats, functions and wrapping,
// perspective, blending forms, PABE, COLCLAMP, FBA and frame masks. Local
// memory starts as noise, so depth tests pass and fail and blending reads
// varied colours; triangles of every size start at every alignment.
class GsSpanLoopTest : public GsTest {
 protected:
  // Draws each case with `usePath(false)` and `usePath(true)` and expects
  // local memory to end up the same; leaves `usePath(true)`.
  void ExpectLoopsAgree(void (*usePath)(bool));
};

void GsSpanLoopTest::ExpectLoopsAgree(void (*usePath)(bool)) {
  struct Case {
    uint32_t fpsm, zpsm;
    int ztst;  // 0: depth test off
    bool zmsk;
    uint32_t tpsm;  // ~0u: untextured
    int tfx;
    bool tcc, stq;
    int wrap;  // CLAMP WMS/WMT
    bool abe;
    uint64_t alpha;
    bool pabe, colclamp, fba;
    uint32_t fbmsk;
  } cases[] = {
      {PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, false, 0, false, 0, false, true, false, 0},
      {PSMCT32, PSMZ24, 3, false, PSMCT32, 0, false, false, 0, false, 0, false, true, false, 0},
      {PSMCT24, PSMZ32, 1, false, PSMCT24, 1, true, false, 1, false, 0, false, true, false, 0},
      {PSMCT32, PSMZ32, 2, true, PSMCT16, 2, true, true, 0, false, 0, false, true, true, 0},
      {PSMCT32, PSMZ24, 2, false, PSMT8, 3, true, false, 3, false, 0, false, true, false, 0x00FF00FF},
      {PSMCT32, PSMZ32, 0, false, PSMT4, 0, true, true, 2, false, 0, false, true, false, 0},
      {PSMCT32, PSMZ32, 2, false, PSMCT32, 0, true, false, 0, true, Alpha(0, 1, 0, 1, 0), false, true, false, 0},
      {PSMCT32, PSMZ32, 3, false, PSMCT32, 1, true, true, 0, true, Alpha(0, 2, 2, 1, 0x90), true, true, false, 0},
      {PSMCT24, PSMZ24, 2, false, PSMCT16, 0, false, false, 1, true, Alpha(1, 0, 1, 2, 0), false, false, true, 0},
      {PSMCT32, PSMZ32, 1, false, ~0u, 0, false, false, 0, true, Alpha(2, 1, 0, 0, 0), true, false, false, 0xF0000000},
      {PSMCT32, PSMZ32, 0, false, ~0u, 0, false, false, 0, false, 0, false, true, true, 0},
      {PSMCT32, PSMZ32, 2, false, PSMCT32, 2, false, false, 0, true, Alpha(0, 1, 1, 1, 0), false, true, false, 0},
      {PSMCT32, PSMZ24, 2, false, PSMCT32, 0, true, true, 0, false, 0, false, true, false, 0},
      {PSMCT32, PSMZ32, 2, false, PSMT8, 0, true, true, 0, false, 0, false, true, false, 0},
      {PSMCT24, PSMZ32, 2, false, PSMCT32, 0, true, true, 0, true, Alpha(0, 1, 0, 1, 0), true, false, false, 0},
      {PSMCT32, PSMZ32, 2, false, PSMCT24, 0, true, false, 0, false, 0, false, true, false, 0},
      // Perspective 32 and 24-bit texels through each wrap mode.
      {PSMCT32, PSMZ32, 3, false, PSMCT24, 0, true, true, 3, false, 0, false, true, false, 0},
      {PSMCT32, PSMZ24, 1, false, PSMCT32, 0, true, true, 1, true, Alpha(0, 1, 0, 1, 0), false, true, false, 0},
      {PSMCT32, PSMZ32, 0, false, PSMCT32, 0, false, true, 2, false, 0, false, true, true, 0x0000FF00},
  };
  std::vector<uint8_t> images[2];
  int index = 0;
  for (const Case& c : cases) {
    for (int pass = 0; pass < 2; ++pass) {
      usePath(pass == 1);
      SetUp();
      uint32_t seed = FillNoise(LocalMemory(), 12345);
      auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
      if (c.tpsm != ~0u) {
        Upload(0x1000, 2, c.tpsm, 0, 0, 64, 64, MakeTexture(c.tpsm, 64, 64));
        std::vector<uint32_t> clut(256);
        for (int i = 0; i < 256; ++i) clut[i] = static_cast<uint32_t>(i) * 0x01030507u ^ 0x5A000000u;
        Upload(0x2000, 1, PSMCT32, 0, 0, 16, 16, clut);
      }
      Packet()
          .Target(Frame(0, 4, c.fpsm, c.fbmsk), Zbuf(300, c.zpsm, c.zmsk), Scissor(3, 250, 0, 255),
                  TestReg(c.ztst != 0, c.ztst))
          .Ad({{TEX0_1, Tex0(0x1000, 2, c.tpsm == ~0u ? uint32_t{PSMCT32} : c.tpsm, 6, 6, c.tcc, c.tfx, 0x2000, PSMCT32, 0, 1)},
               {TEX1_1, 0},
               {CLAMP_1, uint64_t(c.wrap) | (uint64_t(c.wrap) << 2) | (5ull << 4) | (40ull << 14) | (7ull << 24) |
                             (50ull << 34)},
               {TEXA, 0x30 | (0xA0ull << 32) | (1ull << 15)},
               {ALPHA_1, c.alpha},
               {PABE, c.pabe},
               {COLCLAMP, c.colclamp},
               {FBA_1, c.fba}})
          .Send();
      int prim = kTri | kIip | (c.tpsm != ~0u ? kTme : 0) | (c.stq ? 0 : kFst) | (c.abe ? kAbe : 0);
      for (int tri = 0; tri < 24; ++tri) {
        // Every fourth triangle a thin sliver; depth spans the whole range,
        // and every fifth triangle is level (one depth, in range or, on a
        // 24-bit buffer, clamped).
        int size = tri % 4 == 0 ? 6 : 120;
        const uint32_t level = next();
        Packet p;
        p.Ad({{PRIM, uint64_t(prim)}});
        for (int v = 0; v < 3; ++v) {
          uint64_t x = next() % (size * 16) + (tri * 9 % 130) * 16, y = next() % (size * 16) + (tri * 7 % 130) * 16;
          uint64_t z = c.zpsm == PSMZ24 && tri % 3 == 0 ? 0xFFFFFFFFull - next() % 0x1000000 : next();
          if (tri % 5 == 0) z = level;
          float q = 0.5f + static_cast<float>(next() % 1000) / 700.0f;
          p.Ad({{RGBAQ, (next() & 0xFFFFFFFFull) | (FloatBits(c.stq ? q : 1.0f) << 32)},
                {ST, FloatBits(static_cast<float>(next() % 300) / 100.0f * q) |
                         (FloatBits(static_cast<float>(next() % 300) / 100.0f * q) << 32)},
                {UV, Uv(static_cast<int>(next() % 2000), static_cast<int>(next() % 2000))},
                {XYZ2, x | (y << 16) | (z << 32)}});
        }
        p.Send();
      }
      // A sprite too: flat depth and colour, UV stepping across it.
      Packet()
          .Ad({{PRIM, uint64_t(kSprite | (prim & ~7))},
               {UV, Uv(8, 24)},
               {XYZ2, Xyz(5, 200, 0x12345678)},
               {RGBAQ, 0x90407020ull | (FloatBits(1.0f) << 32)},
               {UV, Uv(1000, 900)},
               {XYZ2, Xyz(243, 253, 0x12345678)}})
          .Send();
      // Texels copied one to a pixel (U steps one texel a pixel, V not along
      // a row), from each of the 8 places of U in the texture's groups of 8,
      // as sprites and as triangles, across the texture's wrap.
      for (int shift = 0; shift < 8; ++shift) {
        const int x = 4 + 30 * shift, y = 10 + 28 * shift, u = 40 + shift;
        Packet()
            .Ad({{PRIM, uint64_t(kSprite | (prim & ~(7 | kIip)) | kFst)},
                 {UV, Uv(u * 16, 5 * 16)},
                 {XYZ2, Xyz(x, y, 0x7000000 + shift)},
                 {UV, Uv((u + 29) * 16, 30 * 16)},
                 {XYZ2, Xyz(x + 29, y + 25, 0x7000000 + shift)}})
            .Send();
        Packet p;
        p.Ad({{PRIM, uint64_t(kTri | (prim & ~(7 | kIip)) | kFst)}});
        for (int v = 0; v < 3; ++v) {
          const int vx = (v == 1 ? 60 : 0) + 3 * shift, vy = 240 - (v == 2 ? 50 : 0) - 20 * shift;
          p.Ad({{UV, Uv((vx + u) * 16, 7 * 16)}, {XYZ2, Xyz(vx, vy, 0x6000000 + (next() & 0xFFFF))}});
        }
        p.Send();
      }
      // Texels copied one to a pixel down the rows too, so that rows 2n and
      // 2n + 1 read texel rows that lie side by side as theirs do: U lined up
      // with 4-pixel tiles (even shifts) or not, the first row even or odd,
      // across the texture's wrap; sprites and triangles.
      for (int shift = 0; shift < 8; ++shift) {
        const int x = 6 + 30 * shift, y = 12 + 28 * shift + shift % 2, u = x + 36 + shift % 2, v = 2 + shift + shift % 2;
        Packet()
            .Ad({{PRIM, uint64_t(kSprite | (prim & ~(7 | kIip)) | kFst)},
                 {UV, Uv(u * 16, v * 16)},
                 {XYZ2, Xyz(x, y, 0x7100000 + shift)},
                 {UV, Uv((u + 27) * 16, (v + 21) * 16)},
                 {XYZ2, Xyz(x + 27, y + 21, 0x7100000 + shift)}})
            .Send();
        Packet p;
        p.Ad({{PRIM, uint64_t(kTri | (prim & ~(7 | kIip)) | kFst)}});
        for (int k = 0; k < 3; ++k) {
          const int vx = (k == 1 ? 50 : 0) + 29 * shift, vy = 236 - (k == 2 ? 40 : 0) - 25 * shift;
          p.Ad({{UV, Uv((vx + 36 + 3 * (shift % 2)) * 16, (vy + 2 * shift) * 16)},
                {XYZ2, Xyz(vx, vy, 0x6100000 + (next() & 0xFFFF))}});
        }
        p.Send();
      }
      images[pass] = LocalMemoryCopy();
    }
    usePath(true);
    const size_t at = FirstDifference(images[0], images[1]);
    EXPECT_EQ(at, kLocalBytes) << "case " << index << ": first difference at byte " << at;
    ++index;
  }
}

TEST_F(GsSpanLoopTest, VectorAndScalarSpansAgreeBitForBit) { ExpectLoopsAgree(SetVectorSpans); }

// The 8-pixel loops (AVX2) give the same bits as the 4-pixel ones (SSE2) in
// the same states; spans long enough for them start at every alignment.
TEST_F(GsSpanLoopTest, WideAndFourPixelSpansAgreeBitForBit) {
  if (!HostHasWideSpans()) GTEST_SKIP() << "the host has no AVX2";
  ExpectLoopsAgree(SetWideSpans);
}

}  // namespace
}  // namespace console::gs::test

namespace console::gs::test {
namespace {

// S, T and Q that are NaN, infinite, huge or tiny, triangles so thin that
// their gradients are huge, and coordinates at the ends of their range draw
// with every conversion defined (the sanitizer build checks the float to
// integer ones): texture coordinates are held within +-2^30 texels, so each
// pixel drawn takes a texel of the texture through its wrap mode, colours and
// depths are clamped, and nothing lands outside the primitive. Each draw runs
// through the 4-pixel spans, the pixel-by-pixel spans, the general pipeline,
// nearest mipmapping (level from Q) and bilinear filtering.
TEST_F(GsTest, NonFiniteAndHugeAttributesDrawOnlyTexels) {
  const float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  const float values[8] = {kNan, kInf, -kInf, 1e30f, -1e30f, 1e-30f, 1e-40f, 0.0f};
  auto st = [&](float s, float t) { return FloatBits(s) | (FloatBits(t) << 32); };
  auto rgbaq = [&](float q) { return 0x80808080ull | (FloatBits(q) << 32); };
  const auto tex = MakeTexture(PSMCT32, 16, 16);
  const std::set<uint32_t> texels(tex.begin(), tex.end());
  const uint64_t kMarker = 0x12345678;  // no texel: alpha 0x12
  enum Path { kVector, kScalar, kGeneral, kMip, kLinear, kPaths };
  for (int path = 0; path < kPaths; ++path) {
    SCOPED_TRACE(path);
    SetVectorSpans(path != kScalar);
    // Fills the 256 x 256 frame with the marker, then lets `draw` run in the
    // path's state; true when each pixel is the marker where `inside` says
    // nothing may be drawn, and the marker or a texel elsewhere (filtered:
    // the texels' alpha, 0x80 or 0x81).
    auto check = [&](auto draw, auto inside) {
      SetUp();
      Upload(0x1000, 1, PSMCT32, 0, 0, 16, 16, tex);
      Packet()
          .Ad({{FRAME_1, Frame(0, 4, PSMCT32)},
               {ZBUF_1, Zbuf(300, PSMZ32, false)},
               {SCISSOR_1, Scissor(0, 255, 0, 255)},
               {XYOFFSET_1, 0},
               {PRMODECONT, 1},
               {TEST_1, TestReg(false, 1)}})
          .Send();
      Sprite(0, 0, 256, 256, kMarker);
      uint64_t tex1 = path == kMip ? (1ull << 2) | (2ull << 6) : path == kLinear ? (1ull << 5) | (1ull << 6) : 0;
      Packet()
          .Ad({{TEST_1, TestReg(true, 2) | (path == kGeneral ? 1ull << 14 : 0)},  // DATE passes on the marker
               {TEX0_1, Tex0(0x1000, 1, PSMCT32, 4, 4, true, 1)},
               {TEX1_1, tex1},
               {MIPTBP1_1, 0x1000 | (1ull << 14)}})  // level 1: the same texels
          .Send();
      draw();
      int bad = 0;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          uint32_t p = ReadPixel(0, 4, PSMCT32, x, y);
          bool ok = p == kMarker || (inside(x, y) && (path == kLinear ? (p >> 25) == 0x40 : texels.count(p) == 1));
          if (!ok && bad++ < 3) ADD_FAILURE() << x << "," << y << ": " << std::hex << p;
        }
      return bad == 0;
    };

    // A 32 x 32 cell per pair of values, wrap modes in turn; the vertices mix
    // the values with ordinary ones, so gradients are non-finite too.
    EXPECT_TRUE(check(
        [&] {
          for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
              int x = 32 * i, y = 32 * j;
              uint64_t wrap = uint64_t((i + j) % 4);
              Packet()
                  .Ad({{CLAMP_1, wrap | (wrap << 2) | (3ull << 4) | (9ull << 14) | (3ull << 24) | (9ull << 34)},
                       {PRIM, uint64_t(kTri | kTme)},
                       {ST, st(values[i], values[j])},
                       {RGBAQ, rgbaq(values[j])},
                       {XYZ2, Xyz(x, y, 0xFFFFFFFFu)},
                       {ST, st(1.0f, values[i])},
                       {RGBAQ, rgbaq(1.0f)},
                       {XYZ2, Xyz(x + 30, y, 0)},
                       {ST, st(values[j], 0.5f)},
                       {RGBAQ, rgbaq(values[i])},
                       {XYZ2, Xyz(x, y + 30, 7)},
                       // A sprite in the cell's corner with the same values.
                       {PRIM, uint64_t(kSprite | kTme)},
                       {ST, st(values[i], values[j])},
                       {RGBAQ, rgbaq(values[j])},
                       {XYZ2, Xyz(x + 24, y + 24, 0)},
                       {ST, st(values[j], values[i])},
                       {XYZ2, Xyz(x + 31, y + 31, 0)}})
                  .Send();
            }
        },
        [](int x, int y) { return true; }));

    // Triangles one 16th of a pixel wide: attributes change by the whole
    // range across them. Left edges on columns 40 and 80 are drawn, one pixel
    // per row; a line and a point with non-finite coordinates on row 250.
    EXPECT_TRUE(check(
        [&] {
          for (int k = 0; k < 2; ++k) {
            int32_t x = (40 + 40 * k) * 16;
            Packet()
                .Ad({{PRIM, uint64_t(kTri | kTme | kIip)},
                     {ST, st(0.0f, 0.0f)},
                     {RGBAQ, rgbaq(1.0f)},
                     {XYZ2, uint64_t(x) | (0xFFFFFFFFull << 32)},
                     {ST, st(k ? 1e30f : kNan, 1.0f)},
                     {RGBAQ, 0xFF00FF00ull | (FloatBits(k ? 1e-30f : 1.0f) << 32)},
                     {XYZ2, uint64_t(x) | (uint64_t(100 * 16) << 16)},
                     {ST, st(-1e30f, kInf)},
                     {RGBAQ, rgbaq(1.0f)},
                     {XYZ2, uint64_t(x + 1) | (uint64_t(50 * 16) << 16) | (0xFFFFFFFFull << 32)}})
                .Send();
          }
          Packet()
              .Ad({{PRIM, uint64_t(kLine | kTme)},
                   {ST, st(kNan, 1e30f)},
                   {RGBAQ, rgbaq(kInf)},
                   {XYZ2, Xyz(10, 250, 0)},
                   {ST, st(-kInf, 0.0f)},
                   {RGBAQ, rgbaq(0.0f)},
                   {XYZ2, Xyz(100, 250, 0xFFFFFFFFu)},
                   {PRIM, uint64_t(kPoint | kTme)},
                   {ST, st(kNan, kNan)},
                   {RGBAQ, rgbaq(kNan)},
                   {XYZ2, Xyz(200, 250, 0)}})
              .Send();
        },
        [](int x, int y) { return ((x == 40 || x == 80) && y < 100) || (y == 250 && ((x >= 10 && x < 100) || x == 200)); }));
    for (auto [x, y] : {std::pair{40, 10}, {80, 60}, {50, 250}, {200, 250}})
      EXPECT_NE(ReadPixel(0, 4, PSMCT32, x, y), kMarker) << x << "," << y;

    // Coordinates at the ends of their range, the window offset taking them
    // far negative, depth at its maximum: the scissor keeps what is drawn.
    EXPECT_TRUE(check(
        [&] {
          Packet()
              .Ad({{XYOFFSET_1, 0x4000 | (0x4000ull << 32)},
                   {PRIM, uint64_t(kTri | kTme)},
                   {ST, st(1e30f, -1e30f)},
                   {RGBAQ, rgbaq(1e-40f)},
                   {XYZ2, 0xFFFFFFFF00000000ull},
                   {ST, st(kInf, kNan)},
                   {XYZ2, 0xFFFFFFFF0000FFFFull},
                   {ST, st(0.5f, 0.5f)},
                   {RGBAQ, rgbaq(1.0f)},
                   {XYZ2, 0xFFFFFFFFFFFF0000ull}})
              .Send();
        },
        [](int x, int y) { return true; }));
    EXPECT_NE(ReadPixel(0, 4, PSMCT32, 128, 128), kMarker);
  }
  SetVectorSpans(true);
}

// --no-draw: primitives count but draw nothing, while image transfers
// still land and the drawing registers still take effect once drawing is
// back.
TEST_F(GsTest, WithoutDrawingPrimitivesCountAndTransfersStillLand) {
  struct NoDraw {
    const Settings saved = GetSettings();
    NoDraw() {
      Settings s = saved;
      s.noDraw = true;
      SetSettings(s);
    }
    ~NoDraw() { SetSettings(saved); }
  };
  auto noDraw = std::make_unique<NoDraw>();
  SetupFrame();
  const uint64_t prims = GetStats().prims;
  Sprite(0, 0, 16, 16, Rgbaq(0x10, 0x20, 0x30, 0x80));
  Sprite(4, 4, 8, 8, Rgbaq(0x40, 0x50, 0x60, 0x80));
  EXPECT_EQ(GetStats().prims, prims + 2);
  EXPECT_EQ(CountLit(32, 32), 0);
  Upload(0, 10, PSMCT32, 20, 20, 2, 1, {0x11223344, 0x55667788});
  EXPECT_EQ(Pixel(20, 20), 0x11223344u);
  EXPECT_EQ(Pixel(21, 20), 0x55667788u);
  noDraw.reset();
  // Drawing again, the colour written while nothing was drawn is the one
  // the next sprite takes.
  Packet().Ad({{PRIM, uint64_t(kSprite)}, {XYZ2, Xyz(0, 0, 0)}, {XYZ2, Xyz(16, 16, 0)}}).Send();
  EXPECT_EQ(Pixel(3, 3), 0x80605040u);
}

}  // namespace
}  // namespace console::gs::test
