// The HUD manager's fader: fades out to a colour and in from it, checked on
// the coverage it reports and on the picture it draws over screen art.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/gs/Gs.h"
#include "support/EeRunner.h"
#include "tests/render/ProgramDeviceScope.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"

namespace {

using console::test::RunOnEe;

constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;

uint32_t Pixel(int x, int y) { return console::gs::ReadPixel(kDrawPage * 32, 8, console::gs::PSMCT32, x, y); }

vrk::ViewRecord FlatView() {
  vrk::ViewRecord r;
  r.orthoWidth = 512;
  r.orthoHeight = 448;
  return r;
}

// A white rectangle over the whole screen, drawn as screen art of the pass
// (or of its overlay).
void DrawWhite(PS2RenderDevice& device, bool overlay) {
  PS2RenderDevice::QuadVertex quad[4] = {};
  const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].colour = 0xFFFFFFFFu;
  }
  device.DrawQuadList(nullptr, quad, 1, overlay ? UIGlyphBatch::kOverlayDrawFlags : UIGlyphBatch::kDrawFlags, 0.0f);
}

// A screen that is all white, in its normal pass or its overlay pass.
bool g_whiteOverlay = false;
struct WhiteScreen : UIElement {
  bool IsExited() const override { return false; }
  void Draw() override {
    if (!g_whiteOverlay) DrawWhite(*GetRenderDevice(), false);
  }
  void DrawOverlay() override {
    if (g_whiteOverlay) DrawWhite(*GetRenderDevice(), true);
  }
};
UIElement* MakeWhite(void*, void*, const UIRecord&) { return new WhiteScreen; }

// The red channel of the picture's middle after the HUD drew the white
// screen and its fader.
int DrawnRed(render_test::ProgramDeviceScope& scope, bool overlay) {
  g_whiteOverlay = overlay;
  scope.Frame(FlatView(), [&](PS2RenderDevice& d) { HUDManager::Get()->Render(&d); });
  return static_cast<int>(Pixel(256, 224) & 0xFF);
}

class HUDFaderTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      HUDManager::Create();
      const vrk::Symbol white("hudfadertest_white");
      HUDManager::AddHUDType(white, &MakeWhite);
      HUDManager::Get()->PushScreen(white);
    });
  }
  void TearDown() override {
    RunOnEe([] { HUDManager::Destroy(); });
  }
};

TEST_F(HUDFaderTest, FadesOutToTheColourAndInFromItOverTheirTime) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    bool out;        // FadeScreenFrom (else FadeScreenTo)
    float seconds;
    float coverage[4];  // at 0, 0.5, 1 and 2 seconds
    bool fading[4];
  };
  const Case cases[] = {
      {true, 1.0f, {0.0f, 0.5f, 1.0f, 1.0f}, {true, true, false, false}},
      {false, 1.0f, {1.0f, 0.5f, 0.0f, 0.0f}, {true, true, false, false}},
      {true, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {false, false, false, false}},
      {false, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, {false, false, false, false}},
      {true, -1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {false, false, false, false}},
      {false, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, {false, false, false, false}},
      {true, kNaN, {1.0f, 1.0f, 1.0f, 1.0f}, {false, false, false, false}},
  };
  RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    HUDManager& hud = *HUDManager::Get();
    // Nothing covers the picture before the first fade: the white as the
    // device draws it.
    EXPECT_FALSE(hud.IsFading());
    const int white = DrawnRed(scope, false);
    EXPECT_GE(white, 0xF0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (c.out ? "from " : "to ") << c.seconds);
      const vrk::Vector4 black(0.0f, 0.0f, 0.0f, 1.0f);
      if (c.out) {
        hud.FadeScreenFrom(black, c.seconds);
      } else {
        hud.FadeScreenTo(black, c.seconds);
      }
      for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) hud.Update(step == 3 ? 1.0f : 0.5f);
        EXPECT_EQ(hud.IsFading(), c.fading[step]);
        EXPECT_NEAR(hud.GetFader().GetCoverage(), c.coverage[step], 1e-6f);
        // White under black at that coverage, over both kinds of screen art.
        const int expected = static_cast<int>(std::lround(white * (1.0f - c.coverage[step])));
        for (bool overlay : {false, true}) {
          SCOPED_TRACE(overlay);
          EXPECT_NEAR(DrawnRed(scope, overlay), expected, 6);
        }
      }
    }
  });
}

TEST_F(HUDFaderTest, ColoursAreClampedAndTheirAlphaIsTheFullCoverage) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    HUDManager& hud = *HUDManager::Get();
    hud.FadeScreenFrom(vrk::Vector4(2.0f, -1.0f, 0.5f, 3.0f), 0.0f);
    const float* c = hud.GetFader().GetColour();
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.5f);
    EXPECT_EQ(c[3], 1.0f);
    const uint32_t p = (DrawnRed(scope, false), Pixel(100, 100));
    EXPECT_GE(p & 0xFF, 0xF0u);
    EXPECT_LE((p >> 8) & 0xFF, 2u);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x7F, 8);

    // A half-transparent colour covers half at its end.
    hud.FadeScreenFrom(vrk::Vector4(0.0f, 0.0f, 0.0f, 0.5f), 1.0f);
    hud.Update(2.0f);
    EXPECT_FLOAT_EQ(hud.GetFader().GetCoverage(), 0.5f);
    EXPECT_NEAR(DrawnRed(scope, false), 0x7C, 6);
    // A packed dialog colour unpacks to the same floats.
    const vrk::Vector4 unpacked = HUDFader::Unpack(0x80FF0000u);
    EXPECT_EQ(unpacked.x, 0.0f);
    EXPECT_EQ(unpacked.z, 1.0f);
    EXPECT_NEAR(unpacked.w, 128.0f / 255.0f, 1e-6f);
  });
}

}  // namespace
