// Creature shadows: the blob shadow's hiding, placing and re-placing, the
// texture controllers' distance fade and cull, the eye that follows the
// dominant light, the group's instances and the views they own.
#include "world/creatures/CreatureShadow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CreatureWorld.h"
#include "platform/StreamManager.h"
#include "render/device/CameraView.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/View.h"
#include "render/models/SceneLight.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/cells/Cell.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureLists.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"
#include "world/models/ModelTextureView.h"

namespace {

using console::test::RunOnEe;
using vrk::BlobShadowController;
using vrk::Creature;
using vrk::ModelTextureView;
using vrk::RefPtr;
using vrk::ShadowTextureController;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

float RowLength(const vrk::Matrix& m, int r) {
  return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

class CreatureShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::ModelManager::Create();
      vrk::ModelTextureViews::Create();
      worldtest::EnterCreatureWorld(&frame_);
      tools::RenderModelImage image = tools::TexturedBoxModel(1.0f, 1.0f, 0.1f);
      const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
      shadow_ = new (vrk::kMemModel) vrk::Model(Symbol(BlobShadowController::kDefaultModel));
      shadow_->SetFlags(vrk::Model::kRenderable);
      shadow_->SetRenderModel(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
      vrk::ModelManager::Get()->AddModel(shadow_.Get());
      camera_ = Spawn("camera", Vector4(0, -40, 20, 1));
      vrk::SetActiveCameraCreature(camera_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::SetActiveCameraCreature(nullptr);
      worldtest::LeaveCreatureWorld();
      shadow_ = nullptr;
      vrk::ModelTextureViews::Destroy();
      vrk::ModelManager::Destroy();
      DestroyStreamManager();
    });
  }
  static Creature* Spawn(const char* name, const Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = Symbol(name);
    setup.position = at;
    return new Creature(setup);
  }
  // Opacity 0.8 and size 1 on the ground, both falling with height; width
  // 100 + 10 x the creature's factor (2), length 200; within 100 units.
  static vrk::BlobShadowParams Params(const vrk::BlobShadowRecord* record) {
    vrk::BlobShadowParams p;
    p.record = record;
    p.width = [](Creature*) { return 2.0f; };
    return p;
  }
  static vrk::BlobShadowRecord Record() {
    return vrk::BlobShadowRecord{10000.0f, 0.8f, 120.0f, 60.0f, 100.0f, 10.0f, 200.0f, 0.0f, 0.05f, 0.05f, 5.0f};
  }
  // The creature drawn in the frame that ends now.
  void Drawn(Creature* c) {
    c->SetLastDrawnFrame(frame_);
    ++frame_;
  }
  // A render device whose view looks from (0, -40, 20) at the origin.
  static void OpenDevice() {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    vrk::CameraView camera(1.0f, vrk::CameraView::kCellAspect, 1.0f, 500.0f);
    camera.SetLookAt(Vector3(0, -40, 20), Vector3(0, 0, 0), Vector3(0, 0, 1));
    vrk::ViewRecord record;
    record.camera = camera.GetFrame();
    record.fov = camera.GetFieldOfView();
    record.aspect = camera.GetAspect();
    record.nearClip = 1.0f;
    record.farClip = 500.0f;
    device->GetViewState().Set(record, PS2RenderDevice::kDrawBuffer, false, 0.0f, 0.0f);
  }
  static ModelTextureView::List& Views() { return vrk::ModelTextureViews::Get()->list; }

  uint32_t frame_ = 10;
  RefPtr<vrk::Model> shadow_;
  Creature* camera_ = nullptr;
};

TEST_F(CreatureShadowTest, BlobWithoutItsModelIsHiddenForGood) {
  RunOnEe([this] {
    const vrk::BlobShadowRecord record = Record();
    BlobShadowController blob("effects/shadows/missing", Params(&record));
    EXPECT_EQ(blob.GetFlags(), BlobShadowController::kHidden);
    EXPECT_EQ(blob.GetInstance(), nullptr);
    EXPECT_EQ(blob.GetKind(), vrk::ShadowController::kBlob);
    Creature* c = Spawn("crate", Vector4(0, 0, 0, 1));
    Drawn(c);
    blob.Process(c, 0.1f);
    blob.Draw(c);
    EXPECT_EQ(blob.GetFlags(), BlobShadowController::kHidden);
  });
}

// The shadow of a creature at height 30 - h lies at the anchor, faded and
// shrunk by h, its width from the creature's factor.
TEST_F(CreatureShadowTest, BlobIsPlacedUnderTheAnchorFadedAndScaledByHeight) {
  RunOnEe([this] {
    const vrk::BlobShadowRecord record = Record();
    Creature* c = Spawn("crate", Vector4(3, 4, 0, 1));
    auto* blob = new BlobShadowController(BlobShadowController::kDefaultModel, Params(&record));
    c->SetController(blob);
    EXPECT_EQ(blob->GetFlags(), BlobShadowController::kModelPresent | BlobShadowController::kInRange);
    ASSERT_NE(blob->GetInstance(), nullptr);
    EXPECT_FLOAT_EQ(blob->GetColour().w, 1.0f);

    blob->SetAnchor(Vector4(3, 4, 0, 1), Vector4(0, 0, 1, 0));
    EXPECT_EQ(blob->GetFlags() & BlobShadowController::kInRange, 0u);
    Drawn(c);
    blob->Process(c, 0.1f);
    EXPECT_FALSE(blob->IsHidden());
    EXPECT_NE(blob->GetFlags() & BlobShadowController::kInRange, 0u);
    // h = 30: opacity (1 - 30/60) x 0.8, size 1 - 30/120.
    EXPECT_FLOAT_EQ(blob->GetColour().w, 0.4f);
    EXPECT_FLOAT_EQ(blob->GetLastSize(), 0.75f);
    const vrk::Matrix* m = blob->GetInstance()->GetTransform();
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(RowLength(*m, 0), (100 + 10 * 2) * 0.75f * 0.01f, 1e-5f);
    EXPECT_NEAR(RowLength(*m, 1), 200 * 0.75f * 0.01f, 1e-5f);
    EXPECT_NEAR(m->m[2][2], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m->m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(m->m[3][1], 4.0f);
    EXPECT_FLOAT_EQ(m->m[3][3], 1.0f);

    // A turn within the tolerance keeps the placement; one beyond it and a
    // rise change it.
    c->SetOrientation(Vector4(0, 0, 0.05f, 0));  // 2.9 degrees
    Drawn(c);
    blob->Process(c, 0.1f);
    EXPECT_FLOAT_EQ(blob->GetLastHeading(), 0.0f);
    c->SetOrientation(Vector4(0, 0, 0.5f, 0));
    Drawn(c);
    blob->Process(c, 0.1f);
    EXPECT_FLOAT_EQ(blob->GetLastHeading(), 0.5f);
    blob->SetAnchor(Vector4(3, 4, 12, 1), Vector4(0, 0, 1, 0));
    Drawn(c);
    blob->Process(c, 0.1f);
    EXPECT_FLOAT_EQ(blob->GetColour().w, (1.0f - 18.0f / 60.0f) * 0.8f);
  });
}

TEST_F(CreatureShadowTest, BlobHidesWhenNotDrawnLatelyOrOutOfRange) {
  RunOnEe([this] {
    const vrk::BlobShadowRecord record = Record();
    Creature* c = Spawn("crate", Vector4(0, 0, 0, 1));
    BlobShadowController blob(BlobShadowController::kDefaultModel, Params(&record));
    blob.SetAnchor(c->GetPosition(), Vector4(0, 0, 1, 0));
    blob.Process(c, 0.1f);
    EXPECT_TRUE(blob.IsHidden()) << "never drawn";
    Drawn(c);
    blob.Process(c, 0.1f);
    EXPECT_FALSE(blob.IsHidden());
    frame_ += 2;
    blob.Process(c, 0.1f);
    EXPECT_TRUE(blob.IsHidden()) << "not drawn in the previous frame";
    Drawn(c);
    camera_->SetPosition(Vector4(0, -200, 0, 1));
    blob.Process(c, 0.1f);
    EXPECT_TRUE(blob.IsHidden()) << "beyond 100 units";
  });
}

// The placed shadow is drawn in its colour, faded by its opacity; a hidden
// or disabled one is not.
TEST_F(CreatureShadowTest, BlobDrawsOnlyWhenShownAndEnabled) {
  RunOnEe([this] {
    OpenDevice();
    const vrk::BlobShadowRecord blobRecord = Record();
    Creature* c = Spawn("crate", Vector4(0, 0, 0, 1));
    BlobShadowController blob(BlobShadowController::kDefaultModel, Params(&blobRecord));
    const vrk::RenderInstance* shadow = blob.GetInstance()->GetRenderInstance(0);
    ASSERT_NE(shadow, nullptr);
    blob.SetAnchor(c->GetPosition(), Vector4(0, 0, 1, 0));
    blob.Process(c, 0.1f);  // the creature was never drawn
    const uint32_t before = shadow->GetDrawCount();
    blob.Draw(c);
    EXPECT_EQ(shadow->GetDrawCount(), before) << "hidden";
    Drawn(c);
    blob.Process(c, 0.1f);
    blob.Draw(c);
    EXPECT_EQ(shadow->GetDrawCount(), before + 1);
    float a, r, g, b;
    shadow->GetMaterialColour(0, a, r, g, b, 0);
    EXPECT_NEAR(a, 0.4f, 1.0f / 128.0f) << "the opacity, on the render instance's scale";
    EXPECT_FLOAT_EQ(r, 0.0f);
    blob.SetEnabled(false);
    blob.Draw(c);
    EXPECT_EQ(shadow->GetDrawCount(), before + 1) << "disabled";
    DestroyRenderDevice();
  });
}

// The view is active only in frames in which its creature was drawn, with
// the creature's transform; a disabled controller leaves it off.
TEST_F(CreatureShadowTest, CreatureTextureViewIsActiveInFramesTheCreatureIsDrawn) {
  RunOnEe([] {
    OpenDevice();
    Creature* c = Spawn("walker", Vector4(0, 0, 0, 1));
    ShadowTextureController* s = vrk::CreateCreatureShadowTexture(c, nullptr);
    ModelTextureView* view = s->GetView();
    ASSERT_NE(view, nullptr);
    s->Draw(c);
    EXPECT_TRUE(view->IsActive());
    EXPECT_EQ(view->GetObjectMatrix(0), c->GetTransform());
    EXPECT_EQ(view->GetObjectMatrixCount(0), 1) << "one matrix: the transform";
    EXPECT_FLOAT_EQ(view->GetEye().z, 300.0f) << "aimed from the eye";
    s->Process(c, 0.1f);
    EXPECT_FALSE(view->IsActive());
    s->SetEnabled(false);
    s->Draw(c);
    EXPECT_FALSE(view->IsActive());
    DestroyRenderDevice();
  });
}

// Maximum distance 100, fade from half of it, strength 1.
TEST_F(CreatureShadowTest, TextureShadowCullsBelowAndBeyondAndFadesWithDistance) {
  RunOnEe([] {
    Creature* c = Spawn("walker", Vector4(0, 0, 0, 1));
    const vrk::ShadowTextureSettings settings{100.0f, 0.5f, 1.0f};
    ShadowTextureController* s = vrk::CreateCreatureShadowTexture(c, &settings);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c->GetController(), s);
    EXPECT_EQ(s->GetKind(), vrk::ShadowController::kCreatureTexture);
    ModelTextureView* view = s->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetWidth(), 256);
    const struct {
      Vector3 camera;
      bool culled;
      float valueB;
    } kCases[] = {{Vector3(0, 0, -10), true, 0.0f},
                  {Vector3(0, 120, 0), true, 0.0f},
                  {Vector3(0, 30, 0), false, 1.0f},
                  {Vector3(0, 75, 0), false, 0.5f}};
    for (const auto& k : kCases) {
      view->SetValueB(-1.0f);
      EXPECT_EQ(s->CullAndFadeFrom(k.camera, Vector3(0, 0, 0)), k.culled) << k.camera.y;
      if (!k.culled) {
        EXPECT_NEAR(view->GetValueB(), k.valueB, 1e-6f) << k.camera.y;
      }
    }
    s->SetStrength(0.25f);
    EXPECT_FLOAT_EQ(view->GetValueB(), 0.25f);
    // Replacing the controller destroys its view.
    c->SetController(nullptr);
    EXPECT_EQ(Views()[0], nullptr);
  });
}

// The eye follows a light 400 units away: 100 units towards it and 300 up,
// blended in over a second of steps; without lighting it sits at the fixed
// offset.
TEST_F(CreatureShadowTest, EyeFollowsTheDominantLightWithinItsRadius) {
  RunOnEe([] {
    Creature* c = Spawn("walker", Vector4(10, 0, 0, 1));
    ShadowTextureController* s = vrk::CreateCreatureShadowTexture(c, nullptr);
    s->UpdateEye(c);
    EXPECT_FLOAT_EQ(s->GetEye().x, 110.0f);
    EXPECT_FLOAT_EQ(s->GetEye().z, 300.0f);

    RefPtr<vrk::ScenePointLight> light(new vrk::ScenePointLight);
    light->SetPosition(Vector3(10, 400, 50));
    light->SetFarFade(true);
    light->SetFarFadeStart(1000.0f);
    light->SetFarFadeEnd(1000.0f);
    light->SetColour(Vector4(1, 1, 1, 1));
    light->SetIntensity(1.0f);
    RefPtr<vrk::Cell> room(new vrk::Cell(Symbol("room"), Vector3(-500, -500, -500), Vector3(500, 500, 500)));
    room->GetLightSet().Add(light.Get());
    const vrk::Cell* cells[] = {room.Get()};
    auto* lighting = new vrk::CreatureLighting;
    vrk::ShCoefficients out;
    lighting->Update(c->GetPosition(), *c, cells, 1, out);
    ASSERT_EQ(lighting->GetDominantLight(), light.Get());
    c->SetComponent(vrk::kComponentLighting, lighting);

    const uint16_t references = light->GetRefCount();
    s->UpdateEye(c);
    EXPECT_EQ(s->GetHeldLight(), light.Get());
    EXPECT_EQ(light->GetRefCount(), references + 1);
    EXPECT_FLOAT_EQ(s->GetBlendTime(), 0.0f);
    EXPECT_FLOAT_EQ(s->GetEye().x, 110.0f) << "blend 0 keeps the eye";
    for (int i = 0; i < 4; ++i) {
      s->Process(c, 0.25f);
      s->UpdateEye(c);
    }
    EXPECT_FLOAT_EQ(s->GetEye().x, 10.0f);
    EXPECT_FLOAT_EQ(s->GetEye().y, 100.0f);
    EXPECT_FLOAT_EQ(s->GetEye().z, 300.0f);
    c->SetController(nullptr);
    EXPECT_EQ(light->GetRefCount(), references) << "the held light is released";
  });
}

TEST_F(CreatureShadowTest, GroupTakesItsInstancesIntoOneViewOnceBuilt) {
  RunOnEe([] {
    Creature* c = Spawn("rider", Vector4(0, 0, 0, 1));
    ShadowTextureController* s = vrk::CreateGroupShadowTexture(c, nullptr);
    auto* group = static_cast<vrk::GroupShadowTextureController*>(s);
    vrk::ModelSetInst extra;
    s->Process(c, 0.5f);
    EXPECT_FLOAT_EQ(s->GetBlendTime(), 1.0f) << "not processed before its view exists";
    vrk::AddToCreatureShadowGroup(c, &extra);
    EXPECT_EQ(group->GetInstanceCount(), 2);
    EXPECT_EQ(s->GetView(), nullptr);
    vrk::BuildCreatureShadowGroupView(c);
    ASSERT_NE(s->GetView(), nullptr);
    EXPECT_EQ(s->GetView()->GetCount(), 2);
    vrk::AddToCreatureShadowGroup(c, nullptr);
    EXPECT_EQ(s->GetView()->GetCount(), 3) << "no free slot: appended";
    s->Process(c, 0.5f);
    EXPECT_FLOAT_EQ(s->GetBlendTime(), 1.5f);
    c->SetController(nullptr);
  });
}

}  // namespace
