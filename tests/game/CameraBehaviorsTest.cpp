// The small camera behaviours: the first-person camera answers the field of
// view only once it was given one; the bot camera sits on its target's node
// and stays put when the target dies; the view rotation controller camera
// copies its controller's frame and reports its field of view in degrees;
// the vision-mode-only object keeps still unless vision mode is on.
#include "game/objects/CameraBehaviors.h"

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "cinematics/CameraManager.h"
#include "support/EeRecords.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/environment/VisionMode.h"

namespace {

class CameraBehaviorsTest : public gametest::GameTest {
 protected:
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
  }
  static vrk::Creature* Make(const char* name, vrk::BehaviorFactory factory, const void* parameters,
                             const vrk::Vector4& at = {0, 0, 0, 1}) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    setup.mainBehavior = factory;
    setup.parameters = parameters;
    return new vrk::Creature(setup);
  }
  static bool AskFieldOfView(vrk::Creature* camera, float& degrees) {
    vrk::CameraFieldOfViewPayload reply;
    const bool handled = camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetFieldOfView, 0, &reply));
    degrees = reply.degrees;
    return handled;
  }
  static void EndOfTick(vrk::Creature* c) {
    float dt = 1.0f / 60.0f;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
  }
};

TEST_F(CameraBehaviorsTest, AFirstPersonCameraAnswersTheFieldOfViewOnlyOnceGivenOne) {
  console::test::RunOnEe([] {
    vrk::Creature* camera = Make("eye", &game::FirstPersonCameraFactory, nullptr);
    EXPECT_STREQ(camera->GetMainBehavior()->GetTypeName().CStr(), "firstpersoncamera");
    float degrees = 0.0f;
    EXPECT_FALSE(AskFieldOfView(camera, degrees)) << "the camera system's default applies";
    vrk::CameraFieldOfViewPayload set;
    set.degrees = 70.0f;
    EXPECT_TRUE(camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraSetFieldOfView, 0, &set)));
    EXPECT_TRUE(AskFieldOfView(camera, degrees));
    EXPECT_FLOAT_EQ(degrees, 70.0f);
  });
}

TEST_F(CameraBehaviorsTest, ABotCameraSitsOnItsTargetsNodeAndStaysWhenTheTargetDies) {
  console::test::RunOnEe([] {
    console::test::EeRecords records;
    vrk::Creature* bot = Make("bot", nullptr, nullptr, {5, 6, 7, 1});
    bot->SetOrientation(vrk::Vector4(0, 0, 1.0f, 0));
    bot->UpdateTransform();
    auto* record = records.New<game::BotCameraRecord>();
    auto* params = records.New<game::BotCameraParameters>();
    params->target = bot;
    params->record = record;
    vrk::Creature* camera = Make("botcam", &game::BotCameraFactory, params);
    EndOfTick(camera);
    EXPECT_FLOAT_EQ(camera->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(camera->GetPosition().z, 7.0f);
    EXPECT_FLOAT_EQ(camera->GetOrientation().z, 1.0f);
    delete bot;
    EndOfTick(camera);
    EXPECT_FLOAT_EQ(camera->GetPosition().y, 6.0f) << "it stays at its last place";
  });
}

class Controller : public game::ViewController {
 public:
  void GetWorldMatrix(vrk::Matrix& out) const override {
    vrk::Matrix::SetIdentity(out);
    out.m[3][0] = 1.0f;
    out.m[3][1] = 2.0f;
    out.m[3][2] = 3.0f;
  }
  float GetFieldOfView() const override { return 1.5707964f; }
};

TEST_F(CameraBehaviorsTest, AViewRotationControllerCameraCopiesItsControllersFrameAndFieldOfView) {
  console::test::RunOnEe([] {
    console::test::EeRecords records;
    auto* controller = records.New<Controller>();
    auto* params = records.New<game::ViewRotationControllerParameters>();
    params->controller = controller;
    vrk::Creature* camera = Make("view", &game::ViewRotationControllerCameraFactory, params);
    EXPECT_FLOAT_EQ(camera->GetPosition().x, 1.0f) << "placed at once";
    EXPECT_FLOAT_EQ(camera->GetPosition().z, 3.0f);
    float degrees = 0.0f;
    EXPECT_TRUE(AskFieldOfView(camera, degrees));
    EXPECT_NEAR(degrees, 90.0f, 1e-4f);

    // Without a controller it follows nothing and leaves the query alone.
    vrk::Creature* lone = Make("lone", &game::ViewRotationControllerCameraFactory, nullptr, {4, 0, 0, 1});
    EndOfTick(lone);
    EXPECT_FLOAT_EQ(lone->GetPosition().x, 4.0f);
    EXPECT_FALSE(AskFieldOfView(lone, degrees));
  });
}

TEST_F(CameraBehaviorsTest, AVisionModeOnlyObjectTakesTheDrawMessageWhileVisionModeIsOff) {
  console::test::RunOnEe([] {
    vrk::Creature* ghost = Make("ghost", &game::VisionModeOnlyFactory, nullptr);
    EXPECT_TRUE(ghost->GetMainBehavior()->HandleMessage(vrk::CreatureMessage(vrk::kMsgDraw, 0, nullptr)))
        << "no vision mode: off";
    vrk::VisionMode::Create();
    EXPECT_TRUE(ghost->GetMainBehavior()->HandleMessage(vrk::CreatureMessage(vrk::kMsgDraw, 0, nullptr)));
    vrk::VisionMode::Get()->SetEnabled(true);
    EXPECT_FALSE(ghost->GetMainBehavior()->HandleMessage(vrk::CreatureMessage(vrk::kMsgDraw, 0, nullptr)))
        << "vision mode on: the engine animates it";
    vrk::VisionMode::Destroy();
  });
}

}  // namespace
