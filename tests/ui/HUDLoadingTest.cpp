// The HUD's loading screen: its life on the virtual clock (shown, animated
// by frames 33,000 microseconds apart, closing, idle) checked on the drawn
// picture, and descriptions that fail their load and leave the HUD without
// a loading screen.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "UIFixtures.h"
#include "UIMenuRig.h"
#include "console/gs/Gs.h"
#include "foundation/Timer.h"
#include "support/EeRunner.h"
#include "tests/render/ProgramDeviceScope.h"
#include "tools/HUDTuneWriter.h"
#include "ui/HUDManager.h"

namespace {

using console::test::RunOnEe;

constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;

uint32_t Pixel(int x, int y) { return console::gs::ReadPixel(kDrawPage * 32, 8, console::gs::PSMCT32, x, y); }

// Whether the pixel's red, green and blue are each within 8 of rgb's
// (0xBBGGRR, as the frame stores them).
bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > 8) return false;
  }
  return true;
}

// Whether any pixel of the box is near white (the text's glyphs).
bool AnyWhite(int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (Near(Pixel(x, y), 0xFFFFFF)) return true;
    }
  }
  return false;
}

vrk::ViewRecord FlatView() {
  vrk::ViewRecord r;
  r.orthoWidth = 512;
  r.orthoHeight = 448;
  return r;
}

// Blue background, a red panel in the top left quarter of the screen's
// width and height, four marks (green lit, grey unlit) 0.1 s each, a line of
// text, and a closing of 0.2 s.
tools::HUDLoadingScreenDesc Screen() {
  tools::HUDLoadingScreenDesc s;
  s.background = {0.0f, 0.0f, 1.0f, 1.0f};
  s.panels.push_back({-320.0f, 240.0f, -160.0f, 120.0f, {1.0f, 0.0f, 0.0f, 1.0f}});
  tools::HUDLoadingTextDesc text;
  text.style.font = "sample_font";
  text.x = 0.0f;
  text.y = 100.0f;
  text.text = "LOADING";
  s.texts.push_back(text);
  s.markCount = 4;
  s.markTime = 0.1f;
  s.firstMark = {-100.0f, -100.0f, -80.0f, -120.0f, {0.0f, 1.0f, 0.0f, 1.0f}};
  s.markStep = 40.0f;
  s.unlit = {0.5f, 0.5f, 0.5f, 1.0f};
  s.closeTime = 0.2f;
  return s;
}

// The middle of mark i and of the panel, in pixels of the 512 x 448 frame.
int MarkX(int i) { return 184 + 32 * i; }
constexpr int kMarkY = 326;

class HUDLoadingTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] { HUDManager::Create(); });
  }
  void TearDown() override {
    RunOnEe([this] {
      HUDManager::Destroy();
      tune_.Reset();
    });
  }
  // Init from a "hud" record with that loading screen (or with the
  // description's bytes changed by damage).
  bool InitWith(const tools::HUDLoadingScreenDesc& screen,
                const std::function<void(tools::TuneBlockBuilder&, uint32_t)>& damage = nullptr) {
    tools::TuneBlockBuilder block;
    const uint32_t at = block.Reserve(28);
    for (uint32_t i = 0; i < 5; ++i) block.PutPointer(at + 4 * i, block.AddString("x"));
    const uint32_t description = tools::AddHUDLoadingScreen(block, screen);
    block.PutPointer(at + 20, description);
    if (damage) damage(block, description);
    tune_ = uitest::ReadTuneRecord(block.Record());
    return tune_ && HUDManager::Get()->Init(UIRecord::Of(tune_.Get()));
  }

  vrk::RefPtr<vrk::TuneData> tune_;
};

// One loading-screen frame as the map loader runs it while the screen
// closes: wait on the microsecond clock until 33,000 microseconds have
// passed, then update the HUD with the time that passed, and draw.
float PacedFrame(render_test::ProgramDeviceScope& scope) {
  const uint32_t start = vrk::GetCycleCount();
  uint32_t waited = 0;
  while ((waited = vrk::GetElapsedMicroseconds(start)) < 33000) {
  }
  const float dt = static_cast<float>(waited) * 0.000001f;
  HUDManager::Get()->Update(dt);
  scope.Frame(FlatView(), [](PS2RenderDevice& d) { HUDManager::Get()->Render(&d); });
  return dt;
}

TEST_F(HUDLoadingTest, TheScreenShowsAnimatesClosesAndLeavesThePicture) {
  RunOnEe([this] {
    uitest::SampleFont font;
    ASSERT_TRUE(InitWith(Screen()));
    HUDManager& hud = *HUDManager::Get();
    ASSERT_NE(hud.GetLoadingScreen(), nullptr);
    EXPECT_EQ(hud.GetLoadingScreen()->GetTextCount(), 1);
    EXPECT_TRUE(hud.IsLoadingScreenClosed()) << "idle until it is started";

    render_test::ProgramDeviceScope scope;
    hud.SetLoadingMode(true);
    hud.Update(0.0f);
    scope.Frame(FlatView(), [&](PS2RenderDevice& d) { hud.Render(&d); });
    EXPECT_FALSE(hud.IsLoadingScreenClosed());
    EXPECT_TRUE(Near(Pixel(10, 400), 0xFF0000)) << "the background";
    EXPECT_TRUE(Near(Pixel(64, 56), 0x0000FF)) << "the panel";
    EXPECT_TRUE(Near(Pixel(MarkX(0), kMarkY), 0x00FF00)) << "the first mark lit";
    EXPECT_TRUE(Near(Pixel(MarkX(1), kMarkY), 0x808080)) << "the others not";
    EXPECT_TRUE(AnyWhite(200, 100, 312, 160)) << "the text";

    // Paced frames move the lit mark on, one mark a tenth of a second, and
    // come round to the first again.
    float shown = 0.0f;
    int lastLit = 0, changes = 0;
    while (shown < 0.45f) {
      const float dt = PacedFrame(scope);
      EXPECT_NEAR(dt, 0.033f, 0.0005f);
      shown += dt;
      const int lit = hud.GetLoadingScreen()->GetLitMark();
      EXPECT_EQ(lit, static_cast<int>(std::fmod(shown, 0.4f) / 0.1f)) << shown;
      EXPECT_TRUE(Near(Pixel(MarkX(lit), kMarkY), 0x00FF00)) << "drawn lit at " << shown;
      if (lit != lastLit) ++changes;
      lastLit = lit;
    }
    EXPECT_GE(changes, 4) << "went round";

    // Closing: drawn fainter, then idle; the game HUD's picture returns.
    hud.StopLoadingScreen();
    EXPECT_FALSE(hud.IsLoadingScreenClosed());
    PacedFrame(scope);
    const uint32_t fading = Pixel(10, 400);
    EXPECT_GT((fading >> 16) & 0xFF, 0x40u);
    EXPECT_LT((fading >> 16) & 0xFF, 0xF0u) << "half-way through its closing";
    int frames = 1;
    while (!hud.IsLoadingScreenClosed() && frames < 20) {
      PacedFrame(scope);
      ++frames;
    }
    EXPECT_TRUE(hud.IsLoadingScreenClosed());
    EXPECT_EQ(frames, 7) << "0.2 s in frames of 0.033 s";
    hud.SetLoadingMode(false);
    hud.FadeScreenTo(vrk::kColorBlack, 1.0f);
    PacedFrame(scope);
    EXPECT_TRUE(Near(Pixel(10, 400), 0)) << "the fade-in starts from black";
    EXPECT_TRUE(hud.IsFading()) << "the game HUD's fader runs again";
  });
}

TEST_F(HUDLoadingTest, ABadDescriptionFailsItsLoadAndMapsLoadWithoutTheScreen) {
  using Damage = std::function<void(tools::TuneBlockBuilder&, uint32_t)>;
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(tools::HUDLoadingScreenDesc&)> change;
    Damage damage;
  };
  const Case cases[] = {
      {"too many marks", [](auto& s) { s.markCount = 33; }, nullptr},
      {"marks without time", [](auto& s) { s.markTime = 0.0f; }, nullptr},
      {"a NaN background", [kNaN](auto& s) { s.background[1] = kNaN; }, nullptr},
      {"a negative closing", [](auto& s) { s.closeTime = -1.0f; }, nullptr},
      {"an unknown font", [](auto& s) { s.texts[0].style.font = "no_such_font"; }, nullptr},
      {"a panel count past its array", nullptr, [](auto& b, uint32_t at) { b.PutU32(at + 20, 16); }},
      {"a huge text count", nullptr, [](auto& b, uint32_t at) { b.PutU32(at + 28, 0xFFFFFFFFu); }},
      {"texts counted without an array", [](auto& s) { s.texts.clear(); }, [](auto& b, uint32_t at) { b.PutU32(at + 28, 2); }},
  };
  RunOnEe([&] {
    uitest::SampleFont font;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::HUDLoadingScreenDesc screen = Screen();
      if (c.change) c.change(screen);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(InitWith(screen, c.damage)) << "the HUD goes on";
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("HUDLoadingScreen : bad description"), std::string::npos) << report;
      HUDManager& hud = *HUDManager::Get();
      EXPECT_EQ(hud.GetLoadingScreen(), nullptr);
      hud.SetLoadingMode(true);
      hud.Update(0.1f);
      EXPECT_TRUE(hud.IsLoadingScreenClosed()) << "nothing to wait for";
      hud.StopLoadingScreen();
      hud.SetLoadingMode(false);
    }
  });
}

}  // namespace
