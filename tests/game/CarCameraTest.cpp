// The car camera: its angles follow the target's through a spring that
// stays within a quarter turn of them, even for a step of 0, and turns the
// shorter way; its distance shortens at once at a wall and grows back by at
// most 600 units a second.
#include "game/objects/CarCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "tools/GameCameraWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

constexpr float kQuarter = game::CarCamera::kQuarterPi;

class CarCameraTest : public gametest::GameTest {
 protected:
  void TearDown() override {
    console::test::RunOnEe([this] { RemoveFloor(); });
    GameTest::TearDown();
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    records_.clear();
  }

  // A floor at height z that the camera's sweeps meet.
  void AddFloor(float z) {
    vrk::InitCollision();
    collision_ = true;
    vrk::CollisionMeshDesc desc;
    vrk::Vector3 a(-500, -500, z), b(500, -500, z), c(-500, 500, z), d(500, 500, z);
    const vrk::Vector3 tris[2][3] = {{a, b, c}, {d, c, b}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    model_ = vrk::BuildCollisionModel(desc);
    owner_ = new vrk::Collideable;
    vrk::Matrix at;
    vrk::Matrix::SetIdentity(at);
    auto* instance = new vrk::CollisionInstance(owner_, model_, at, 0x20008u, 0, "floor");
    vrk::CollisionInstance* list[1] = {instance};
    owner_->SetInstances(list, 1);
    vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
    system->BeginStaticBatch();
    system->AddInstance(instance);
    tree_ = system->EndStaticBatch();
  }
  void RemoveFloor() {
    if (!collision_) return;
    vrk::CollisionSystem::Get()->RemoveStaticTree(tree_);
    vrk::DeleteCollideable(owner_);
    vrk::DeleteCollisionModel(model_);
    vrk::ShutdownCollision();
    collision_ = false;
  }

  vrk::Creature* Target(float x, float y, float z, float yaw) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("car");
    vrk::Creature* car = new vrk::Creature(setup);
    Move(car, x, y, z, yaw);
    return car;
  }
  static void Move(vrk::Creature* car, float x, float y, float z, float yaw) {
    car->SetPositionOrientation(vrk::Vector4(x, y, z, 1.0f), vrk::Vector4(0.0f, 0.0f, yaw, 0.0f));
    car->UpdateTransform();
  }
  game::CarCamera* Camera(vrk::Creature* target, const tools::CarCameraTuneSource& source) {
    records_.push_back(gametest::LoadRecord(tools::CarCameraTuneRecord(source)));
    params_.target = target;
    params_.tune = reinterpret_cast<const game::CarCameraTune*>(records_.back()->GetData());
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("carcam");
    setup.mainBehavior = &game::CarCameraFactory;
    setup.parameters = &params_;
    camera_ = new vrk::Creature(setup);
    return static_cast<game::CarCamera*>(camera_->GetMainBehavior());
  }
  static float Gap(float a, float b) { return game::WrapAngles(vrk::Vector3(0, 0, a - b)).z; }

  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  game::CarCameraParameters params_;
  vrk::Creature* camera_ = nullptr;
  bool collision_ = false;
  vrk::CollisionModel* model_ = nullptr;
  vrk::Collideable* owner_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
};

TEST_F(CarCameraTest, AStepOfZeroStillKeepsEveryAngleWithinAQuarterTurnOfTheTargets) {
  console::test::RunOnEe([this] {
    vrk::Creature* car = Target(0, 0, 0, 0.0f);
    game::CarCamera* camera = Camera(car, {});
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->GetAngles().z, 0.0f, 1e-4f);
    // The car spins faster than the spring follows.
    for (float yaw : {2.0f, -2.5f, 3.1f}) {
      SCOPED_TRACE(yaw);
      Move(car, 0, 0, 0, yaw);
      const vrk::Vector3 velocity = camera->GetAngularVelocity();
      camera->Update(0.0f);
      EXPECT_LE(std::fabs(Gap(camera->GetAngles().z, yaw)), kQuarter + 1e-5f);
      EXPECT_EQ(camera->GetAngularVelocity().z, velocity.z) << "a step of 0 integrates nothing";
    }
    // Over many frames it keeps within the bound however fast the car turns.
    float yaw = 0.0f;
    for (int i = 0; i < 60; ++i) {
      yaw += 0.5f;
      Move(car, 0, 0, 0, yaw);
      camera->Update(1.0f / 60.0f);
      ASSERT_LE(std::fabs(Gap(camera->GetAngles().z, yaw)), kQuarter + 1e-5f) << i;
    }
  });
}

TEST_F(CarCameraTest, TheSpringTurnsTheShorterWayAcrossAHalfTurn) {
  console::test::RunOnEe([this] {
    vrk::Creature* car = Target(0, 0, 0, 3.0f);
    game::CarCamera* camera = Camera(car, {});
    // 3.0 to -3.0 is 0.28 the short way, over the half turn.
    Move(car, 0, 0, 0, -3.0f);
    float gap = Gap(camera->GetAngles().z, -3.0f);
    ASSERT_LT(gap, 0.0f);
    for (int i = 0; i < 10; ++i) {
      camera->Update(1.0f / 60.0f);
      const float now = Gap(camera->GetAngles().z, -3.0f);
      EXPECT_LT(std::fabs(now), std::fabs(gap)) << "closer every step, step " << i;
      EXPECT_LE(now, 1e-4f) << "never past the target the long way, step " << i;
      gap = now;
    }
  });
}

TEST_F(CarCameraTest, AWallShortensTheDistanceAtOnceAndOpenSpaceGrowsItByAtMost600PerSecond) {
  console::test::RunOnEe([this] {
    AddFloor(0.0f);
    tools::CarCameraTuneSource tune;
    tune.followDistance = 200.0f;
    tune.offsetAngle = 0.0f;
    tune.lookAtHeight = 0.0f;
    tune.fullPitch = 1;
    vrk::Creature* car = Target(0, 0, 50.0f, 0.0f);
    game::CarCamera* camera = Camera(car, tune);
    EXPECT_NEAR(camera->GetDistance(), 200.0f, 1e-3f) << "level: nothing in the way";
    // Nose up: the camera's place behind and below the car is under the floor.
    car->SetPositionOrientation(vrk::Vector4(0, 0, 50.0f, 1.0f), vrk::Vector4(0.0f, -0.7f, 0.0f, 0.0f));
    car->UpdateTransform();
    for (int i = 0; i < 120; ++i) camera->Update(1.0f / 60.0f);
    const float walled = camera->GetDistance();
    EXPECT_LT(walled, 150.0f) << "the floor stops the near sweep";
    EXPECT_GT(camera_->GetPosition().z, 0.0f) << "the camera stays above the floor";

    // Level again: the space opens, and the distance comes back gradually.
    Move(car, 0, 0, 50.0f, 0.0f);
    float before = walled;
    const float dt = 1.0f / 30.0f;
    for (int i = 0; i < 60 && before < 199.9f; ++i) {
      camera->Update(dt);
      EXPECT_LE(camera->GetDistance() - before, 600.0f * dt + 1e-3f) << i;
      before = camera->GetDistance();
    }
    EXPECT_NEAR(before, 200.0f, 1e-2f);
  });
}

TEST_F(CarCameraTest, ADeadTargetOrAMissingTuneLeavesTheCameraWhereItIs) {
  console::test::RunOnEe([this] {
    vrk::Creature* car = Target(10, 0, 0, 0.0f);
    game::CarCamera* camera = Camera(car, {});
    const vrk::Vector4 at = camera_->GetPosition();
    delete car;
    camera->Update(1.0f / 60.0f);
    EXPECT_EQ(camera_->GetPosition().x, at.x);
    EXPECT_TRUE(camera_->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, nullptr)));

    params_.tune = nullptr;
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("untuned");
    setup.mainBehavior = &game::CarCameraFactory;
    params_.target = Target(0, 0, 0, 0.0f);
    setup.parameters = &params_;
    vrk::Creature* untuned = new vrk::Creature(setup);
    static_cast<game::CarCamera*>(untuned->GetMainBehavior())->Update(0.1f);
    EXPECT_EQ(untuned->GetPosition().x, 0.0f);
  });
}

}  // namespace
