// Sprites and particles drawn into the console's GS: the sprite programs
// expand the device's sprite batches into quads where the view projects
// them, and effect instances hand their living particles to the device as
// sprites, quads, beams and models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/MeshPacket.h"
#include "render/RenderDevice.h"
#include "render/View.h"
#include "render/Vu1Library.h"
#include "render/Vu1SpritePrograms.h"
#include "support/EeRunner.h"
#include "ProgramDeviceScope.h"

namespace {

using console::test::RunOnEe;
namespace gs = console::gs;
namespace cvu1 = console::vu1;
using Sprite = PS2RenderDevice::ImmediateSprite;

constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;

// A camera at the origin looking along world +y, z up.
vrk::ViewRecord LookAlongY() {
  vrk::ViewRecord r;
  r.fov = 1.0f;
  r.nearClip = 1.0f;
  r.farClip = 100.0f;
  vrk::Matrix::SetAxesAndPosition(r.camera, vrk::Vector3(1, 0, 0), vrk::Vector3(0, 0, 1), vrk::Vector3(0, -1, 0),
                                  vrk::Vector3(0, 0, 0));
  return r;
}

uint32_t Pixel(int x, int y) { return gs::ReadPixel(kDrawPage * 32, 8, gs::PSMCT32, x, y); }
// The pixel where the device's view puts a world point.
uint32_t PixelOf(PS2RenderDevice& d, float x, float y, float z) {
  vrk::Vector3 p(x, y, z);
  d.GetViewState().ProjectToScreen(p);
  return Pixel(static_cast<int>(p.x * 512), static_cast<int>(p.y * 448));
}
bool Empty(uint32_t pixel) { return (pixel & 0xFFFFFF) == 0; }
bool AnyDrawn() {
  for (int y = 0; y < 448; y += 4)
    for (int x = 0; x < 512; x += 4)
      if (!Empty(Pixel(x, y))) return true;
  return false;
}

Sprite MakeSprite(float x, float y, float z, float w, float h, float angle = 0.0f) {
  Sprite s{};
  s.x = x;
  s.y = y;
  s.z = z;
  s.angle = angle;
  s.r = 1.0f;
  s.g = 0.5f;
  s.a = 1.0f;
  s.width = w;
  s.height = h;
  return s;
}

TEST(ParticleDrawTest, SpritesLandAtTheirProjectedCentreWithTheirSizeAngleAndColour) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& d = *scope.device;
    constexpr uint32_t kNoFog = PS2RenderDevice::kImmNoFog;
    // 2 x 1 units, 10 units ahead: full extents in view units.
    Sprite flat = MakeSprite(0, 10, 0, 2, 1);
    scope.Frame(LookAlongY(), [&](PS2RenderDevice& dev) { dev.DrawSprites(nullptr, &flat, 1, kNoFog, 0); });
    const uint32_t centre = PixelOf(d, 0, 10, 0);
    EXPECT_GE(centre & 0xFF, 0xF0u);                  // red 1.0
    EXPECT_NEAR((centre >> 8) & 0xFF, 0x80u, 0x04u);  // green 0.5
    EXPECT_EQ((centre >> 16) & 0xFF, 0u);
    EXPECT_FALSE(Empty(PixelOf(d, 0.9f, 10, 0)));
    EXPECT_TRUE(Empty(PixelOf(d, 1.1f, 10, 0)));
    EXPECT_FALSE(Empty(PixelOf(d, -0.9f, 10, 0.4f)));
    EXPECT_TRUE(Empty(PixelOf(d, 0, 10, 0.6f)));

    // Turned a quarter: the long side stands upright.
    Sprite turned = MakeSprite(0, 10, 0, 2, 0.4f, 1.5707963f);
    scope.Frame(LookAlongY(), [&](PS2RenderDevice& dev) { dev.DrawSprites(nullptr, &turned, 1, kNoFog, 0); });
    EXPECT_FALSE(Empty(PixelOf(d, 0, 10, 0.9f)));
    EXPECT_TRUE(Empty(PixelOf(d, 0.5f, 10, 0)));

    // Behind the camera, or reaching out of the clip volume: not drawn
    // (never clipped). 34 sprites take two batches; the second one draws.
    std::vector<Sprite> many(33, MakeSprite(0, -10, 0, 1, 1));
    many.push_back(MakeSprite(0, 10, 0, 200, 200));
    many[32] = MakeSprite(-2, 10, 2, 1, 1);
    scope.Frame(LookAlongY(), [&](PS2RenderDevice& dev) {
      dev.DrawSprites(nullptr, many.data(), static_cast<uint32_t>(many.size()), kNoFog, 0);
    });
    EXPECT_FALSE(Empty(PixelOf(d, -2, 10, 2)));
    EXPECT_TRUE(Empty(PixelOf(d, 0, 10, 0)));
    EXPECT_TRUE(Empty(PixelOf(d, 1, 10, -1)));
  });
}

// The programs on the VU1 data memory: identity view, clip (0, 0) at screen
// (320, 224), 100 pixels per clip unit.
class SpriteProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    cvu1::PowerOn();
    Set(vu1mem::kScreenScale, 100, 100, 1000, -10);
    Set(vu1mem::kScreenOffset, 320, 224, 2000, 300);
    Set(vu1mem::kGuardBandScale, 0.5f, -0.5f, 0, 0);
    Set(vu1mem::kGuardBandOffset, 0.5f, 0.5f, 0, 0);
    const Vu1Matrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (uint32_t m : {vu1mem::kViewMatrix, vu1mem::kProjectionMatrix, vu1mem::kViewProjection})
      Vu1WriteMatrix(cvu1::Context(), m, identity);
  }
  static void Set(uint32_t qw, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    std::memcpy(cvu1::Context().Floats(qw), v, 16);
  }
  static void SetWords(uint32_t qw, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    const uint32_t v[4] = {x, y, z, w};
    std::memcpy(cvu1::Context().Words(qw), v, 16);
  }
  static uint32_t* W(uint32_t qw) { return cvu1::Context().Words(qw); }
  static float* F(uint32_t qw) { return cvu1::Context().Floats(qw); }
  static void Run(uint32_t program, bool continued) {
    cvu1::ProgramContext& ctx = cvu1::Context();
    ctx.top = 0;
    ctx.continued = continued;
    Vu1SpriteProgram(program)(ctx);
  }
  static bool Adc(uint32_t qw) { return (W(qw)[3] & 0x8000u) != 0; }
};

TEST_F(SpriteProgramTest, CameraSpritesDropWholeSpritesOutsideAndUnfogNearBatches) {
  using namespace vu1sprite;
  constexpr uint32_t kFoggedHigh = 0x12345678u, kUnfoggedHigh = 0x0BADBEEFu;
  // w = 1: the fog value 300 - 10 is beyond 255, so the batch goes unfogged.
  SetWords(0, 2 | 0x8000u, kFoggedHigh, 0, 0);
  SetWords(kUnfoggedTag, 0, kUnfoggedHigh, 0, 0);
  Set(kCentres, 0, 0, 0.5f, 1);
  Set(kCentres + 1, 0.9f, 0, 0.5f, 1);  // its corners reach past x = w
  for (uint32_t i = 0; i < 2; ++i) {
    Set(kSizes + i, 1, 1, 1, 0);
    SetWords(kColours + i, 0x80, 0x40, 0x20, 0x80);
  }
  Run(0, false);
  EXPECT_EQ(W(kOutput)[1], kUnfoggedHigh);
  const uint32_t first = kOutput + 1;
  // Corners at clip +-0.5 (W x m00 / 2): screen 270 and 370.
  EXPECT_EQ(W(first + 2)[0], 270u * 16);
  EXPECT_EQ(W(first + 4)[0], 370u * 16);
  EXPECT_EQ(W(first + 1)[1], 0x40u);
  // Strip order: the first two corners never draw, the last two do.
  EXPECT_TRUE(Adc(first + 2));
  EXPECT_TRUE(Adc(first + 4));
  EXPECT_FALSE(Adc(first + 6));
  EXPECT_FALSE(Adc(first + 8));
  EXPECT_FLOAT_EQ(F(first + 7)[1], 1.0f);  // the last corner's T
  const uint32_t second = first + 9;
  EXPECT_TRUE(Adc(second + 6));
  EXPECT_TRUE(Adc(second + 8));

  // Continued with a batch in the fog: the fogged tag stays.
  Set(vu1mem::kScreenOffset, 320, 224, 2000, 100);
  SetWords(0, 1 | 0x8000u, kFoggedHigh, 0, 0);
  SetWords(kUnfoggedTag, 0, 0, 0, 0);  // gone: the template of the first batch is kept
  Run(0, true);
  EXPECT_EQ(W(kOutput)[1], kFoggedHigh);
  Set(vu1mem::kScreenOffset, 320, 224, 2000, 300);
  Run(0, true);
  EXPECT_EQ(W(kOutput)[1], kUnfoggedHigh);
}

TEST_F(SpriteProgramTest, BufferSpritesDrawTwiceSamplingTheScreenCopyAtTheirOwnPlace) {
  using namespace vu1bufsprite;
  SetWords(0, 2 | 0x8000u, 0, 0, 0);
  Set(kCentres, 0.25f, 0, 0.5f, 1);
  Set(kSizes, 0.5f, 0.5f, 1, 0);  // half extents
  SetWords(kColours, 0x80, 0x80, 0x80, 0x40);
  Set(kOffsets, 0.125f, 0, 0, 0);
  SetWords(kRegisters, 0x06, 0, 0x14, 0);
  SetWords(kFrame, 0x1234, 0x00FFFFFF, 0x4C, 0);
  SetWords(kScreenCopyTexture, 0xC0, 0xC1, 0xC2, 0xC3);
  SetWords(kOwnTexture, 0xD0, 0xD1, 0xD2, 0xD3);
  Run(1, false);
  const uint32_t first = kOutput + 1, second = first + 12;
  // (-W, H) first: screen x 320 + 100 x (0.25 - 0.5).
  EXPECT_EQ(W(first + 2)[0], 295u * 16);
  EXPECT_EQ(W(first + 2)[1], 274u * 16);
  EXPECT_FLOAT_EQ(F(first)[0], 0.0f);
  // The second quad samples the copy at the corner shifted by du.
  EXPECT_FLOAT_EQ(F(second)[0], 0.5f * -0.25f + 0.625f);
  EXPECT_FLOAT_EQ(F(second)[2], 1.0f);
  // Fog 255 with ADC on the first two corners, 0 without on the last two.
  EXPECT_EQ(W(first + 2)[3], static_cast<uint32_t>((255 + 2048) * 16));
  EXPECT_EQ(W(first + 8)[3], 0u);
  // A+D: all channels and the copy after the first quad, alpha only and the
  // sprite's own texture after the second.
  const uint32_t ad[2][3][3] = {{{0x1234, 0, 0x4C}, {0xC0, 0xC1, 6}, {0xC2, 0xC3, 0x14}},
                                {{0x1234, 0x00FFFFFF, 0x4C}, {0xD0, 0xD1, 6}, {0xD2, 0xD3, 0x14}}};
  for (uint32_t pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(std::memcmp(W(first + 12 * pass + 9 + i), ad[pass][i], 12), 0) << pass << "," << i;
}

}  // namespace
