// Cameras: choosing the current camera, the main view placed from it every
// frame (and from a cell camera's frame), its field of view, projecting
// points to the screen, the sound listener at the camera, and the fly camera
// driven through its pad map and keeping its frame across re-creation.
#include <gtest/gtest.h>

#include <cmath>

#include "CameraFixture.h"
#include "cinematics/FlythroughCamera.h"
#include "foundation/Math.h"
#include "foundation/Matrix.h"
#include "platform/InputMap.h"
#include "render/device/CameraView.h"
#include "tools/CameraTuneWriter.h"
#include "vrkSound/SoundListener.h"
#include "world/creatures/CreatureMessage.h"

namespace {

using cameratest::CameraFixture;
using console::test::RunOnEe;
using vrk::CameraManager;
using vrk::Creature;
using vrk::Vector3;
using vrk::Vector4;

Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

vrk::FlythroughCamera& FlyBehavior(Creature* camera) {
  return *static_cast<vrk::FlythroughCamera*>(camera->GetMainBehavior());
}

void SetFrame(Creature* camera, const Vector3& position, const Vector3& angles) {
  vrk::CameraFramePayload frame;
  frame.position = Vector4(position.x, position.y, position.z, 1.0f);
  frame.angles = Vector4(angles.x, angles.y, angles.z, 0.0f);
  camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraSetFrame, 0, &frame));
}

using CameraTest = CameraFixture;

TEST_F(CameraTest, TheFlyCameraIsCurrentWithItsInputOnAndSelectionFallsBack) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    Creature* fly = m.GetFlyCamera();
    ASSERT_NE(fly, nullptr);
    ASSERT_NE(m.GetDebugFlyCamera(), nullptr);
    EXPECT_EQ(m.GetCurrentCamera(), fly);
    EXPECT_EQ(m.GetCurrentIndex(), 0);
    EXPECT_TRUE(FlyBehavior(fly).GetInputMap()->IsActive());
    EXPECT_FALSE(FlyBehavior(m.GetDebugFlyCamera()).GetInputMap()->IsActive());

    struct Case {
      int32_t index;
      uint8_t result;
      int32_t current;
      bool flyInput;
    };
    const Case cases[] = {
        {2, 1, 2, false},   // the fly camera again, as camera 2: input off
        {-1, 0, 2, false},  // refused, nothing changes
        {3, 1, 0, true},    // no camera 3: back to 0, input on
        {4, 1, 0, true},    // the base manager's slot 4 is empty
        {1, 1, 0, true},    // the base manager has no player camera
    };
    for (const Case& c : cases) {
      EXPECT_EQ(m.SelectCamera(c.index), c.result) << c.index;
      EXPECT_EQ(m.GetCurrentIndex(), c.current) << c.index;
      EXPECT_EQ(m.GetCurrentCamera(), fly) << c.index;
      EXPECT_EQ(FlyBehavior(fly).GetInputMap()->IsActive(), c.flyInput) << c.index;
    }
    vrk::CameraKindPayload kind;
    EXPECT_TRUE(fly->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetKind, 0, &kind)));
    EXPECT_EQ(kind.kind, 2);
  });
}

TEST_F(CameraTest, TheMainViewFollowsTheCurrentCameraAndItsLens) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    Creature* fly = m.GetFlyCamera();
    const Vector3 position(10.0f, -20.0f, 30.0f), angles(0.1f, 0.3f, -1.2f);
    SetFrame(fly, position, angles);
    vrk::CameraSystem::Get()->Update(0.0f);
    EXPECT_FALSE(vrk::CameraSystem::Get()->IsFirstUpdate());

    vrk::CameraView expected(1.0f, 1.0f, 1.0f, 2.0f);
    expected.SetPositionAndAngles(position, angles);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(m.GetMainView()->GetFrame().m[r][c], expected.GetFrame().m[r][c]);
    // The fly camera answers the system's default lens (75 degrees here).
    EXPECT_FLOAT_EQ(m.GetFieldOfView(), 75.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(m.GetMainView()->GetFieldOfView(), m.GetFieldOfView());
  });
}

TEST_F(CameraTest, WithoutACameraTheViewLooksAtTheOrigin) {
  RunOnEe([] {
    // A manager whose camera went away: the fixed look-at.
    auto* manager = new CameraManager();
    vrk::CameraSystem::Get()->SetManager(manager);
    delete manager->GetFlyCamera();
    EXPECT_EQ(manager->GetCurrentCamera(), nullptr);
    manager->Update(0.0f);
    const vrk::Matrix& f = manager->GetMainView()->GetFrame();
    ExpectNear(Vector3(f.m[3][0], f.m[3][1], f.m[3][2]), Vector3(-200.0f, 0.0f, 50.0f), 0.0f, "eye");
    const Vector3 view = manager->GetMainView()->GetViewDirection();
    const float length = std::sqrt(200.0f * 200.0f + 50.0f * 50.0f);
    ExpectNear(view, Vector3(200.0f / length, 0.0f, -50.0f / length), 1e-6f, "towards the origin");
  });
}

TEST_F(CameraTest, ACellCameraFrameBecomesTheSameView) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    const Vector3 rotations[] = {{-1.22f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.3f, -0.4f, 2.5f}, {-2.0f, 1.0f, -3.0f}};
    for (const Vector3& r : rotations) {
      vrk::Matrix frame;
      vrk::Matrix::FromEuler(frame, r);
      frame.m[3][0] = 0.0f;
      frame.m[3][1] = 45.0f;
      frame.m[3][2] = 8.0f;
      Vector3 position, angles;
      vrk::FrameToCameraAngles(frame, position, angles);
      SetFrame(m.GetFlyCamera(), position, angles);
      m.Update(0.0f);
      for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(m.GetMainView()->GetFrame().m[row][c], frame.m[row][c], 2e-6f) << r.x << " " << r.y << " " << r.z;
    }
  });
}

TEST_F(CameraTest, PointsProjectToTheScreen) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    // At the origin looking along +x: screen right is -y, up is +z.
    SetFrame(m.GetFlyCamera(), Vector3(), Vector3());
    m.Update(0.0f);
    struct Case {
      Vector3 point;
      uint8_t visible;
      float x, y;
    };
    const float t = std::tan(75.0f * 0.017453292f / 2.0f);
    const Case cases[] = {
        {{100.0f, 0.0f, 0.0f}, 1, 320.0f, 240.0f},
        // On the edges of the 75-degree lens at 4:3.
        {{100.0f, -100.0f * t * 1.3333334f, 0.0f}, 1, 640.0f, 240.0f},
        {{100.0f, 0.0f, 100.0f * t}, 1, 320.0f, 0.0f},
        // Below the centre line stays on the screen.
        {{100.0f, 0.0f, -50.0f * t}, 1, 320.0f, 360.0f},
        {{-100.0f, 0.0f, 0.0f}, 0, 0.0f, 0.0f},  // behind
        {{2.0f, 0.0f, 0.0f}, 0, 0.0f, 0.0f},     // nearer than the near plane
    };
    for (const Case& c : cases) {
      float x = -1.0f, y = -1.0f;
      EXPECT_EQ(m.ProjectToScreenPixels(c.point, x, y), c.visible) << c.point.x << " " << c.point.y << " " << c.point.z;
      if (!c.visible) continue;
      EXPECT_NEAR(x, c.x, 0.01f) << c.point.y;
      EXPECT_NEAR(y, c.y, 0.01f) << c.point.z;
    }
  });
}

TEST_F(CameraTest, TheListenerSitsAtTheCameraTurnedOnlyByItsHeading) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    vrk::SoundListener* listener = m.GetListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_EQ(vrk::GetSoundManager()->GetListener(), listener) << "the one registered listener";
    // Facing +y (yaw 90 degrees), pitched down and rolled.
    SetFrame(m.GetFlyCamera(), Vector3(5.0f, 6.0f, 7.0f), Vector3(0.3f, 0.5f, 1.5707964f));
    vrk::CameraSystem::Get()->Update(0.016f);
    ExpectNear(Xyz(listener->GetPosition()), Vector3(5.0f, 6.0f, 7.0f), 1e-5f, "at the camera");
    Vector3 ahead(5.0f, 16.0f, 7.0f), left(-5.0f, 6.0f, 17.0f);
    listener->ToListenerSpace(ahead);
    listener->ToListenerSpace(left);
    ExpectNear(ahead, Vector3(10.0f, 0.0f, 0.0f), 1e-5f, "ahead is +x, level");
    ExpectNear(left, Vector3(0.0f, 10.0f, 10.0f), 1e-5f, "left is +y, up stays up");
  });
  // The identity listener leaves points as they are.
  RunOnEe([] {
    vrk::SoundListener identity;
    Vector3 p(1.0f, 2.0f, 3.0f);
    identity.ToListenerSpace(p);
    ExpectNear(p, Vector3(1.0f, 2.0f, 3.0f), 0.0f, "identity");
  });
}

// The fly camera through its pad map: the map's values are what the
// controller manager leaves in it each frame.
class FlyCameraTest : public CameraFixture {
 protected:
  static void Hold(InputMap& map, int32_t id, bool down) {
    auto it = map.Buttons().find(id);
    ASSERT_NE(it, map.Buttons().end()) << id;
    it->second.down = down;
  }
  static void Stick(InputMap& map, int32_t id, float value) { map.Axes().find(id)->second.value = value; }
  static void Step(Creature* camera, float dt) {
    float step = dt;
    camera->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &step));
  }
};

TEST_F(FlyCameraTest, TheLeftStickMovesAndTheRightStickTurns) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    Creature* fly = m.GetFlyCamera();
    InputMap& map = *FlyBehavior(fly).GetInputMap();
    SetFrame(fly, Vector3(), Vector3());
    // Left stick pushed up (negative y): forward at the top speed.
    Stick(map, 1, -1.0f);
    Step(fly, 0.1f);
    ExpectNear(Xyz(fly->GetPosition()), Vector3(80.0f, 0.0f, 0.0f), 1e-3f, "800 units/s ahead");
    // Right stick to the right: the yaw rate grows by 300 dt, then by 150 dt.
    Stick(map, 1, 0.0f);
    Stick(map, 2, 1.0f);
    Step(fly, 0.001f);
    EXPECT_FLOAT_EQ(FlyBehavior(fly).GetAngularVelocity().z, -0.3f);
    Step(fly, 0.001f);
    EXPECT_FLOAT_EQ(FlyBehavior(fly).GetAngularVelocity().z, -0.45f);
    for (int i = 0; i < 100; ++i) Step(fly, 0.01f);
    EXPECT_FLOAT_EQ(FlyBehavior(fly).GetAngularVelocity().z, -4.0f) << "clamped";
    ExpectNear(Xyz(fly->GetPosition()), Vector3(80.0f, 0.0f, 0.0f), 1e-3f, "turning does not move");
    // Released: 150 per second of friction, stopping exactly at 0.
    Stick(map, 2, 0.0f);
    for (int i = 0; i < 3; ++i) Step(fly, 0.01f);
    EXPECT_FLOAT_EQ(FlyBehavior(fly).GetAngularVelocity().z, 0.0f);
    const float yaw = fly->GetOrientation().z;
    EXPECT_GT(yaw, -vrk::kPi);
    EXPECT_LE(yaw, vrk::kPi);
  });
}

TEST_F(FlyCameraTest, ButtonsWinOverTheSticksAndLimitsHold) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    Creature* fly = m.GetFlyCamera();
    InputMap& map = *FlyBehavior(fly).GetInputMap();
    SetFrame(fly, Vector3(), Vector3());
    // R1 (id 6) rises; the stick's forward push is not read meanwhile.
    Stick(map, 1, -1.0f);
    Hold(map, 6, true);
    for (int i = 0; i < 10; ++i) Step(fly, 0.05f);
    const Vector4& p = fly->GetPosition();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LE(FlyBehavior(fly).GetVelocity().z, 800.0f + 1e-3f) << "top speed";
    Hold(map, 6, false);
    Stick(map, 1, 0.0f);
    // Zoom with L2 (id 10) down to the 5-degree limit, R2 (11) up to 170.
    Hold(map, 10, true);
    for (int i = 0; i < 100; ++i) Step(fly, 0.1f);
    EXPECT_EQ(FlyBehavior(fly).GetFieldOfView(), 5.0f);
    Hold(map, 10, false);
    Hold(map, 11, true);
    for (int i = 0; i < 200; ++i) Step(fly, 0.1f);
    EXPECT_EQ(FlyBehavior(fly).GetFieldOfView(), 170.0f);
    vrk::CameraFieldOfViewPayload fov;
    EXPECT_TRUE(fly->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetFieldOfView, 0, &fov)));
    EXPECT_EQ(fov.degrees, 170.0f);
    Hold(map, 11, false);
    // The pitch stops at 88.2 degrees and the roll is held at 0.
    SetFrame(fly, Vector3(), Vector3(0.5f, 0.0f, 0.0f));
    Stick(map, 3, 1.0f);
    for (int i = 0; i < 100; ++i) Step(fly, 0.05f);
    EXPECT_FLOAT_EQ(fly->GetOrientation().y, 1.5393804f);
    EXPECT_EQ(fly->GetOrientation().x, 0.0f);
  });
}

TEST_F(FlyCameraTest, NothingMovesWhileTheInputIsOff) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    Creature* fly = m.GetFlyCamera();
    InputMap& map = *FlyBehavior(fly).GetInputMap();
    SetFrame(fly, Vector3(1.0f, 2.0f, 3.0f), Vector3());
    m.SelectCamera(2);  // input off
    Stick(map, 1, -1.0f);
    Step(fly, 0.1f);
    ExpectNear(Xyz(fly->GetPosition()), Vector3(1.0f, 2.0f, 3.0f), 0.0f, "still");
  });
}

TEST_F(FlyCameraTest, TheFlyCameraKeepsItsFrameAcrossRecreation) {
  RunOnEe([] {
    {
      CameraManager& m = MakeManager();
      SetFrame(m.GetFlyCamera(), Vector3(12.7f, -3.2f, 40.0f), Vector3(0.25f, -0.5f, 3.0f));
      SetFrame(m.GetDebugFlyCamera(), Vector3(99.0f, 99.0f, 99.0f), Vector3(1.0f, 1.0f, 1.0f));
    }
    vrk::CameraSystem::Get()->SetManager(nullptr);  // both cameras go
    CameraManager& again = MakeManager();
    ExpectNear(Xyz(again.GetFlyCamera()->GetPosition()), Vector3(12.0f, -3.0f, 40.0f), 0.0f, "whole units");
    ExpectNear(Xyz(again.GetFlyCamera()->GetOrientation()), Vector3(0.25f, -0.5f, 3.0f), 1e-6f, "thousandths");
    // The debug fly camera saved nothing of its own: it starts from the
    // options too.
    ExpectNear(Xyz(again.GetDebugFlyCamera()->GetPosition()), Vector3(12.0f, -3.0f, 40.0f), 0.0f, "shared frame");
  });
}

// "cameradata" gives the default lens; a value that is no lens angle is
// reported and the views' 75 degrees are used.
class CameraDataTest : public CameraFixture {
 protected:
  void Customise() override { Load(tools::CameraDataRecord(60.0f)); }
  void Load(const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendTuneRecord(w, record, locals);
    worldtest::Body body(w.Data(), locals);
    loader_.held.emplace_back(vrk::GetTuneDataType()->Read(body.input, vrk::Symbol("cameradata")));
  }
};

TEST_F(CameraDataTest, TheFlyCameraTakesTheDefaultLens) {
  RunOnEe([] {
    EXPECT_EQ(vrk::CameraSystem::GetDefaultFieldOfView(), 60.0f);
    CameraManager& m = MakeManager();
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetFieldOfView(), 60.0f * 0.017453292f);
  });
}

TEST_F(CameraDataTest, ALensThatIsNoAngleIsReportedAndIgnored) {
  RunOnEe([this] {
    const float bad[] = {0.0f, -10.0f, 180.0f, NAN, INFINITY};
    for (float degrees : bad) {
      vrk::DestroyCameraSystem();
      loader_.held.clear();  // the old record goes
      Load(tools::CameraDataRecord(degrees));
      testing::internal::CaptureStderr();
      vrk::CreateCameraSystem();
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("cameradata"), std::string::npos) << degrees;
      EXPECT_EQ(vrk::CameraSystem::GetDefaultFieldOfView(), 75.0f) << degrees;
    }
  });
}

}  // namespace
