// Views and lighting: the target a view sets up, its projection (points on
// screen, spheres against the clip planes), the pass packet run through VIF1
// into the GS with each clear kind, the constants VU1 gets for a view with
// fog, and the lighting and point-light blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/models/Light.h"
#include "render/device/RenderDevice.h"
#include "render/device/View.h"
#include "support/EeRunner.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
using namespace render_test;

constexpr uint32_t kDrawBuffer = 0x38000;  // GS word address, page 112
constexpr uint32_t kDrawPage = kDrawBuffer >> 11;

// A camera at (10, 20, 5) looking along world +x (its -z axis), up +z.
vrk::Matrix TestCamera() {
  vrk::Matrix m;
  vrk::Matrix::SetAxesAndPosition(m, vrk::Vector3(0, -1, 0), vrk::Vector3(0, 0, 1), vrk::Vector3(-1, 0, 0),
                                  vrk::Vector3(10, 20, 5));
  return m;
}

vrk::ViewRecord PerspectiveRecord() {
  vrk::ViewRecord r;
  r.fov = 1.0f;
  r.aspect = 4.0f / 3.0f;
  r.nearClip = 1.0f;
  r.farClip = 100.0f;
  r.camera = TestCamera();
  return r;
}

TEST(View, DrawBufferTargetsAreForced512By448AndOwnTargetsKeepTheirSize) {
  vrk::ViewState state;
  vrk::ViewRecord record = PerspectiveRecord();
  record.targetWidth = 640;
  record.targetHeight = 480;
  state.Set(record, kDrawBuffer, false, 0, 0);
  EXPECT_EQ(record.targetWidth, 512);
  EXPECT_EQ(record.targetHeight, 448);
  EXPECT_EQ(state.Frame(), kDrawPage | 8ull << 16);
  EXPECT_EQ(state.Zbuf(), 0x31000000ull);
  EXPECT_EQ(state.Scissor(), 511ull << 16 | 447ull << 48);
  EXPECT_EQ(state.XyOffset(), uint64_t((2048 - 256) * 16) | uint64_t((2048 - 224) * 16) << 32);

  vrk::ViewRecord own = PerspectiveRecord();
  own.ownTarget = 1;
  own.targetWidth = own.targetHeight = 256;
  own.viewportX = 0.5f;
  own.viewportW = 0.5f;
  state.Set(own, kDrawBuffer, false, 0, 0);
  EXPECT_EQ(own.targetWidth, 256);
  EXPECT_EQ(state.Frame(), 4ull << 16);  // no frame pointer: the target is set elsewhere
  EXPECT_EQ(state.Scissor(), 128ull | 255ull << 16 | 255ull << 48);
  EXPECT_EQ(state.XyOffset(), uint64_t((2048 - 128) * 16) | uint64_t((2048 - 128) * 16) << 32);
}

TEST(View, PointsProjectOntoTheTargetAndSpheresMeetTheClipPlanes) {
  vrk::ViewState state;
  vrk::ViewRecord record = PerspectiveRecord();
  state.Set(record, kDrawBuffer, false, 0, 0);
  ASSERT_TRUE(state.IsPerspective());
  const float t = std::tan(0.5f), a = 4.0f / 3.0f;
  // The camera looks along +x from (10, 20, 5); its right is -y, up +z.
  struct Case {
    vrk::Vector3 point;
    float x, y;
  };
  const Case cases[] = {
      {{30, 20, 5}, 0.5f, 0.5f},                   // the look point: the centre
      {{30, 20 - 20 * t * a, 5 + 20 * t}, 1.0f, 0.0f},  // the top right corner
      {{30, 20 + 20 * t * a, 5 - 20 * t}, 0.0f, 1.0f},  // the bottom left corner
  };
  // The fixed screen factors assume a guard band of 4096 pixels where the
  // projection uses 4088: the edges land 1/1022 outside.
  for (const Case& c : cases) {
    vrk::Vector3 p = c.point;
    state.ProjectToScreen(p);
    EXPECT_NEAR(p.x, c.x, 1.0f / 1000.0f);
    EXPECT_NEAR(p.y, c.y, 1.0f / 1000.0f);
  }
  vrk::Vector3 nearPoint(11, 20, 5), farPoint(110, 20, 5);
  state.ProjectToScreen(nearPoint);
  state.ProjectToScreen(farPoint);
  EXPECT_GT(nearPoint.z, farPoint.z);  // near maps to the larger depth

  const vrk::Matrix& id = vrk::Matrix::kIdentity;
  struct Sphere {
    vrk::Vector3 centre;
    float radius;
    bool outside;
  };
  const Sphere spheres[] = {
      {{40, 20, 5}, 1, false},                 // straight ahead
      {{0, 20, 5}, 1, true},                   // behind the camera
      {{10.5f, 20, 5}, 0.2f, true},            // nearer than the near plane
      {{10.5f, 20, 5}, 1.0f, false},           // touching it
      {{200, 20, 5}, 5, true},                 // beyond the far plane
      {{30, 20 + 30 * t * a, 5}, 1, true},     // far out to the left
      {{30, 20, 5 + 30 * t}, 1, true},         // far above
      {{30, 20, 5 - 20 * t - 0.5f}, 1, false}, // just below the bottom, but reaching in
  };
  for (const Sphere& s : spheres)
    EXPECT_EQ(state.IsSphereOutside(id, s.centre, s.radius), s.outside) << s.centre.x << "," << s.centre.y << ","
                                                                      << s.centre.z;
  // A matrix moves the centre first.
  vrk::Matrix move;
  vrk::Matrix::SetTranslation(move, vrk::Vector3(-40, 0, 0));
  EXPECT_TRUE(state.IsSphereOutside(move, vrk::Vector3(40, 20, 5), 1));
  // The right half of the view only: a point on the left is now outside.
  state.SetViewportRect(0.5f, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(state.IsSphereOutside(id, vrk::Vector3(30, 25, 5), 0.5f));
  EXPECT_FALSE(state.IsSphereOutside(id, vrk::Vector3(30, 15, 5), 0.5f));

  // An orthographic view has no clip planes.
  vrk::ViewRecord ortho = PerspectiveRecord();
  ortho.fov = 0.0f;
  state.Set(ortho, kDrawBuffer, false, 0, 0);
  EXPECT_FALSE(state.IsPerspective());
  EXPECT_FALSE(state.IsSphereOutside(id, vrk::Vector3(-1000, 0, 0), 1));
  state.SetViewportRect(0.5f, 0.0f, 1.0f, 1.0f);
  EXPECT_FALSE(state.IsSphereOutside(id, vrk::Vector3(-1000, 0, 0), 1));
}

// What the pass packet's A+D writes leave in the GS, per clear kind.
TEST(View, ClearKindsClearWhatTheySayAtGsPixels) {
  constexpr uint32_t kColour = 0x5A123456u, kZ = 0x00ABCDEFu, kFog = 0x00302010u;
  struct Case {
    uint32_t kind;
    uint32_t colour;  // the draw buffer afterwards
    uint32_t z;       // the Z buffer afterwards
  };
  const Case cases[] = {
      {vrk::kClearNone, kColour, kZ},
      {vrk::kClearColourAlpha, kFog, kZ},
      {vrk::kClearColour, (kColour & 0xFF000000u) | kFog, kZ},
      {vrk::kClearAlpha, kColour & 0x00FFFFFFu, kZ},
      {vrk::kClearDepth, kColour, 0},
      {vrk::kClearAll, kFog, 0},
      {vrk::kClearNone8, kColour, kZ},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      ResetGs();
      for (int y = 0; y < 448; y += 37)
        for (int x = 0; x < 512; x += 41) {
          gs::WritePixel(kDrawPage * 32, 8, gs::PSMCT32, x, y, kColour);
          gs::WritePixel(0, 8, gs::PSMZ24, x, y, kZ);
        }
      vrk::ViewState state;
      vrk::ViewRecord record = PerspectiveRecord();
      record.clearKind = c.kind;
      state.Set(record, kDrawBuffer, false, 0, 0);
      const uint32_t qwords = state.PassPacketQwords();
      EeBuffer packet((qwords + 1) * 16);
      uint8_t *patch = nullptr, *xy = nullptr, *block = nullptr;
      uint8_t* end = state.WritePassPacket(packet.p, kFog, &patch, &xy, &block);
      ASSERT_EQ(end, packet.p + qwords * 16);
      RunVif1Chain(packet.p, patch, end);
      for (int y = 0; y < 448; y += 37)
        for (int x = 0; x < 512; x += 41) {
          ASSERT_EQ(gs::ReadPixel(kDrawPage * 32, 8, gs::PSMCT32, x, y), c.colour) << x << "," << y;
          ASSERT_EQ(gs::ReadPixel(0, 8, gs::PSMZ24, x, y), c.z) << x << "," << y;
        }
      // The pass leaves the target selected, unmasked.
      EXPECT_EQ(gs::ReadReg(gs::FRAME_1), state.Frame());
      EXPECT_EQ(gs::ReadReg(gs::ZBUF_1), state.Zbuf());
      EXPECT_EQ(gs::ReadReg(gs::XYOFFSET_1), state.XyOffset());
      uint64_t xyValue;
      std::memcpy(&xyValue, xy, 8);
      EXPECT_EQ(xyValue, state.XyOffset());
    }
  });
}

// Clear kind 6 samples the Z buffer's pages into themselves (a uniform Z
// stays as it is) while its sprite's Z, the fog colour with its bits
// reversed, lands in the draw buffer taken as a 32-bit Z buffer.
TEST(View, DepthFromFrameClearWritesTheReversedFogIntoTheDrawBuffer) {
  constexpr uint32_t kZ = 0x00ABCDEFu, kFog = 0x00302010u;
  RunOnEe([&] {
    ResetGs();
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) gs::WritePixel(0, 8, gs::PSMZ24, x, y, kZ);
    vrk::ViewState state;
    vrk::ViewRecord record = PerspectiveRecord();
    record.clearKind = vrk::kClearDepthFromFrame;
    state.Set(record, kDrawBuffer, false, 0, 0);
    EeBuffer packet((state.PassPacketQwords() + 1) * 16);
    uint8_t* patch = nullptr;
    uint8_t* end = state.WritePassPacket(packet.p, kFog, &patch, nullptr, nullptr);
    SendAd({{gs::CLAMP_1, 0}, {gs::PRMODECONT, 1}});
    RunVif1Chain(packet.p, patch, end);
    uint32_t reversed = 0;
    for (int i = 0; i < 32; ++i) reversed |= ((kFog >> i) & 1u) << (31 - i);
    for (int y = 0; y < 448; y += 53)
      for (int x = 0; x < 512; x += 61) {
        ASSERT_EQ(gs::ReadPixel(kDrawPage * 32, 8, gs::PSMZ32, x, y), reversed & 0xFFFFFFu) << x << "," << y;
        ASSERT_EQ(gs::ReadPixel(0, 8, gs::PSMZ24, x, y), kZ) << x << "," << y;
      }
    EXPECT_EQ(gs::ReadReg(gs::FRAME_1), state.Frame());
    EXPECT_EQ(gs::ReadReg(gs::ZBUF_1), state.Zbuf());
  });
}

TEST(View, CopyClearDrawsTheDrawBufferIntoAnOwnTarget) {
  RunOnEe([] {
    ResetGs();
    // Columns of the draw buffer told apart by their alpha: the own target
    // lies at page 0, where the Z buffer's 24-bit writes of the sprite land
    // too, so only the alpha of what is copied survives.
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 512; ++x) gs::WritePixel(kDrawPage * 32, 8, gs::PSMCT32, x, y, (x & 0xFFu) << 24);
    vrk::ViewState state;
    vrk::ViewRecord record = PerspectiveRecord();
    record.ownTarget = 1;
    record.clearKind = vrk::kClearCopyDrawBuffer;
    state.Set(record, kDrawBuffer, false, 0, 0);
    EeBuffer packet((state.PassPacketQwords() + 1) * 16);
    uint8_t* patch = nullptr;
    uint8_t* end = state.WritePassPacket(packet.p, 0, &patch, nullptr, nullptr);
    SendAd({{gs::TEX1_1, 0}, {gs::CLAMP_1, 0}, {gs::PRMODECONT, 1}});
    RunVif1Chain(packet.p, patch, end);
    // The target at page 0 shows each column of the draw buffer in its place.
    for (int y = 0; y < 448; y += 9)
      for (int x = 0; x < 512; x += 7) ASSERT_EQ(gs::ReadPixel(0, 8, gs::PSMCT32, x, y) >> 24, x & 0xFFu) << x << "," << y;
  });
}

TEST(View, ViewConstantsForAFoggedViewAndTheOverrideMatrix) {
  RunOnEe([] {
    vrk::LightingState lighting;
    vrk::FogRecord fog;
    fog.start = 10.0f;
    fog.end = 60.0f;
    fog.red = 1.0f;
    fog.green = 0.5f;
    fog.blue = 0.0f;
    fog.enabled = 1;
    lighting.SetFog(fog);
    EXPECT_EQ(lighting.FogColour(), 0x007FFFu);

    vrk::ViewState state;
    vrk::ViewRecord record = PerspectiveRecord();
    record.depthNear = 0.25f;
    state.Set(record, kDrawBuffer, lighting.FogEnabled(), lighting.FogStart(), lighting.FogEnd());
    EeBuffer packet((state.PassPacketQwords() + 1) * 16);
    uint8_t *patch = nullptr, *xy = nullptr, *block = nullptr;
    state.WritePassPacket(packet.p, lighting.FogColour(), &patch, &xy, &block);

    // The tag in front of the block unpacks 17 quadwords to VU1 1007.
    uint32_t vif[2];
    std::memcpy(vif, block - 8, 8);
    EXPECT_EQ(vif[0], 0x01000101u);
    EXPECT_EQ(vif[1], 0x6C000000u | 17u << 16 | 1007u);
    float q[17][4];
    std::memcpy(q, block, sizeof q);
    const float scale = std::tan(0.5f) / std::tan(0.5235988f);
    EXPECT_NEAR(state.GetProjectionScale(), scale, 1e-5f);
    EXPECT_EQ(q[0][0], 2044.0f);
    EXPECT_EQ(q[1][0], 2048.0f);
    // Near maps to the larger Z: the depth range 0.25-1 takes Z from 3/4 of
    // the range down to 0.
    EXPECT_NEAR(q[1][2] + q[0][2], 0.0f, 1.0f);
    EXPECT_NEAR(q[1][2] - q[0][2], 0.75f * 4194303.75f, 1.0f);
    // Fog: 255 at the start distance, 0 at the end, through the projection scale.
    EXPECT_NEAR(q[0][3] * 10.0f * scale + q[1][3], 255.0f, 1e-3f);
    EXPECT_NEAR(q[0][3] * 60.0f * scale + q[1][3], 0.0f, 1e-3f);
    // Matrices: view, device projection, view-projection.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(q[5 + r][c], state.GetViewMatrix().m[r][c]);
        EXPECT_EQ(q[9 + r][c], state.GetDeviceProjection().m[r][c]);
        EXPECT_EQ(q[13 + r][c], state.GetViewProjection().m[r][c]);
      }
    EXPECT_EQ(q[4][0], 1.0f / state.GetDeviceProjection().m[0][0]);
    EXPECT_EQ(q[4][3], 1.0f / scale);
    // The GS set-up carries the fog colour.
    uint64_t fogcol[2];
    std::memcpy(fogcol, packet.p + 48, 16);
    EXPECT_EQ(fogcol[1], uint64_t(gs::FOGCOL));
    EXPECT_EQ(fogcol[0], 0x007FFFull);

    // Without fog the factor stays 255.
    state.Set(record, kDrawBuffer, false, 10, 60);
    float block2[17][4];
    state.WriteViewBlock(block2);
    EXPECT_EQ(block2[0][3], 0.0f);
    EXPECT_EQ(block2[1][3], 255.0f);

    // An override view goes to VU1 once in place of the view matrix.
    vrk::Matrix other;
    vrk::Matrix::SetTranslation(other, vrk::Vector3(1, 2, 3));
    state.SetOverrideViewMatrix(other);
    state.Set(record, kDrawBuffer, false, 0, 0);
    state.WriteViewBlock(block2);
    EXPECT_FALSE(state.OverridePending());
    EXPECT_EQ(block2[5 + 3][0], -1.0f);
    EXPECT_EQ(block2[5 + 3][2], -3.0f);
    vrk::Vector4 clip;
    vrk::Matrix vp;
    std::memcpy(&vp, block2[13], sizeof vp);
    vrk::Matrix::TransformVector4(clip, vp, vrk::Vector4{1, 2, 3, 1});
    EXPECT_NEAR(clip.x, 0.0f, 1e-6f);
    state.WriteViewBlock(block2);
    EXPECT_EQ(block2[5 + 3][0], state.GetViewMatrix().m[3][0]);
  });
}

// Irradiance the lighting block gives a normal, per colour channel: the
// quadratic form VU1 evaluates.
float Irradiance(const vrk::LightingBlock& b, const float n[3], int channel) {
  float e = b[12][channel];
  for (int i = 0; i < 3; ++i)
    e += n[i] * (b[4 * i][channel] * n[0] + b[4 * i + 1][channel] * n[1] + b[4 * i + 2][channel] * n[2] +
                 b[4 * i + 3][channel]);
  return e;
}

TEST(Lighting, LightsLightTheFacesTurnedTowardsThem) {
  vrk::LightingState lighting;
  ASSERT_TRUE(lighting.LightingBlockValid());  // the default lighting
  // Ambient alone lights every normal alike, at its own level.
  lighting.SetAmbient(0.5f, 0.25f, 2.0f);
  for (int i = 0; i < 3; ++i) lighting.SetLight(i, nullptr);
  const float up[3] = {0, 0, 1}, side[3] = {0.6f, -0.8f, 0};
  for (const float* n : {up, side}) {
    EXPECT_NEAR(Irradiance(lighting.GetLightingBlock(), n, 0), 0.5f, 1e-3f);
    EXPECT_NEAR(Irradiance(lighting.GetLightingBlock(), n, 1), 0.25f, 1e-3f);
    EXPECT_NEAR(Irradiance(lighting.GetLightingBlock(), n, 2), 1.0f, 1e-3f);  // held at 1
  }
  // A red light shining down (-z): the top is lit, the bottom dark.
  lighting.SetAmbient(0, 0, 0);
  vrk::DirectionalLight light;
  light.colour[0] = 3.0f;  // held at 1
  light.direction[2] = -1.0f;
  lighting.SetLight(0, &light);
  EXPECT_FALSE(lighting.LightingBlockValid());
  EXPECT_EQ(lighting.GetLight(0).colour[0], 1.0f);
  const vrk::LightingBlock& block = lighting.GetLightingBlock();
  EXPECT_TRUE(lighting.LightingBlockValid());
  const float down[3] = {0, 0, -1};
  EXPECT_NEAR(Irradiance(block, up, 0), 1.0f, 0.1f);
  EXPECT_NEAR(Irradiance(block, down, 0), 0.0f, 0.1f);
  EXPECT_LT(Irradiance(block, side, 0), Irradiance(block, up, 0));
  EXPECT_EQ(Irradiance(block, up, 1), 0.0f);
  EXPECT_EQ(block[12][3], 1.0f);
  // A light of index 3 does not exist.
  vrk::DirectionalLight green;
  green.colour[1] = 1.0f;
  lighting.SetLight(3, &green);
  EXPECT_TRUE(lighting.LightingBlockValid());
}

TEST(Lighting, PointLightBlockAndOtherSettings) {
  vrk::LightingState lighting;
  vrk::PointLight light;
  light.position[0] = 1;
  light.position[1] = 2;
  light.position[2] = 3;
  light.colour[0] = 0.5f;
  light.colour[2] = 1.0f;
  light.radius = 4.0f;
  lighting.SetPointLight(1, &light);
  vrk::Matrix vp;
  vrk::Matrix::SetTranslation(vp, vrk::Vector3(10, 0, 0));
  float block[vrk::kPointLightBlockQwords][4];
  lighting.BuildPointLightBlock(vp, block);
  EXPECT_EQ(block[2][0], 11.0f);
  EXPECT_EQ(block[2][1], 2.0f);
  EXPECT_EQ(block[2][2], 3.0f);
  EXPECT_EQ(block[2][3], 4.0f);
  EXPECT_EQ(block[3][0], 64.0f);
  EXPECT_EQ(block[3][2], 128.0f);
  EXPECT_EQ(block[3][3], 0.25f);
  // Lights that are not there sit far away, black, with radius 0.
  EXPECT_EQ(block[0][1], 1e9f);
  EXPECT_EQ(block[1][0], 0.0f);
  EXPECT_EQ(lighting.GetPointLight(0).radius, 0.0f);

  lighting.SetColourScale(0.5f, 2.0f, -1.0f);
  const uint16_t* scale = lighting.GetColourScale();
  EXPECT_EQ(scale[0], 64);
  EXPECT_EQ(scale[1], 128);
  EXPECT_EQ(scale[2], 0);
  EXPECT_EQ(scale[3], 128);

  vrk::FogRecord fog;
  fog.red = 2.0f;
  fog.green = -1.0f;
  fog.blue = 0.2f;
  lighting.SetFog(fog);
  EXPECT_EQ(lighting.FogColour(), 0x3300FFu);
  EXPECT_FALSE(lighting.FogEnabled());
}

// The device's blocks: the lighting block the VU1 programs read, rebuilt
// in the frame's copy after a light change; the point-light block once per
// pass; displacement vectors into the frame's table while one is built.
TEST(Lighting, DeviceKeepsItsBlocksInTheFrame) {
  RunOnEe([] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    // Outside a frame the device's own block, with the default lighting.
    const float* own = device->GetLightingBlock();
    EXPECT_EQ(std::memcmp(own, device->GetLighting().GetLightingBlock(), sizeof(vrk::LightingBlock)), 0);
    EXPECT_EQ(device->GetPointLightBlock(), nullptr);

    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord view = PerspectiveRecord();
    device->SetView(view);
    const float* block = device->GetLightingBlock();
    EXPECT_EQ(block, device->LightingBlock());
    EXPECT_NE(block, own);  // the frame's copy
    EXPECT_EQ(std::memcmp(block, own, sizeof(vrk::LightingBlock)), 0);
    vrk::DirectionalLight light;
    light.colour[0] = 1.0f;
    light.direction[2] = -1.0f;
    device->GetLighting().SetLight(0, &light);
    EXPECT_EQ(device->GetLightingBlock(), block);
    EXPECT_EQ(block[12 * 4 + 0], device->GetLighting().GetLightingBlock()[12][0]);
    EXPECT_EQ(block[12 * 4 + 3], 1.0f);

    vrk::PointLight point;
    point.radius = 2.0f;
    device->GetLighting().SetPointLight(2, &point);
    const float* points = device->GetPointLightBlock();
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(device->GetPointLightBlock(), points);
    EXPECT_EQ(points[5 * 4 + 3], 0.5f);

    device->SetDisplacementVector(3, vrk::Vector3(1, 2, 3, 9));
    device->SetDisplacementVector(64, vrk::Vector3(7, 7, 7));
    device->SetDisplacementVector(-1, vrk::Vector3(7, 7, 7));
    const float* table = device->DisplacementTable();
    EXPECT_EQ(table[3 * 4 + 1], 2.0f);
    EXPECT_EQ(table[3 * 4 + 3], 0.0f);

    // A second pass: a new point-light block.
    device->FlushDrawLists();
    device->SetView(view);
    EXPECT_NE(device->GetPointLightBlock(), points);
    device->FlushDrawLists();
    ASSERT_EQ(device->EndFrame(), 1);
    // The lit block outlives the frame; a vector set between frames reaches
    // the next frame's table.
    EXPECT_EQ(device->GetLightingBlock()[12 * 4 + 0], device->GetLighting().GetLightingBlock()[12][0]);
    device->SetDisplacementVector(5, vrk::Vector3(4, 5, 6));
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    EXPECT_NE(device->DisplacementTable(), table);
    EXPECT_EQ(device->DisplacementTable()[5 * 4 + 2], 6.0f);
    device->SetView(view);
    device->FlushDrawLists();
    device->EndFrame();
    DestroyRenderDevice();
  });
}

}  // namespace
