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
#include "render/models/MeshPacket.h"
#include "render/effects/ParticleDraw.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "tools/RenderModelWriter.h"
#include "render/device/RenderDevice.h"
#include "render/device/View.h"
#include "render/device/Vu1Library.h"
#include "render/effects/Vu1SpritePrograms.h"
#include "support/EeRunner.h"
#include "EffectFixture.h"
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

// ---------------------------------------------------------------------------
// Effect instances drawn through the device.

using fx_test::KeyCount;
using vrk::EffectManager;
using vrk::Vector3;

// A solid 16 x 16 texture of one colour (0xAABBGGRR).
vrk::Pixmap* SolidPixmap(const char* name, uint32_t colour) {
  tools::TextureImageDesc desc;
  desc.width = desc.height = 16;
  tools::TextureLevelDesc level;
  for (int i = 0; i < 16 * 16; ++i)
    for (int b = 0; b < 4; ++b) level.pixels.push_back(static_cast<uint8_t>(colour >> (8 * b)));
  desc.levels.push_back(level);
  const std::vector<uint8_t> image = tools::WriteTextureImage(desc);
  return vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, name,
                           vrk::PixmapManager::Get());
}

// One particle at the emitter, standing still for ten seconds, in key 0's
// colour and size.
tools::EffectDesc Still(uint32_t kind, float size, std::array<float, 4> rgba = {1, 0, 0, 1}) {
  tools::EffectDesc d;
  d.flags = kind | fx_test::kForever | KeyCount(1);
  d.textures = {"fx/white"};
  d.burstCount = 1;
  d.lifeMin = d.lifeMax = 10;
  d.keys[0] = {0, rgba[0], rgba[1], rgba[2], rgba[3], size, size};
  return d;
}

class ParticleEffectTest : public fx_test::EffectTest {
 protected:
  void SetUp() override {
    fx_test::EffectTest::SetUp();
    RunOnEe([this] { white_ = SolidPixmap("fx/white", 0x80FFFFFFu); });
  }
  void TearDown() override {
    RunOnEe([this] {
      EffectManager::KillAll();
      white_.Reset();
    });
    fx_test::EffectTest::TearDown();
  }
  // Starts the effect at the point, emits, and draws one frame of the
  // effects' world pass as the camera at the origin looking along +y sees it.
  vrk::EffectInstance* DrawOnce(render_test::ProgramDeviceScope& scope, const char* name, const Vector3& at,
                                float dt = 0.0f) {
    M().SetCamera(Vector3(0, 0, 0), vrk::Matrix::kIdentity, 0);
    vrk::EffectInstance* e = EffectManager::StartEffect(vrk::Symbol(name), at, Vector3());
    EffectManager::Update(dt);
    scope.Frame(LookAlongY(), [](PS2RenderDevice& d) { EffectManager::Draw(&d); });
    return e;
  }
  vrk::RefPtr<vrk::Pixmap> white_;
};

TEST_F(ParticleEffectTest, SpriteAndQuadParticlesAreDrawnAroundTheirPositionAndNotBehindTheCamera) {
  RunOnEe([this] {
    // Sprites: 2 units across. Quads: half extents params[5] / 2 x size
    // across and params[6] / 2 x size up.
    Read("fx/sprite", Still(0, 2));
    tools::EffectDesc quad = Still(5, 1, {0, 1, 0, 1});
    quad.params[5] = 2;
    quad.params[6] = 4;
    Read("fx/quad", quad);
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& d = *scope.device;
    ASSERT_NE(DrawOnce(scope, "fx/sprite", Vector3(0, 10, 0)), nullptr);
    EXPECT_GE(PixelOf(d, 0, 10, 0) & 0xFF, 0xF0u);
    EXPECT_EQ(PixelOf(d, 0, 10, 0) & 0xFF00, 0u);
    EXPECT_FALSE(Empty(PixelOf(d, 0.9f, 10, 0.9f)));
    EXPECT_TRUE(Empty(PixelOf(d, 1.1f, 10, 0)));
    EffectManager::KillAll();

    ASSERT_NE(DrawOnce(scope, "fx/quad", Vector3(0, 10, 0)), nullptr);
    for (auto [x, z] : {std::pair{0.9f, 1.9f}, {-0.9f, -1.9f}, {-0.9f, 1.9f}, {0.9f, -1.9f}})
      EXPECT_GE((PixelOf(d, x, 10, z) >> 8) & 0xFF, 0xF0u) << x << "," << z;
    EXPECT_TRUE(Empty(PixelOf(d, 1.1f, 10, 0)));
    EXPECT_TRUE(Empty(PixelOf(d, 0, 10, 2.1f)));
    EffectManager::KillAll();

    for (const char* name : {"fx/sprite", "fx/quad"}) {
      ASSERT_NE(DrawOnce(scope, name, Vector3(0, -10, 0)), nullptr) << name;
      EXPECT_FALSE(AnyDrawn()) << name;
      EffectManager::KillAll();
    }

    // Particles that live in emitter space are drawn where the emitter is.
    tools::EffectDesc localSprite = Still(1, 2), localQuad = quad;
    for (tools::EffectDesc* desc : {&localSprite, &localQuad}) desc->flags2 = 1u << 5;
    Read("fx/localsprite", localSprite);
    Read("fx/localquad", localQuad);
    for (const char* name : {"fx/localsprite", "fx/localquad"}) {
      ASSERT_NE(DrawOnce(scope, name, Vector3(0, 10, 0)), nullptr) << name;
      EXPECT_FALSE(Empty(PixelOf(d, 0.5f, 10, 0.5f))) << name;
      EffectManager::KillAll();
    }
  });
}

TEST_F(ParticleEffectTest, ABeamJoinsItsEmitterToItsEndThroughItsPoints) {
  RunOnEe([this] {
    // A straight path 4 units long with points 1 unit apart: three points,
    // four segments from the emitter at x = -2 to the end at x = 2.
    tools::EffectDesc beam = Still(6, 0, {0, 0, 1, 1});
    beam.gravity = {4, 0, 0};
    beam.params[5] = 0.5f;  // half width
    beam.params[6] = 0;     // no jitter
    beam.params[9] = beam.params[10] = 1;
    Read("fx/beam", beam);
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& d = *scope.device;
    vrk::EffectInstance* e = DrawOnce(scope, "fx/beam", Vector3(-2, 10, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<vrk::BeamEmitter*>(e)->CountAlive(), 3);
    for (float x : {-1.9f, -1.5f, -0.5f, 0.5f, 1.5f, 1.9f})
      EXPECT_GE((PixelOf(d, x, 10, 0.4f) >> 16) & 0xFF, 0xF0u) << x;
    EXPECT_TRUE(Empty(PixelOf(d, 0, 10, 0.6f)));
    EXPECT_TRUE(Empty(PixelOf(d, 2.2f, 10, 0)));
    EXPECT_TRUE(Empty(PixelOf(d, -2.2f, 10, 0)));
  });
}

TEST_F(ParticleEffectTest, AnimatedSpritesShowTheTextureOfTheirTextureTime) {
  RunOnEe([this] {
    const uint32_t colours[4] = {0x800000FFu, 0x8000FF00u, 0x80FF0000u, 0x80FFFFFFu};
    std::vector<vrk::RefPtr<vrk::Pixmap>> frames;
    tools::EffectDesc d = Still(2, 2, {1, 1, 1, 1});
    d.textures.clear();
    for (int i = 0; i < 4; ++i) {
      const std::string name = "fx/frame" + std::to_string(i);
      frames.emplace_back(SolidPixmap(name.c_str(), colours[i]));
      d.textures.push_back(name);
    }
    d.frameTime = 0.1f;
    Read("fx/anim", d);
    render_test::ProgramDeviceScope scope;
    // 0.35 s after its start: frame 3 (white).
    ASSERT_NE(DrawOnce(scope, "fx/anim", Vector3(0, 10, 0), 0.35f), nullptr);
    EXPECT_GE(PixelOf(*scope.device, 0, 10, 0) & 0xFFFFFF, 0xF0F0F0u);
    EffectManager::KillAll();
    ASSERT_NE(DrawOnce(scope, "fx/anim", Vector3(0, 10, 0), 0.15f), nullptr);  // frame 1 (green)
    EXPECT_EQ(PixelOf(*scope.device, 0, 10, 0) & 0xFF00FF, 0u);
    EXPECT_GE((PixelOf(*scope.device, 0, 10, 0) >> 8) & 0xFF, 0xF0u);
  });
}

TEST_F(ParticleEffectTest, ADrawOutputsAtMostTheKindsLimitAndLeavesTheRestUntouched) {
  RunOnEe([this] {
    tools::EffectDesc d = Still(1, 1);
    d.maxParticles = d.burstCount = 400;
    Read("fx/many", d);
    vrk::EffectInstance* e = EffectManager::StartEffect(vrk::Symbol("fx/many"), Vector3(), Vector3());
    ASSERT_NE(e, nullptr);
    EffectManager::Update(0.1f);
    EffectManager::Draw(nullptr);
    const auto& emitter = *static_cast<const vrk::ParticleEmitter*>(e);
    int aged = 0, fresh = 0;
    for (int i = 0; i < emitter.GetSlotCount(); ++i) {
      const float age = emitter.GetParticle(i).age;
      aged += age == vrk::ParticleEmitter::kFirstAge ? 1 : 0;
      fresh += age == 0.0f ? 1 : 0;
    }
    EXPECT_EQ(aged, vrk::particledraw::kMaxSprites);
    EXPECT_EQ(fresh, 400 - vrk::particledraw::kMaxSprites);
  });
}

TEST_F(ParticleEffectTest, ABeamWithOnePointDrawsNothingAndEndsOnlyWhenNoPointIsLeft) {
  RunOnEe([this] {
    tools::EffectDesc beam = Still(6, 0);
    beam.flags = 6 | KeyCount(1);  // finite: forced to a life of its own
    beam.gravity = {1.5f, 0, 0};   // one point: the walk stops below one unit left
    beam.params[6] = 0;
    beam.params[9] = beam.params[10] = 1;
    beam.lifeMin = beam.lifeMax = 0.5f;
    Read("fx/short", beam);
    vrk::EffectInstance* e = EffectManager::StartEffect(vrk::Symbol("fx/short"), Vector3(), Vector3());
    ASSERT_NE(e, nullptr);
    EffectManager::Update(0.0f);
    EffectManager::Draw(nullptr);
    EXPECT_EQ(static_cast<vrk::BeamEmitter*>(e)->CountAlive(), 1);
    EXPECT_FALSE(e->IsDead());
    for (int i = 0; i < 3; ++i) {
      EffectManager::Update(0.4f);
      EffectManager::Draw(nullptr);
    }
    EXPECT_TRUE(e->IsDead());
    EXPECT_TRUE(e->IsMarkedForDeletion());
  });
}

// Model particles: the "model" type gives the definition's model, the world
// hook its render model, and each slot draws its own render instance.
struct ModelStandIn : vrk::RefObject {};
class ModelType : public ::ResourceType {
 public:
  ModelType() : ::ResourceType("model") {}
  vrk::RefObject* Find(const vrk::Symbol& name) override {
    return name == vrk::Symbol("fx/rock") ? model.Get() : nullptr;
  }
  vrk::RefPtr<ModelStandIn> model;
};
vrk::RenderModel* g_rock = nullptr;

TEST_F(ParticleEffectTest, ModelParticlesDrawTheirInstanceColouredScaledAndTurned) {
  RunOnEe([this] {
    ModelType type;
    type.model = vrk::RefPtr<ModelStandIn>(new ModelStandIn);
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::AnimatedRigidModel({{3, 0, 1}}));
    g_rock = vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    ASSERT_NE(g_rock, nullptr);
    vrk::EffectWorldHooks hooks;
    hooks.renderModelOf = [](vrk::RefObject* model) { return model ? g_rock : nullptr; };
    M().SetWorldHooks(hooks);

    tools::EffectDesc spun = Still(3, 3, {0.5f, 0.25f, 1, 0.75f});
    spun.textures.clear();
    spun.model = "fx/rock";
    spun.spinStartMin = spun.spinStartMax = 0.5f;
    tools::EffectDesc aligned = spun;
    aligned.flags = 4 | fx_test::kForever | KeyCount(1);
    aligned.flags3 = 1u << 5;
    aligned.speedMin = aligned.speedMax = 2;
    aligned.coneMin = aligned.coneMax = 1.5707963f;  // sideways, in a random direction
    Read("fx/spun", spun);
    Read("fx/aligned", aligned);

    for (const char* name : {"fx/spun", "fx/aligned"}) {
      SCOPED_TRACE(name);
      vrk::EffectInstance* e = EffectManager::StartEffect(vrk::Symbol(name), Vector3(1, 2, 3), Vector3());
      ASSERT_NE(e, nullptr);
      EffectManager::Update(0.0f);
      EffectManager::Draw(nullptr);
      const auto& p = static_cast<vrk::ParticleEmitter*>(e)->GetParticle(0);
      ASSERT_NE(p.model, nullptr);
      EXPECT_EQ(p.model->GetDrawCount(), 1u);
      const vrk::Matrix& m = p.model->GetDrawnFirstMatrix();
      EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
      EXPECT_FLOAT_EQ(m.m[3][2], 3.0f);
      float a = 0, r = 0, g = 0, b = 0;
      p.model->GetMaterialColour(3, a, r, g, b, 0);
      EXPECT_NEAR(a, 0.75f, 0.01f);
      EXPECT_NEAR(r, 0.5f, 0.01f);
      EXPECT_NEAR(b, 1.0f, 0.01f);
      if (std::string(name) == "fx/spun") {
        // Turned 0.5 about z, scaled by its size 3.
        EXPECT_NEAR(m.m[0][0], 3 * std::cos(0.5f), 1e-4f);
        EXPECT_NEAR(m.m[0][1], 3 * std::sin(0.5f), 1e-4f);
        EXPECT_NEAR(m.m[2][2], 3.0f, 1e-5f);
      } else {
        // Its z axis along the velocity.
        EXPECT_NEAR(m.m[2][0], 3 * p.velocity.x / 2, 1e-4f);
        EXPECT_NEAR(m.m[2][1], 3 * p.velocity.y / 2, 1e-4f);
        EXPECT_NEAR(m.m[2][2], 0.0f, 1e-4f);
      }
    }
    EffectManager::KillAll();
    g_rock->Release();
    g_rock = nullptr;
  });
}

}  // namespace
