// The fixed camera: its creature stands where the named camera of the
// loaded cell groups is, and it reports that camera's field of view.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "cinematics/CameraManager.h"
#include "game/objects/LevelHelpers.h"
#include "platform/StreamManager.h"
#include "tests/world/CellGroupStream.h"
#include "tools/CellGroupWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"

namespace {

class FixedCameraTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] { vrk::CellGroupManager::Create(false); });
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    group_ = nullptr;
    vrk::CellGroupManager::Destroy();
    vrk::CellManager::RemoveAllLoadedCells();
    records_.clear();
  }
  // A group holding the camera "gate" at (4, 5, 6), turned a quarter about z.
  void LoadGroup() {
    tools::CellGroupBody body;
    tools::CellGroupCamera gate;
    gate.name = "gate";
    gate.position = {4.0f, 5.0f, 6.0f};
    gate.rotation = {0.0f, 0.0f, 1.5707964f};
    gate.fieldOfView = 1.0f;
    body.cameras = {gate};
    group_ = worldtest::Build(body);
    ASSERT_TRUE(group_);
  }
  vrk::Creature* Place(const tools::TuneRecord& record) {
    records_.push_back(gametest::LoadRecord(record));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("camera");
    setup.mainBehavior = &game::FixedCameraFactory;
    setup.parameters = records_.back()->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    return new vrk::Creature(setup);
  }
  static bool AskFieldOfView(vrk::Creature* camera, float& degrees) {
    vrk::CameraFieldOfViewPayload reply;
    const bool handled = camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetFieldOfView, 0, &reply));
    degrees = reply.degrees;
    return handled;
  }

  vrk::RefPtr<vrk::CellGroup> group_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(FixedCameraTest, StandsAtTheNamedCameraAndReportsItsFieldOfViewInDegrees) {
  console::test::RunOnEe([this] {
    LoadGroup();
    vrk::Creature* camera = Place(tools::FixedCameraRecord("gate"));
    EXPECT_EQ(camera->GetPosition().x, 4.0f);
    EXPECT_EQ(camera->GetPosition().y, 5.0f);
    EXPECT_EQ(camera->GetPosition().z, 6.0f);
    EXPECT_NEAR(camera->GetOrientation().x, 0.0f, 1e-5f);
    EXPECT_NEAR(camera->GetOrientation().y, 0.0f, 1e-5f);
    EXPECT_NEAR(camera->GetOrientation().z, 1.5707964f, 1e-5f);
    float degrees = 0.0f;
    EXPECT_TRUE(AskFieldOfView(camera, degrees));
    EXPECT_FLOAT_EQ(degrees, 57.29578f);
  });
}

TEST_F(FixedCameraTest, ACameraThatIsNotThereLeavesTheQueryUnanswered) {
  console::test::RunOnEe([this] {
    LoadGroup();
    for (const char* name : {"tower", ""}) {
      SCOPED_TRACE(name);
      vrk::Creature* camera = Place(tools::FixedCameraRecord(name));
      float degrees = 0.0f;
      EXPECT_FALSE(AskFieldOfView(camera, degrees));
      EXPECT_EQ(degrees, -1.0f);
    }
  });
}

}  // namespace
