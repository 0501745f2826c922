// Effects on the finished frame: render targets in both colour formats, the
// draw-callback object's warped redraw of the frame and the vision effects'
// colour ramps. Pixels are read from GS memory once the frame's chain has
// run through VIF1, VU1 and the GS.
#include "render/screen/FrameBufferEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "console/gs/Gs.h"
#include "render/device/RenderDevice.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1ProgramCache.h"
#include "support/EeRunner.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
namespace gs = console::gs;

constexpr uint32_t kDrawBlock = PS2RenderDevice::kDrawBuffer / 64;

uint32_t DrawPixel(int x, int y) { return gs::ReadPixel(kDrawBlock, 8, gs::PSMCT32, x, y) & 0xFFFFFF; }

struct DeviceScope {
  DeviceScope() {
    InstallVU1ProgramCache();
    device = CreateRenderDevice(false, 0x10000);
    device->SelectDisplayMode(1);
  }
  ~DeviceScope() {
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  }
  // One frame: fill paints the draw buffer, draw queues the effect.
  template <class Draw>
  void RunFrame(Draw draw) {
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    PS2RenderDevice::View view;
    view.clearKind = 0;
    device->SetView(view);
    draw(*device);
    device->FlushDrawLists();
    ASSERT_EQ(device->EndFrame(), 1);
    vblanks.Wait(3);
  }
  render_test::VBlankCounter vblanks;
  PS2RenderDevice* device;
};

void Fill(uint32_t (*colour)(int x, int y)) {
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x) gs::WritePixel(kDrawBlock, 8, gs::PSMCT32, x, y, colour(x, y));
}

// ---------------------------------------------------------------------------
// Render targets.

TEST(FrameBufferEffectTest, RenderTargetsTakeDrawingInBothColourFormats) {
  constexpr uint32_t kPage = 300;
  const struct {
    uint32_t psm, width, height, pages, drawn;
  } kCases[] = {
      {gs::PSMCT32, 128, 64, 4, 0x80F80000u},  // the colour as sent
      {gs::PSMCT16, 128, 64, 2, 0xFC00u},      // 5:5:5:1, alpha bit from 0x80
  };
  RunOnEe([&] {
    for (const auto& c : kCases) {
      render_test::ResetGs();
      vrk::RenderTargetTexture target(c.width, c.height, c.psm);
      EXPECT_EQ(vrk::HandlePages(*target.GetHandle()), c.pages) << c.psm;
      *target.GetHandle() |= kPage;
      uint8_t regs[64];
      target.WriteRegisters(regs, 0);
      std::vector<std::pair<uint8_t, uint64_t>> writes;
      for (int i = 0; i < 4; ++i) {
        uint64_t value, reg;
        std::memcpy(&value, regs + 16 * i, 8);
        std::memcpy(&reg, regs + 16 * i + 8, 8);
        writes.push_back({static_cast<uint8_t>(reg), value});
      }
      // A blue sprite far larger than the target.
      writes.insert(writes.end(), {{gs::TEST_1, 0x30000},
                                   {gs::PRMODECONT, 1},
                                   {gs::PRIM, 6},
                                   {gs::RGBAQ, 0x80F80000u},
                                   {gs::XYZ2, 1000 * 16 | uint64_t(1000 * 16) << 16},
                                   {gs::XYZ2, 3000 * 16 | uint64_t(3000 * 16) << 16}});
      render_test::SendAd(writes);
      const uint32_t block = kPage * 32, fbw = c.width / 64;
      EXPECT_EQ(gs::ReadPixel(block, fbw, c.psm, 0, 0), c.drawn) << c.psm;
      EXPECT_EQ(gs::ReadPixel(block, fbw, c.psm, c.width - 1, c.height - 1), c.drawn) << c.psm;
      EXPECT_EQ(gs::ReadPixel(block + c.pages * 32, fbw, c.psm, 0, 0), 0u) << "past the target " << c.psm;
    }
  });
}

// ---------------------------------------------------------------------------
// The draw-callback object.

struct Owner {
  uint32_t active = 1, halvings = 0, mode = 1;
  bool mirrored = false;
};
Owner* g_owner = nullptr;

void Mesh(float* x, float* y, float*, float* u, float* v, float* rgba) {
  *u = g_owner->mirrored ? 1.0f - *x : *x;
  *v = *y;
  rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
}

uintptr_t Query(int32_t code, void* user) {
  const Owner& o = *static_cast<Owner*>(user);
  switch (code) {
    case vrk::screengrid::kActive:
    case vrk::screengrid::kActiveToo: return o.active;
    case vrk::screengrid::kHalvings: return o.halvings;
    case vrk::screengrid::kPassMode: return o.mode;
    case vrk::screengrid::kFillSwitch: return 1;  // a 32-bit copy
    case vrk::screengrid::kColumns: return 8;
    case vrk::screengrid::kRows: return 6;
    case vrk::screengrid::kVertexFunction: return reinterpret_cast<uintptr_t>(&Mesh);
    default: return static_cast<uintptr_t>(vrk::GetScreenGridDefault(code));
  }
}

TEST(FrameBufferEffectTest, DrawCallbackPagesFollowItsHalvings) {
  const struct {
    uint32_t active, halvings, pages, copyWidth, copyHeight;
  } kCases[] = {{0, 2, 112, 512, 448}, {1, 0, 112, 512, 448}, {1, 1, 28, 256, 224}, {1, 2, 7, 128, 112}};
  for (const auto& c : kCases) {
    Owner owner{c.active, c.halvings, 1, false};
    vrk::DrawCallbackObject object(&Query, &owner);
    EXPECT_EQ(object.PageCount(), c.pages) << c.active << " " << c.halvings;
    EXPECT_EQ(object.IsActive(), c.active != 0);
    const vrk::DrawCallbackAnswers a = object.Ask();
    if (!c.active) {
      EXPECT_EQ(a.vertex, nullptr) << "an inactive owner is asked no more";
      continue;
    }
    EXPECT_EQ(a.CopyWidth(), c.copyWidth);
    EXPECT_EQ(a.CopyHeight(), c.copyHeight);
  }
}

// Alpha 0x80: the grid's default blend mixes by the copy's alpha.
uint32_t Quadrants(int x, int y) {
  return 0x80000000u | (x < 256 ? 0x000020u : 0x00C000u) | (y < 224 ? 0x100000u : 0x700000u);
}

TEST(FrameBufferEffectTest, WarpedRedrawOfTheFrame) {
  RunOnEe([] {
    DeviceScope scope;
    struct Case {
      const char* name;
      Owner owner;
      bool drawn;
      bool mirrored;  // expected picture
    } cases[] = {
        {"identity mesh", {1, 0, 1, false}, true, false},
        {"mirrored mesh", {1, 0, 1, true}, true, true},
        {"identity mesh, halved copy", {1, 1, 1, false}, true, false},
        {"mirrored mesh, no copy (the shown frame)", {1, 0, 0, true}, true, true},
        {"inactive", {0, 0, 1, true}, false, false},
    };
    for (Case& c : cases) {
      g_owner = &c.owner;
      vrk::DrawCallbackObject* object = vrk::CreateDrawCallback(&Query, &c.owner);
      ASSERT_NE(object, nullptr);
      Fill(&Quadrants);
      scope.RunFrame([&](PS2RenderDevice& device) { EXPECT_EQ(object->Draw(&device), c.drawn) << c.name; });
      EXPECT_EQ(object->FirstDraw(), !c.drawn) << c.name;
      // Away from the quadrants' edges (the copy is filtered).
      for (int y : {10, 100, 300, 430})
        for (int x : {10, 200, 300, 500}) {
          const int sx = c.mirrored ? 511 - x : x;
          EXPECT_EQ(DrawPixel(x, y), Quadrants(sx, y) & 0xFFFFFF) << c.name << " at " << x << "," << y;
        }
      object->Release();
    }
    g_owner = nullptr;
  });
}

uint32_t Grey(int, int) { return 0x80404040u; }

// Modes 2 and 3 copy the frame at the first draw only: a later frame is
// drawn over with the picture of the first.
TEST(FrameBufferEffectTest, CopyOnceModesKeepTheFirstFramesPicture) {
  RunOnEe([] {
    DeviceScope scope;
    for (uint32_t mode : {2u, 3u}) {
      Owner owner{1, 0, mode, false};
      g_owner = &owner;
      vrk::DrawCallbackObject* object = vrk::CreateDrawCallback(&Query, &owner);
      ASSERT_NE(object, nullptr);
      Fill(&Quadrants);
      scope.RunFrame([&](PS2RenderDevice& device) { EXPECT_TRUE(object->Draw(&device)); });
      Fill(&Grey);
      scope.RunFrame([&](PS2RenderDevice& device) { EXPECT_TRUE(object->Draw(&device)); });
      for (int y : {10, 300})
        for (int x : {10, 500}) EXPECT_EQ(DrawPixel(x, y), Quadrants(x, y) & 0xFFFFFF) << mode << " at " << x << "," << y;
      object->Release();
    }
    g_owner = nullptr;
  });
}

TEST(FrameBufferEffectTest, DrawCallbackNeedsAFrame) {
  Owner owner;
  vrk::DrawCallbackObject object(&Query, &owner);
  EXPECT_FALSE(object.Draw(nullptr));
  EXPECT_EQ(vrk::CreateDrawCallback(nullptr, &owner), nullptr);
}

// ---------------------------------------------------------------------------
// The vision effects.

TEST(FrameBufferEffectTest, ClutEntriesAreStoredInCsm1Order) {
  vrk::VisionEffect effect(vrk::VisionEffect::kBlue);
  const uint32_t* clut = effect.Clut();
  for (uint32_t block = 0; block < 256; block += 32)
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(clut[block + i], effect.RampEntry(block + i));
      EXPECT_EQ(clut[block + 16 + i], effect.RampEntry(block + 8 + i)) << block + i;
      EXPECT_EQ(clut[block + 8 + i], effect.RampEntry(block + 16 + i)) << block + i;
      EXPECT_EQ(clut[block + 24 + i], effect.RampEntry(block + 24 + i));
      // The second CLUT: the grey ramp, in the same order.
      EXPECT_EQ(clut[256 + block + 16 + i], (block + 8 + i) * 0x010101u | 0xFF000000u);
    }
}

TEST(FrameBufferEffectTest, RampEntries) {
  vrk::VisionEffect blue(vrk::VisionEffect::kBlue);
  vrk::VisionEffect green(vrk::VisionEffect::kGreen);
  EXPECT_EQ(green.Brightness(), 192.0f);
  const struct {
    uint32_t i, blue, green;
  } kCases[] = {
      // Blue: a = i x 192 / 90, else ((166 i - 14940) >> 8) + 192; {0, a/8, a/4}.
      // Green at 192: e likewise with c; {e/4, e/2, e/4}.
      {0, 0x80000000u, 0x80000000u},
      {45, 0x80180C00u, 0x80183018u},    // a = e = 96
      {89, 0x802F1700u, 0x802F5E2Fu},    // a = e = 189
      {100, 0x80311800u, 0x80316331u},   // a = e = 198
      {255, 0x804A2500u, 0x804A954Au},   // a = e = 298
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(blue.RampEntry(c.i), c.blue) << c.i;
    EXPECT_EQ(green.RampEntry(c.i), c.green) << c.i;
  }
}

TEST(FrameBufferEffectTest, GreenBrightnessFlickersWithinItsRange) {
  vrk::VisionEffect green(vrk::VisionEffect::kGreen);
  float low = green.Brightness(), high = low;
  for (int i = 0; i < 5000; ++i) {
    const float before = green.Brightness();
    green.Flicker();
    const float c = green.Brightness();
    ASSERT_GE(c, vrk::VisionEffect::kMinBrightness);
    ASSERT_LE(c, vrk::VisionEffect::kMaxBrightness);
    ASSERT_LE(std::fabs(c - before), 5.0f);
    low = std::fmin(low, c);
    high = std::fmax(high, c);
    ASSERT_EQ(green.Clut()[100], green.RampEntry(100)) << "rebuilt with the new brightness";
  }
  EXPECT_EQ(low, vrk::VisionEffect::kMinBrightness) << "reaches its floor";
  EXPECT_EQ(high, vrk::VisionEffect::kMaxBrightness) << "reaches its ceiling";
}

uint32_t g_fillColour = 0;
uint32_t FlatFill(int, int) { return g_fillColour; }

// Sum of the ramp over the selected channels' bytes (the GS adds the
// passes; nothing here passes 255).
uint32_t Remapped(const vrk::VisionEffect& e, uint32_t colour, uint32_t channels) {
  uint32_t sum[3] = {};
  for (uint32_t ch = 0; ch < 3; ++ch) {
    if (!(channels & (1u << ch))) continue;
    const uint32_t entry = e.RampEntry((colour >> (8 * ch)) & 0xFF);
    for (uint32_t k = 0; k < 3; ++k) sum[k] += (entry >> (8 * k)) & 0xFF;
  }
  return sum[0] | sum[1] << 8 | sum[2] << 16;
}

TEST(FrameBufferEffectTest, VisionEffectsRemapTheFrame) {
  RunOnEe([] {
    DeviceScope scope;
    struct Case {
      const char* name;
      vrk::VisionEffect::Kind kind;
      uint32_t channels, colour, expected;  // expected 0: from the ramp at the effect's brightness
    } cases[] = {
        {"blue, red byte 100", vrk::VisionEffect::kBlue, 7, 0x000064u, 0x311800u},
        {"blue, grey 45", vrk::VisionEffect::kBlue, 7, 0x2D2D2Du, 0x482400u},
        {"blue, red pass only", vrk::VisionEffect::kBlue, 1, 0x2D2D64u, 0x311800u},
        {"green, red byte 100", vrk::VisionEffect::kGreen, 7, 0x000064u, 0},
        {"green, green and blue passes", vrk::VisionEffect::kGreen, 6, 0x5A2D64u, 0},
    };
    for (const Case& c : cases) {
      vrk::VisionEffect* effect =
          c.kind == vrk::VisionEffect::kBlue ? vrk::CreateBlueVision() : vrk::CreateGreenVision();
      ASSERT_NE(effect, nullptr);
      effect->SetChannels(c.channels);
      g_fillColour = c.colour;
      Fill(&FlatFill);
      scope.RunFrame([&](PS2RenderDevice& device) { EXPECT_TRUE(effect->Draw(&device)) << c.name; });
      const uint32_t expected = c.expected ? c.expected : Remapped(*effect, c.colour, c.channels);
      if (c.expected) { EXPECT_EQ(Remapped(*effect, c.colour, c.channels), c.expected) << c.name; }
      for (int y : {20, 200, 400})
        for (int x : {20, 250, 490}) EXPECT_EQ(DrawPixel(x, y), expected) << c.name << " at " << x << "," << y;
      effect->Release();
    }
  });
}

}  // namespace
