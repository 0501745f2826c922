// The screen-grid pass: each cell drawn back from the captured frame at its
// vertex's sample point and with its colour, and nothing when the owner is
// inactive or gives no vertex function. Pixels are read from the draw buffer
// once the frame's chain has run through VIF1, VU1 and the GS.
#include "render/screen/ScreenGrid.h"

#include <gtest/gtest.h>

#include "console/gs/Gs.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1ProgramCache.h"
#include "support/EeRunner.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
namespace gs = console::gs;

constexpr uint32_t kDrawBlock = PS2RenderDevice::kDrawBuffer / 64;

uint32_t DrawPixel(int x, int y) { return gs::ReadPixel(kDrawBlock, 8, gs::PSMCT32, x, y) & 0xFFFFFF; }

struct GridScope {
  GridScope() {
    InstallVU1ProgramCache();
    device = CreateRenderDevice(false, 0x10000);
    device->SelectDisplayMode(1);
  }
  ~GridScope() {
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  }
  render_test::VBlankCounter vblanks;
  PS2RenderDevice* device;
};

// Left half black, right half grey.
void FillHalves() {
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x) gs::WritePixel(kDrawBlock, 8, gs::PSMCT32, x, y, x < 256 ? 0u : 0x00404040u);
}

struct Owner {
  bool active = true;
  bool hasFunction = true;
  float shift = 0.5f;
  float brightness = 1.0f;
};
Owner* g_owner = nullptr;

int32_t Shift(float x, float y, float, float* u, float* v, float*, float* rgba) {
  *u = x + g_owner->shift;
  *v = y;
  rgba[0] = rgba[1] = rgba[2] = g_owner->brightness;
  rgba[3] = 1.0f;
  return 0;
}

uintptr_t Query(int32_t code, void* user) {
  const Owner& o = *static_cast<Owner*>(user);
  switch (code) {
    case vrk::screengrid::kActive: return o.active ? 1 : 0;
    case vrk::screengrid::kColumns: return 8;
    case vrk::screengrid::kRows: return 4;
    case vrk::screengrid::kVertexFunction: return o.hasFunction ? reinterpret_cast<uintptr_t>(&Shift) : 0;
    default: return static_cast<uintptr_t>(vrk::GetScreenGridDefault(code));
  }
}

TEST(ScreenGridTest, CellsAreDrawnFromTheirSamplePointsWithTheirColour) {
  RunOnEe([] {
    GridScope scope;
    struct Case {
      const char* name;
      Owner owner;
      bool filed;
      uint32_t left, right;
    } cases[] = {
        {"shifted by half the screen", {true, true, 0.5f, 1.0f}, true, 0x404040u, 0x404040u},
        {"shifted and darkened", {true, true, 0.5f, 0.5f}, true, 0x202020u, 0x202020u},
        {"unshifted", {true, true, 0.0f, 1.0f}, true, 0u, 0x404040u},
        {"inactive", {false, true, 0.5f, 1.0f}, false, 0u, 0x404040u},
        {"no vertex function", {true, false, 0.5f, 1.0f}, false, 0u, 0x404040u},
    };
    for (Case& c : cases) {
      g_owner = &c.owner;
      FillHalves();
      PS2RenderDevice& device = *scope.device;
      ASSERT_EQ(device.BeginFrame(1.0f / 30), 1);
      PS2RenderDevice::View view;
      view.clearKind = 0;
      device.SetView(view);
      EXPECT_EQ(vrk::DrawScreenGrid(&device, &Query, &c.owner, 0.0f), c.filed) << c.name;
      device.FlushDrawLists();
      ASSERT_EQ(device.EndFrame(), 1);
      scope.vblanks.Wait(3);
      EXPECT_EQ(DrawPixel(100, 200), c.left) << c.name;
      EXPECT_EQ(DrawPixel(400, 200), c.right) << c.name;
    }
    g_owner = nullptr;
  });
}

TEST(ScreenGridTest, DefaultAnswers) {
  const struct {
    int32_t code, answer;
  } kCases[] = {{1, -1}, {2, -1}, {8, -1}, {9, 1}, {10, 1}, {13, 1}, {15, 1}, {0, 0}, {3, 0}, {19, 0}, {20, 0}};
  for (const auto& c : kCases) EXPECT_EQ(vrk::GetScreenGridDefault(c.code), c.answer) << c.code;
}

}  // namespace
