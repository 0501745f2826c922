// Evaluating cinematics: the windows' modes, rewinding, key evaluation, the
// interactive camera's response and return, and placing a cinematic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CinematicFixture.h"
#include "cinematics/CinematicCamera.h"
#include "cinematics/CinematicEval.h"
#include "cinematics/CinematicPlayer.h"
#include "tests/world/BehaviorRecorder.h"
#include "world/services/WorldState.h"

namespace {

using console::test::RunOnEe;
using namespace cinetest;

tools::CinematicPathKeySource Key(float t, float x, float y, float z, float hx, float hy, float hz) {
  tools::CinematicPathKeySource key;
  key.time = t;
  key.position[0] = x;
  key.position[1] = y;
  key.position[2] = z;
  key.handle[0] = hx;
  key.handle[1] = hy;
  key.handle[2] = hz;
  return key;
}

// A director track fading the screen at 0 and 1, a command track selecting
// the camera actor "cam", whose path curves through three keys.
tools::CinematicSource TwoFades() {
  tools::CinematicSource source;
  source.duration = 2.0f;
  tools::CinematicTrackSource director;
  director.kind = tools::CinematicTrackSource::kDirector;
  director.events = {{0.0f, {"fade screen 0.5 1 0 0 1 0 \"\""}}, {1.0f, {"fade screen 0.5 0 1 0 1 0 \"\""}}};
  tools::CinematicTrackSource commands;
  commands.kind = tools::CinematicTrackSource::kCommand;
  commands.events = {{0.0f, {"cameraselect cam"}}};
  tools::CinematicTrackSource cam;
  cam.kind = tools::CinematicTrackSource::kActor;
  cam.name = "cam";
  cam.path = {Key(0.0f, 0, 0, 0, 10, 5, 0), Key(1.0f, 100, 40, 10, 120, 60, 10), Key(2.0f, 200, 0, 30, 220, -10, 30)};
  source.tracks = {director, commands, cam};
  return source;
}

class CinematicEvalTest : public behavior_test::CreatureTest {
 protected:
  void SetUp() override {
    CreatureTest::SetUp();
    RunOnEe([] { vrk::CreateCinematicCameraType(); });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::ResetWorldState();
      vrk::DestroyCinematicCameraType();
    });
    CreatureTest::TearDown();
  }
};

TEST_F(CinematicEvalTest, ModesFollowTheDirectionOfTime) {
  RunOnEe([] {
    auto c = ReadCompiled(TwoFades());
    RecordingHost host;
    vrk::CinematicPlayer player;
    player.SetHost(&host);
    player.Start(c.get(), vrk::Matrix::kIdentity, false);  // current, start pending
    host.calls.clear();

    vrk::EvaluateCinematic(player, *c, 0.0f, true);  // play mode: the fade at 0 runs
    vrk::EvaluateCinematic(player, *c, 0.0f, false);  // re-evaluation: one-shot commands stay silent
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], "fadescreen 1 0 0 1 0.5");
    EXPECT_EQ(player.SelectedCamera(), vrk::Symbol("cam"));

    // The window that begins where the replay played does not run the first
    // event again: a one-shot command runs once per play.
    vrk::EvaluateCinematic(player, *c, 1.5f, false);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1], "fadescreen 0 1 0 1 0.5");
    // Any event on the boundary of two windows runs once.
    vrk::EvaluateCinematic(player, *c, 1.0f, false);
    vrk::EvaluateCinematic(player, *c, 1.7f, false);
    EXPECT_EQ(host.calls.size(), 2u);

    // Back in time: state commands run again, one-shot commands do not.
    player.SelectedCamera() = vrk::Symbol();
    vrk::EvaluateCinematic(player, *c, 0.5f, false);
    EXPECT_EQ(c->currentTime, 0.5f);
    EXPECT_EQ(player.SelectedCamera(), vrk::Symbol("cam"));
    EXPECT_EQ(host.calls.size(), 2u);
    // After a rewind to its start the first event plays again (a loop).
    vrk::EvaluateCinematic(player, *c, 0.0f, false);
    vrk::EvaluateCinematic(player, *c, 0.5f, false);
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[2], "fadescreen 1 0 0 1 0.5");

    // Times outside the cinematic are clamped.
    vrk::EvaluateCinematic(player, *c, 9.0f, false);
    EXPECT_EQ(c->currentTime, 2.0f);
    vrk::EvaluateCinematic(player, *c, -3.0f, false);
    EXPECT_EQ(c->currentTime, 0.0f);
    player.Stop(c.get());
  });
}

TEST_F(CinematicEvalTest, RewindingPlacesTheCameraAsPlayingStraight) {
  RunOnEe([] {
    auto straight = ReadCompiled(TwoFades());
    auto rewound = ReadCompiled(TwoFades());
    vrk::CinematicPlayer player;

    player.Start(straight.get(), vrk::Matrix::kIdentity, false);
    for (float t : {0.0f, 0.4f, 0.9f, 1.3f}) vrk::EvaluateCinematic(player, *straight, t, false);
    ASSERT_NE(player.GetCamera(), nullptr);
    const vrk::Vector4 position = player.GetCamera()->GetPosition();
    const vrk::Vector4 angles = player.GetCamera()->GetOrientation();
    EXPECT_GT(position.x, 100.0f);  // past the middle key

    player.Start(rewound.get(), vrk::Matrix::kIdentity, false);
    vrk::EvaluateCinematic(player, *rewound, 1.8f, false);
    vrk::EvaluateCinematic(player, *rewound, 1.3f, false);
    const vrk::Vector4 again = player.GetCamera()->GetPosition();
    const vrk::Vector4 againAngles = player.GetCamera()->GetOrientation();
    EXPECT_EQ(std::memcmp(&again, &position, sizeof(float) * 3), 0);
    EXPECT_EQ(std::memcmp(&againAngles, &angles, sizeof(float) * 3), 0);
    player.Stop(rewound.get());
  });
}

TEST_F(CinematicEvalTest, ActorsStandOnTheirPlacedPathFacingTheirWay) {
  RunOnEe([] {
    tools::CinematicSource source;
    source.duration = 2.0f;
    tools::CinematicTrackSource hero;
    hero.kind = tools::CinematicTrackSource::kActor;
    hero.name = "hero";
    // Straight along +y at 50 units a second.
    hero.path = {Key(0.0f, 0, 0, 0, 0, 10, 0), Key(2.0f, 0, 100, 0, 0, 110, 0)};
    source.tracks = {hero};
    auto c = ReadCompiled(source);
    behavior_test::RecorderParams params;
    vrk::Creature* creature = behavior_test::Spawn(&params, false, "hero");
    vrk::CinematicActorTrack* actor = c->FindActorTrack(vrk::Symbol("hero"));
    ASSERT_NE(actor, nullptr);
    actor->SetLinkedCreature(creature);

    vrk::CinematicPlayer player;
    vrk::Matrix placement;
    vrk::Matrix::SetTranslation(placement, vrk::Vector3(1000.0f, 0.0f, 5.0f));
    vrk::CinematicPlayer::PlaceCinematic(*c, placement);  // no origin actor: stays where authored
    vrk::Vector3 position;
    vrk::Vector3 velocity;
    ASSERT_TRUE(vrk::GetActorPathPosition(*actor, 1.0f, position, velocity, c->origin));
    vrk::EvaluateCinematic(player, *c, 1.0f, false);
    const vrk::Vector4& at = creature->GetPosition();
    EXPECT_EQ(at.x, position.x);
    EXPECT_EQ(at.y, position.y);
    EXPECT_EQ(at.z, position.z);
    EXPECT_GT(at.y, 0.0f);
    EXPECT_LT(at.y, 100.0f);
    EXPECT_NEAR(creature->GetOrientation().z, 1.5707964f, 1e-5f);  // yaw towards +y
    actor->SetLinkedCreature(nullptr);
  });
}

TEST(CinematicKeysTest, KeysClampAndLoseTheirSlopeOutsideTheirTimes) {
  vrk::CinematicScalarKey keys[2] = {{10.0f, 4.0f, 1.0f}, {20.0f, 4.0f, 3.0f}};
  float value = -1.0f;
  float slope = -1.0f;
  EXPECT_FALSE(vrk::EvaluateScalarKeys(keys, 0, 1.0f, value, slope));
  EXPECT_EQ(value, -1.0f);  // nothing written without keys

  ASSERT_TRUE(vrk::EvaluateScalarKeys(keys, 1, 7.0f, value, slope));
  EXPECT_EQ(value, 10.0f);
  EXPECT_EQ(slope, 0.0f);

  ASSERT_TRUE(vrk::EvaluateScalarKeys(keys, 2, 0.0f, value, slope));
  EXPECT_EQ(value, 10.0f);
  EXPECT_EQ(slope, 0.0f);
  ASSERT_TRUE(vrk::EvaluateScalarKeys(keys, 2, 9.0f, value, slope));
  EXPECT_EQ(value, 20.0f);
  EXPECT_EQ(slope, 0.0f);
  ASSERT_TRUE(vrk::EvaluateScalarKeys(keys, 2, 2.0f, value, slope));
  EXPECT_GT(value, 10.0f);
  EXPECT_LT(value, 20.0f);
  EXPECT_NE(slope, 0.0f);
}

TEST(InteractiveCameraTest, ResponseCurveMapsInputThroughItsPoints) {
  vrk::InteractiveParams q;
  q.x1 = 0.5f;
  q.y1 = 0.2f;
  q.x2 = 0.9f;
  q.y2 = 0.6f;
  const struct {
    float in;
    float out;
  } cases[] = {{-0.3f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.1f}, {0.5f, 0.2f}, {0.7f, 0.4f},
               {0.95f, 0.8f}, {1.0f, 1.0f}, {1.2f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(vrk::InteractiveResponse(c.in, q), c.out, 1e-6f) << c.in;
}

TEST(InteractiveCameraTest, WithoutInputTheReturnRateStopsExactlyAtRest) {
  vrk::Cinematic c(vrk::Symbol("look"));
  c.interactive = 1;
  c.wrap = 1;
  c.lastStep = 0.1f;
  c.angularVelocityOffset = vrk::Vector3(0.0f, 0.0f, 0.5f);
  vrk::InteractiveParams q;
  q.yawSpeed = 3.0f;  // return rate 2 radians per second
  q.yawLimit = 10.0f;
  q.pitchLimit = 10.0f;
  q.x1 = 0.5f;
  q.y1 = 0.5f;
  q.x2 = 0.75f;
  q.y2 = 0.75f;
  const float expected[] = {0.3f, 0.1f, 0.0f, 0.0f};
  for (float z : expected) {
    vrk::StepInteractiveCamera(c, 0.0f, 0.0f, &q, false);
    EXPECT_NEAR(c.angularVelocityOffset.z, z, 1e-6f);
    EXPECT_GE(c.angularVelocityOffset.z, 0.0f);  // never overshoots
  }
  // Full yaw input to the left turns at the yaw speed, within the limit.
  q.yawLimit = 2.0f;
  vrk::StepInteractiveCamera(c, -1.0f, 0.0f, &q, false);
  EXPECT_NEAR(c.angularVelocityOffset.z, 0.3f, 1e-6f);
  for (int i = 0; i < 20; ++i) vrk::StepInteractiveCamera(c, -1.0f, 0.0f, &q, false);
  EXPECT_EQ(c.angularVelocityOffset.z, 2.0f);
  EXPECT_GE(c.angleOffset.z, 0.0f);  // wrapped into [0, 2 pi)
  EXPECT_LT(c.angleOffset.z, 6.2831855f);
}

TEST(CinematicOriginTest, OnlyAnOriginActorWithKeysMovesTheCinematic) {
  vrk::Matrix placement;
  vrk::Matrix::SetTranslation(placement, vrk::Vector3(100.0f, 0.0f, 0.0f));

  tools::CinematicSource plain;
  tools::CinematicTrackSource origin;
  origin.kind = tools::CinematicTrackSource::kActor;
  origin.name = "origin";
  plain.tracks = {origin};  // an origin actor without keys
  auto keyless = ReadCompiled(plain);
  vrk::Matrix out;
  vrk::ComputeCinematicOrigin(*keyless, placement, out);
  EXPECT_EQ(std::memcmp(&out, &vrk::Matrix::kIdentity, sizeof out), 0);

  // Authored at (10, 0, 0) facing +y: that point and direction go to the
  // placement's origin and +x.
  plain.tracks[0].path = {Key(0.0f, 10, 0, 0, 10, 1, 0)};
  auto placed = ReadCompiled(plain);
  vrk::ComputeCinematicOrigin(*placed, placement, out);
  vrk::Vector3 p;
  vrk::Matrix::TransformPoint(p, out, vrk::Vector3(10.0f, 0.0f, 0.0f));
  EXPECT_NEAR(p.x, 100.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
  vrk::Matrix::TransformPoint(p, out, vrk::Vector3(10.0f, 5.0f, 0.0f));
  EXPECT_NEAR(p.x, 105.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

}  // namespace
