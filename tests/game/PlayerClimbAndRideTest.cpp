// The ladder, vehicle and crouching states: attaching to a ladder's face,
// climbing and leaving it over the top or at the bottom, being pushed off;
// riding out of the world and leaving the seat; crouching and standing up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FloorFixture.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerStates.h"

namespace {

using game::PlayerBehavior;
namespace T = game::PlayerTuneOffset;

constexpr float kDt = 1.0f / 60.0f;

std::string StateOf(const PlayerBehavior* p) { return p->GetStateName().CStr(); }

// A wide floor at 0.
class PlayerClimbAndRideTest : public gametest::PlayerOnFloorTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override { return {{-5000, -5000, 5000, 5000, 0}}; }
  void Tick(PlayerBehavior* p, int count = 1) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
  void Settle(PlayerBehavior* p) {
    for (int i = 0; i < 30 && !p->Data().onGround; ++i) Tick(p);
  }
  // A ladder face in the plane x = 50, 40 wide (y -20 ... 20), from 0 to 200,
  // facing -x: what the attach probe reports.
  static void OfferLadder(PlayerBehavior* p) {
    game::PlayerData& d = p->Data();
    d.ladderAvailable = 1;
    d.ladderBottom = 0.0f;
    d.ladderTop = 200.0f;
    d.ladderEdgeA = vrk::Vector3(50, -20, 0);
    d.ladderEdgeB = vrk::Vector3(50, 20, 0);
    d.ladderNormal[0] = -1.0f;
    d.ladderNormal[1] = 0.0f;
  }
  // A player in the air catches the ladder from the Fall state.
  void CatchLadder(PlayerBehavior* p) {
    Tick(p);
    EXPECT_EQ(StateOf(p), "Fall");
    OfferLadder(p);
    Tick(p);
  }
  static game::LadderState* Ladder(PlayerBehavior* p) { return static_cast<game::LadderState*>(p->GetState()); }
  gametest::ScriptedControls controls_;
};

TEST_F(PlayerClimbAndRideTest, AttachingFacesTheLadderAndHangsInsideItsWidth) {
  console::test::RunOnEe([this] {
    game::SetPlayerControls(&controls_);
    PlayerBehavior* p = Spawn(vrk::Vector4(30, 15, 1, 1));
    Settle(p);
    const float z = p->GetOwner()->GetPosition().z;
    OfferLadder(p);
    Tick(p);
    ASSERT_EQ(StateOf(p), "Ladder");
    // 15 sideways is beyond the width less the stand-off (20 - 8): back to
    // 12; onto the plane, then 20 out; the height stays.
    const vrk::Vector4& pos = p->GetOwner()->GetPosition();
    EXPECT_NEAR(pos.x, 30.0f, 1e-4f);
    EXPECT_NEAR(pos.y, 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pos.z, z);
    EXPECT_NEAR(game::AngleDelta(Ladder(p)->GetYaw(), 0.0f), 0.0f, 1e-5f) << "facing +x, towards the ladder";
    EXPECT_EQ(p->Data().ladderAvailable, 0) << "cleared by the end of tick";
  });
}

TEST_F(PlayerClimbAndRideTest, ClimbingPastTheTopClampsAndLeavesOverIt) {
  console::test::RunOnEe([this] {
    game::PlayerInputFrame up;
    up.walk = -1.0f;
    game::PlayerInputFrame rest;
    controls_.frames.assign(40, rest);
    game::SetPlayerControls(&controls_);
    PlayerBehavior* p = Spawn(vrk::Vector4(30, 0, 191, 1));
    CatchLadder(p);
    ASSERT_EQ(StateOf(p), "Ladder");
    const float start = p->GetOwner()->GetPosition().z;
    Tick(p, 12);  // the grab delay (0.2 s): nothing moves
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().z, start);
    controls_.frames.assign(1, up);
    controls_.next = 0;
    int ticks = 0;
    while (!Ladder(p)->IsDetaching() && ticks++ < 60) Tick(p);
    ASSERT_TRUE(Ladder(p)->IsDetaching());
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().z, 200.0f) << "clamped to the top";
    const vrk::Vector3 target = Ladder(p)->GetDetachTarget();
    EXPECT_NEAR(target.x, 90.0f, 1e-4f) << "over the ladder";
    EXPECT_NEAR(target.z, 220.0f, 1e-4f);
    Ladder(p)->Detach(true);  // a second detach changes nothing
    EXPECT_NEAR(Ladder(p)->GetDetachTarget().x, 90.0f, 1e-4f);
    // |(60, 0, 20)| / 100 = 0.63 s to get there, then the stick runs on.
    for (ticks = 0; StateOf(p) == "Ladder" && ticks < 60; ++ticks) Tick(p);
    EXPECT_GE(ticks, 37);
    EXPECT_LE(ticks, 39);
    EXPECT_EQ(StateOf(p), "Run");
    EXPECT_NEAR(p->GetOwner()->GetPosition().x, 90.0f, 2.0f);
  });
}

TEST_F(PlayerClimbAndRideTest, APushSidewaysDismountsAtTheBottomUnlessNearTheTop) {
  struct Case {
    float height;
    bool atBottom;
  };
  for (const Case c : {Case{100.0f, true}, Case{195.0f, false}}) {
    console::test::RunOnEe([this, c] {
      game::SetPlayerControls(&controls_);
      PlayerBehavior* p = Spawn(vrk::Vector4(30, 0, c.height, 1));
      CatchLadder(p);
      Tick(p, 12);
      ASSERT_EQ(StateOf(p), "Ladder");
      vrk::Vector4 pos = p->GetOwner()->GetPosition();
      pos.y += 1.9f;  // not yet pushed off
      p->GetOwner()->SetPosition(pos);
      Tick(p);
      EXPECT_FALSE(Ladder(p)->IsDetaching());
      pos.y += 0.2f;
      p->GetOwner()->SetPosition(pos);
      Tick(p);
      ASSERT_TRUE(Ladder(p)->IsDetaching()) << c.height;
      const vrk::Vector3 target = Ladder(p)->GetDetachTarget();
      EXPECT_NEAR(target.x, c.atBottom ? -30.0f : 90.0f, 1e-3f) << c.height;
      EXPECT_NEAR(target.z, c.atBottom ? pos.z : pos.z + 20.0f, 1e-3f) << c.height;
    });
  }
}

TEST_F(PlayerClimbAndRideTest, APushThrowsThePlayerOffTheLadder) {
  console::test::RunOnEe([this] {
    game::SetPlayerControls(&controls_);
    PlayerBehavior* p = Spawn(vrk::Vector4(30, 0, 100, 1));
    CatchLadder(p);
    Tick(p, 12);
    ASSERT_EQ(StateOf(p), "Ladder");
    game::DisplacementPush push;
    push.displacement = vrk::Vector4(-5, 0, 0, 0);
    EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), push));
    Tick(p);
    EXPECT_EQ(StateOf(p), "Fall");
    EXPECT_FLOAT_EQ(p->Data().velocity.x, -60.0f) << "60 away from the ladder";
    EXPECT_FLOAT_EQ(p->Data().velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(p->Data().pendingDisplacement.x, 0.0f) << "the push was used up";
  });
}

// A vehicle that counts the occupant-leaves notices it gets.
int g_leaveNotices = 0;
class VehicleBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::kOccupantLeavesId) return false;
    ++g_leaveNotices;
    return true;
  }
};
vrk::Behavior* MakeVehicle(vrk::Creature*) { return new VehicleBehavior; }

TEST_F(PlayerClimbAndRideTest, ARiderIsCarriedOutOfTheWorldAndLeavesWhenAsked) {
  console::test::RunOnEe([this] {
    game::SetPlayerControls(&controls_);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("vehicle");
    setup.position = vrk::Vector4(300, 40, 50, 1);
    setup.orientation = vrk::Vector4(0, 0, 1.0f, 0);
    setup.mainBehavior = &MakeVehicle;
    auto* vehicle = new vrk::Creature(setup);
    g_leaveNotices = 0;
    for (const bool exposed : {false, true}) {
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
      Settle(p);
      vrk::Creature* creature = p->GetOwner();
      uint32_t category = 0, mask = 0;
      vrk::GetObjectCollisionFlags(creature, category, mask);
      p->Data().vehicleSeat = vehicle->GetWeakRef();
      p->Data().seatExposed = exposed ? 1 : 0;
      p->EnterState(&game::CreateVehicleState);
      EXPECT_TRUE(creature->IsOutOfWorld());
      Tick(p, 3);
      EXPECT_EQ(StateOf(p), "Vehicle") << exposed;
      EXPECT_FLOAT_EQ(creature->GetPosition().x, 300.0f) << exposed;
      EXPECT_FLOAT_EQ(creature->GetPosition().z, 50.0f) << exposed;
      EXPECT_FLOAT_EQ(creature->GetOrientation().z, 1.0f) << exposed;
      if (exposed) {
        uint32_t c = 1, m = 1;
        vrk::GetObjectCollisionFlags(creature, c, m);
        EXPECT_EQ(c & ~3u, 0u);
        EXPECT_EQ(m & ~3u, 0u);
      }
      p->Data().exitRequested = 1;
      Tick(p);
      EXPECT_EQ(StateOf(p), "Idle") << exposed;
      EXPECT_FALSE(creature->IsOutOfWorld());
      EXPECT_EQ(p->Data().vehicleSeat.GetRaw(), nullptr);
      uint32_t c = 0, m = 0;
      vrk::GetObjectCollisionFlags(creature, c, m);
      EXPECT_EQ(c, category);
      EXPECT_EQ(m, mask);
    }
    EXPECT_EQ(g_leaveNotices, 2);
  });
}

TEST_F(PlayerClimbAndRideTest, DuckCrouchesWithABlendedEyeAndStandsUpAgain) {
  console::test::RunOnEe([this] {
    game::PlayerInputFrame duck;
    duck.buttons[game::kButtonDuck] = true;
    game::PlayerInputFrame rest;
    controls_.frames = {duck};
    for (int i = 0; i < 30; ++i) controls_.frames.push_back(rest);
    controls_.frames.push_back(duck);
    for (int i = 0; i < 30; ++i) controls_.frames.push_back(rest);
    game::SetPlayerControls(&controls_);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    const game::PlayerTune& t = p->Tune();
    EXPECT_FLOAT_EQ(p->Data().eyeHeight, t.F(T::kStandEyeHeight));
    Tick(p);
    EXPECT_EQ(p->Data().crouched, 1);
    EXPECT_FLOAT_EQ(p->Data().headHeight, t.F(T::kCrouchHeadHeight));
    EXPECT_FLOAT_EQ(game::GetPlayerMoveSpeed(*p), t.F(T::kRunSpeedCrouched));
    // 56 -> 32 over 0.25 s: part way after one frame, there after 15.
    EXPECT_LT(p->Data().eyeHeight, t.F(T::kStandEyeHeight));
    EXPECT_GT(p->Data().eyeHeight, t.F(T::kCrouchEyeHeight));
    Tick(p, 15);
    EXPECT_FLOAT_EQ(p->Data().eyeHeight, t.F(T::kCrouchEyeHeight));
    EXPECT_EQ(p->Data().eyeBlendTimeLeft, 0.0f);
    Tick(p, 15);
    Tick(p);  // duck again: room to stand
    EXPECT_EQ(p->Data().crouched, 0);
    EXPECT_FLOAT_EQ(p->Data().headHeight, t.F(T::kStandHeadHeight));
    Tick(p, 16);
    EXPECT_FLOAT_EQ(p->Data().eyeHeight, t.F(T::kStandEyeHeight));
  });
}

// Resting off the ground on something the ground probe does not count (held
// in place here), the player may jump once it has hung there long enough;
// a player still falling may not.
TEST_F(PlayerClimbAndRideTest, AHungPlayerMayJumpAndAFallingOneMayNot) {
  console::test::RunOnEe([this] {
    game::SetPlayerControls(&controls_);
    for (const bool held : {true, false}) {
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 3000, 1));
      const float hungTime = p->Tune().F(T::kHungJumpTime);
      const vrk::Vector4 rest = p->GetOwner()->GetPosition();
      int ticks = 0;
      for (; p->Data().airborneTrailAge < hungTime; ++ticks) {
        if (held) {
          p->GetOwner()->SetPosition(rest);
          p->Data().velocity = vrk::Vector3();
        }
        Tick(p);
        ASSERT_EQ(StateOf(p), "Fall");
      }
      EXPECT_EQ(ticks, static_cast<int>(std::ceil(hungTime / kDt)) + 1);
      if (held) {
        EXPECT_LT(p->Data().airborneTrailExtent, 0.5f);
      }
      p->Data().timeSincePressed[game::kButtonJump] = 0.0f;
      if (held) p->GetOwner()->SetPosition(rest);
      Tick(p);
      EXPECT_EQ(StateOf(p), held ? "Jump" : "Fall") << (held ? "hung" : "falling");
      if (held) {
        EXPECT_GT(p->Data().velocity.z, 0.0f) << "a full take-off";
      }
    }
  });
}

}  // namespace
