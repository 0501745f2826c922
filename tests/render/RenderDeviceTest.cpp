// The render device's frame cycle: frames built between BeginFrame and
// EndFrame, shown by the VBlank handler for the frame interval, frames that
// overflow their memory discarded, deferred releases, and what the display
// shows after a pass cleared with the fog colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/ee/Kernel.h"
#include "console/gs/Gs.h"
#include "render/RenderDevice.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

// Counts VBlank starts of the test's own.
volatile uint32_t s_vblanks = 0;
int s_vblankSema = -1;
int CountVBlank(int) {
  s_vblanks = s_vblanks + 1;
  if (s_vblankSema >= 0) iSignalSema(s_vblankSema);
  return -1;
}

// The device for one test, destroyed with it; VBlanks counted meanwhile.
struct DeviceScope {
  explicit DeviceScope(bool triple = false, uint32_t qwords = 0xF000) {
    device = CreateRenderDevice(triple, qwords);
    SemaParam param{};
    param.maxCount = 1;
    s_vblankSema = CreateSema(&param);
    handler = AddIntcHandler(2, &CountVBlank, 0);
    EnableIntc(2);
  }
  ~DeviceScope() {
    RemoveIntcHandler(2, handler);
    DeleteSema(s_vblankSema);
    s_vblankSema = -1;
    DestroyRenderDevice();
  }
  PS2RenderDevice* device;
  int handler;
};

// Waits (the clock jumping to the next event) until n more VBlanks began.
void WaitVBlanks(uint32_t n) {
  const uint32_t until = s_vblanks + n;
  while (s_vblanks < until) WaitSema(s_vblankSema);
}

TEST(RenderDeviceTest, CreationPublishesTheDeviceAndDestructionForgetsIt) {
  RunOnEe([] {
    {
      DeviceScope scope;
      ASSERT_NE(scope.device, nullptr);
      EXPECT_EQ(GetRenderDevice(), scope.device);
      EXPECT_EQ(scope.device->GetFrameInterval(), 1);
      EXPECT_EQ(scope.device->GetDisplayMode(), 0);
      EXPECT_TRUE(scope.device->IsFrameAvailable());
      ASSERT_NE(scope.device->CurrentFrame(), nullptr);
    }
    EXPECT_EQ(GetRenderDevice(), nullptr);
  });
}

// One frame with one pass.
void DrawFrame(PS2RenderDevice& device, int clearKind = 5) {
  ASSERT_EQ(device.BeginFrame(1.0f / 30), 1);
  PS2RenderDevice::View view;
  view.clearKind = clearKind;
  device.SetView(view);
  device.FlushDrawLists();
  ASSERT_EQ(device.EndFrame(), 1);
}

TEST(RenderDeviceTest, EachFrameStaysOnScreenForTheFrameInterval) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    EXPECT_EQ(device.SetFrameInterval(2), 1);
    // A game that finishes a frame at once: BeginFrame blocks until the
    // hardware gives a frame back, and every swap comes two VBlanks after
    // the previous one.
    std::vector<uint32_t> swaps;
    uint32_t shown = device.GetFramesShown();
    const uint32_t start = s_vblanks;
    for (int i = 0; i < 8; ++i) {
      DrawFrame(device);
      if (device.GetFramesShown() != shown) {
        shown = device.GetFramesShown();
        swaps.push_back(uint32_t{s_vblanks});
      }
    }
    WaitVBlanks(4);
    EXPECT_EQ(device.GetFramesShown(), 8u);
    ASSERT_GE(swaps.size(), 3u);
    for (size_t i = 1; i < swaps.size(); ++i) EXPECT_EQ(swaps[i] - swaps[i - 1], 2u) << i;
    EXPECT_GE(s_vblanks - start, 14u);
  });
}

}  // namespace
