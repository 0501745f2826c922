// The impact-effect manager: its budgets, flash lights and tracer ring.
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "console/gs/Gs.h"
#include "game/support/ImpactEffectManager.h"
#include "tests/render/ProgramDeviceScope.h"
#include "tests/world/CellGroupStream.h"
#include "tools/CellGroupWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/environment/Scene.h"
#include "world/models/ModelManager.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/textures/PixmapManager.h"
#include "tools/TextureImageWriter.h"

namespace {

struct TracerBatch {
  int32_t blend;
  uint32_t quads;
  uint32_t colour;
};
void NoteBatch(void* list, vrk::Pixmap* texture, int32_t blend, const TracerVertex* vertices, uint32_t quads) {
  EXPECT_EQ(texture, nullptr);
  static_cast<std::vector<TracerBatch>*>(list)->push_back({blend, quads, vertices[0].colour});
}

class ImpactEffects : public gametest::GameTest {
 protected:
  void Clear() override {
    vrk::SetActiveCameraCreature(nullptr);
    delete camera_;
    camera_ = nullptr;
    ImpactEffectManager::Destroy();
    loader_.held.clear();
    if (vrk::ModelManager::Get() != nullptr) vrk::ModelManager::Destroy();
  }
  // A camera creature at the origin looking along +x.
  void PlaceCamera() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("camera");
    camera_ = new vrk::Creature(setup);
    vrk::SetActiveCameraCreature(camera_);
  }
  static TracerRecord Record(float speed) {
    TracerRecord r{};
    r.speed = speed;
    r.width = 2.0f;
    r.streakLength = 10.0f;
    for (int i = 0; i < 4; ++i) r.rearColour[i] = r.frontColour[i] = 1.0f;
    r.blend = 4;
    return r;
  }
  vrk::Creature* camera_ = nullptr;
};

TEST_F(ImpactEffects, FourDistantClaimsPassPerHalfSecondAndNearOnesAlways) {
  console::test::RunOnEe([this] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    PlaceCamera();
    const vrk::Vector3 far(500, 0, 0), near(20, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager->ClaimEffectSlot(far)) << i;
    EXPECT_FALSE(manager->ClaimEffectSlot(far)) << "the fifth distant impact within half a second";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(manager->ClaimEffectSlot(near)) << "within 24 always plays";
    ImpactEffectManager::Update(0.51f);
    EXPECT_TRUE(manager->ClaimEffectSlot(far));
    // Sounds have their own four slots: a behaviourless camera counts as the
    // first-person one, whose near radius is 48.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager->ClaimSoundSlot(vrk::Vector3(100, 0, 0))) << i;
    EXPECT_FALSE(manager->ClaimSoundSlot(vrk::Vector3(100, 0, 0)));
    EXPECT_TRUE(manager->ClaimSoundSlot(vrk::Vector3(47, 0, 0)));
    manager->Reset();
    EXPECT_EQ(manager->GetTime(), 0.0f);
    EXPECT_TRUE(manager->ClaimSoundSlot(vrk::Vector3(100, 0, 0))) << "a reset frees the budget";
    for (int i = 0; i < 3; ++i) manager->PlaySound("hit", vrk::Vector3(100, 0, 0));
    manager->PlaySound(nullptr, vrk::Vector3(100, 0, 0));  // no name: no claim
    EXPECT_FALSE(manager->ClaimSoundSlot(vrk::Vector3(100, 0, 0))) << "each sound played took a slot";
  });
}

TEST_F(ImpactEffects, ANinthFlashReplacesTheOneWithLeastTimeLeft) {
  console::test::RunOnEe([] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    const float durations[8] = {3, 2, 0.5f, 4, 5, 6, 7, 8};
    for (float d : durations) manager->AddFlashLight(vrk::Vector3(0, 0, 0), vrk::Vector4(1, 1, 1, 1), 100, d);
    manager->AddFlashLight(vrk::Vector3(1, 0, 0), vrk::Vector4(1, 0, 0, 1), 50, 9);
    EXPECT_EQ(manager->GetFlashRemaining(2), 9.0f) << "slot 2 had 0.5 s left";
    EXPECT_EQ(manager->GetFlashRemaining(0), 3.0f);
    ImpactEffectManager::Update(2.5f);
    EXPECT_FALSE(manager->IsFlashLit(1)) << "burnt out";
    EXPECT_TRUE(manager->IsFlashLit(0));
    manager->AddFlashLight(vrk::Vector3(0, 0, 0), vrk::Vector4(1, 1, 1, 1), 100, 1);
    EXPECT_EQ(manager->GetFlashRemaining(1), 1.0f) << "the first free slot";
    // A record without duration lights nothing.
    LightFlashRecord none{{1, 1, 1}, 10, 0, 5};
    manager->Reset();
    manager->AddFlashLightAtOffset(vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 0), none);
    for (int i = 0; i < ImpactEffectManager::kFlashLights; ++i) EXPECT_FALSE(manager->IsFlashLit(i)) << i;
  });
}

TEST_F(ImpactEffects, AttachedLightsFollowTheirCreatureAndANinthIsDropped) {
  console::test::RunOnEe([] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("carrier");
    setup.position = vrk::Vector4(10, 0, 0, 1);
    vrk::Creature* carrier = new vrk::Creature(setup);
    manager->AttachLight(carrier, vrk::Vector3(0, 0, 1), vrk::Vector4(1, 1, 1, 1), 0, 1);  // no radius: none
    EXPECT_FALSE(manager->IsAttachedLightLit(0));
    for (int i = 0; i < 8; ++i) {
      manager->AttachLight(carrier, vrk::Vector3(0, 0, static_cast<float>(i)), vrk::Vector4(1, 1, 1, 1), 20,
                           i == 0 ? 0.0f : 1.0f);
    }
    manager->AttachLight(carrier, vrk::Vector3(0, 0, 99), vrk::Vector4(1, 1, 1, 1), 20, 5);
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(manager->IsAttachedLightLit(i)) << i;
      EXPECT_EQ(manager->GetAttachedLightPosition(i).z, static_cast<float>(i)) << "the ninth was dropped";
    }
    EXPECT_EQ(manager->GetAttachedLightPosition(0).x, 10.0f);
    // Small moves leave the light where it is; a move of more than 6 takes it.
    carrier->SetPosition(vrk::Vector4(13, 0, 0, 1));
    ImpactEffectManager::Update(0.1f);
    EXPECT_EQ(manager->GetAttachedLightPosition(0).x, 10.0f);
    carrier->SetPosition(vrk::Vector4(20, 0, 0, 1));
    ImpactEffectManager::Update(0.1f);
    EXPECT_EQ(manager->GetAttachedLightPosition(0).x, 20.0f);
    // Timed lights go out; the one of duration 0 lasts while its creature does.
    ImpactEffectManager::Update(1.0f);
    EXPECT_FALSE(manager->IsAttachedLightLit(1));
    EXPECT_TRUE(manager->IsAttachedLightLit(0));
    ImpactEffectManager::Update(100.0f);
    EXPECT_TRUE(manager->IsAttachedLightLit(0));
    delete carrier;
    ImpactEffectManager::Update(0.1f);
    EXPECT_FALSE(manager->IsAttachedLightLit(0)) << "its creature is gone";
  });
}

TEST_F(ImpactEffects, The129thModelDecalReusesTheFirstSlot) {
  console::test::RunOnEe([this] {
    vrk::ModelManager::Create();
    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, vrk::Symbol("hole")));
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    char hole[] = "hole", missing[] = "nothing";
    const vrk::RecordExtent byCode;  // the records are made here
    DecalRecord record{};
    record.model = console::ToAddr(hole);
    manager->AddModelDecal(vrk::Vector3(5, 0, 0), vrk::Vector3(0, 0, 1), record, byCode);
    ASSERT_NE(manager->GetModelDecal(0), nullptr);
    EXPECT_EQ(manager->GetModelDecalMatrix(0).m[3][2], 1.0f) << "one unit out along the normal";
    EXPECT_EQ(manager->GetModelDecalMatrix(0).m[0][2], 1.0f) << "facing along the normal";
    EXPECT_NE(manager->GetModelDecalInstance(0), nullptr) << "a render instance of the model draws it";
    const int references = manager->GetModelDecal(0)->GetRefCount();
    for (int i = 1; i < 128; ++i) manager->AddModelDecal(vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 1), record, byCode);
    EXPECT_EQ(manager->GetModelDecalCursor(), 0);
    manager->AddModelDecal(vrk::Vector3(9, 0, 0), vrk::Vector3(0, 0, 1), record, byCode);
    EXPECT_EQ(manager->GetModelDecalCursor(), 1);
    EXPECT_EQ(manager->GetModelDecalMatrix(0).m[3][0], 9.0f) << "the 129th took slot 0";
    EXPECT_EQ(manager->GetModelDecal(0)->GetRefCount(), references + 127) << "the first's hold was released";
    // No such model, or a texture decal: nothing placed.
    record.model = console::ToAddr(missing);
    manager->AddModelDecal(vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 1), record, byCode);
    EXPECT_EQ(manager->GetModelDecalCursor(), 1);
    manager->Reset();
    EXPECT_EQ(manager->GetModelDecal(0), nullptr);
    EXPECT_EQ(manager->GetModelDecalInstance(0), nullptr);
  });
}

TEST_F(ImpactEffects, TracerRingHoldsAtMost63AndInvisibleShotsAddNone) {
  console::test::RunOnEe([this] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    const vrk::RecordExtent byCode;  // the records are made here
    TracerRing& ring = manager->GetTracers();
    for (int i = 0; i < 70; ++i) {
      manager->AddTracer(Record(100), byCode, vrk::Vector3(0, static_cast<float>(i), 0), vrk::Vector3(100, 0, 0));
    }
    EXPECT_EQ(ring.GetCount(), 63u);
    EXPECT_EQ(ring.At(0).start.y, 7.0f) << "the oldest were overwritten";
    manager->Reset();
    EXPECT_EQ(ring.GetCount(), 0u);

    PlaceCamera();
    struct Case {
      const char* what;
      float speed;
      vrk::Vector3 start, end;
    };
    const Case refused[] = {
        {"no speed", 0, {10, 0, 0}, {200, 0, 0}},
        {"start 0.5 from the camera", 100, {0.5f, 0, 0}, {200, 0, 0}},
        {"both 3000 away", 100, {3000, 0, 0}, {3000, 50, 0}},
        {"shorter than 1", 100, {10, 0, 0}, {10.5f, 0, 0}},
        {"both behind", 100, {-10, 0, 0}, {-200, 0, 0}},
    };
    for (const Case& c : refused) {
      manager->AddTracer(Record(c.speed), byCode, c.start, c.end);
      EXPECT_EQ(ring.GetCount(), 0u) << c.what;
    }
    manager->AddTracer(Record(100), byCode, vrk::Vector3(10, 0, 0), vrk::Vector3(110, 0, 0));
    ASSERT_EQ(ring.GetCount(), 1u);
    EXPECT_FLOAT_EQ(ring.At(0).travelTime, 1.0f);
    EXPECT_FLOAT_EQ(ring.At(0).streak.x, 10.0f);
    EXPECT_EQ(ring.At(0).rearColour, 0xFFFFFFFFu);
    EXPECT_EQ(ring.At(0).blend, 7);
    ImpactEffectManager::Update(0.6f);
    EXPECT_EQ(ring.GetCount(), 1u);
    ImpactEffectManager::Update(0.6f);
    EXPECT_EQ(ring.GetCount(), 0u) << "finished at its travel time";
  });
}

TEST(TracerQuads, AStreakRunsFromTheRearPointAcrossTheLineOfSight) {
  Tracer tracer;
  tracer.start = vrk::Vector3(100, 0, 0);
  tracer.span = vrk::Vector3(100, 0, 0);
  tracer.streak = vrk::Vector3(10, 0, 0);
  tracer.travelTime = 1.0f;
  tracer.streakTime = 0.1f;
  tracer.elapsed = 0.5f;
  tracer.width = 2.0f;
  tracer.rearColour = 0x11111111u;
  tracer.frontColour = 0x22222222u;
  const vrk::Vector3 eye(0, -50, 0), forward(1, 0, 0);
  TracerVertex v[4];
  ASSERT_TRUE(BuildTracerQuad(tracer, eye, forward, true, v));
  const float expected[4][3] = {{150, 0, -1}, {150, 0, 1}, {160, 0, 1}, {160, 0, -1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].z, expected[k][2]) << k;
    EXPECT_EQ(v[k].colour, k < 2 ? 0x11111111u : 0x22222222u) << k;
  }
  EXPECT_EQ(v[1].v, 1.0f) << "corners (0,0), (0,1), (1,1), (1,0)";
  tracer.orientation = 1;
  ASSERT_TRUE(BuildTracerQuad(tracer, eye, forward, true, v));
  EXPECT_EQ(v[1].u, 1.0f) << "flipped: (0,0), (1,0), (1,1), (0,1)";
  // Near its end the front is the end point itself.
  tracer.elapsed = 0.95f;
  ASSERT_TRUE(BuildTracerQuad(tracer, eye, forward, false, v));
  EXPECT_FLOAT_EQ(v[2].x, 200.0f);
  // Behind the eye, too near, finished, or seen along its own line: none.
  EXPECT_FALSE(BuildTracerQuad(tracer, eye, vrk::Vector3(-1, 0, 0), false, v));
  EXPECT_FALSE(BuildTracerQuad(tracer, vrk::Vector3(195, -1, 0), forward, false, v));
  EXPECT_FALSE(BuildTracerQuad(tracer, vrk::Vector3(0, 0, 0), forward, false, v));
  tracer.travelTime = 0.0f;
  EXPECT_FALSE(BuildTracerQuad(tracer, eye, forward, false, v));
}

TEST(TracerRecords, BlendKindsAndColoursPack) {
  const int32_t modes[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 7}, {5, 0}, {-1, 0}};
  for (const auto& m : modes) EXPECT_EQ(TracerBlendMode(m[0]), m[1]) << m[0];
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  EXPECT_EQ(PackTracerColour(colour), 0x3FFF7F00u);
}

TEST_F(ImpactEffects, TracersReachTheScreenInOneBatchPerBlendModeThroughTheWorldScene) {
  console::test::RunOnEe([this] {
    render_test::ProgramDeviceScope scope;
    vrk::CreateScene();
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    EXPECT_TRUE(manager->IsDrawHookInScene());
    ASSERT_EQ(vrk::Scene::Get()->GetMembers().GetCount(), 1);
    PlaceCamera();
    // Four tracers crossing the view 100 ahead: two additive, one opaque,
    // one of blend kind 1 (render mode 2).
    const vrk::RecordExtent byCode;  // the records are made here
    const int32_t kinds[4] = {4, 0, 4, 1};
    for (int i = 0; i < 4; ++i) {
      TracerRecord record = Record(100);
      record.width = 40.0f;
      record.streakLength = 150.0f;
      record.blend = kinds[i];
      record.rearColour[1] = record.rearColour[2] = 0.0f;  // red
      record.frontColour[1] = record.frontColour[2] = 0.0f;
      const float z = static_cast<float>(i) * 10.0f - 15.0f;
      manager->AddTracer(record, byCode, vrk::Vector3(100, -200, z), vrk::Vector3(100, 200, z));
    }
    ImpactEffectManager::Update(1.0f);
    std::vector<TracerBatch> batches;
    manager->BatchTracers(vrk::Vector3(0, 0, 0), vrk::Vector3(1, 0, 0), &NoteBatch, &batches);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].blend, 0);
    EXPECT_EQ(batches[1].blend, 2);
    EXPECT_EQ(batches[2].blend, 7);
    EXPECT_EQ(batches[2].quads, 2u);
    EXPECT_EQ(batches[0].colour, 0xFFFF0000u);

    // The world scene's draw draws them: the red streaks cover the middle
    // of the picture.
    vrk::ViewRecord view;
    view.fov = 1.2f;
    view.farClip = 4000.0f;
    // The view looks down its -z: turn it to look along +x, z up.
    const float axes[3][3] = {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) view.camera.m[r][c] = axes[r][c];
    scope.Frame(view, [](PS2RenderDevice&) { vrk::Scene::Get()->Draw(vrk::NextDrawKey()); });
    constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;
    const uint32_t middle = console::gs::ReadPixel(kDrawPage * 32, 8, console::gs::PSMCT32, 256, 224);
    EXPECT_GT(middle & 0xFF, 0x60u) << std::hex << middle;
    EXPECT_LT((middle >> 8) & 0xFF, 0x20u) << std::hex << middle;
    ImpactEffectManager::Destroy();
    EXPECT_EQ(vrk::Scene::Get()->GetMembers().GetCount(), 0) << "the hook left the scene";
    vrk::DestroyScene();
  });
}

// The receiver of the texture decal tests: captured as it is placed.
void CaptureReceiver(void* instance) { static_cast<vrk::RenderInstance*>(instance)->Capture(vrk::Matrix::kIdentity); }

TEST_F(ImpactEffects, TextureDecalsLandOnTheReceiverAndFillARingOf128Meshes) {
  console::test::RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    vrk::CreateTextureType();
    const std::vector<uint8_t> image = tools::SampleTextureImage(16);
    vrk::RefPtr<vrk::Pixmap> scorch = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16,
                                                        "fx/scorch", vrk::PixmapManager::Get());
    // A slab whose top face lies at z = 1 and reaches 8 each way.
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(8, 8, 1));
    vrk::RenderModel* model =
        vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    vrk::RenderInstance* slab = vrk::CreateRenderInstance(model);
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    char texture[] = "fx/scorch", missing[] = "fx/none";
    const vrk::RecordExtent byCode;  // the record is made here
    DecalRecord record{};
    record.texture = console::ToAddr(texture);
    record.blend = 4;
    record.scale = 1.0f;
    vrk::ViewRecord view;
    view.fov = 1.0f;
    view.farClip = 1000.0f;
    // Shoots the top face at (x, 0, 1) and lets the projector run in a pass.
    auto shoot = [&](float x) {
      manager->AddModelDecal(vrk::Vector3(x, 0, 1), vrk::Vector3(0, 0, 1), record, byCode);
      scope.Frame(view, [&](PS2RenderDevice& device) {
        manager->GetDecalProjector().Run(device, &CaptureReceiver, slab);
      });
    };
    // A texture record becomes a projection request; a second one before
    // the answer is ignored.
    manager->AddModelDecal(vrk::Vector3(2, 0, 1), vrk::Vector3(0, 0, 1), record, byCode);
    EXPECT_TRUE(manager->IsDecalPending());
    EXPECT_EQ(manager->GetModelDecal(0), nullptr) << "no model decal for a texture record";
    shoot(-2);
    EXPECT_FALSE(manager->IsDecalPending());
    ASSERT_NE(manager->GetDecalMesh(0), nullptr);
    vrk::Vector4 centre;
    float radius = 0;
    manager->GetDecalMesh(0)->GetSphere(&centre, &radius);
    EXPECT_NEAR(centre.x, 2.0f, 1e-3f) << "the first request was kept";
    EXPECT_NEAR(centre.z, 1.0f, 1e-4f) << "captured from the face under the hit";
    EXPECT_NEAR(radius, 0.5f * std::sqrt(2.0f), 1e-3f) << "half a unit each way at the hit";
    EXPECT_EQ(manager->GetDecalMeshColour(0), 0xFFFFFFFFu);
    // The same spot again: the older one loses a quarter of its alpha.
    shoot(2);
    EXPECT_EQ(manager->GetDecalMeshColour(0), 0xBFFFFFFFu);
    EXPECT_EQ(manager->GetDecalMeshColour(1), 0xFFFFFFFFu);
    // Off the slab, or naming no known texture: no mesh.
    shoot(20);
    record.texture = console::ToAddr(missing);
    shoot(0);
    EXPECT_EQ(manager->GetDecalMeshCursor(), 2);
    record.texture = console::ToAddr(texture);
    // The 129th mesh reuses slot 0.
    for (int i = 2; i < 128; ++i) shoot(-6);
    EXPECT_EQ(manager->GetDecalMeshCursor(), 0);
    shoot(5);
    EXPECT_EQ(manager->GetDecalMeshCursor(), 1);
    manager->GetDecalMesh(0)->GetSphere(&centre, &radius);
    EXPECT_NEAR(centre.x, 5.0f, 1e-3f);
    // Drawn in view through the device (looking down on the slab).
    uint32_t draws = 0;
    view.camera.m[3][2] = 20.0f;
    scope.Frame(view, [&](PS2RenderDevice& device) { draws = manager->DrawDecalMeshes(device); });
    EXPECT_EQ(draws, 128u);
    manager->Reset();
    EXPECT_EQ(manager->GetDecalMesh(0), nullptr);
    ImpactEffectManager::Destroy();
    slab->Release();
    model->Release();
    scorch = nullptr;
    vrk::DestroyTextureType();
  });
}

}  // namespace
