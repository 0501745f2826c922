// The cinematic camera: its behaviour's lens, the creature the player makes
// and shows through camera slot 4 while a blocking cinematic plays, moved
// along the cinematic's camera path with the field of view of its FOV track.
#include <gtest/gtest.h>

#include <memory>

#include "CameraFixture.h"
#include "CinematicFixture.h"
#include "cinematics/CinematicCamera.h"
#include "cinematics/CinematicEval.h"
#include "cinematics/CinematicPlayer.h"
#include "cinematics/FlythroughCamera.h"
#include "foundation/WeakRef.h"
#include "vrkSound/MusicSequencer.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureMessage.h"
#include "world/services/WorldState.h"

namespace {

using cameratest::RunOnEe;
using vrk::CameraManager;
using vrk::CinematicPlayer;
using vrk::Creature;
using vrk::Vector4;

constexpr float kDegreesToRadians = 0.017453292f;

// The field of view the camera answers, or -1 when it does not answer.
float AskFov(Creature* camera) {
  vrk::CameraFieldOfViewPayload fov;
  camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetFieldOfView, 0, &fov));
  return fov.degrees;
}

tools::CinematicPathKeySource Key(float t, float x, float y, float z) {
  tools::CinematicPathKeySource key;
  key.time = t;
  key.position[0] = x;
  key.position[1] = y;
  key.position[2] = z;
  key.handle[0] = x + 10.0f;
  key.handle[1] = y;
  key.handle[2] = z;
  return key;
}

// Two seconds: a director track, the FOV track (40 to 80 degrees), a command
// track selecting the camera actor "cam" (unless selectCamera is false) and
// "cam" travelling along x with a rise.
std::unique_ptr<vrk::Cinematic> CameraCinematic(bool selectCamera) {
  tools::CinematicSource source;
  source.duration = 2.0f;
  tools::CinematicTrackSource director;
  director.kind = tools::CinematicTrackSource::kDirector;
  tools::CinematicTrackSource fov;
  fov.kind = tools::CinematicTrackSource::kFov;
  fov.keys = {{40.0f, 0.0f, 0.0f}, {80.0f, 0.0f, 2.0f}};
  tools::CinematicTrackSource commands;
  commands.kind = tools::CinematicTrackSource::kCommand;
  if (selectCamera) commands.events = {{0.0f, {"cameraselect cam"}}};
  tools::CinematicTrackSource cam;
  cam.kind = tools::CinematicTrackSource::kActor;
  cam.name = "cam";
  cam.path = {Key(0.0f, 0, 0, 50), Key(2.0f, 200, 0, 90)};
  source.tracks = {director, fov, commands, cam};
  return cinetest::ReadCompiled(source);
}

class CinematicCameraTest : public cameratest::CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    RunOnEe([] { vrk::CreateCinematicCameraType(); });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::DestroyCinematicCameraType();
      if (vrk::IsMusicPaused()) vrk::ResumeMusic();
      vrk::ResetWorldState();
    });
    CameraFixture::TearDown();
  }
};

TEST_F(CinematicCameraTest, TheBehaviourAnswersItsLensAndOnlyItsCreaturesTakeANewOne) {
  RunOnEe([] {
    EXPECT_EQ(vrk::BehaviorRegistry::FindFactory(vrk::Symbol("cinematiccamera")), &vrk::MakeCinematicCamera);
    CameraManager& m = MakeManager();
    Creature* camera = vrk::CinematicCameraType::Get()->CreateCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetName(), vrk::Symbol("cinematiccamera"));
    const uint32_t state = camera->GetStateWord();
    EXPECT_EQ(state & Creature::kProcessHook, 0u) << "the player moves it; it is not processed";
    EXPECT_NE(state & Creature::kFrameStep, 0u);
    EXPECT_EQ(AskFov(camera), 75.0f);
    vrk::CameraKindPayload kind;
    EXPECT_FALSE(camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetKind, 0, &kind)));

    Creature* fly = m.GetFlyCamera();
    const float flyFov = AskFov(fly);
    vrk::SetCinematicCameraFov(camera, 33.0f);
    vrk::SetCinematicCameraFov(fly, 33.0f);
    vrk::SetCinematicCameraFov(nullptr, 33.0f);
    EXPECT_EQ(AskFov(camera), 33.0f);
    EXPECT_EQ(AskFov(fly), flyFov) << "another camera keeps its own lens";
    delete camera;
  });
}

TEST_F(CinematicCameraTest, ABlockingCinematicShowsItsCameraPathAndLensThroughCameraFour) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    m.SelectCamera(2);
    CinematicPlayer player;
    Creature* camera = player.GetCamera();
    ASSERT_NE(camera, nullptr);
    auto c = CameraCinematic(true);
    const vrk::CinematicActorTrack* cam = c->FindActorTrack(vrk::Symbol("cam"));
    ASSERT_NE(cam, nullptr);

    player.Start(c.get(), vrk::Matrix::kIdentity, false);
    for (float step : {0.0f, 0.5f, 0.7f}) {
      player.Update(step);
      SCOPED_TRACE(c->currentTime);
      EXPECT_EQ(m.GetCurrentIndex(), CameraManager::kCinematicCamera);
      EXPECT_EQ(m.GetCurrentCamera(), camera);
      vrk::Vector3 expected;
      vrk::Vector3 velocity;
      ASSERT_TRUE(vrk::GetActorPathPosition(*cam, c->currentTime, expected, velocity, c->origin));
      EXPECT_EQ(camera->GetPosition().x, expected.x);
      EXPECT_EQ(camera->GetPosition().z, expected.z);
      // Facing along the path: yaw 0, level at the start, then up the rise.
      EXPECT_EQ(camera->GetOrientation().z, 0.0f);
      EXPECT_LE(camera->GetOrientation().y, 0.0f);
      // The manager shows the FOV track's value at the present time.
      float fov = 0.0f;
      float slope = 0.0f;
      vrk::CinematicFovTrack* track = c->GetTrack(1)->AsFovTrack();
      ASSERT_NE(track, nullptr);
      vrk::EvaluateScalarKeys(track->GetKeys().Data(), track->GetKeys().GetCount(), c->currentTime, fov, slope);
      m.Update(0.0f);
      EXPECT_FLOAT_EQ(m.GetFieldOfView(), fov * kDegreesToRadians);
    }
    EXPECT_GT(camera->GetPosition().x, 0.0f);
    EXPECT_LT(camera->GetOrientation().y, 0.0f);
    player.Update(1.0f);  // runs out
    EXPECT_EQ(player.GetCurrent(), nullptr);
    EXPECT_EQ(m.GetCurrentIndex(), 2) << "the camera the game had";
    EXPECT_EQ(player.GetSavedCameraIndex(), -1);
    EXPECT_EQ(player.GetCamera(), camera) << "kept for the next cinematic";
  });
}

TEST_F(CinematicCameraTest, WithoutACameraActorTheViewStaysWhereTheGameCameraWas) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    Creature* fly = m.GetFlyCamera();
    vrk::CameraFramePayload frame;
    frame.position = Vector4(10.0f, -20.0f, 30.0f, 1.0f);
    frame.angles = Vector4(0.0f, 0.25f, 1.5f, 0.0f);
    fly->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraSetFrame, 0, &frame));
    CinematicPlayer player;
    auto c = CameraCinematic(false);
    player.Start(c.get(), vrk::Matrix::kIdentity, false);
    player.Update(0.5f);
    player.Update(0.5f);
    Creature* camera = player.GetCamera();
    ASSERT_EQ(m.GetCurrentCamera(), camera);
    EXPECT_EQ(camera->GetPosition().x, 10.0f);
    EXPECT_EQ(camera->GetPosition().y, -20.0f);
    EXPECT_EQ(camera->GetPosition().z, 30.0f);
    EXPECT_EQ(camera->GetOrientation().y, 0.25f);
    EXPECT_EQ(camera->GetOrientation().z, 1.5f);
    player.Stop(c.get());
    EXPECT_EQ(m.GetCurrentCamera(), fly);
    EXPECT_EQ(m.GetCurrentIndex(), 0);
  });
}

TEST_F(CinematicCameraTest, ThePlayerTakesItsCameraAlongAndWorksWithoutOne) {
  RunOnEe([] {
    CameraManager& m = MakeManager();
    vrk::WeakRef held;
    {
      auto c = CameraCinematic(true);  // outlives the player, which stops it
      CinematicPlayer player;
      player.Start(c.get(), vrk::Matrix::kIdentity, false);
      player.Update(0.1f);
      held = player.GetCamera()->GetWeakRef();
      ASSERT_EQ(m.GetCurrentIndex(), CameraManager::kCinematicCamera);
    }
    EXPECT_EQ(held.Get<Creature>(), nullptr);
    EXPECT_EQ(m.GetCurrentIndex(), 0) << "the player's end gave the view back";
    EXPECT_EQ(m.SelectCamera(CameraManager::kCinematicCamera), 1);
    EXPECT_EQ(m.GetCurrentIndex(), 0) << "slot 4 emptied with the creature";

    // Without the camera type the player reports it and the view stays.
    vrk::DestroyCinematicCameraType();
    testing::internal::CaptureStderr();
    CinematicPlayer bare;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no cinematic camera type"), std::string::npos);
    EXPECT_EQ(bare.GetCamera(), nullptr);
    auto c = CameraCinematic(true);
    bare.Start(c.get(), vrk::Matrix::kIdentity, false);
    bare.Update(0.5f);
    EXPECT_EQ(m.GetCurrentIndex(), 0);
    EXPECT_EQ(m.GetCurrentCamera(), m.GetFlyCamera());
    bare.Stop(c.get());
    vrk::CreateCinematicCameraType();
  });
}

}  // namespace
