// The screen passes: table arithmetic and CLUT uploads, the channel clear,
// and the passes as they change the draw buffer's pixels once the frame's
// chain has run through VIF1, the full-screen pass program on VU1 and the GS.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "console/gs/Gs.h"
#include "render/screen/BuiltinPasses.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1ProgramCache.h"
#include "support/EeRunner.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
namespace gs = console::gs;

constexpr uint32_t kDrawBlock = PS2RenderDevice::kDrawBuffer / 64;

uint32_t DrawPixel(int x, int y) { return gs::ReadPixel(kDrawBlock, 8, gs::PSMCT32, x, y); }
int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); }

// The device with the VU1 program cache in its chain, for one test. Mode 1
// sends each frame once (mode 0 sends the shown frame again every VBlank,
// which would run its passes again over their own result).
struct PassScope {
  PassScope() {
    InstallVU1ProgramCache();
    device = CreateRenderDevice(false, 0x10000);
    device->SelectDisplayMode(1);
  }
  ~PassScope() {
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  }
  render_test::VBlankCounter vblanks;
  PS2RenderDevice* device;
};

// The draw buffer filled by a function of the pixel position.
template <class F>
void FillDrawBuffer(F colourAt) {
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x) gs::WritePixel(kDrawBlock, 8, gs::PSMCT32, x, y, colourAt(x, y));
}

// One frame over what the draw buffer holds (no clear), with `before` run
// after SetView (settings, clears); waits until its chain has run.
template <class F>
void DrawFrame(PassScope& scope, F before, int clearKind = 0) {
  PS2RenderDevice& device = *scope.device;
  ASSERT_EQ(device.BeginFrame(1.0f / 30), 1);
  PS2RenderDevice::View view;
  view.clearKind = clearKind;
  device.SetView(view);
  before(device);
  device.FlushDrawLists();
  ASSERT_EQ(device.EndFrame(), 1);
  scope.vblanks.Wait(3);
}

struct Block {
  Block() { std::memset(bytes, 0, sizeof bytes); }
  void Float(uint32_t at, float v) { std::memcpy(bytes + at, &v, 4); }
  void Int(uint32_t at, int32_t v) { std::memcpy(bytes + at, &v, 4); }
  uint8_t bytes[fsfx::kBlockBytes];
};

// Bloom tables 0-8 of the block: a colour matrix with the given diagonal
// weights (out of 256) for red, green and blue.
void BloomDiagonal(Block& b, uint32_t red, uint32_t green, uint32_t blue) {
  b.bytes[7192] = 1;
  const uint32_t weights[3] = {red, green, blue};
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t i = 0; i < 256; ++i) b.bytes[fsfx::kBloom + 256 * (4 * c) + i] = static_cast<uint8_t>(i * weights[c] / 256);
}

TEST(ScreenPassTest, TableArithmetic) {
  uint8_t table[256] = {};
  AddRamp(table, 128, 0, 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i / 2) << i;
  AddRamp(table, 0, 0, 1);  // a full weight leaves nothing to fill
  EXPECT_EQ(table[255], 127);
  AddRamp(table, 256, 255, 0);  // the constant 255 saturates
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[200], 255);

  // Two effects of weight 0.5 with identity tables: odd entries end one low.
  uint8_t identity[256], sum[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  ScaleTables(sum, identity, Weight256(0.5f), 256);
  AddScaledTables(sum, identity, Weight256(0.5f), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sum[i], 2 * (i / 2)) << i;
  AddScaledTables(sum, identity, 256, 256);
  EXPECT_EQ(sum[200], 255);
}

TEST(ScreenPassTest, ColourClutUploadHoldsTheEntriesInCsm1Order) {
  RunOnEe([] {
    uint8_t tables[768];
    for (int t = 0; t < 3; ++t)
      for (int i = 0; i < 256; ++i) tables[256 * t + i] = static_cast<uint8_t>(i);
    render_test::EeBuffer buffer(71 * 16);
    auto* q = reinterpret_cast<uint32_t*>(buffer.p);
    uint32_t* end = UploadColourClut(tables, q, 0x80, 0x2000);
    EXPECT_EQ(end, q + 70 * 4);
    EXPECT_EQ(q[0] & 0xFFFF, 69u);  // CNT tag
    for (uint32_t p : {0u, 7u, 8u, 15u, 16u, 24u, 40u, 255u}) {
      const uint32_t e = (p & 0xE7) | ((p & 8) << 1) | ((p & 16) >> 1);
      EXPECT_EQ(q[24 + p], e | e << 8 | e << 16 | 0x80000000u) << p;
    }
    // Sent to the GS, the CLUT reads back as the grey ramp by index.
    render_test::ResetGs();
    render_test::RunGifChain(buffer.p, buffer.p + 70 * 16);
    for (int i : {0, 8, 16, 23, 200}) {
      const uint32_t j = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1);
      EXPECT_EQ(gs::ReadPixel(0x2000, 1, gs::PSMCT32, static_cast<int>(j & 15), static_cast<int>(j >> 4)),
                static_cast<uint32_t>(i) * 0x010101u | 0x80000000u)
          << i;
    }
  });
}

TEST(ScreenPassTest, ClearScreenChannelsClearsColourAlphaOrBoth) {
  RunOnEe([] {
    PassScope scope;
    struct Case {
      uint32_t flags;
      bool colourCleared, alphaCleared;
    };
    for (const Case& c : {Case{0x80, true, false}, Case{0x100, false, true}, Case{0, true, true}}) {
      FillDrawBuffer([](int, int) { return 0x40302010u; });
      DrawFrame(scope, [&](PS2RenderDevice& d) { d.ClearScreenChannels(c.flags, 10.0f); });
      const uint32_t p = DrawPixel(300, 200);
      EXPECT_EQ(p & 0xFFFFFF, c.colourCleared ? 0u : 0x302010u) << c.flags;
      EXPECT_EQ(p >> 24, c.alphaCleared ? 0u : 0x40u) << c.flags;
      EXPECT_EQ(DrawPixel(0, 0), p) << c.flags;
      EXPECT_EQ(DrawPixel(511, 447), p) << c.flags;
    }
  });
}

TEST(ScreenPassTest, AnEmptyBlockConfiguresNothingAndFilesNothing) {
  RunOnEe([] {
    PassScope scope;
    Block block;
    FillDrawBuffer([](int x, int) { return x < 256 ? 0u : 0x00404040u; });
    DrawFrame(scope, [&](PS2RenderDevice& d) {
      d.ApplyRenderSettings(block.bytes, 1.0f);
      ScreenPasses& passes = *d.GetScreenPasses();
      EXPECT_FALSE(passes.noise.IsUsed());
      EXPECT_FALSE(passes.bloom.IsUsed());
      EXPECT_FALSE(passes.feedback.IsUsed());
      const uint32_t filed = RenderQueue::BucketCount(*d.BuildingFrame(), 4);
      passes.Flush(*d.BuildingFrame());
      EXPECT_EQ(RenderQueue::BucketCount(*d.BuildingFrame(), 4), filed);
    });
    EXPECT_EQ(DrawPixel(100, 100), 0u);
    EXPECT_EQ(DrawPixel(400, 100), 0x404040u);
  });
}

// Bloom without blur adds the half-size copy: twice the picture away from
// the edge; with blur the light spreads over the edge; a colour matrix
// without red adds no red.
TEST(ScreenPassTest, BloomAddsABlurredCopyThroughItsColourMatrix) {
  RunOnEe([] {
    PassScope scope;
    struct Case {
      float blur;
      bool tables;
      uint32_t expectRight;  // at (400, 200)
      bool spreads;          // light at (250, 200), left of the edge
    };
    const Case cases[] = {
        {0.0f, false, 0x808080, false},
        {1.0f, false, 0x808080, true},
        {0.0f, true, 0x808040, false},
        {2.5f, false, 0x808080, true},
        {1.0f, true, 0x808040, true},
        {2.0f, true, 0x808040, true},
        {2.5f, true, 0x808040, true},
    };
    for (const Case& c : cases) {
      FillDrawBuffer([](int x, int) { return x < 256 ? 0u : 0x00404040u; });
      Block block;
      block.bytes[fsfx::kBloomEnable] = 1;
      block.Float(7184, c.blur);
      block.Float(7188, 1.0f);
      if (c.tables) BloomDiagonal(block, 0, 256, 256);
      DrawFrame(scope, [&](PS2RenderDevice& d) { d.ApplyRenderSettings(block.bytes, 1.0f); });
      EXPECT_EQ(DrawPixel(400, 200) & 0xFFFFFF, c.expectRight) << c.blur << " " << c.tables;
      EXPECT_EQ(DrawPixel(100, 200) & 0xFFFFFF, 0u) << c.blur;
      EXPECT_EQ(Channel(DrawPixel(250, 200), 1) != 0, c.spreads) << c.blur;
    }
  });
}

TEST(ScreenPassTest, BlurChainAppendsNothingForAmountZero) {
  RunOnEe([] {
    PassScope scope;
    ASSERT_EQ(scope.device->BeginFrame(1.0f / 30), 1);
    RenderFrame& frame = *scope.device->BuildingFrame();
    ScreenBuffer b{256, 224, 300};
    const uint32_t cursor = frame.cursor;
    BlurChain(b, frame, 330, 0.0f);
    EXPECT_EQ(frame.cursor, cursor);
    BlurChain(b, frame, 330, 2.3f);
    EXPECT_GT(frame.cursor, cursor);
    EXPECT_EQ(b.width, 256u);
    EXPECT_EQ(b.page, 300u);
    scope.device->EndFrame();
  });
}

// Half weight of neutral settings leaves the picture as it was; full
// strength with nothing remaining shows the picture shown last (the frame's
// chain copies the draw buffer there first), turned by the angles (half
// turns) about the centre.
TEST(ScreenPassTest, FeedbackBlendsThePictureShownLast) {
  RunOnEe([] {
    PassScope scope;
    constexpr uint32_t kBlue = 0x00400000, kRed = 0x00000040, kGreen = 0x00002000;
    Block neutral;
    neutral.bytes[fsfx::kFeedback] = 1;
    neutral.Float(7236, 1.0f);  // remaining fraction
    neutral.Float(7244, 1.0f);  // scales
    neutral.Float(7248, 1.0f);
    FillDrawBuffer([](int, int) { return kGreen; });
    DrawFrame(scope, [&](PS2RenderDevice& d) {
      d.ApplyRenderSettings(neutral.bytes, 0.5f);
      const FeedbackPass& f = d.GetScreenPasses()->feedback;
      EXPECT_TRUE(f.IsUsed());
      EXPECT_FLOAT_EQ(f.TotalWeight(), 0.5f);
    });
    const FeedbackPass& filled = scope.device->GetScreenPasses()->feedback;
    EXPECT_FLOAT_EQ(filled.Get(FeedbackPass::kRemaining), 1.0f);
    EXPECT_FLOAT_EQ(filled.Get(FeedbackPass::kScaleX), 1.0f);
    EXPECT_FLOAT_EQ(filled.Get(FeedbackPass::kStrength), 0.0f);
    EXPECT_EQ(DrawPixel(100, 200), kGreen);
    EXPECT_EQ(DrawPixel(400, 200), kGreen);

    for (float angle : {0.0f, 1.0f}) {
      Block full;
      full.bytes[fsfx::kFeedback] = 1;
      full.Float(7232, 1.0f);  // strength
      full.Float(7244, 1.0f);  // scales
      full.Float(7248, 1.0f);
      full.Float(7252, angle);
      full.Float(7256, angle);
      full.bytes[7260] = full.bytes[7261] = full.bytes[7262] = 0xFF;  // full scale in the block
      FillDrawBuffer([=](int x, int) { return x < 256 ? kBlue : kRed; });
      DrawFrame(scope, [&](PS2RenderDevice& d) { d.ApplyRenderSettings(full.bytes, 1.0f); });
      const bool turned = angle != 0.0f;
      // The copy is tinted by the colour 0xFF (0x7F of 0x80).
      const uint32_t left = DrawPixel(100, 200), right = DrawPixel(400, 300);
      EXPECT_NEAR(Channel(left, turned ? 0 : 2), 0x3F, 2) << angle << " " << std::hex << left;
      EXPECT_EQ(Channel(left, turned ? 2 : 0), 0) << angle << " " << std::hex << left;
      EXPECT_NEAR(Channel(right, turned ? 2 : 0), 0x3F, 2) << angle << " " << std::hex << right;
      EXPECT_EQ(Channel(right, turned ? 0 : 2), 0) << angle << " " << std::hex << right;
    }
  });
}

TEST(ScreenPassTest, NoiseDrawsGrainByItsOpacityAndMovesEachFrame) {
  RunOnEe([] {
    PassScope scope;
    for (int32_t opacity : {0, 1020}) {
      FillDrawBuffer([](int, int) { return 0u; });
      Block block;
      block.bytes[fsfx::kNoise] = 1;
      block.bytes[7200] = block.bytes[7201] = block.bytes[7202] = 0x80;
      block.Int(7204, opacity);
      block.Int(7212, 32);
      uint32_t offset = 0;
      DrawFrame(scope, [&](PS2RenderDevice& d) {
        offset = d.GetScreenPasses()->noise.ReadOffset();
        d.ApplyRenderSettings(block.bytes, 1.0f);
      });
      EXPECT_EQ(scope.device->GetScreenPasses()->noise.ReadOffset(), (offset + 7) % 1024);
      std::vector<int> seen(256, 0);
      int lit = 0;
      for (int y = 0; y < 448; y += 7)
        for (int x = 0; x < 512; x += 5) {
          const int v = Channel(DrawPixel(x, y), 0);
          ++seen[v];
          lit += v != 0;
        }
      if (opacity == 0) {
        EXPECT_EQ(lit, 0);
      } else {
        int distinct = 0;
        for (int n : seen) distinct += n != 0;
        EXPECT_GT(lit, 100);
        EXPECT_GT(distinct, 10);  // grain, not a flat tint
      }
    }
  });
}

}  // namespace

namespace {

// A mesh packet: a sprite of alpha 0x80 over the rectangle (x0, y0)-(x1, y1)
// of the draw buffer (its key masks the colour).
struct MeshPacket {
  uint32_t start = 0, tail = 0;
};
MeshPacket AlphaRect(RenderFrame& frame, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  uint32_t* q = frame.AllocQwords(5);
  rchain::WriteTag(q, rchain::kNext, 4, 0, 0, rchain::VifCode(rchain::kVifDirect, 0, 4));
  rchain::WriteGifTag(q + 4, 1, true, 6, true, 3, 0x441);
  q[8] = q[9] = q[10] = 0;
  q[11] = 0x80;
  q[12] = (1792 + x0) * 16, q[13] = (1824 + y0) * 16, q[14] = q[15] = 0;
  q[16] = (1792 + x1) * 16, q[17] = (1824 + y1) * 16, q[18] = q[19] = 0;
  return MeshPacket{RenderFrame::AddrOf(q) & rchain::kAddrMask, RenderFrame::AddrOf(q + 1)};
}

TEST(ScreenPassTest, MeshListsMergeByStateAndDropWhatDoesNotFit) {
  RunOnEe([] {
    PassScope scope;
    ASSERT_EQ(scope.device->BeginFrame(1.0f / 30), 1);
    scope.device->SetView(PS2RenderDevice::View{});
    RenderFrame& frame = *scope.device->BuildingFrame();
    HazePass& haze = scope.device->GetScreenPasses()->haze;
    RenderState shared;
    const MeshPacket a = AlphaRect(frame, 0, 0, 8, 8), b = AlphaRect(frame, 8, 0, 16, 8), c = AlphaRect(frame, 16, 0, 24, 8);
    haze.AddMesh(a.start, a.tail, &shared, 0x10);
    haze.AddMesh(b.start, b.tail, &shared, 0x10);  // chained behind a
    haze.AddMesh(c.start, c.tail, &shared, 0x20);  // another key: a spare
    EXPECT_EQ(haze.Meshes().Count(), 1u);
    EXPECT_EQ(haze.Meshes().Spares(), 1u);
    EXPECT_EQ(haze.Meshes().Entry(0).key, 0x510u);
    EXPECT_EQ(haze.Meshes().Entry(0).tailSlot, b.tail);
    EXPECT_EQ(*console::FromAddr<uint32_t>(a.tail), b.start);
    std::vector<RenderState> states(HazePass::kMaxEntries + 10);
    for (RenderState& s : states) haze.AddMesh(a.start, a.tail, &s, 0x10);
    EXPECT_EQ(haze.Meshes().Count() + haze.Meshes().Spares(), HazePass::kMaxEntries);

    // Glow groups: one per pass of the frame, each with its view constants.
    GlowPass& glow = scope.device->GetScreenPasses()->glow;
    glow.AddMesh(a.start, a.tail, &shared, 0x10);
    scope.device->FlushDrawLists();
    scope.device->SetView(PS2RenderDevice::View{});
    glow.AddMesh(b.start, b.tail, &shared, 0x10);
    scope.device->FlushDrawLists();
    ASSERT_EQ(glow.GroupCount(), 2u);
    EXPECT_NE(glow.GetGroup(0).viewBlock, glow.GetGroup(1).viewBlock);
    EXPECT_EQ(glow.GetGroup(1).first, 1u);
    EXPECT_EQ(glow.GetGroup(1).end, 2u);
    scope.device->EndFrame();
  });
}

// The glow adds the picture weighted by the alpha its meshes drew.
TEST(ScreenPassTest, GlowBrightensOnlyWhereItsMeshesWroteAlpha) {
  RunOnEe([] {
    PassScope scope;
    Block block;
    block.bytes[fsfx::kGlow] = 1;
    block.Float(7224, 1.0f);
    FillDrawBuffer([](int, int) { return 0x00202020u; });
    RenderState state;  // the mesh's state object lives until its pass is drawn
    DrawFrame(scope, [&](PS2RenderDevice& d) {
      const MeshPacket m = AlphaRect(*d.BuildingFrame(), 100, 100, 200, 200);
      d.GetScreenPasses()->glow.AddMesh(m.start, m.tail, &state, 0);
      d.ApplyRenderSettings(block.bytes, 1.0f);
    });
    EXPECT_EQ(DrawPixel(150, 150) & 0xFFFFFF, 0x404040u);
    EXPECT_EQ(DrawPixel(300, 300) & 0xFFFFFF, 0x202020u);
    EXPECT_EQ(DrawPixel(50, 150) & 0xFFFFFF, 0x202020u);
  });
}

// Inside its meshes the haze shows the (tinted) half-size copy, displaced
// by the wobble; the phase moves by the frame time times the rate.
TEST(ScreenPassTest, HazeDisplacesThePictureInsideItsMeshes) {
  RunOnEe([] {
    for (float amplitude : {0.0f, 0.1f}) {
      PassScope scope;  // a new device: the first frame's phase is 0
      uint8_t overlay[fsfx::kOverlayBytes] = {1};
      std::memcpy(overlay + 8, &amplitude, 4);
      const float rate = 0.5f;
      std::memcpy(overlay + 12, &rate, 4);
      overlay[16] = overlay[17] = overlay[18] = 0xFF;
      FillDrawBuffer([](int x, int) { return x < 256 ? 0x00400000u : 0x00000040u; });
      float phase = -1.0f;
      RenderState state;
      DrawFrame(scope, [&](PS2RenderDevice& d) {
        phase = d.GetScreenPasses()->haze.Phase();
        const MeshPacket m = AlphaRect(*d.BuildingFrame(), 200, 100, 312, 200);
        d.GetScreenPasses()->haze.AddMesh(m.start, m.tail, &state, 0);
        d.ApplyOverlaySettings(overlay, 1.0f);
      });
      const uint32_t left = DrawPixel(250, 150);
      EXPECT_EQ(DrawPixel(100, 150) & 0xFFFFFF, 0x400000u);  // outside: unchanged
      if (amplitude == 0.0f) {
        EXPECT_NEAR(Channel(left, 2), 0x3F, 2) << std::hex << left;
        EXPECT_EQ(Channel(left, 0), 0) << std::hex << left;
      } else {
        // At phase 0 the wobble moves the sampling 30 to 46 pixels right
        // there: the red half reaches the pixel left of the edge.
        EXPECT_EQ(phase, 0.0f);
        EXPECT_GT(Channel(left, 0), 0x30) << std::hex << left << " phase " << phase;
      }
      scope.device->BeginFrame(1.0f);
      EXPECT_FLOAT_EQ(scope.device->GetScreenPasses()->haze.Phase(), phase + 0.5f - std::floor(phase + 0.5f));
      scope.device->EndFrame();
      scope.vblanks.Wait(3);
    }
  });
}

}  // namespace

namespace {

// Colour-grade tables in the block: matrix `first` (tables first..first+8)
// with table (first + 3 * from + to) the identity scaled by 256ths.
void GradeMatrix(Block& b, uint32_t first, std::initializer_list<std::pair<uint32_t, uint32_t>> identities) {
  std::memset(b.bytes + 256 * first, 0, 9 * 256);
  for (auto [from, to] : identities)
    for (uint32_t i = 0; i < 256; ++i) b.bytes[256 * (first + 3 * from + to) + i] = static_cast<uint8_t>(i);
}

TEST(ScreenPassTest, ColourGradeWeightsSumTheirTablesAndFillTheRest) {
  RunOnEe([] {
    PassScope scope;
    Block block;
    block.bytes[fsfx::kGradeEnable] = 1;
    block.bytes[4876] = 1;
    GradeMatrix(block, 9, {{0, 0}, {1, 1}, {2, 2}});
    std::memset(block.bytes + 4608, 0, 256);
    ASSERT_EQ(scope.device->BeginFrame(1.0f / 30), 1);
    scope.device->SetView(PS2RenderDevice::View{});
    ColourGradePass& grade = scope.device->GetScreenPasses()->grade;
    scope.device->ApplyRenderSettings(block.bytes, 0.5f);
    scope.device->ApplyRenderSettings(block.bytes, 0.5f);
    scope.device->FlushDrawLists();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(grade.Table(9)[i], 2 * (i / 2)) << i;
    EXPECT_EQ(grade.Table(18)[10], 0);  // weights sum to 1: no 255 fill
    scope.device->EndFrame();
    scope.vblanks.Wait(3);

    // One effect at 0.25: three quarters of the identity and of 255 filled in.
    ASSERT_EQ(scope.device->BeginFrame(1.0f / 30), 1);
    scope.device->SetView(PS2RenderDevice::View{});
    scope.device->ApplyRenderSettings(block.bytes, 0.25f);
    scope.device->FlushDrawLists();
    EXPECT_EQ(grade.Table(9)[200], 200 / 4 + 200 * 192 / 256);
    EXPECT_EQ(grade.Table(10)[200], 0);
    EXPECT_EQ(grade.Table(18)[0], 191);
    EXPECT_EQ(grade.Colour()[0], 0x60);  // 3/4 of the grey 0x80
    scope.device->EndFrame();
  });
}

// The full-resolution matrix (red and blue exchanged) reaches every pixel
// in its place.
TEST(ScreenPassTest, ColourGradeFullMatrixMapsEveryPixelInPlace) {
  RunOnEe([] {
    PassScope scope;
    Block block;
    block.bytes[fsfx::kGradeEnable] = 1;
    block.bytes[4877] = 1;
    GradeMatrix(block, 0, {{0, 2}, {1, 1}, {2, 0}});
    GradeMatrix(block, 9, {{0, 0}, {1, 1}, {2, 2}});
    auto picture = [](int x, int y) { return static_cast<uint32_t>((x & 0xFF) | (y & 0xFF) << 8 | 0x10 << 16); };
    FillDrawBuffer(picture);
    DrawFrame(scope, [&](PS2RenderDevice& d) { d.ApplyRenderSettings(block.bytes, 1.0f); });
    for (int y = 0; y < 448; y += 13)
      for (int x = 0; x < 512; x += 11) {
        const uint32_t in = picture(x, y), out = DrawPixel(x, y) & 0xFFFFFF;
        ASSERT_EQ(out, ((in >> 16) & 0xFF) | (in & 0xFF00) | (in & 0xFF) << 16) << x << ", " << y;
      }
  });
}

TEST(ScreenPassTest, ColourGradeAppliesItsMatricesToThePicture) {
  RunOnEe([] {
    PassScope scope;
    struct Case {
      const char* what;
      bool full;          // tables 0-8: red and blue exchanged
      float strength;     // the copy: tables 9-17 without red
      int depthTable;     // -1: none, else the depth table's constant value
      uint32_t expected;  // at (200, 200)
      float blur = 0.0f;  // a uniform picture stays uniform through the levels
    };
    const Case cases[] = {
        {"copy without red", false, 1.0f, -1, 0x102000},
        {"copy blurred", false, 1.0f, -1, 0x102000, 2.5f},
        {"depth table 255", false, 1.0f, 255, 0x102000},
        {"depth table 0", false, 1.0f, 0, 0x102030},
    };
    for (const Case& c : cases) {
      Block block;
      block.bytes[fsfx::kGradeEnable] = 1;
      block.bytes[4877] = c.full ? 1 : 0;
      GradeMatrix(block, 0, {{0, 2}, {1, 1}, {2, 0}});
      GradeMatrix(block, 9, {{1, 1}, {2, 2}});
      block.Float(4868, c.strength);
      block.Float(4864, c.blur);
      block.bytes[4872] = block.bytes[4873] = block.bytes[4874] = 0xFF;
      if (c.depthTable >= 0) {
        block.bytes[4876] = 1;
        std::memset(block.bytes + 4608, c.depthTable, 256);
      }
      FillDrawBuffer([](int, int) { return 0x00102030u; });
      DrawFrame(scope, [&](PS2RenderDevice& d) { d.ApplyRenderSettings(block.bytes, 1.0f); });
      const uint32_t p = DrawPixel(200, 200);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(Channel(p, ch), Channel(c.expected, ch), 1) << c.what << " " << std::hex << p;
      EXPECT_EQ(DrawPixel(500, 440) & 0xFFFFFF, p & 0xFFFFFF) << c.what;
    }
  });
}

}  // namespace

namespace {

// A packet merged into a pass marker samples the marker's texture: the
// view's picture grabbed at quarter size.
TEST(ScreenPassTest, APassMarkerGrabsThePictureForItsPackets) {
  RunOnEe([] {
    PassScope scope;
    FillDrawBuffer([](int x, int) { return x < 256 ? 0x00400000u : 0x00000040u; });
    DrawFrame(scope, [&](PS2RenderDevice& d) {
      RenderFrame& frame = *d.BuildingFrame();
      RenderState* marker = GetPassMarker(frame, true);
      uint32_t* q = frame.AllocQwords(7);
      rchain::WriteTag(q, rchain::kNext, 6, 0, 0, rchain::VifCode(rchain::kVifDirect, 0, 6));
      rchain::WriteGifTag(q + 4, 1, true, 0x116, true, 5, 0x43431);
      q[8] = q[9] = q[10] = q[11] = 0x80;
      const uint32_t corners[2][4] = {{0, 0, 1792 + 300, 1824 + 300}, {128, 128, 1792 + 428, 1824 + 428}};
      for (int i = 0; i < 2; ++i) {
        uint32_t* uv = q + 12 + 8 * i;
        uv[0] = corners[i][0] * 16, uv[1] = corners[i][1] * 16, uv[2] = uv[3] = 0;
        uv[4] = corners[i][2] * 16, uv[5] = corners[i][3] * 16, uv[6] = uv[7] = 0;
      }
      RenderQueue::Add(frame, RenderFrame::AddrOf(q) & rchain::kAddrMask, RenderFrame::AddrOf(q + 1), marker, 0x431,
                       0.0f);
    });
    const uint32_t left = DrawPixel(330, 350), right = DrawPixel(400, 350);
    EXPECT_NEAR(Channel(left, 2), 0x40, 1) << std::hex << left;
    EXPECT_EQ(Channel(left, 0), 0) << std::hex << left;
    EXPECT_NEAR(Channel(right, 0), 0x40, 1) << std::hex << right;
    EXPECT_EQ(Channel(right, 2), 0) << std::hex << right;
    EXPECT_EQ(DrawPixel(440, 350) & 0xFFFFFF, 0x40u);  // outside the packet's sprite
  });
}

}  // namespace

namespace {

// The copy's strength by depth: far pixels (depth 0) take the copy fully
// through the reversed table, near ones (depth bits 16-23 at 255) not at all.
TEST(ScreenPassTest, ColourGradeStrengthFollowsTheDepth) {
  RunOnEe([] {
    PassScope scope;
    Block block;
    block.bytes[fsfx::kGradeEnable] = 1;
    GradeMatrix(block, 9, {{1, 1}, {2, 2}});  // the copy has no red
    block.Float(4868, 1.0f);
    block.bytes[4872] = block.bytes[4873] = block.bytes[4874] = 0xFF;
    block.bytes[4876] = 1;
    for (int i = 0; i < 256; ++i) block.bytes[4608 + i] = static_cast<uint8_t>(i);
    FillDrawBuffer([](int, int) { return 0x00102030u; });
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 512; ++x) gs::WritePixel(0, 8, gs::PSMZ24, x, y, x < 256 ? 0 : 0xFF0000);
    DrawFrame(scope, [&](PS2RenderDevice& d) { d.ApplyRenderSettings(block.bytes, 1.0f); });
    const uint32_t far = DrawPixel(100, 200), near = DrawPixel(400, 200);
    EXPECT_LE(Channel(far, 0), 1) << std::hex << far;
    EXPECT_EQ(near & 0xFFFFFF, 0x102030u) << std::hex << near;
  });
}

}  // namespace
