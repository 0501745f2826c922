// What the camera tests share: on an EE thread, the creature world with the
// fly camera's class loaded (through the data writers), the option store, a
// controller manager for the fly camera's pad map and a sound manager for
// the listener; then the camera system with the engine's manager.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "cinematics/CameraManager.h"
#include "cinematics/CameraSystem.h"
#include "foundation/CommandLine.h"
#include "platform/ControllerManager.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tests/world/ClassFixtures.h"
#include "tests/world/CreatureWorld.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"

namespace cameratest {

using console::test::RunOnEe;

class CameraFixture : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      if (!GetStreamManager()) {
        CreateStreamManager();
        ownStreamManager_ = true;
      }
      vrk::CommandLine::Create();
      worldtest::CreateClassTypes();
      vrk::RegisterCameraBehaviors();
      worldtest::EnterCreatureWorld(&frame_);
      CreateControllerManager();
      vrk::CreateSoundManager();
      tools::ClassTemplate t;
      t.behaviorType = vrk::CameraManager::kFlyCameraName;
      loader_.Class(vrk::CameraManager::kFlyCameraName, t);
      Customise();
      vrk::CreateCameraSystem();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::DestroyCameraSystem();
      vrk::DestroySoundManager();
      DestroyControllerManager();
      worldtest::LeaveCreatureWorld();
      loader_.held.clear();
      worldtest::DestroyClassTypes();
      vrk::CommandLine::Destroy();
      if (ownStreamManager_) DestroyStreamManager();
    });
  }
  // Before the camera system is made: records a test wants it to read.
  virtual void Customise() {}

  // The engine's manager in the camera system (on the EE).
  static vrk::CameraManager& MakeManager() {
    vrk::CameraSystem::Get()->SetManager(new vrk::CameraManager());
    return *vrk::CameraManager::Get();
  }

  static void ExpectNear(const vrk::Vector3& a, const vrk::Vector3& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
  }

  worldtest::ClassLoader loader_;
  bool ownStreamManager_ = false;
  static inline uint32_t frame_ = 1;
};

}  // namespace cameratest
