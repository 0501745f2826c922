// The render device's frame cycle: frames built between BeginFrame and
// EndFrame, shown by the VBlank handler for the frame interval, frames that
// overflow their memory discarded, deferred releases, and what the display
// shows after a pass cleared with the fog colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/ee/Kernel.h"
#include "console/gs/Gs.h"
#include "console/core/Address.h"
#include "render/device/RenderDevice.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "tools/DmaChainWalker.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;

render_test::VBlankCounter* s_counter = nullptr;

// The device for one test, destroyed with it; VBlanks counted meanwhile.
struct DeviceScope {
  explicit DeviceScope(bool triple = false, uint32_t qwords = 0xF000) {
    device = CreateRenderDevice(triple, qwords);
    s_counter = &vblanks;
  }
  ~DeviceScope() {
    s_counter = nullptr;
    DestroyRenderDevice();
  }
  render_test::VBlankCounter vblanks;
  PS2RenderDevice* device;
};

// Waits (the clock jumping to the next event) until n more VBlanks began.
void WaitVBlanks(uint32_t n) { s_counter->Wait(n); }
// VBlank starts counted so far.
uint32_t VBlanks() { return s_counter->Count(); }

TEST(RenderDeviceTest, CreationPublishesTheDeviceAndDestructionForgetsIt) {
  RunOnEe([] {
    // Whatever GS memory held goes at creation.
    console::gs::WritePixel(0xE00, 8, console::gs::PSMCT32, 100, 100, 0x12345678);
    console::gs::WritePixel(0, 16, console::gs::PSMCT32, 1023, 1023, 0x12345678);
    {
      DeviceScope scope;
      ASSERT_NE(scope.device, nullptr);
      EXPECT_EQ(GetRenderDevice(), scope.device);
      EXPECT_EQ(scope.device->GetFrameInterval(), 1);
      EXPECT_EQ(scope.device->GetDisplayMode(), 0);
      EXPECT_TRUE(scope.device->IsFrameAvailable());
      ASSERT_NE(scope.device->CurrentFrame(), nullptr);
      EXPECT_EQ(console::gs::ReadPixel(0xE00, 8, console::gs::PSMCT32, 100, 100), 0u);
      EXPECT_EQ(console::gs::ReadPixel(0, 16, console::gs::PSMCT32, 1023, 1023), 0u);
      // The white texture for untextured draws: 8 x 8 PSMCT16.
      const vrk::Texture* white = scope.device->GetWhiteTexture();
      ASSERT_NE(white, nullptr);
      EXPECT_EQ(white->GetWidth(), 8u);
      EXPECT_EQ(white->GetHeight(), 8u);
      EXPECT_EQ(white->GetFormatCode(), 1);
    }
    EXPECT_EQ(GetRenderDevice(), nullptr);
  });
}

// Fog (and so clear) colour r, g, b in 0..1.
void SetClearColour(PS2RenderDevice& device, float r, float g, float b) {
  PS2RenderDevice::Fog fog;
  fog.red = r;
  fog.green = g;
  fog.blue = b;
  device.SetFog(fog);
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

// The device goes on showing frames: one more drawn is shown.
void ExpectNextFrameShown(PS2RenderDevice& device) {
  const uint32_t shown = device.GetFramesShown();
  DrawFrame(device);
  WaitVBlanks(3);
  EXPECT_EQ(device.GetFramesShown(), shown + 1);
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
    const uint32_t start = VBlanks();
    for (int i = 0; i < 8; ++i) {
      DrawFrame(device);
      if (device.GetFramesShown() != shown) {
        shown = device.GetFramesShown();
        swaps.push_back(VBlanks());
      }
    }
    WaitVBlanks(4);
    EXPECT_EQ(device.GetFramesShown(), 8u);
    ASSERT_GE(swaps.size(), 3u);
    for (size_t i = 1; i < swaps.size(); ++i) EXPECT_EQ(swaps[i] - swaps[i - 1], 2u) << i;
    EXPECT_GE(VBlanks() - start, 14u);
  });
}

// What the display shows: every pixel of the captured picture within 1 of
// (r, g, b); gives the number of pixels that are not.
size_t PixelsOff(const console::gs::Image& image, int r, int g, int b) {
  size_t off = 0;
  for (uint32_t p : image.pixels) {
    const int pr = static_cast<int>(p & 0xFF), pg = static_cast<int>((p >> 8) & 0xFF),
              pb = static_cast<int>((p >> 16) & 0xFF);
    if (std::abs(pr - r) > 1 || std::abs(pg - g) > 1 || std::abs(pb - b) > 1) ++off;
  }
  return off;
}

TEST(RenderDeviceTest, AFrameClearedWithTheFogColourShowsThatColourEverywhere) {
  RunOnEe([] {
    for (int mode : {0, 1}) {
      DeviceScope scope;
      PS2RenderDevice& device = *scope.device;
      device.SelectDisplayMode(mode);
      device.SetFrameInterval(2);
      PS2RenderDevice::Fog fog;
      fog.red = 0.25f;
      fog.green = 0.5f;
      fog.blue = 0.75f;
      device.SetFog(fog);
      // A frame's chain first copies the picture drawn before it to the
      // display buffer: the second frame shows the first.
      DrawFrame(device);
      DrawFrame(device);
      WaitVBlanks(4);
      const console::gs::Image image = console::gs::CaptureDisplay();
      ASSERT_GT(image.width, 0) << mode;
      ASSERT_GT(image.height, 0) << mode;
      EXPECT_EQ(PixelsOff(image, 63, 127, 191), 0u) << "mode " << mode << ", " << image.width << " x " << image.height;
    }
  });
}

TEST(RenderDeviceTest, AFrameThatOverflowsIsDiscardedAndRebuiltWithoutWaiting) {
  RunOnEe([] {
    DeviceScope scope(false, 160);
    PS2RenderDevice& device = *scope.device;
    SetClearColour(device, 0.25f, 0.5f, 0.75f);
    DrawFrame(device);
    WaitVBlanks(3);
    const uint32_t shown = device.GetFramesShown();

    SetClearColour(device, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(device.BeginFrame(0.0f), 1);
    device.SetView(PS2RenderDevice::View());
    RenderFrame* frame = device.BuildingFrame();
    testing::internal::CaptureStderr();
    EXPECT_EQ(frame->Alloc(161 * 16), nullptr) << "larger than the whole frame";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than the frame"), std::string::npos);
    EXPECT_NE(frame->AllocQwords(120), nullptr);  // runs past the end: the frame's own memory, then discarded
    device.FlushDrawLists();
    EXPECT_EQ(device.EndFrame(), 0);
    EXPECT_EQ(device.BuildingFrame(), frame);
    WaitVBlanks(4);
    EXPECT_EQ(device.GetFramesShown(), shown);
    EXPECT_EQ(PixelsOff(console::gs::CaptureDisplay(), 63, 127, 191), 0u) << "the previous picture stays";

    // The next BeginFrame takes the same frame at once.
    const uint32_t before = VBlanks();
    SetClearColour(device, 0.0f, 1.0f, 0.0f);
    DrawFrame(device);
    EXPECT_EQ(VBlanks(), before);
    WaitVBlanks(3);
    EXPECT_EQ(device.GetFramesShown(), shown + 1);
    EXPECT_EQ(PixelsOff(console::gs::CaptureDisplay(), 0, 255, 0), 0u);
  });
}

// Counts its deletions.
int s_deleted = 0;
class Counted : public RenderDeviceObject {
 public:
  ~Counted() override { ++s_deleted; }
};

TEST(RenderDeviceTest, AReleasedObjectLivesUntilTheThirdBeginFrame) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    s_deleted = 0;
    ASSERT_EQ(device.BeginFrame(0.0f), 1);
    (new Counted)->Release();
    device.EndFrame();
    for (int frame = 1; frame <= 3; ++frame) {
      device.BeginFrame(0.0f);
      EXPECT_EQ(s_deleted, frame == 3 ? 1 : 0) << "BeginFrame " << frame;
      device.EndFrame();
    }
  });
}

TEST(RenderDeviceTest, AFullDeferredReleaseListKeepsTheObjectAndSaysSo) {
  RunOnEe([] {
    s_deleted = 0;
    Counted* extra = new Counted;
    {
      DeviceScope scope;
      DeferredReleaseList& list = scope.device->ReleaseList();
      for (uint32_t i = 0; i < DeferredReleaseList::kCapacity; ++i) ASSERT_TRUE(list.Add(new Counted));
      testing::internal::CaptureStderr();
      EXPECT_FALSE(list.Add(extra));
      EXPECT_NE(testing::internal::GetCapturedStderr().find("DeferredReleaseList: full"), std::string::npos);
    }
    // Destruction deleted what the list held, and only that.
    EXPECT_EQ(s_deleted, static_cast<int>(DeferredReleaseList::kCapacity));
    delete extra;
  });
}

TEST(RenderDeviceTest, WithThreeFramesASecondQueuedFrameFollowsTheFirst) {
  RunOnEe([] {
    DeviceScope scope(true);
    PS2RenderDevice& device = *scope.device;
    device.SetFrameInterval(2);
    WaitVBlanks(1);
    const uint32_t shown = device.GetFramesShown();
    const uint32_t start = VBlanks();
    DrawFrame(device);
    DrawFrame(device);
    // Both frames were had without waiting.
    EXPECT_EQ(VBlanks(), start);
    RenderFrame* second = device.QueuedFrame(1);
    ASSERT_NE(second, nullptr);
    while (device.GetFramesShown() == shown) WaitVBlanks(1);
    EXPECT_EQ(device.QueuedFrame(0), second);
    EXPECT_EQ(device.QueuedFrame(1), nullptr);
    const uint32_t firstSwap = VBlanks();
    while (device.CurrentFrame() != second) WaitVBlanks(1);
    EXPECT_EQ(VBlanks() - firstSwap, 2u);
    EXPECT_EQ(device.GetFramesShown(), shown + 2);
  });
}

// The copy sprites' colour in the display packet: (r, g, b, a).
std::vector<uint32_t> CopyColour(const PS2RenderDevice& device, int mode) {
  const uint32_t* v = console::FromAddr<uint32_t>(device.GetDisplaySetup(mode, false).copyPart);
  return {v[0], v[1], v[2], v[3]};
}

TEST(RenderDeviceTest, TheDisplayColourScalesTheCopiedPicture) {
  RunOnEe([] {
    struct Case {
      float r, g, b, a;
      std::vector<uint32_t> copy;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, {128, 128, 128, 128}},
        {0.5f, 2.5f, 1.99f, 0.25f, {64, 255, 254, 32}},
        {0.0f, -1.0f, 1.5f, 1.0f, {0, 0, 192, 128}},
        {1.0f, 1.0f, 1.0f, 3.0f, {128, 128, 128, 255}},
        {1.0f, 1.0f, 1.0f, -0.5f, {128, 128, 128, 0}},
    };
    for (const Case& c : cases) {
      DeviceScope scope;
      PS2RenderDevice& device = *scope.device;
      device.SelectDisplayMode(1);
      device.SetDisplayColour(c.r, c.g, c.b);
      device.SetDisplayAlpha(c.a);
      DrawFrame(device);
      WaitVBlanks(3);
      EXPECT_EQ(CopyColour(device, 1), c.copy) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
  });
}

TEST(RenderDeviceTest, OnlyModeZeroSendsTheShownFrameAgainAtEveryVBlank) {
  RunOnEe([] {
    for (int mode : {0, 1}) {
      DeviceScope scope;
      PS2RenderDevice& device = *scope.device;
      device.SelectDisplayMode(mode);
      SetClearColour(device, 1.0f, 1.0f, 1.0f);
      // In mode 1 the second frame shows the first one's picture.
      DrawFrame(device);
      DrawFrame(device);
      WaitVBlanks(3);
      ASSERT_EQ(PixelsOff(console::gs::CaptureDisplay(), 255, 255, 255), 0u) << mode;
      // No new frame: a darker copy colour reaches the display only when the
      // frame is sent again.
      device.SetDisplayColour(0.5f, 0.5f, 0.5f);
      WaitVBlanks(2);
      const size_t grey = PixelsOff(console::gs::CaptureDisplay(), 127, 127, 127);
      if (mode == 0) EXPECT_EQ(grey, 0u);
      else EXPECT_EQ(PixelsOff(console::gs::CaptureDisplay(), 255, 255, 255), 0u);
    }
  });
}

TEST(RenderDeviceTest, PresentBlankFramesShowsThreeFramesOfTheDisplayCopyOnly) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    SetClearColour(device, 0.25f, 0.5f, 0.75f);
    DrawFrame(device);
    WaitVBlanks(3);
    const uint32_t shown = device.GetFramesShown();
    device.PresentBlankFrames();
    WaitVBlanks(4);
    EXPECT_EQ(device.GetFramesShown(), shown + 3);
    EXPECT_EQ(PixelsOff(console::gs::CaptureDisplay(), 63, 127, 191), 0u);
  });
}

// A subroutine of the test's own: RET with one quadword of VIF NOPs.
uint32_t s_callbackPage = 0, s_callbackPages = 0;
void* s_callbackArgument = nullptr;
uint32_t s_subroutine = 0;
uint32_t Callback(uint32_t page, uint32_t pages, void* argument) {
  s_callbackPage = page;
  s_callbackPages = pages;
  s_callbackArgument = argument;
  return s_subroutine;
}

TEST(RenderDeviceTest, ADrawCallbackRunsWhenThePassIsBuiltAndItsSubroutineIsCalled) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    device.BeginFrame(0.0f);
    device.SetView(PS2RenderDevice::View());
    RenderFrame& frame = *device.BuildingFrame();
    uint32_t* sub = frame.AllocQwords(2);
    rchain::WriteTag(sub, rchain::kRet, 1, 0, rchain::VifCode(rchain::kVifMark, 0, 0x1234), 0);
    sub[4] = sub[5] = sub[6] = sub[7] = 0;
    s_subroutine = RenderFrame::AddrOf(sub) & rchain::kAddrMask;
    int argument = 0;
    device.AddDrawCallback(&Callback, 4, &argument, 10.0f);
    EXPECT_EQ(s_callbackArgument, nullptr) << "not before the pass is built";
    device.FlushDrawLists();
    EXPECT_EQ(s_callbackArgument, &argument);
    EXPECT_EQ(s_callbackPages, 4u);
    EXPECT_GE(s_callbackPage, 288u) << "a page of the texture region";
    ASSERT_EQ(device.EndFrame(), 1);
    const tools::ChainWalk walk = tools::WalkDmaChain(frame.chainStart, true);
    ASSERT_TRUE(walk.ended) << walk.error;
    bool called = false;
    for (size_t i = 0; i + 1 < walk.tags.size(); ++i)
      if (walk.tags[i].id == rchain::kCall && walk.tags[i + 1].at == s_subroutine) called = true;
    EXPECT_TRUE(called) << tools::FormatDmaChain(walk);
    s_subroutine = 0;
    s_callbackArgument = nullptr;
  });
}

TEST(RenderDeviceTest, AStalledChainBlanksThePictureAndIsReported) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    device.BeginFrame(0.0f);
    device.SetView(PS2RenderDevice::View());
    RenderFrame& frame = *device.BuildingFrame();
    // A GIF chain that no interrupt bit starts: the frame never finishes.
    uint32_t* chain = frame.AllocQwords(1);
    rchain::WriteTag(chain, rchain::kEnd, 0, 0, 0, 0);
    frame.AddGifChain(RenderFrame::AddrOf(chain));
    device.FlushDrawLists();
    ASSERT_EQ(device.EndFrame(), 1);
    testing::internal::CaptureStderr();
    while (device.CurrentFrame() != &frame) WaitVBlanks(1);
    WaitVBlanks(31);
    EXPECT_EQ(console::gs::ReadPriv(console::gs::Priv::PMODE), 0u) << "blanked";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PS2RenderDevice VBlank timeout : VIF1_MARK="), std::string::npos) << err;
    EXPECT_NE(err.find("D1_TADR = 0x"), std::string::npos) << err;
    // The missing start: the chain runs, the frame ends, swaps go on.
    frame.KickGifChain();
    testing::internal::CaptureStderr();
    frame.KickGifChain();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many VIF IRQ's\n");
    ExpectNextFrameShown(device);
  });
}

TEST(RenderDeviceTest, GrabScreenGivesTheShownFrameFourTimesFinerWithRedAndBlueExchanged) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    device.SelectDisplayMode(1);
    SetClearColour(device, 0.25f, 0.5f, 0.75f);
    DrawFrame(device);
    WaitVBlanks(3);
    int32_t width = 0, height = 0;
    uint32_t* image = device.GrabScreen(&width, &height);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(height, 1792);
    size_t off = 0;
    for (int32_t i = 0; i < width * height; ++i) off += image[i] != 0xFF3F7FBFu ? 1 : 0;
    EXPECT_EQ(off, 0u);
    FreeRender(image);
    // The device goes on showing frames.
    ExpectNextFrameShown(device);
  });
}

TEST(RenderDeviceTest, NothingIsShownWhileSuspendedAndFramesGoOnAfterResume) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    SetClearColour(device, 0.25f, 0.5f, 0.75f);
    DrawFrame(device);
    WaitVBlanks(3);
    device.Suspend();
    const uint32_t shown = device.GetFramesShown();
    SetClearColour(device, 1.0f, 1.0f, 1.0f);
    DrawFrame(device);
    EXPECT_FALSE(device.IsFrameAvailable()) << "the hardware gives no frame back";
    WaitVBlanks(4);
    EXPECT_EQ(device.GetFramesShown(), shown);
    device.Resume();
    WaitVBlanks(3);
    EXPECT_EQ(device.GetFramesShown(), shown + 1);
    EXPECT_TRUE(device.IsFrameAvailable());
    EXPECT_EQ(PixelsOff(console::gs::CaptureDisplay(), 255, 255, 255), 0u);
  });
}

TEST(RenderDeviceTest, AFrameCarriesItsOwnLightingBlockAndDisplacementTable) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    float* deviceLighting = device.LightingBlock();
    float* deviceTable = device.DisplacementTable();
    deviceLighting[0] = 1.5f;
    deviceTable[4] = 2.5f;
    ASSERT_EQ(device.BeginFrame(0.0f), 1);
    RenderFrame& frame = *device.BuildingFrame();
    const auto inFrame = [&](const float* p) {
      const uint32_t a = RenderFrame::AddrOf(p);
      return a >= frame.base && a < frame.end;
    };
    EXPECT_TRUE(inFrame(device.LightingBlock()));
    EXPECT_TRUE(inFrame(device.DisplacementTable()));
    EXPECT_EQ(device.LightingBlock()[0], 1.5f);
    EXPECT_EQ(device.DisplacementTable()[4], 2.5f);
    // Changes during the frame go to its copies; the lighting comes back.
    device.LightingBlock()[1] = 3.0f;
    device.DisplacementTable()[5] = 4.0f;
    EXPECT_EQ(deviceLighting[1], 0.0f);
    device.EndFrame();
    EXPECT_EQ(device.LightingBlock(), deviceLighting);
    EXPECT_EQ(device.DisplacementTable(), deviceTable);
    EXPECT_EQ(deviceLighting[1], 3.0f);
    EXPECT_EQ(deviceTable[5], 0.0f);
  });
}

TEST(RenderDeviceTest, ModeTwoShowsThePictureAtHalfSizeInTheLowerRightQuarter) {
  RunOnEe([] {
    DeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    device.SelectDisplayMode(2);
    SetClearColour(device, 0.25f, 0.5f, 0.75f);
    DrawFrame(device);
    DrawFrame(device);
    WaitVBlanks(3);
    const console::gs::Image image = console::gs::CaptureDisplay();
    ASSERT_GE(image.width, 512);
    ASSERT_GE(image.height, 440);
    auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(300, 250), 0xBF7F3Fu);
    EXPECT_EQ(at(500, 440), 0xBF7F3Fu);
    EXPECT_EQ(at(100, 100), 0u);
    EXPECT_EQ(at(250, 250), 0u);
    EXPECT_EQ(at(300, 200), 0u);
  });
}

}  // namespace
