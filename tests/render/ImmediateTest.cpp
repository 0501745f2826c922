// The render device's immediate primitives end to end: triangles and lines
// queued in a pass, the frame's chain run through VIF1, the VU1 programs and
// the GS, and the draw buffer's pixels read back; the batches and line
// packets checked where their layout is the point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "console/core/Address.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/screen/BuiltinPasses.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1ProgramCache.h"
#include "render/models/Vu1RigidPrograms.h"
#include "support/EeRunner.h"
#include "tools/DmaChainWalker.h"
#include "ProgramDeviceScope.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
namespace cdma = console::dma;
namespace gs = console::gs;
using Vertex = PS2RenderDevice::ImmediateVertex;
using LineVertex = PS2RenderDevice::ImmediateLineVertex;

constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;
constexpr uint32_t kTwoSided = PS2RenderDevice::kImmDoubleSided | PS2RenderDevice::kImmNoFog;
constexpr uint32_t kRed = 0x80000080u;  // R 0x80, A 0x80

// A 512 x 448 orthographic view: 2D fractions map straight onto pixels.
vrk::ViewRecord FlatView() {
  vrk::ViewRecord r;
  r.orthoWidth = 512;
  r.orthoHeight = 448;
  r.nearClip = 1.0f;
  r.farClip = 1000.0f;
  return r;
}

// A camera at the origin looking along world +y (its -z axis), z up.
vrk::ViewRecord DepthView() {
  vrk::ViewRecord r;
  r.fov = 1.0f;
  r.nearClip = 1.0f;
  r.farClip = 100.0f;
  vrk::Matrix::SetAxesAndPosition(r.camera, vrk::Vector3(1, 0, 0), vrk::Vector3(0, 0, 1), vrk::Vector3(0, -1, 0),
                                  vrk::Vector3(0, 0, 0));
  return r;
}

uint32_t Pixel(int x, int y) { return gs::ReadPixel(kDrawPage * 32, 8, gs::PSMCT32, x, y); }
uint32_t PixelAt(float fx, float fy) { return Pixel(static_cast<int>(fx * 512), static_cast<int>(fy * 448)); }
uint32_t Red(uint32_t p) { return p & 0xFF; }

Vertex V(float x, float y, uint32_t colour = kRed, float z = 10.0f) {
  Vertex v{};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.colour = colour;
  return v;
}

TEST(ImmediateTest, TwoDTrianglesQuadsAndStripsDrawTheirPrimitivesOnly) {
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<Vertex> vertices;
    uint32_t count;
    std::vector<std::pair<float, float>> drawn, empty;
  };
  const Case cases[] = {
      {"triangle", kTwoSided, {V(0.25f, 0.25f), V(0.75f, 0.25f), V(0.25f, 0.75f)}, 1, {{0.3f, 0.3f}}, {{0.7f, 0.7f}}},
      {"quad",
       kTwoSided | PS2RenderDevice::kImmQuads,
       {V(0.25f, 0.25f), V(0.75f, 0.25f), V(0.25f, 0.75f), V(0.75f, 0.75f)},
       1,
       {{0.3f, 0.3f}, {0.7f, 0.7f}},
       {{0.9f, 0.9f}, {0.1f, 0.5f}}},
      // Two separate triangles: nothing is drawn between them.
      {"list",
       kTwoSided,
       {V(0.1f, 0.1f), V(0.3f, 0.1f), V(0.1f, 0.3f), V(0.7f, 0.7f), V(0.9f, 0.7f), V(0.7f, 0.9f)},
       2,
       {{0.12f, 0.12f}, {0.72f, 0.72f}},
       {{0.5f, 0.5f}, {0.4f, 0.3f}}},
      {"strip",
       kTwoSided | PS2RenderDevice::kImmStrip,
       {V(0.1f, 0.4f), V(0.1f, 0.6f), V(0.5f, 0.4f), V(0.5f, 0.6f), V(0.9f, 0.4f)},
       5,
       {{0.15f, 0.5f}, {0.5f, 0.45f}, {0.8f, 0.42f}},
       {{0.8f, 0.58f}, {0.5f, 0.3f}}},
      // Single-sided: clockwise on screen is the front, the other order is culled.
      {"front", PS2RenderDevice::kImmNoFog, {V(0.25f, 0.25f), V(0.75f, 0.25f), V(0.25f, 0.75f)}, 1, {{0.3f, 0.3f}}, {}},
      {"back", PS2RenderDevice::kImmNoFog, {V(0.25f, 0.25f), V(0.25f, 0.75f), V(0.75f, 0.25f)}, 1, {}, {{0.3f, 0.3f}}},
  };
  RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      scope.Frame(FlatView(), [&](PS2RenderDevice& d) { d.DrawTriangles2D(nullptr, c.vertices.data(), c.count, c.flags, 0); });
      for (auto [x, y] : c.drawn) EXPECT_GE(Red(PixelAt(x, y)), 0xF0u) << x << "," << y;
      for (auto [x, y] : c.empty) EXPECT_EQ(PixelAt(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    }
  });
}

TEST(ImmediateTest, TwoDTrianglesAndLinesLandAtTheirFractionsInEitherKindOfView) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    const Vertex tri[3] = {V(0.25f, 0.25f), V(0.75f, 0.25f), V(0.25f, 0.75f)};
    // Ends 0xFF: halved to 0x80, full intensity.
    const LineVertex line[2] = {{{0.1f, 0.9f, 10}, 0xFFFF0000u}, {{0.9f, 0.9f, 10}, 0xFFFF0000u}};
    for (vrk::ViewRecord record : {FlatView(), DepthView()}) {
      SCOPED_TRACE(record.fov);
      scope.Frame(record, [&](PS2RenderDevice& d) {
        d.DrawTriangles2D(nullptr, tri, 1, kTwoSided, 0);
        d.DrawLines2D(line, 1, PS2RenderDevice::kImmNoFog);
      });
      EXPECT_GE(Red(PixelAt(0.3f, 0.3f)), 0xF0u);
      EXPECT_GE(Red(PixelAt(0.3f, 0.7f)), 0xF0u);
      EXPECT_EQ(PixelAt(0.7f, 0.7f) & 0xFFFFFF, 0u);
      EXPECT_GE(Red(PixelAt(0.5f, 0.9f)), 0xF0u);
      EXPECT_EQ(PixelAt(0.95f, 0.9f) & 0xFFFFFF, 0u);
    }
  });
}

// The VIF codes of the frame's chain: each batch's position unpack count,
// and whether it was started with MSCAL (1) or MSCNT (0).
std::vector<std::pair<uint32_t, int>> Batches(uint32_t chain) {
  tools::ChainWalk walk = tools::WalkDmaChain(chain, true);
  EXPECT_TRUE(walk.ended) << walk.error;
  std::vector<std::pair<uint32_t, int>> out;
  uint32_t pending = 0;
  for (const tools::VifCommand& c : walk.vif) {
    const uint32_t cmd = c.Cmd();
    if ((cmd & 0x6F) == (static_cast<uint32_t>(cdma::kVifUnpack) | static_cast<uint32_t>(cdma::kV3_32)) && (c.Imm() & 0x3FF) == 1) pending = (c.code >> 16) & 0xFF;
    if (cmd == cdma::kVifMscal || cmd == cdma::kVifMscnt) {
      if (pending) out.push_back({pending, cmd == cdma::kVifMscal ? 1 : 0});
      pending = 0;
    }
  }
  return out;
}

TEST(ImmediateTest, VerticesGoInBatchesOfFortyEightAndStripsOverlapByTwo) {
  struct Case {
    uint32_t flags;
    uint32_t count;
    std::vector<std::pair<uint32_t, int>> batches;
  };
  const Case cases[] = {
      {PS2RenderDevice::kImmStrip, 3, {{3, 1}}},
      {PS2RenderDevice::kImmStrip, 50, {{48, 1}, {4, 0}}},
      {0, 16, {{48, 1}}},
      {PS2RenderDevice::kImmQuads, 16, {{48, 1}, {16, 0}}},
  };
  RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.flags << " x " << c.count);
      // A ribbon along the screen: vertex i at x = i / count, alternately top and bottom.
      std::vector<Vertex> v;
      for (uint32_t i = 0; i < 64; ++i) v.push_back(V(0.05f + 0.9f * i / 64.0f, (i & 1) ? 0.6f : 0.4f));
      const uint32_t chain = scope.Frame(FlatView(), [&](PS2RenderDevice& d) {
        d.DrawTriangles2D(nullptr, v.data(), c.count, c.flags | kTwoSided, 0);
      });
      EXPECT_EQ(Batches(chain), c.batches);
      // The strip of 50 is whole: the second batch goes on from vertices 46 and 47.
      if (c.count == 50) {
        for (float x = 0.1f; x < 0.05f + 0.9f * 48 / 64.0f; x += 0.02f) EXPECT_GE(Red(PixelAt(x, 0.5f)), 0xF0u) << x;
      }
    }
  });
}

TEST(ImmediateTest, ThreeDTrianglesLandWhereTheViewProjectsThemAndAreClippedAtTheNearPlane) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    vrk::ViewRecord record = DepthView();
    // In front of the camera, 10 units along +y; then the same triangle
    // reaching behind the camera, which the clipper cuts.
    const Vertex front[3] = {V(-2, 10, kRed, -1), V(2, 10, kRed, -1), V(0, 10, kRed, 2)};
    const Vertex crossing[3] = {V(-2, 10, kRed, -1), V(2, 10, kRed, -1), V(0, -5, kRed, 2)};
    const std::pair<const Vertex*, vrk::Vector3> cases[] = {{front, vrk::Vector3(0, 10, 0)},
                                                           {crossing, vrk::Vector3(0, 8.5f, -0.7f)}};
    for (const auto& [tri, point] : cases) {
      const Vertex* const drawn = tri;
      scope.Frame(record, [&](PS2RenderDevice& d) { d.DrawTriangles3D(nullptr, drawn, 1, kTwoSided, 0); });
      vrk::Vector3 inside = point;
      scope.device->GetViewState().ProjectToScreen(inside);
      EXPECT_GE(Red(PixelAt(inside.x, inside.y)), 0xF0u);
      EXPECT_EQ(PixelAt(0.05f, 0.95f) & 0xFFFFFF, 0u);
    }
    // Wholly behind the camera: nothing.
    const Vertex behind[3] = {V(-2, -10, kRed, -1), V(2, -10, kRed, -1), V(0, -10, kRed, 2)};
    scope.Frame(record, [&](PS2RenderDevice& d) { d.DrawTriangles3D(nullptr, behind, 1, kTwoSided, 0); });
    for (int y = 0; y < 448; y += 16)
      for (int x = 0; x < 512; x += 16) ASSERT_EQ(Pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
  });
}

TEST(ImmediateTest, LitTrianglesTakeTheLightNotTheVertexColour) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    vrk::LightingState& lighting = scope.device->GetLighting();
    lighting.SetAmbient(0, 0, 0);
    vrk::DirectionalLight light;
    light.colour[0] = 1.0f;
    light.direction[2] = -1.0f;  // shining down
    lighting.SetLight(0, &light);
    for (int i = 1; i < 3; ++i) lighting.SetLight(i, nullptr);
    // Two triangles side by side, facing up and down; their vertex colours are black.
    PS2RenderDevice::ImmediateLitVertex v[6] = {};
    const float xs[6] = {-3, -1, -2, 1, 3, 2}, zs[6] = {-1, -1, 1, -1, -1, 1};
    for (int i = 0; i < 6; ++i) {
      v[i].position[0] = xs[i];
      v[i].position[1] = 10;
      v[i].position[2] = zs[i];
      v[i].colour = 0xFF000000u;
      v[i].normal[2] = i < 3 ? 1.0f : -1.0f;
    }
    scope.Frame(DepthView(), [&](PS2RenderDevice& d) { d.DrawLitTriangles3D(nullptr, v, 2, kTwoSided, 0); });
    vrk::Vector3 up(-2, 10, -0.5f), down(2, 10, -0.5f);
    scope.device->GetViewState().ProjectToScreen(up);
    scope.device->GetViewState().ProjectToScreen(down);
    const uint32_t lit = PixelAt(up.x, up.y), dark = PixelAt(down.x, down.y);
    EXPECT_GE(Red(lit), 0xE0u);
    EXPECT_EQ((lit >> 8) & 0xFFFF, 0u);  // no green or blue light
    EXPECT_LE(Red(dark), 0x20u);
  });
}

// The line packet's vertices (RGBAQ low word, XYZF2 low and high words),
// read back from the queue's entry in the depth bucket.
struct LineEnds {
  uint32_t rgba[2];
  uint32_t xy[2];
  uint32_t zf[2];
};

TEST(ImmediateTest, LinesAreClippedAtTheNearPlaneWithTheirColourInterpolated) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    vrk::ViewRecord record = DepthView();
    // Colour words B, G, R, A: red 0xFE halves to 0x7F, blue 0x02 to 1.
    const LineVertex crossing[2] = {{{0, 10, -1}, 0xFEFE0002u}, {{0, -10, -1}, 0xFE0200FEu}};
    const LineVertex dropped[2] = {{{0, -10, 0}, 0xFFFFFFFFu}, {{1, -20, 0}, 0xFFFFFFFFu}};
    ASSERT_EQ(scope.device->BeginFrame(1.0f / 30), 1);
    scope.device->SetView(record);
    RenderFrame& frame = *scope.device->BuildingFrame();
    scope.device->DrawLines3D(dropped, 1, PS2RenderDevice::kImmNoFog);
    EXPECT_EQ(RenderQueue::BucketCount(frame, 4), 0u) << "a call whose lines are all dropped queues nothing";
    scope.device->DrawLines3D(crossing, 1, PS2RenderDevice::kImmNoFog);
    ASSERT_EQ(RenderQueue::BucketCount(frame, 4), 1u);
    const RenderQueueEntry& e = RenderQueue::BucketEntry(4, 0);
    const uint32_t* q = console::FromAddr<uint32_t>(e.start | rchain::kUncachedAccel);
    EXPECT_EQ(q[0] & 0xFFFF, 5u);  // three header quadwords and one line
    EXPECT_EQ(q[3] >> 24, rchain::kVifDirect);
    uint64_t prim;
    std::memcpy(&prim, q + 8, 8);
    EXPECT_EQ(prim, 0x59u);
    EXPECT_EQ(q[12], 0x8001u);  // one line, end of packet
    // The near end as given, halved and with bytes 0 and 2 exchanged.
    EXPECT_EQ(q[16], 0x7F01007Fu);
    // The far end cut at z = -w: t = d_in / (d_in - d_out) of the way to it.
    vrk::Vector4 a, b;
    const vrk::Matrix& vp = scope.device->GetViewState().GetViewProjection();
    vrk::Matrix::TransformVector4(a, vp, vrk::Vector4{0, 10, -1, 1});
    vrk::Matrix::TransformVector4(b, vp, vrk::Vector4{0, -10, -1, 1});
    const float t = (a.w + a.z) / ((a.w + a.z) - (b.w + b.z));
    ASSERT_GT(t, 0.0f);
    ASSERT_LT(t, 1.0f);
    auto mix = [&](float from, float to) { return static_cast<int>(from + t * (to - from)); };
    const int expected[4] = {mix(0x7F, 1), 0, mix(1, 0x7F), 0x7F};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(static_cast<int>((q[20] >> (8 * c)) & 0xFF), expected[c], 1) << c;
    // Its screen z is the near end of the depth range.
    const float* scale = scope.device->GetViewState().ScreenScale();
    const float* offset = scope.device->GetViewState().ScreenOffset();
    EXPECT_NEAR(static_cast<float>(q[23] & 0xFFFFFF), offset[2] - scale[2], 2.0f);
    EXPECT_LT(e.depth, 0.0f);
    scope.device->FlushDrawLists();
    ASSERT_EQ(scope.device->EndFrame(), 1);
    scope.vblanks.Wait(3);
    // Drawn from the centre of the screen downwards (nearer points lower).
    vrk::Vector3 far(0, 10, -1);
    scope.device->GetViewState().ProjectToScreen(far);
    uint32_t coloured = 0;
    for (int y = static_cast<int>(far.y * 448); y < 448; ++y)
      for (int x = 250; x < 262; ++x) coloured += (Pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(coloured, 20u);
  });
}

// The VIF codes of one queued packet (its single next tag).
std::vector<std::pair<uint32_t, int>> PacketBatches(const RenderQueueEntry& e) {
  tools::ChainWalk walk = tools::WalkDmaChain(e.start & rchain::kAddrMask, true, 1);
  std::vector<std::pair<uint32_t, int>> out;
  uint32_t pending = 0;
  for (const tools::VifCommand& c : walk.vif) {
    if ((c.Cmd() & 0x6F) == (static_cast<uint32_t>(cdma::kVifUnpack) | static_cast<uint32_t>(cdma::kV3_32)) && (c.Imm() & 0x3FF) == 1) pending = (c.code >> 16) & 0xFF;
    if (c.Cmd() == cdma::kVifMscal || c.Cmd() == cdma::kVifMscnt) out.push_back({pending, c.Cmd() == cdma::kVifMscal});
  }
  return out;
}

TEST(ImmediateTest, SpritesGoInBatchesToTheSpriteProgramsWithTheirDepthAndState) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& d = *scope.device;
    ASSERT_EQ(d.BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord record = DepthView();
    d.SetView(record);
    RenderFrame& frame = *d.BuildingFrame();
    std::vector<PS2RenderDevice::ImmediateSprite> sprites(33);
    for (auto& s : sprites) s = {0, 10, 0, 0.5f, 1.0f, 3.0f, 0.0f, 0.5f, 1, 1, 0, 0};
    sprites[0].y = 20;  // the centres' mean lies 10 + 10/33 along the view

    // Blend kind 2 sorts by depth (layer 3, the depth bucket).
    d.DrawSprites(nullptr, sprites.data(), 33, PS2RenderDevice::kImmNoFog | 2, 2.0f);
    d.DrawSprites(nullptr, sprites.data(), 1, PS2RenderDevice::kImmGivenDepth, 7.0f);
    d.DrawBufferSprites(nullptr, sprites.data(), 17, 0);
    ASSERT_EQ(RenderQueue::BucketCount(frame, 4), 4u);  // with the front pass marker
    const RenderQueueEntry* sorted = nullptr;
    const RenderQueueEntry* given = nullptr;
    const RenderQueueEntry* buffer = nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
      const RenderQueueEntry& e = RenderQueue::BucketEntry(4, i);
      if (e.key >> 32 == console::ToAddr(VU1SpritePrograms())) (e.depth == 7.0f ? given : sorted) = &e;
      if (e.key >> 32 == console::ToAddr(VU1SpritePrograms() + 1)) buffer = &e;
    }
    ASSERT_TRUE(sorted && given && buffer);
    const RenderQueueEntry& camera = *sorted;
    int layer = 0;
    EXPECT_EQ(camera.key & 0xFFFFFFFFu, 1u | MaterialFlagsToState(2, &layer));
    const std::vector<std::pair<uint32_t, int>> cameraBatches = {{32, 1}, {1, 0}};
    EXPECT_EQ(PacketBatches(camera), cameraBatches);
    const uint32_t* q = console::FromAddr<uint32_t>(camera.start | rchain::kUncachedAccel);
    EXPECT_EQ(q[0] & 0xFFFF, 1u + (9 * 2 + 8 * 33 + 3) / 4);
    EXPECT_EQ(q[3] & 0x3FF, 0x61u);  // the template of an unfogged batch
    EXPECT_EQ((q[5] >> 15) & 0x7FF, 0x54u);
    EXPECT_EQ((q[10] >> 15) & 0x7FF, 0x54u) << "the first batch's tag, unfogged as asked";
    // The colours: each component x 128, held at 255.
    const uint32_t* colours = q + 8 + 5 + 1 + 3 * 32 + 1 + 4 * 32 + 1;
    EXPECT_EQ(colours[0], 0x4000FF80u);

    EXPECT_FLOAT_EQ(given->depth, 7.0f);
    const std::vector<std::pair<uint32_t, int>> bufferBatches = {{16, 1}, {1, 0}};
    EXPECT_EQ(PacketBatches(*buffer), bufferBatches);
    EXPECT_EQ(buffer->key & 0xFFFFFFFFu, 0x1123u);
    const uint32_t* b = console::FromAddr<uint32_t>(buffer->start | rchain::kUncachedAccel);
    EXPECT_EQ(b[0] & 0xFFFF, 2u + (10 * 2 + 10 * 17 + 3) / 4);
    EXPECT_EQ(b[4], 6u);
    EXPECT_EQ(b[6], 0x14u);
    EXPECT_EQ(b[9], static_cast<uint32_t>(d.GetPassFrameRegister() >> 32) | 0x00FFFFFFu);  // alpha only
    EXPECT_EQ(b[10], 0x4Cu);
    EXPECT_EQ(GetPassMarker(frame, true)->Class(), Residency::PassPinned);
    // Depths: -(given) minus the view z of the mean centre; the buffer sprites the clip w.
    vrk::Vector4 view, clip;
    vrk::Matrix::TransformVector4(view, d.GetViewState().GetViewMatrix(), vrk::Vector4{0, 10 + 10.0f / 33, 0, 1});
    vrk::Matrix::TransformVector4(clip, d.GetViewState().GetViewProjection(), vrk::Vector4{0, 10 + 10.0f / 17, 0, 1});
    EXPECT_NEAR(camera.depth, -2.0f - view.z, 1e-3f);
    EXPECT_NEAR(buffer->depth, clip.w, 1e-3f);
  });
}

// What one immediate call with glow bits left in the frame: the entries the
// render queue filed (buckets 1-4; bucket 0 holds only the pass's head) and
// the glow pass's mesh list.
struct Filed {
  std::vector<RenderQueueEntry> queued;
  std::vector<RenderQueueEntry> glow;
};

Filed DrawOnce(PS2RenderDevice& d, vrk::ViewRecord record, const std::function<void(PS2RenderDevice&)>& draw) {
  Filed out;
  EXPECT_EQ(d.BeginFrame(1.0f / 30), 1);
  d.SetView(record);
  draw(d);
  RenderFrame& frame = *d.BuildingFrame();
  for (int b = 1; b < 5; ++b)
    for (uint32_t i = 0; i < RenderQueue::BucketCount(frame, b); ++i) out.queued.push_back(RenderQueue::BucketEntry(b, i));
  const PassMeshList& glow = d.GetScreenPasses()->glow.Meshes();
  for (uint32_t i = 0; i < glow.Count(); ++i) out.glow.push_back(glow.Entry(i));
  d.FlushDrawLists();
  EXPECT_EQ(d.EndFrame(), 1);
  return out;
}

const uint32_t* Words(uint32_t addr) { return console::FromAddr<uint32_t>((addr & rchain::kAddrMask) | rchain::kUncachedAccel); }
uint32_t TagId(const uint32_t* tag) { return tag[0] >> 28 & 7; }

// Both glow bits: the packet goes to the glow pass's list only (none in a
// view with glow off). 0x40000 alone: the packet is drawn, and the glow list
// gets a small packet referring to its data with the same VIF codes, then a
// next tag the list links onwards.
TEST(ImmediateTest, GlowBitsHandThePacketOrAReferenceToTheGlowPass) {
  constexpr uint32_t kGlow = PS2RenderDevice::kImmGlow, kBoth = kGlow | PS2RenderDevice::kImmGlowOnly;
  const Vertex tri[3] = {V(0.25f, 0.25f), V(0.75f, 0.25f), V(0.25f, 0.75f)};
  PS2RenderDevice::ImmediateLitVertex lit[3] = {};
  for (int i = 0; i < 3; ++i) std::memcpy(&lit[i], &tri[i], sizeof tri[i]);
  const LineVertex line[2] = {{{0.1f, 0.9f, 10}, 0xFFFF0000u}, {{0.9f, 0.9f, 10}, 0xFFFF0000u}};
  const PS2RenderDevice::ImmediateSprite sprite = {0, 10, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0};
  struct Kind {
    const char* name;
    std::function<void(PS2RenderDevice&, uint32_t)> draw;
    uint32_t refs;  // REF tags ahead of the packet's next tag
    uint32_t glowState;  // the glow key's state bits (the colour and Z masks added)
  };
  const uint32_t sprites = static_cast<uint32_t>(console::ToAddr(VU1SpritePrograms()));
  const Kind kinds[] = {
      {"triangles", [&](PS2RenderDevice& d, uint32_t f) { d.DrawTriangles2D(nullptr, tri, 1, f | kTwoSided, 0); }, 0,
       MaterialFlagsToState(kTwoSided, nullptr) | 0x500},
      {"lit triangles", [&](PS2RenderDevice& d, uint32_t f) { d.DrawLitTriangles2D(nullptr, lit, 1, f | kTwoSided, 0); },
       1, MaterialFlagsToState(kTwoSided, nullptr) | 0x500},
      {"lines", [&](PS2RenderDevice& d, uint32_t f) { d.DrawLines2D(line, 1, f | 2); }, 0,
       MaterialFlagsToState(2, nullptr) | 0x500},
      {"sprites", [&](PS2RenderDevice& d, uint32_t f) { d.DrawSprites(nullptr, &sprite, 1, f | 2, 0); }, 0, 1u | 0x500},
  };
  RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& d = *scope.device;
    for (const Kind& k : kinds) {
      for (bool glowOff : {false, true}) {
        SCOPED_TRACE(testing::Message() << k.name << (glowOff ? ", glow off" : ""));
        vrk::ViewRecord record = DepthView();
        record.glowOff = glowOff ? 1 : 0;

        const Filed only = DrawOnce(d, record, [&](PS2RenderDevice& dev) { k.draw(dev, kBoth); });
        EXPECT_TRUE(only.queued.empty()) << "a glow-only packet is not drawn normally";
        ASSERT_EQ(only.glow.size(), glowOff ? 0u : 1u);
        if (!glowOff) {
          const RenderQueueEntry& e = only.glow[0];
          // The whole packet, its own next tag the tail.
          EXPECT_EQ(TagId(Words(e.start + 16 * k.refs)), rchain::kNext);
          EXPECT_EQ(e.tailSlot & rchain::kAddrMask, e.start + 16 * k.refs + 4);
          EXPECT_EQ(static_cast<uint32_t>(e.key), k.glowState);
          if (k.glowState == (1u | 0x500)) {
            EXPECT_EQ(e.key >> 32, sprites);
          }
        }

        const Filed both = DrawOnce(d, record, [&](PS2RenderDevice& dev) { k.draw(dev, kGlow); });
        ASSERT_EQ(both.queued.size(), 1u) << "drawn normally as well";
        ASSERT_EQ(both.glow.size(), glowOff ? 0u : 1u);
        if (glowOff) continue;
        const uint32_t* packet = Words(both.queued[0].start);
        const RenderQueueEntry& g = both.glow[0];
        EXPECT_NE(g.start, both.queued[0].start & rchain::kAddrMask);
        const uint32_t* ref = Words(g.start);
        for (uint32_t i = 0; i < 4 * k.refs; ++i) EXPECT_EQ(ref[i], packet[i]) << "the lighting block's reference";
        const uint32_t* next = packet + 4 * k.refs;
        ref += 4 * k.refs;
        EXPECT_EQ(TagId(ref), rchain::kRef);
        EXPECT_EQ(ref[0] & 0xFFFF, next[0] & 0xFFFF);
        EXPECT_EQ(ref[1], (both.queued[0].start & rchain::kAddrMask) + 16 * k.refs + 16) << "the packet's data";
        EXPECT_EQ(ref[2], next[2]);
        EXPECT_EQ(ref[3], next[3]);
        EXPECT_EQ(TagId(ref + 4), rchain::kNext);
        EXPECT_EQ(ref[4] & 0xFFFF, 0u);
        EXPECT_EQ(g.tailSlot & rchain::kAddrMask, g.start + 16 * k.refs + 20);
        EXPECT_EQ(static_cast<uint32_t>(g.key), k.glowState);
      }
    }
    scope.vblanks.Wait(3);
  });
}

// Through the whole chain: a glow-only triangle is not drawn but marks its
// area for the glow pass, which adds the picture weighted by that alpha.
TEST(ImmediateTest, AGlowOnlyTriangleBrightensThePictureThroughTheGlowPass) {
  constexpr uint32_t kBoth = PS2RenderDevice::kImmGlow | PS2RenderDevice::kImmGlowOnly;
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    uint8_t block[fsfx::kBlockBytes] = {};
    block[fsfx::kGlow] = 1;
    const float intensity = 1.0f;
    std::memcpy(block + fsfx::kGlow + 8, &intensity, 4);
    const Vertex tri[3] = {V(0.1f, 0.1f), V(0.9f, 0.1f), V(0.1f, 0.9f)};
    for (bool glowOff : {false, true}) {
      SCOPED_TRACE(glowOff);
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 512; ++x) gs::WritePixel(kDrawPage * 32, 8, gs::PSMCT32, x, y, 0x00202020u);
      vrk::ViewRecord record = FlatView();
      record.clearKind = vrk::kClearNone;
      record.glowOff = glowOff ? 1 : 0;
      scope.Frame(record, [&](PS2RenderDevice& d) {
        d.DrawTriangles2D(nullptr, tri, 1, kTwoSided | kBoth, 0);
        d.ApplyRenderSettings(block, 1.0f);
      });
      EXPECT_EQ(PixelAt(0.3f, 0.3f) & 0xFFFFFF, glowOff ? 0x202020u : 0x404040u);
      EXPECT_EQ(PixelAt(0.8f, 0.8f) & 0xFFFFFF, 0x202020u);
    }
  });
}

}  // namespace
