// Highlight and lens-flare behaviours: the registered names, the hooks the
// highlights choose and the camera-riding model, and the flares' fades
// driven by the world test, their quad facing the camera, the sky flare
// riding with the camera and the sun's glare.
#include "world/creatures/HighlightBehaviors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CreatureWorld.h"
#include "collision/Collideable.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "platform/StreamManager.h"
#include "render/textures/PixmapManager.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "tools/RenderModelWriter.h"
#include "world/models/Model.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "tools/LensFlareWriter.h"
#include "tools/TextureImageWriter.h"
#include "ClassFixtures.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::CreatureMessage;
using vrk::LensFlareBehavior;
using vrk::LensFlareRecord;
using vrk::SunLensFlareBehavior;
using vrk::SunLensFlareRecord;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

class HighlightBehaviorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      flare_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, Symbol("fx/flare"),
                                 vrk::PixmapManager::Get());
      worldtest::EnterCreatureWorld(&frame_);
      vrk::InitCollision();
      vrk::BehaviorRegistry::Create();
      vrk::RegisterEngineBehaviors();
      vrk::RegisterLensFlareBehaviors();
      records_ = new console::test::EngineBlock(1024);
      camera_ = Spawn("camera", Vector4(0, 0, 0, 1));
      vrk::SetActiveCameraCreature(camera_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::SetActiveCameraCreature(nullptr);
      worldtest::LeaveCreatureWorld();
      if (wall_ != nullptr) RemoveWall();
      vrk::ShutdownCollision();
      vrk::BehaviorRegistry::Destroy();
      delete records_;
      flare_.Reset();
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }

  static Creature* Spawn(const char* name, const Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = Symbol(name);
    setup.position = at;
    return new Creature(setup);
  }
  // The flare record in engine memory: white, additive, 4 x 2, fade in
  // 0.5 s, fade out 1 s, tested again every 2 s.
  SunLensFlareRecord* Record(int32_t sky = 0) {
    auto* r = new (records_->p) SunLensFlareRecord();
    char* text = reinterpret_cast<char*>(records_->p) + sizeof(SunLensFlareRecord);
    std::strcpy(text, "fx/flare");
    r->flare = LensFlareRecord{1.0f, 0.5f, 1.0f, 0.5f, 0.25f, console::Ptr32<const char>(text), 1, 4.0f, 2.0f,
                               2.0f, sky};
    r->glareTexturePath = console::Ptr32<const char>(text);
    r->glareRed = r->glareGreen = r->glareBlue = 1.0f;
    r->glareScale = 2.0f;
    r->glareThreshold = 0.95f;
    return r;
  }
  template <class T = LensFlareBehavior>
  T* Attach(Creature* c, const char* type, const void* classData) {
    vrk::BehaviorFactory factory = vrk::BehaviorRegistry::FindFactory(Symbol(type));
    EXPECT_NE(factory, nullptr) << type;
    return static_cast<T*>(c->AddBehavior(factory, nullptr, classData, nullptr, nullptr));
  }
  static void Step(vrk::Behavior* b, float dt) {
    EXPECT_TRUE(b->HandleMessage(CreatureMessage(vrk::kMsgProcess, CreatureMessage::kModeTargeted, &dt)));
  }
  // A wall across the x axis at x = 10, between the camera and the flares,
  // facing them: a static instance that blocks light.
  void BuildWall() {
    vrk::CollisionMeshDesc desc;
    const Vector3 tris[2][3] = {{Vector3(10, -20, -20), Vector3(10, 20, -20), Vector3(10, -20, 20)},
                                {Vector3(10, 20, 20), Vector3(10, -20, 20), Vector3(10, 20, -20)}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    wallModel_ = vrk::BuildCollisionModel(desc);
    wall_ = new vrk::Collideable;
    vrk::AddObjectCollisionWithFlags(wall_, wallModel_, vrk::kCollBlocksLight | vrk::kCollStatic, 0, nullptr, 0);
  }
  void RemoveWall() {
    vrk::DeleteCollideable(wall_);
    vrk::DeleteCollisionModel(wallModel_);
    wall_ = nullptr;
    wallModel_ = nullptr;
  }

  uint32_t frame_ = 1;
  console::test::EngineBlock* records_ = nullptr;
  vrk::RefPtr<vrk::Pixmap> flare_;
  Creature* camera_ = nullptr;
  vrk::Collideable* wall_ = nullptr;
  vrk::CollisionModel* wallModel_ = nullptr;
};

TEST_F(HighlightBehaviorTest, RegisteredTypesAndTheirNames) {
  RunOnEe([] {
    const struct {
      const char* type;
      const char* name;
    } kCases[] = {{"highlighter", "NO NAME"},       {"drawnhighlight", "NO NAME"},
                  {"camerahighlight", "NO NAME"},   {"highlighthelper", "NO NAME"},
                  {"lightlensflare", "lightlensflare"}, {"sunlensflare", "sunlensflare"}};
    for (const auto& c : kCases) {
      vrk::BehaviorFactory factory = vrk::BehaviorRegistry::FindFactory(Symbol(c.type));
      ASSERT_NE(factory, nullptr) << c.type;
      vrk::Behavior* b = factory(nullptr);
      EXPECT_STREQ(b->GetTypeName().CStr(), c.name) << c.type;
      delete b;
    }
  });
}

TEST_F(HighlightBehaviorTest, HighlightsLeaveTheProcessListAndChooseTheirDrawHook) {
  RunOnEe([this] {
    const struct {
      const char* type;
      bool drawHook;
    } kCases[] = {{"highlighter", false}, {"drawnhighlight", true}, {"camerahighlight", true}, {"highlighthelper", false}};
    for (const auto& k : kCases) {
      Creature* c = Spawn(k.type, Vector4(1, 2, 3, 1));
      ASSERT_NE(Attach<vrk::Behavior>(c, k.type, nullptr), nullptr);
      EXPECT_EQ(c->GetStateWord() & Creature::kProcessHook, 0u) << k.type;
      EXPECT_NE(c->GetStateWord() & Creature::kProcessHookDisabled, 0u) << k.type;
      EXPECT_EQ((c->GetStateWord() & Creature::kDrawHook) != 0, k.drawHook) << k.type;
    }
  });
}

// The highlighter switches on both highlight modes of its model's first
// part, the camera highlight only the first.
TEST_F(HighlightBehaviorTest, HighlightModesOfTheFirstPart) {
  RunOnEe([this] {
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(1.0f, 1.0f, 1.0f));
    vrk::RefPtr<vrk::Model> model(new (vrk::kMemModel) vrk::Model(Symbol("visor")));
    model->SetFlags(vrk::Model::kRenderable);
    model->SetRenderModel(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
    vrk::RefPtr<vrk::ModelSet> set(new (vrk::ModelSet::kCategory) vrk::ModelSet);
    ASSERT_TRUE(set->AddModel({model.Get()}));
    const struct {
      const char* type;
      uint16_t flags;
    } kCases[] = {{"highlighter", vrk::RenderInstance::kExtraPass | vrk::RenderInstance::kExtraPassOnly},
                  {"camerahighlight", vrk::RenderInstance::kExtraPass}};
    for (const auto& k : kCases) {
      vrk::CreatureSetup setup;
      setup.name = Symbol(k.type);
      setup.models.set = set.Get();
      auto* c = new Creature(setup);
      const vrk::RenderInstance* instance = c->GetRenderInstance(0);
      ASSERT_NE(instance, nullptr);
      Attach<vrk::Behavior>(c, k.type, nullptr);
      ASSERT_NE(instance->GetOverride(0), nullptr) << k.type;
      EXPECT_EQ(instance->GetOverride(0)->meshFlags &
                    (vrk::RenderInstance::kExtraPass | vrk::RenderInstance::kExtraPassOnly),
                k.flags)
          << k.type;
      delete c;
    }
  });
}

TEST_F(HighlightBehaviorTest, CameraHighlightRidesWithTheCameraOnEveryDraw) {
  RunOnEe([this] {
    camera_->SetPosition(Vector4(5, 6, 7, 1));
    Creature* c = Spawn("visor", Vector4(0, 0, 0, 1));
    vrk::Behavior* b = Attach<vrk::Behavior>(c, "camerahighlight", nullptr);
    EXPECT_FLOAT_EQ(c->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(c->GetPosition().z, 7.0f);
    camera_->SetPositionOrientation(Vector4(-3, 4, 2, 1), Vector4(0, 0, 1.0f, 0));
    EXPECT_FALSE(b->HandleMessage(CreatureMessage(vrk::kMsgDraw, CreatureMessage::kModeAll, nullptr)))
        << "the default draw follows";
    EXPECT_FLOAT_EQ(c->GetPosition().x, -3.0f);
    EXPECT_FLOAT_EQ(c->GetPosition().y, 4.0f);
    EXPECT_NEAR(c->GetOrientation().z, 1.0f, 1e-5f);
  });
}

TEST_F(HighlightBehaviorTest, FlareSetUpFromItsRecord) {
  RunOnEe([this] {
    Creature* c = Spawn("lamp", Vector4(20, 0, 0, 1));
    LensFlareBehavior* b = Attach(c, "lightlensflare", &Record()->flare);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kHidden);
    EXPECT_GE(b->GetTimer(), 0.2f);
    EXPECT_LT(b->GetTimer(), 0.8f);
    EXPECT_EQ(b->GetDrawMode(), LensFlareBehavior::kModeAdditive);
    EXPECT_EQ(b->GetTexture(), flare_.Get());
    EXPECT_NE(c->GetStateWord() & Creature::kProcessHook, 0u);
    EXPECT_NE(c->GetStateWord() & Creature::kDrawHook, 0u);
    EXPECT_FLOAT_EQ(b->GetHomeOffset().x, 20.0f);
    // Colour (1, 0.5, 0.25) and corners (0, -+w, +-h) round the quad.
    const float kCorners[4][5] = {{0, -2, 1, 0, 0}, {0, 2, 1, 1, 0}, {0, 2, -1, 1, 1}, {0, -2, -1, 0, 1}};
    for (int i = 0; i < 4; ++i) {
      const vrk::QuadVertex& v = b->GetVertex(i);
      EXPECT_EQ(v.colour, 0x00FF7F3Fu) << i;
      EXPECT_FLOAT_EQ(v.y, kCorners[i][1]) << i;
      EXPECT_FLOAT_EQ(v.z, kCorners[i][2]) << i;
      EXPECT_FLOAT_EQ(v.u, kCorners[i][3]) << i;
      EXPECT_FLOAT_EQ(v.v, kCorners[i][4]) << i;
    }
  });
}

// Clear of the wall the flare fades in over its half second; blocked it
// fades out over a second; each fade ends in a state tested again after
// the recheck interval.
TEST_F(HighlightBehaviorTest, FlareFadesInWhenClearAndOutWhenBlocked) {
  RunOnEe([this] {
    Creature* c = Spawn("lamp", Vector4(20, 0, 0, 1));
    LensFlareBehavior* b = Attach(c, "lightlensflare", &Record()->flare);
    Step(b, 1.0f);  // the first test: clear
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kFadingIn);
    EXPECT_FLOAT_EQ(b->GetBrightness(), 0.0f);
    Step(b, 0.25f);
    EXPECT_FLOAT_EQ(b->GetBrightness(), 0.5f);
    EXPECT_EQ(b->GetVertex(0).colour >> 24, 127u);
    EXPECT_EQ(b->GetVertex(3).colour & 0xFFFFFFu, 0xFF7F3Fu) << "the colour stays";
    Step(b, 0.25f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kVisible);
    EXPECT_FLOAT_EQ(b->GetTimer(), 2.0f);
    EXPECT_EQ(b->GetVertex(1).colour >> 24, 255u);

    BuildWall();
    Step(b, 1.0f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kVisible) << "not tested before the interval";
    Step(b, 1.0f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kFadingOut);
    EXPECT_FLOAT_EQ(b->GetBrightness(), 1.0f);
    Step(b, 0.5f);
    EXPECT_FLOAT_EQ(b->GetBrightness(), 0.5f);
    Step(b, 0.5f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kHidden);
    Step(b, 2.0f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kHidden) << "still blocked";
    EXPECT_FLOAT_EQ(b->GetTimer(), 2.0f);
    RemoveWall();
    Step(b, 2.0f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kFadingIn);
  });
}

TEST_F(HighlightBehaviorTest, SkyFlareKeepsItsOffsetFromTheCamera) {
  RunOnEe([this] {
    Creature* c = Spawn("moon", Vector4(100, 50, 80, 1));
    LensFlareBehavior* b = Attach(c, "lightlensflare", &Record(1)->flare);
    camera_->SetPosition(Vector4(10, -5, 2, 1));
    Step(b, 0.01f);
    EXPECT_FLOAT_EQ(c->GetPosition().x, 110.0f);
    EXPECT_FLOAT_EQ(c->GetPosition().y, 45.0f);
    EXPECT_FLOAT_EQ(c->GetPosition().z, 82.0f);
  });
}

TEST_F(HighlightBehaviorTest, FlareWithoutARecordStaysHiddenAndSaysWhy) {
  RunOnEe([this] {
    Creature* c = Spawn("bare", Vector4(20, 0, 0, 1));
    testing::internal::CaptureStderr();
    LensFlareBehavior* b = Attach(c, "lightlensflare", nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bare"), std::string::npos) << err;
    Step(b, 5.0f);
    EXPECT_EQ(b->GetState(), LensFlareBehavior::kHidden);
  });
}

// The quad turns with the camera: a camera turned a quarter about z looks
// along y, so the quad's width runs along -x.
TEST_F(HighlightBehaviorTest, DrawnFlareFacesTheCamera) {
  RunOnEe([this] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    camera_->SetOrientation(Vector4(0, 0, 1.5707964f, 0));
    Creature* c = Spawn("lamp", Vector4(0, 20, 0, 1));
    LensFlareBehavior* b = Attach(c, "lightlensflare", &Record()->flare);
    EXPECT_TRUE(b->HandleMessage(CreatureMessage(vrk::kMsgDraw, CreatureMessage::kModeAll, device)));
    EXPECT_FLOAT_EQ(b->GetVertex(0).x, 0.0f) << "hidden: not placed";
    Step(b, 1.0f);
    Step(b, 0.5f);
    ASSERT_EQ(b->GetState(), LensFlareBehavior::kVisible);
    EXPECT_TRUE(b->HandleMessage(CreatureMessage(vrk::kMsgDraw, CreatureMessage::kModeAll, device)));
    EXPECT_NEAR(b->GetVertex(0).x, 2.0f, 1e-4f);
    EXPECT_NEAR(b->GetVertex(0).y, 20.0f, 1e-4f);
    EXPECT_NEAR(b->GetVertex(0).z, 1.0f, 1e-4f);
    EXPECT_NEAR(b->GetVertex(2).x, -2.0f, 1e-4f);
    EXPECT_NEAR(b->GetVertex(2).z, -1.0f, 1e-4f);
    EXPECT_FALSE(b->HandleMessage(CreatureMessage(vrk::kMsgEnable, CreatureMessage::kModeAll, nullptr)));
    DestroyRenderDevice();
  });
}

TEST_F(HighlightBehaviorTest, SunBehindTheCameraDrawsNothingAndItsGlareIsClamped) {
  RunOnEe([this] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    Creature* c = Spawn("sun", Vector4(-50, 0, 0, 1));  // behind the camera, which looks along +x
    auto* sun = Attach<SunLensFlareBehavior>(c, "sunlensflare", Record());
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->GetGlareTexture(), flare_.Get());
    EXPECT_FLOAT_EQ(sun->GetGlareVertex(2).x, 1.0f);
    EXPECT_FLOAT_EQ(sun->GetGlareVertex(2).z, 5.0f);
    Step(sun, 1.0f);
    Step(sun, 0.5f);
    ASSERT_EQ(sun->GetState(), LensFlareBehavior::kVisible);
    EXPECT_TRUE(sun->HandleMessage(CreatureMessage(vrk::kMsgDraw, CreatureMessage::kModeAll, device)));
    EXPECT_FLOAT_EQ(sun->GetVertex(0).x, 0.0f) << "neither flare nor glare";
    EXPECT_EQ(sun->GetGlareVertex(0).colour >> 24, 0u);
    // Scale 2, facing 0.9 and full brightness: 1.62, held to 1.
    EXPECT_FLOAT_EQ(sun->GlareStrength(0.9f), 1.0f);
    EXPECT_NEAR(sun->GlareStrength(0.5f), 0.5f, 1e-6f);

    c->SetPosition(Vector4(50, 0, 0, 1));  // straight ahead
    EXPECT_TRUE(sun->HandleMessage(CreatureMessage(vrk::kMsgDraw, CreatureMessage::kModeAll, device)));
    EXPECT_NEAR(sun->GetVertex(0).x, 50.0f, 1e-4f);
    EXPECT_EQ(sun->GetGlareVertex(0).colour >> 24, 255u);
    EXPECT_EQ(sun->GetGlareVertex(3).colour & 0xFFFFFFu, 0xFFFFFFu);
    DestroyRenderDevice();
  });
}

// The records the writer makes read back as the flares' class data: the
// words in order, and the texture paths pointed at.
TEST_F(HighlightBehaviorTest, WrittenRecordsAreTheFlaresClassData) {
  RunOnEe([this] {
    vrk::CreateTuneDataType();
    auto read = [](const tools::TuneRecord& record, const char* name) {
      std::vector<std::string> locals;
      tools::ResourceWriter w;
      tools::AppendTuneRecord(w, record, locals);
      worldtest::Body body(w.Data(), locals);
      return vrk::RefPtr<vrk::RefObject>(vrk::GetTuneDataType()->Read(body.input, Symbol(name)));
    };
    tools::SunLensFlareDesc d;
    d.flare = {0.75f, 0.25f, 1.0f, 0.5f, 0.0f, "fx/flare", 0, 6.0f, 3.0f, 1.5f, 1};
    d.glareTexture = "fx/flare";
    d.glareScale = 3.0f;
    d.glareThreshold = 0.8f;
    const vrk::RefPtr<vrk::RefObject> flareData = read(tools::LensFlareRecord(d.flare), "lamp_flare");
    const vrk::RefPtr<vrk::RefObject> sunData = read(tools::SunLensFlareRecord(d), "sun_flare");
    ASSERT_TRUE(flareData && sunData);
    const auto* flare = reinterpret_cast<const LensFlareRecord*>(static_cast<vrk::TuneData*>(flareData.Get())->GetData());
    const auto* sun = reinterpret_cast<const SunLensFlareRecord*>(static_cast<vrk::TuneData*>(sunData.Get())->GetData());
    for (const LensFlareRecord* r : {flare, &sun->flare}) {
      EXPECT_FLOAT_EQ(r->fadeOutTime, 0.75f);
      EXPECT_FLOAT_EQ(r->fadeInTime, 0.25f);
      EXPECT_FLOAT_EQ(r->green, 0.5f);
      EXPECT_STREQ(r->texturePath.get(), "fx/flare");
      EXPECT_EQ(r->blend, 0);
      EXPECT_FLOAT_EQ(r->height, 3.0f);
      EXPECT_FLOAT_EQ(r->recheckInterval, 1.5f);
      EXPECT_EQ(r->sky, 1);
    }
    EXPECT_STREQ(sun->glareTexturePath.get(), "fx/flare");
    EXPECT_FLOAT_EQ(sun->glareScale, 3.0f);
    EXPECT_FLOAT_EQ(sun->glareThreshold, 0.8f);

    Creature* c = Spawn("lamp", Vector4(20, 0, 0, 1));
    LensFlareBehavior* b = Attach(c, "lightlensflare", flare);
    EXPECT_EQ(b->GetTexture(), flare_.Get());
    EXPECT_EQ(b->GetDrawMode(), LensFlareBehavior::kModeBlended);
    vrk::DestroyTuneDataType();
  });
}

}  // namespace
