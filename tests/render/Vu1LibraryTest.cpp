// The VU1 resident library: the strip output's culling and conversion, the
// clipper's fans, point lights, distance fade and irradiance, run on the
// host VU1's data memory with their packets kicked into the GS, where the
// drawn pixels show what reached it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/device/Vu1Library.h"
#include "render/models/Vu1Lighting.h"

namespace {

namespace cvu1 = console::vu1;
namespace gs = console::gs;

constexpr uint32_t kB = 26;         // the rigid programs' first input buffer
constexpr uint32_t kO = kB + 217;   // and their output packet
constexpr float kFog = 200.0f;      // fog offset; fog scale 0
constexpr uint32_t kColour[4] = {0x40, 0x80, 0xC0, 0x80};

float* F(uint32_t qw) { return cvu1::Context().Floats(qw); }
uint32_t* W(uint32_t qw) { return cvu1::Context().Words(qw); }
void SetQ(uint32_t qw, float x, float y, float z, float w) {
  float v[4] = {x, y, z, w};
  std::memcpy(F(qw), v, sizeof v);
}

struct Vertex {
  float pos[4];
  float tex[3] = {0, 0, 1};
  bool winding = true;
  bool restart = false;
  uint32_t rgba[4] = {kColour[0], kColour[1], kColour[2], kColour[3]};
};

// Screen (320, 224) at clip (0, 0); 100 pixels per clip unit.
class Vu1LibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    console::dma::ResetDmac();
    cvu1::PowerOn();
    gs::Reset();
    std::memset(gs::LocalMemory(), 0, gs::kLocalBytes);
    for (int p = 1; p <= 3; ++p) gs::GifResetPath(p);
    gs::WriteReg(gs::FRAME_1, 10ull << 16);  // page 0, width 640, 32-bit
    gs::WriteReg(gs::ZBUF_1, 300 | (1ull << 32));
    gs::WriteReg(gs::SCISSOR_1, 639ull << 16 | 447ull << 48);
    gs::WriteReg(gs::XYOFFSET_1, 0);
    gs::WriteReg(gs::TEST_1, 1ull << 17);
    gs::WriteReg(gs::PRMODECONT, 1);
    SetQ(vu1mem::kScreenScale, 100, 100, 1000, 0);
    SetQ(vu1mem::kScreenOffset, 320, 224, 2000, kFog);
    SetQ(vu1mem::kProjectionReciprocals, 1, 1, 1, 1);
    SetQ(vu1mem::kProjectionMatrix + 3, 0, 0, -5, 0);  // eye at z = -5 in clip space
  }

  // The batch as a program leaves it: input positions, texture values and
  // flags, output ST, RGBAQ and screen floats. Gives the batch tag.
  Vu1StripBatch Batch(const std::vector<Vertex>& v, uint32_t flags) {
    gs::GifTag tag;
    tag.nloop = static_cast<uint32_t>(v.size());
    tag.eop = true;
    tag.pre = true;
    tag.prim = 4;  // triangle strip
    tag.nreg = 3;
    tag.regs = gs::kGifSt | gs::kGifRgbaq << 4 | gs::kGifXyzf2 << 8;
    Vu1StripBatch b;
    b.input = kB;
    b.output = kO;
    b.flags = flags;
    gs::EncodeGifTag(tag, b.gifTag);
    std::memcpy(W(kB), b.gifTag, 16);
    W(kB)[3] = flags;
    for (uint32_t k = 0; k < v.size(); ++k) {
      const Vertex& x = v[k];
      std::memcpy(F(kB + 1 + 3 * k), x.pos, 16);
      SetQ(kB + 2 + 3 * k, x.tex[0], x.tex[1], x.tex[2], 0);
      uint32_t third[4] = {0, x.winding ? 1u : 0u, x.restart ? 1u : 0u, 0};
      std::memcpy(W(kB + 3 + 3 * k), third, 16);
      float r = 1.0f / x.pos[3];
      SetQ(kO + 1 + 3 * k, x.tex[0] * r, x.tex[1] * r, x.tex[2] * r, 0);
      std::memcpy(W(kO + 2 + 3 * k), x.rgba, 16);
      SetQ(kO + 3 + 3 * k, 320 + 100 * x.pos[0] * r, 224 + 100 * x.pos[1] * r, 2000 + 1000 * x.pos[2] * r, kFog);
      b.clipUnion |= Vu1ClipCode(x.pos);
    }
    return b;
  }
  static uint32_t Pixel(int x, int y) { return gs::ReadPixel(0, 10, gs::PSMCT32, x, y); }
  static uint32_t Drawn() { return kColour[0] | kColour[1] << 8 | kColour[2] << 16 | kColour[3] << 24; }
};

// Screen (320, 224), (370, 224), (320, 274): negative screen cross product.
const std::vector<Vertex> kInside = {{{0, 0, 0, 1}}, {{0.5f, 0, 0, 1}}, {{0, 0.5f, 0, 1}}};

TEST_F(Vu1LibraryTest, StripOutputCullsByFacingAndRestartBits) {
  struct Case {
    uint32_t flags;
    bool winding;
    bool restart;
    bool drawn;
    uint32_t fWord;  // F word of the third vertex: F = 200 in bits 4-11, ADC in bit 15
  };
  const Case cases[] = {
      {0, true, false, true, 0x0C80},
      {0, false, false, false, 0xFFFF8C80},  // single-sided, not drawn: F - 2048
      {vu1flag::kReversedFacing, true, false, false, 0xFFFF8C80},
      {vu1flag::kReversedFacing, false, false, true, 0x0C80},
      {vu1flag::kDoubleSided, false, false, true, 0x0C80},
      {vu1flag::kDoubleSided, true, false, true, 0x0C80},
      {0, true, true, false, 0xFFFF8C80},
      {vu1flag::kDoubleSided, true, true, false, 0x8C80},  // double-sided, not drawn: F + 2048
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " winding " << c.winding << " restart " << c.restart);
    SetUp();
    std::vector<Vertex> v = kInside;
    v[2].winding = c.winding;
    v[2].restart = c.restart;
    Vu1StripBatch b = Batch(v, c.flags);
    ASSERT_EQ(b.clipUnion, 0u);
    Vu1StripOutput(cvu1::Context(), b);
    EXPECT_EQ(W(kO + 9)[3], c.fWord);
    EXPECT_EQ(W(kO + 3)[3], 0x0C80u);  // the first two vertices never carry ADC
    EXPECT_EQ(Pixel(330, 235), c.drawn ? Drawn() : 0u);
    EXPECT_EQ(std::memcmp(W(kO), b.gifTag, 16), 0);
    EXPECT_TRUE(gs::GifPathIdle(gs::kPath1));
  }
}

TEST_F(Vu1LibraryTest, StripOutputConvertsScreenValuesToFixedPoint) {
  std::vector<Vertex> v = kInside;
  v[1].pos[0] = 0.50390625f;  // X = 370.390625: 12.4 fixed point 5926 (truncated)
  Vu1StripBatch b = Batch(v, 0);
  F(kO + 6)[3] = 255.0f;
  Vu1StripOutput(cvu1::Context(), b);
  EXPECT_EQ(W(kO + 6)[0], 5926u);
  EXPECT_EQ(W(kO + 6)[1], 224u * 16);
  EXPECT_EQ(W(kO + 6)[2], 2000u * 16);  // Z in bits 4-27
  EXPECT_EQ(W(kO + 6)[3], 255u << 4);
  EXPECT_EQ(W(kO + 3)[0], 320u * 16);

  // F = 255 keeps 255 in bits 4-11 when ADC is added either way.
  for (uint32_t flags : {0u, vu1flag::kDoubleSided}) {
    SetUp();
    std::vector<Vertex> culled = kInside;
    culled[2].restart = true;
    Vu1StripBatch c = Batch(culled, flags);
    F(kO + 9)[3] = 255.0f;
    Vu1StripOutput(cvu1::Context(), c);
    EXPECT_EQ((W(kO + 9)[3] >> 4) & 0xFF, 255u) << flags;
    EXPECT_EQ(W(kO + 9)[3] & 0x8000u, 0x8000u) << flags;
  }
}

TEST(Vu1Conversion, TruncatesAndSaturatesAsTheVectorUnit) {
  struct Case {
    float in;
    int32_t fixed4;
  };
  const Case cases[] = {
      {370.390625f, 5926}, {-1.03125f, -16}, {0.0f, 0}, {1e20f, std::numeric_limits<int32_t>::max()},
      {-1e20f, std::numeric_limits<int32_t>::min()}, {std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Vu1Ftoi4(c.in), c.fixed4) << c.in;
  EXPECT_EQ(Vu1Ftoi0(127.99f), 127);
}

TEST(Vu1Conversion, ClipCodesCompareAgainstTheMagnitudeOfW) {
  struct Case {
    float p[4];
    uint32_t code;
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, 0},           {{1, -1, 1, 1}, 0},  // on the planes is inside
      {{2, 0, 0, 1}, kClipPosX},   {{-2, 0, 0, 1}, kClipNegX},
      {{0, 2, 0, 1}, kClipPosY},   {{0, -2, 0, 1}, kClipNegY},
      {{0, 0, 2, 1}, kClipPosZ},   {{0, 0, -2, 1}, kClipNegZ},
      {{0.5f, 0, 0, -1}, 0},       {{2, -2, 2, -1}, kClipPosX | kClipNegY | kClipPosZ},
  };
  for (const Case& c : cases) EXPECT_EQ(Vu1ClipCode(c.p), c.code) << c.p[0] << "," << c.p[1] << "," << c.p[2];
}

// The fan packet at `at`: NLOOP, EOP, PRIM from strip to fan.
void ExpectFanTag(uint32_t at, uint32_t m, const Vu1StripBatch& b) {
  EXPECT_EQ(W(at)[0], m | 0x8000u);
  EXPECT_EQ(W(at)[1], b.gifTag[1] + 0x8000u);
  EXPECT_EQ((W(at)[1] >> 15) & 7, 5u);
  EXPECT_EQ(W(at)[2], b.gifTag[2]);
}

TEST_F(Vu1LibraryTest, ClipperCutsATriangleAtOnePlaneIntoAFan) {
  // P1 lies beyond x = +w (screen x 420); the edges meet it half way.
  std::vector<Vertex> v = {{{0, 0, 0, 1}}, {{2, 0, 0, 1}, {4, 8, 2}}, {{0, 1, 0, 1}}};
  v[1].rgba[0] = 0xC0;
  v[1].rgba[1] = 0x00;
  Vu1StripBatch b = Batch(v, vu1flag::kDoubleSided);
  ASSERT_EQ(b.clipUnion, kClipPosX);
  Vu1StripOutput(cvu1::Context(), b);

  EXPECT_EQ(W(kO + 9)[3] & 0x8000u, 0x8000u);  // the strip leaves the triangle to the clipper
  const uint32_t pkt = vu1mem::kClipAreas[2];
  ExpectFanTag(pkt, 4, b);
  struct Corner {
    float st[3];
    uint32_t rgba[4];
    uint32_t x, y;
  };
  const Corner expect[4] = {
      {{0, 0, 1}, {0x40, 0x80, 0xC0, 0x80}, 320 * 16, 224 * 16},
      {{2, 4, 1.5f}, {0x80, 0x40, 0xC0, 0x80}, 420 * 16, 224 * 16},
      {{2, 4, 1.5f}, {0x80, 0x40, 0xC0, 0x80}, 420 * 16, 274 * 16},
      {{0, 0, 1}, {0x40, 0x80, 0xC0, 0x80}, 320 * 16, 324 * 16},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(F(pkt + 1 + 3 * i)[c], expect[i].st[c]);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(W(pkt + 2 + 3 * i)[c], expect[i].rgba[c]);
    EXPECT_EQ(W(pkt + 3 + 3 * i)[0], expect[i].x);
    EXPECT_EQ(W(pkt + 3 + 3 * i)[1], expect[i].y);
    EXPECT_EQ(W(pkt + 3 + 3 * i)[2], 2000u * 16);
    EXPECT_EQ(W(pkt + 3 + 3 * i)[3], 200u << 4);  // no ADC: every fan triangle draws
  }
  EXPECT_NE(Pixel(400, 240), 0u);  // inside the fan
  EXPECT_EQ(Pixel(440, 226), 0u);  // cut away: the strip itself drew nothing there
}

TEST_F(Vu1LibraryTest, ClipperDropsTrianglesBeyondOnePlaneAndDrawsCrossingsAsFans) {
  // All three beyond x = +w: nothing reaches the work areas.
  Vu1StripBatch beyond = Batch({{{2, 0, 0, 1}}, {{3, 0.1f, 0, 1}}, {{2, 0.5f, 0, 1}}}, vu1flag::kDoubleSided);
  Vu1StripOutput(cvu1::Context(), beyond);
  for (uint32_t qw = 910; qw < 1000; ++qw) EXPECT_EQ(W(qw)[0] | W(qw)[1] | W(qw)[2] | W(qw)[3], 0u) << qw;

  // Crossing z = -w only: a fan of four corners with EOP.
  SetUp();
  Vu1StripBatch near = Batch({{{0, 0, 0, 1}}, {{0.2f, 0, -2, 1}}, {{0, 0.2f, 0, 1}}}, vu1flag::kDoubleSided);
  Vu1StripOutput(cvu1::Context(), near);
  ExpectFanTag(vu1mem::kClipAreas[2], 4, near);

  // A triangle in the plane x + y + z = 0 reaching far beyond every plane:
  // the cube cuts it to a hexagon, every corner inside the clip volume.
  SetUp();
  Vu1ClipVertex big[3] = {
      {{-6, 3, 3, 1}, {0, 0, 1}, {0, 0, 0, 128}},
      {{3, -6, 3, 1}, {0, 0, 1}, {0, 0, 0, 128}},
      {{3, 3, -6, 1}, {0, 0, 1}, {0, 0, 0, 128}},
  };
  Vu1StripBatch tag = Batch(kInside, 0);
  Vu1ClipAreas areas;
  uint32_t m = Vu1ClipTriangle(cvu1::Context(), big, tag.gifTag, areas);
  EXPECT_GE(m, 6u);  // corners on two planes at once may come twice
  EXPECT_LE(m, kVu1MaxClipVertices);
  ExpectFanTag(vu1mem::kClipAreas[2], m, tag);
  EXPECT_NE(areas.packet, vu1mem::kClipAreas[2]);  // the next packet goes elsewhere
  for (uint32_t i = 0; i < m; ++i) {
    uint32_t x = W(970 + 3 + 3 * i)[0], y = W(970 + 3 + 3 * i)[1];
    EXPECT_GE(x, 220u * 16) << i;
    EXPECT_LE(x, 420u * 16) << i;
    EXPECT_GE(y, 124u * 16) << i;
    EXPECT_LE(y, 324u * 16) << i;
  }
  Vu1ClipVertex outside[3] = {big[0], big[1], big[2]};
  for (auto& c : outside) c.position[0] = 7;  // all beyond x = +w
  EXPECT_EQ(Vu1ClipTriangle(cvu1::Context(), outside, tag.gifTag, areas), 0u);
}

TEST_F(Vu1LibraryTest, ClipPathCullsBackFacesInClipSpace) {
  struct Case {
    uint32_t flags;
    bool winding;
    bool drawn;
  };
  // Seen from the eye at z = -5 the triangle's cross product points away.
  const Case cases[] = {{0, true, true}, {0, false, false}, {vu1flag::kReversedFacing, true, false},
                        {vu1flag::kDoubleSided, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " winding " << c.winding);
    SetUp();
    std::vector<Vertex> v = {{{0, 0, 0, 1}}, {{2, 0, 0, 1}}, {{0, 1, 0, 1}}};
    v[2].winding = c.winding;
    Vu1StripOutput(cvu1::Context(), Batch(v, c.flags));
    EXPECT_EQ(W(vu1mem::kClipAreas[2])[0], c.drawn ? 0x8004u : 0u);
    EXPECT_EQ(Pixel(400, 240), c.drawn ? Drawn() : 0u);
  }
  // A triangle wholly inside in a batch that needs the clip path is drawn by
  // the strip: its last vertex loses ADC.
  SetUp();
  std::vector<Vertex> v = {{{0, 0, 0, 1}}, {{0.5f, 0, 0, 1}}, {{0, 0.5f, 0, 1}}, {{3, 3, 0, 1}}};
  v[3].restart = true;
  Vu1StripBatch b = Batch(v, 0);
  ASSERT_NE(b.clipUnion, 0u);
  Vu1StripOutput(cvu1::Context(), b);
  EXPECT_EQ(W(kO + 9)[3], 200u << 4);
  EXPECT_EQ(W(kO + 12)[3], 0x8C80u);
  EXPECT_EQ(Pixel(330, 235), Drawn());
}

TEST_F(Vu1LibraryTest, PointLightsFallLinearlyToTheRadius) {
  // Light 0 at the origin, radius 4, colour (100, 50, 200); x distances count
  // half (the projection's x scale is 2).
  SetQ(vu1mem::kProjectionReciprocals, 0.5f, 1, 1, 1);
  SetQ(500, 0, 0, 0, 4);
  SetQ(501, 100, 50, 200, 0.25f);
  SetQ(502, 100, 100, 100, 1);  // light 1: not flagged below
  SetQ(503, 50, 50, 50, 1);
  Vu1LoadPointLights(cvu1::Context(), 500);
  EXPECT_EQ(F(vu1mem::kPointLightBlock)[3], 4.0f);
  EXPECT_EQ(F(vu1mem::kPointLightBlock + 1)[2], 200.0f);

  struct Case {
    float pos[4];
    uint32_t rgb[3];
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, {200, 150, 255}},  // at the light: the full colour, limited to 255
      {{4, 0, 0, 1}, {150, 125, 200}},  // half the radius in view units
      {{0, 0, 2, 1}, {150, 125, 200}},
      {{8, 0, 0, 1}, {100, 100, 100}},  // at the radius: nothing
      {{0, 0, 5, 1}, {100, 100, 100}},  // beyond it
      {{0, 3, 0, 1}, {125, 112, 150}},  // a quarter of the colour, truncated
  };
  std::vector<Vertex> v;
  for (const Case& c : cases) {
    Vertex x{{c.pos[0], c.pos[1], c.pos[2], c.pos[3]}};
    x.rgba[0] = x.rgba[1] = x.rgba[2] = 100;
    x.rgba[3] = 77;
    v.push_back(x);
  }
  Batch(v, 0);
  Vu1PointLights(cvu1::Context(), kB, kO, static_cast<uint32_t>(v.size()), vu1flag::kPointLight0);
  for (size_t k = 0; k < v.size(); ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(W(kO + 2 + 3 * k)[c], cases[k].rgb[c]) << k << "," << c;
    EXPECT_EQ(W(kO + 2 + 3 * k)[3], 77u) << k;
  }
  // Only flagged lights count: light 1 (radius 1, far from the vertex) adds
  // nothing, and light 0 is not asked for.
  Batch(v, 0);
  Vu1PointLights(cvu1::Context(), kB, kO, 1, vu1flag::kPointLight1);
  EXPECT_EQ(W(kO + 2)[0], 100u);
}

TEST_F(Vu1LibraryTest, DistanceFadeScalesAlphaByDepth) {
  struct Case {
    float a, b, w;
    uint32_t alpha;
  };
  // 1011.w = 0.5: the fade sees depth = w / 2.
  const Case cases[] = {
      {1, 0, 3, 101},     // unchanged
      {0, 0, 3, 0},       // gone
      {0.5f, 0, 3, 50},   // 50.5 truncated
      {1, -0.25f, 4, 50}, // 1 - 0.25 x 2
      {2, 0, 3, 101},     // limited to 1
      {1, -1, 8, 0},      // limited to 0
  };
  SetQ(vu1mem::kProjectionReciprocals, 1, 1, 1, 0.5f);
  for (const Case& c : cases) {
    Vertex x{{0, 0, 0, c.w}};
    x.rgba[3] = 101;
    Batch({x}, 0);
    SetQ(vu1mem::kFadeConstants, c.a, c.b, 9, 9);
    Vu1DistanceFade(cvu1::Context(), kB, kO, 1);
    EXPECT_EQ(W(kO + 2)[3], c.alpha) << c.a << "," << c.b << "," << c.w;
    EXPECT_EQ(W(kO + 2)[0], x.rgba[0]);  // colour untouched
  }
}

TEST_F(Vu1LibraryTest, StripOutputAppliesLightsAndFadeItsFlagsAskFor) {
  SetQ(vu1mem::kPointLightBlock, 0, 0, 0, 4);
  SetQ(vu1mem::kPointLightBlock + 1, 10, 20, 30, 0.25f);
  SetQ(vu1mem::kFadeConstants, 0.5f, 0, 0, 0);
  struct Case {
    uint32_t flags;
    uint32_t rgba[4];
  };
  const Case cases[] = {
      {0, {0x40, 0x80, 0xC0, 0x80}},
      {vu1flag::kPointLight0, {0x4A, 0x94, 0xDE, 0x80}},
      {vu1flag::kDistanceFade, {0x40, 0x80, 0xC0, 0x40}},
      {vu1flag::kPointLight0 | vu1flag::kDistanceFade, {0x4A, 0x94, 0xDE, 0x40}},
  };
  for (const Case& c : cases) {
    Vu1StripOutput(cvu1::Context(), Batch(kInside, c.flags | vu1flag::kDoubleSided));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(W(kO + 2)[i], c.rgba[i]) << c.flags << "," << i;
  }
}

TEST_F(Vu1LibraryTest, IrradianceKeepsTheAmbientPartAndLimitsTo128) {
  // Raw block: linear x term 0.25 (L3), no quadratic terms, ambient L12
  // (0.5, 0.25, 0.125, 1); scaled by the mesh colour.
  struct Layout {
    uint32_t at, stride;
  };
  for (Layout l : {Layout{0, 1}, Layout{123, 4}}) {
    SCOPED_TRACE(l.at);
    for (uint32_t q = 0; q < kVu1LightingQwords; ++q) SetQ(188 + q, 0, 0, 0, 0);
    SetQ(188 + 3, 0.25f, 0.25f, 0.25f, 0);
    SetQ(188 + 12, 0.5f, 0.25f, 0.125f, 1);
    const uint32_t mesh[4] = {128, 128, 128, 200};
    Vu1ScaleLightingBlock(cvu1::Context(), 188, l.at, l.stride, mesh);
    EXPECT_EQ(F(l.at + 12 * l.stride)[0], 64.0f);
    struct Case {
      float n[3];
      uint32_t rgba[4];
    };
    const Case cases[] = {
        {{1, 0, 0}, {96, 64, 48, 128}},  // alpha 200 limited to 128
        {{-1, 0, 0}, {32, 0, 0, 128}},   // facing away: the ambient part less the linear term
        {{0, 1, 0}, {64, 32, 16, 128}},
    };
    for (const Case& c : cases) {
      uint32_t rgba[4];
      Vu1Irradiance(cvu1::Context(), l.at, l.stride, c.n, rgba);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(rgba[i], c.rgba[i]) << c.n[0] << "," << c.n[1] << " comp " << i;
    }
  }
  // A quadratic term: n L0 enters U0 and again through nx.
  SetQ(0, 0.5f, 0, 0, 0);
  for (uint32_t q = 1; q < 13; ++q) SetQ(q, 0, 0, 0, 0);
  uint32_t rgba[4];
  const float n[3] = {-1, 0, 0};
  Vu1Irradiance(cvu1::Context(), 0, 1, n, rgba);
  EXPECT_EQ(rgba[0], 0u);  // 0.5 truncated
  const float n2[3] = {-4, 0, 0};
  Vu1Irradiance(cvu1::Context(), 0, 1, n2, rgba);
  EXPECT_EQ(rgba[0], 8u);  // (-4)(-4)(0.5): the sign cancels
}

}  // namespace

namespace {

// Whatever a broken packet leaves in VU1 memory (any vertex count, NaN,
// infinite and huge values, w = 0), the routines finish and keep to VU1
// memory.
TEST_F(Vu1LibraryTest, GarbageBatchesFinish) {
  const float specials[] = {0.0f, -0.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf(""), 1.0f,
                            -3.5f};
  uint32_t seed = 12345;
  for (int round = 0; round < 8; ++round) {
    SetUp();
    for (uint32_t qw = 0; qw < 1024; ++qw)
      for (int c = 0; c < 4; ++c) {
        seed = seed * 1103515245u + 12345u;
        F(qw)[c] = specials[(seed >> 16) % 8];
      }
    Vu1StripBatch b;
    b.input = kB;
    b.output = kO;
    b.clipUnion = round & 1 ? 0x3F : 0;
    b.flags = round & 2 ? 0xFFFF : 0;
    W(kB)[0] = round & 4 ? 0x7FFF : 40;
    Vu1StripOutput(cvu1::Context(), b);
    Vu1ClipVertex v[3];
    for (auto& x : v) std::memcpy(&x, F(kB + 1), sizeof x);
    Vu1ClipAreas areas;
    EXPECT_LE(Vu1ClipTriangle(cvu1::Context(), v, b.gifTag, areas), kVu1MaxClipVertices);
  }
}

}  // namespace
