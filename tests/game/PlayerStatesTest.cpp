// The player states: the jump press window, the late jump, the apex of a
// jump, the run gait, the death states and the deaths the player causes
// itself.
#include <gtest/gtest.h>

#include <string>

#include "FloorFixture.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerStates.h"

namespace {

using game::PlayerBehavior;
using game::PlayerData;
namespace T = game::PlayerTuneOffset;

constexpr float kDt = 1.0f / 60.0f;

std::string StateOf(const PlayerBehavior* p) { return p->GetStateName().CStr(); }

// A platform at 0 over x -500 ... 100, the low ground 1000 further down.
class PlayerStatesTest : public gametest::PlayerOnFloorTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override {
    return {{-500, -500, 100, 500, 0}, {-5000, -5000, 5000, 5000, -1000}};
  }
  // Steps until the player stands on the platform.
  void Settle(PlayerBehavior* p) {
    for (int i = 0; i < 30 && !p->Data().onGround; ++i) Tick(p);
  }
  void Tick(PlayerBehavior* p) {
    ++frame_;
    Step(p, kDt);
  }
};

TEST_F(PlayerStatesTest, AJumpPressCountsForLessThanOneFifthOfASecond) {
  console::test::RunOnEe([this] {
    for (const auto& [age, jumps] : {std::pair{0.19f, true}, std::pair{0.2f, false}}) {
      PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
      Settle(p);
      ASSERT_EQ(StateOf(p), "Idle");
      p->Data().timeSincePressed[game::kButtonJump] = age;
      Tick(p);
      EXPECT_EQ(StateOf(p), jumps ? "Jump" : "Idle") << "press " << age << " s old";
      if (jumps) { EXPECT_FLOAT_EQ(p->Data().velocity.z, p->Tune().F(T::kJumpSpeed)); }
    }
  });
}

TEST_F(PlayerStatesTest, AJumpFromIdlePeaksAtVSquaredOverTwoGAndFallDamageCountsFromTheApex) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
    Settle(p);
    const float start = p->GetOwner()->GetPosition().z;
    p->Data().timeSincePressed[game::kButtonJump] = 0.0f;
    Tick(p);
    ASSERT_EQ(StateOf(p), "Jump");
    const float v = p->Tune().F(T::kJumpSpeed), g = p->Tune().F(T::kGravity);
    float top = start;
    for (int i = 0; i < 120 && p->Data().velocity.z >= 0.0f; ++i) {
      Tick(p);
      top = std::max(top, p->GetOwner()->GetPosition().z);
    }
    EXPECT_NEAR(top - start, v * v / (2.0f * g), 1.0f);
    EXPECT_NEAR(p->Data().jumpStartHeight, top, 5.0f) << "the fall part starts at the apex";
    for (int i = 0; i < 120 && StateOf(p) == "Jump"; ++i) Tick(p);
    EXPECT_EQ(StateOf(p), "Idle");
    EXPECT_FLOAT_EQ(p->Data().health, 25.0f) << "no damage from a jump in place";
  });
}

// The test tune's held gravity is half the gravity, so that which one a
// jump falls with shows: held throughout, it rises twice as high.
TEST_F(PlayerStatesTest, AHeldJumpRisesWithTheHeldGravityAndATappedOneWithTheGravity) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "tapped");
    console::test::RunOnEe([&] {
      PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
      Settle(p);
      ASSERT_EQ(StateOf(p), "Idle");
      gametest::ScriptedControls controls;
      game::PlayerInputFrame jump, none;
      jump.buttons[game::kButtonJump] = true;
      controls.frames = {jump, held ? jump : none};
      game::SetPlayerControls(&controls);
      const float start = p->GetOwner()->GetPosition().z;
      Tick(p);
      EXPECT_EQ(StateOf(p), "Jump");
      const float v = p->Tune().F(T::kJumpSpeed), g = p->Tune().F(held ? T::kGravityJumpHeld : T::kGravity);
      float top = start;
      for (int i = 0; i < 240 && p->Data().velocity.z >= 0.0f; ++i) {
        Tick(p);
        top = std::max(top, p->GetOwner()->GetPosition().z);
      }
      EXPECT_NEAR(top - start, v * v / (2.0f * g), 1.5f);
      game::SetPlayerControls(nullptr);
    });
  }
}

// Off an edge with the jump button still held from an earlier jump, the
// fall too takes the held gravity; let go, the gravity.
TEST_F(PlayerStatesTest, AFallWithTheJumpButtonHeldTakesTheHeldGravity) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "let go");
    console::test::RunOnEe([&] {
      PlayerBehavior* p = Spawn(vrk::Vector4(60, 0, 1, 1));
      Settle(p);
      gametest::ScriptedControls controls;
      game::PlayerInputFrame jump, walk;
      jump.buttons[game::kButtonJump] = true;
      walk.walk = -1.0f;  // forward, off the edge at x 100
      walk.buttons[game::kButtonJump] = held;
      controls.frames.assign(150, jump);  // a jump in place, landed and still held
      controls.frames.push_back(walk);
      game::SetPlayerControls(&controls);
      for (int i = 0; i < 150; ++i) Tick(p);
      ASSERT_EQ(StateOf(p), "Idle");
      for (int i = 0; i < 120 && StateOf(p) != "Fall"; ++i) Tick(p);
      ASSERT_EQ(StateOf(p), "Fall");
      const float before = p->Data().velocity.z;
      for (int i = 0; i < 20; ++i) Tick(p);
      ASSERT_EQ(StateOf(p), "Fall");
      const float g = p->Tune().F(held ? T::kGravityJumpHeld : T::kGravity);
      EXPECT_NEAR(before - p->Data().velocity.z, g * 20 * kDt, 1.0f);
      game::SetPlayerControls(nullptr);
    });
  }
}

// Level ground, a ramp rising 110 over 300 units from x 0, and a top.
class PlayerOnRampTest : public PlayerStatesTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override {
    return {{-500, -500, 0, 500, 0}, {0, -500, 300, 500, 0, false, 110}, {300, -500, 1000, 500, 110}};
  }
};

// A take-off while rising (running up a ramp) keeps the carry factor's
// share of the rise: a half with the test tune, so that it shows.
TEST_F(PlayerOnRampTest, AJumpUpARampCarriesTheTunesShareOfTheRise) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
    Settle(p);
    gametest::ScriptedControls controls;
    game::PlayerInputFrame run;
    run.walk = -1.0f;  // forward, along +x
    controls.frames = {run};
    game::SetPlayerControls(&controls);
    for (int i = 0; i < 300 && p->GetOwner()->GetPosition().x < 120.0f; ++i) Tick(p);
    ASSERT_EQ(StateOf(p), "Run");
    const float rising = p->Data().velocity.z;
    ASSERT_GT(rising, 20.0f) << "running up the ramp";
    game::PlayerInputFrame jump = run;
    jump.buttons[game::kButtonJump] = true;
    controls.frames = {jump};
    controls.next = 0;
    Tick(p);
    ASSERT_EQ(StateOf(p), "Jump");
    const game::PlayerTune& t = p->Tune();
    EXPECT_NEAR(p->Data().velocity.z, t.F(T::kJumpSpeed) + rising * t.F(T::kJumpCarryFactor), 1.0f);
    game::SetPlayerControls(nullptr);
  });
}

TEST_F(PlayerStatesTest, ALateJumpJustAfterAnEdgeTakesOffAndOneASecondLaterDoesNot) {
  console::test::RunOnEe([this] {
    for (const auto& [fallFrames, jumps] : {std::pair{2, true}, std::pair{60, false}}) {
      gametest::ScriptedControls controls;
      game::PlayerInputFrame forward;
      forward.walk = -1.0f;
      controls.frames.assign(1, forward);
      game::SetPlayerControls(&controls);
      PlayerBehavior* p = Spawn(vrk::Vector4(60, 0, 1, 1));
      Settle(p);
      for (int i = 0; i < 120 && StateOf(p) != "Fall"; ++i) Tick(p);
      ASSERT_EQ(StateOf(p), "Fall") << "ran off the edge at x 100";
      for (int i = 1; i < fallFrames; ++i) Tick(p);
      ASSERT_EQ(StateOf(p), "Fall");
      p->Data().timeSincePressed[game::kButtonJump] = 0.0f;
      Tick(p);
      EXPECT_EQ(StateOf(p), jumps ? "Jump" : "Fall") << "after " << fallFrames << " frames of falling";
      if (jumps) { EXPECT_FLOAT_EQ(p->Data().velocity.z, p->Tune().F(T::kJumpSpeed)) << "a full take-off"; }
      game::SetPlayerControls(nullptr);
    }
  });
}

TEST(PlayerGait, RunAndWalkHaveHysteresis) {
  struct Case {
    int32_t gait;
    float ratio;
    bool crouched;
    int32_t next;
  };
  using R = game::RunState;
  const Case cases[] = {
      {R::kRun, 0.46f, false, R::kRun},    {R::kRun, 0.45f, false, R::kWalk},  {R::kWalk, 0.49f, false, R::kWalk},
      {R::kWalk, 0.5f, false, R::kRun},    {R::kRun, 1.0f, true, R::kCrouch},  {R::kCrouch, 0.47f, false, R::kCrouch},
      {R::kCrouch, 0.2f, false, R::kWalk}, {R::kCrouch, 0.6f, false, R::kRun},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::NextRunGait(c.gait, c.ratio, 0.5f, c.crouched), c.next)
        << "gait " << c.gait << " at " << c.ratio << (c.crouched ? " crouched" : "");
  }
}

TEST(PlayerGroundFriction, StopsNeverReversesAndLeavesTheCarriersVelocity) {
  PlayerData d;
  d.frameSpeedLimits[2] = 100.0f;
  d.velocity = vrk::Vector3(3, 4, 7);  // |horizontal| 5
  game::ApplyGroundFriction(d, 0.01f, nullptr);  // a step of 1
  EXPECT_NEAR(d.velocity.x, 2.4f, 1e-5f);
  EXPECT_NEAR(d.velocity.y, 3.2f, 1e-5f);
  EXPECT_FLOAT_EQ(d.velocity.z, 7.0f);
  game::ApplyGroundFriction(d, 1.0f, nullptr);  // a step of 100 stops at 0
  EXPECT_FLOAT_EQ(d.velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(d.velocity.y, 0.0f);
  // Relative to a carrier moving at (10, 0, 0): only the difference slows.
  const vrk::Vector3 carrier(10, 0, 0);
  d.velocity = vrk::Vector3(10.5f, 0, 0);
  game::ApplyGroundFriction(d, 1.0f, &carrier);
  EXPECT_FLOAT_EQ(d.velocity.x, 10.0f) << "below 1 relative to the carrier: stopped on it";
  d.airborne = 1;
  d.velocity = vrk::Vector3(50, 0, 0);
  game::ApplyGroundFriction(d, 1.0f, nullptr);
  EXPECT_FLOAT_EQ(d.velocity.x, 50.0f) << "no friction in the air";
}

TEST_F(PlayerStatesTest, IsPlayerDeadInExactlyTheThreeDeathStates) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
    const std::pair<vrk::BehaviorFactory, bool> states[] = {
        {&game::CreateIdleState, false},         {&game::CreateRunState, false},
        {&game::CreateJumpState, false},         {&game::CreateFallState, false},
        {&game::CreateKickerWaitState, false},
        {&game::CreateDeathState, true},         {&game::CreatePeacefulDeathState, true},
        {&game::CreateDeathSurfaceState, true},
    };
    for (const auto& [factory, dead] : states) {
      p->EnterState(factory);
      EXPECT_EQ(game::IsPlayerDead(p), dead) << StateOf(p);
      EXPECT_EQ(p->GetState(), p->GetNext()) << "the state hangs under the player";
    }
    // Leaving Death hands out the respawn cooldown and lifts the body flag.
    p->EnterState(&game::CreateDeathState);
    EXPECT_EQ(p->Data().deathCollision, 1);
    p->EnterState(&game::CreateIdleState);
    EXPECT_EQ(p->Data().deathCollision, 0);
    EXPECT_FLOAT_EQ(p->Data().invulnerableTime, p->Tune().F(T::kRespawnCooldown));
  });
}

TEST_F(PlayerStatesTest, AKillingFallNamesThePlayerItsOwnKillerWithWeaponZero) {
  console::test::RunOnEe([this] {
    // Dropped 600 onto the platform: past the fatal height.
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 601, 1));
    p->Data().persona = 7;
    p->Data().killerId = 3;
    p->Data().killerWeapon = 9;
    for (int i = 0; i < 240 && !game::IsPlayerDead(p); ++i) Tick(p);
    EXPECT_EQ(StateOf(p), "Death");
    EXPECT_EQ(p->Data().killerId, 7);
    EXPECT_EQ(p->Data().killerWeapon, 0);
    EXPECT_FALSE(p->IsAlive());
  });
}

TEST_F(PlayerStatesTest, TheKillHeightEntersDeathSurfaceWhichEndsTheLifeOnce) {
  console::test::RunOnEe([this] {
    gametest::ScriptedControls controls;
    game::SetPlayerControls(&controls);
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kKillHeightEnabled] = 1.0f;  // any nonzero word
    tune.floats[T::kKillHeight] = -500.0f;
    tune.floats[T::kDeathGroundTime] = 0.5f;
    PlayerBehavior* p = Spawn(vrk::Vector4(300, 0, 1, 1), &tune);  // beyond the edge
    p->Data().persona = 4;
    for (int i = 0; i < 120 && !game::IsPlayerDead(p); ++i) Tick(p);
    ASSERT_EQ(StateOf(p), "DeathSurface");
    EXPECT_EQ(p->Data().killerId, 4);
    EXPECT_EQ(p->Data().killerWeapon, 0);
    EXPECT_FLOAT_EQ(p->Data().health, 0.0f);
    EXPECT_EQ(controls.scheme, 1);
    const float z = p->GetOwner()->GetPosition().z;
    for (int i = 0; i < 40; ++i) Tick(p);
    EXPECT_EQ(controls.scheme, 0) << "the life ended after the ground time";
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().z, z) << "nothing moves";
    EXPECT_EQ(StateOf(p), "DeathSurface") << "entered once";
  });
}

TEST_F(PlayerStatesTest, ADeadBodyFallsWithTwiceTheGravityThenWaitsForRespawn) {
  console::test::RunOnEe([this] {
    gametest::ScriptedControls controls;
    game::SetPlayerControls(&controls);
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 101, 1));
    p->Data().health = 0.0f;
    Tick(p);  // health 0: Death
    ASSERT_EQ(StateOf(p), "Death");
    const float vz = p->Data().velocity.z;
    Tick(p);
    EXPECT_NEAR(p->Data().velocity.z - vz, -2.0f * p->Tune().F(T::kGravity) * kDt, 0.01f);
    for (int i = 0; i < 600 && !p->Data().respawnReady; ++i) Tick(p);
    EXPECT_EQ(p->Data().respawnReady, 1);
    EXPECT_EQ(controls.scheme, 0);
    EXPECT_NEAR(p->GetOwner()->GetPosition().z, 1.0f, 0.5f) << "the body lies on the platform";
    EXPECT_EQ(StateOf(p), "Death");
  });
}

TEST_F(PlayerStatesTest, KickerWaitHoldsThePlayerUntilTheKickerLetsGoAndAHitKnocksItOff) {
  console::test::RunOnEe([this] {
    gametest::ScriptedControls controls;
    game::PlayerInputFrame forward;
    forward.walk = -1.0f;
    controls.frames.assign(1, forward);
    game::SetPlayerControls(&controls);
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
    Settle(p);
    // The kicker holds an object far from its hold point for a long time.
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("held");
    setup.position = vrk::Vector4(400, 0, 0, 1);
    auto* held = new vrk::Creature(setup);
    p->Data().kickerTarget = game::CountedHandle(held);
    p->Data().kickerHoldTime = 1000.0f;
    p->EnterState(&game::CreateKickerWaitState);
    EXPECT_TRUE(game::IsPlayerAtKicker(p));
    const float x = p->GetOwner()->GetPosition().x;
    p->Data().timeSincePressed[game::kButtonJump] = 0.0f;
    for (int i = 0; i < 10; ++i) Tick(p);
    EXPECT_EQ(StateOf(p), "KickerWait") << "neither the stick nor a jump takes the player away";
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().x, x);
    p->Data().timeSincePressed[game::kButtonJump] = game::kNever;  // else the press would jump now
    p->GetState()->SetInactive();  // the kicker lets go
    Tick(p);
    EXPECT_EQ(StateOf(p), "Run") << "the stick is pushed";
    // A hit that does not kill knocks the player off the kicker.
    p->EnterState(&game::CreateKickerWaitState);
    game::DamageInfo hit;
    hit.amount = 1.0f;
    EXPECT_TRUE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &hit)));
    EXPECT_EQ(StateOf(p), "Idle");
  });
}

TEST_F(PlayerStatesTest, QuietDeathOnADeadPlayerOnlyAnswers) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(-200, 0, 1, 1));
    game::QuietDeath quiet;
    EXPECT_TRUE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::QuietDeath::kId, 0, &quiet)));
    EXPECT_EQ(StateOf(p), "PeacefulDeath");
    EXPECT_FLOAT_EQ(p->Data().health, 0.0f);
    // Already dead: taken out of play answers 1 and stays put.
    p->EnterState(&game::CreateDeathState);
    quiet.takeOutOfPlay = 1;
    EXPECT_TRUE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::QuietDeath::kId, 0, &quiet)));
    EXPECT_EQ(p->Data().seated, 1);
    EXPECT_EQ(StateOf(p), "Death");
    // Seated already: nothing to do, and not in PeacefulDeath.
    EXPECT_FALSE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::QuietDeath::kId, 0, &quiet)));
  });
}

}  // namespace

// The thin floor of a duel map (a panel of half a unit), and another
// station's player shown as an avatar: small solid spheres up to 6.3 above
// its feet, in the networked players' group.
class PlayerBesideAvatarTest : public PlayerStatesTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override {
    return {{-30, -30, 30, 30, 0}, {-30, -30, 30, 30, -0.5f, true}};
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    });
    PlayerStatesTest::TearDown();
  }
  vrk::Creature* Avatar(const vrk::Vector4& at) {
    vrk::CollisionMeshDesc desc;
    for (const auto& [z, r] : {std::pair{2.3f, 1.5f}, std::pair{3.8f, 1.6f}, std::pair{5.6f, 0.7f}}) {
      vrk::CollisionContact c;
      c.centre = vrk::Vector3(0, 0, z);
      c.radius = r;
      c.flags = 1;
      desc.spheres.Add(c);
    }
    models_.push_back(vrk::BuildCollisionModel(desc));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("avatar");
    setup.position = at;
    auto* avatar = new vrk::Creature(setup);
    avatar->UpdateTransform();
    vrk::AddObjectCollisionWithFlags(avatar, models_.back(), 2, 0, nullptr, 0);
    vrk::SetObjectCollisionFlags(avatar, 0x180060, 0x40, -1);
    game::BroadcastGroups::Join(game::NetSession::kNoTeamGroup, avatar);
    return avatar;
  }
  // Out of the world: no collision, in no group.
  static void Remove(vrk::Creature* avatar) {
    vrk::RemoveObjectCollision(avatar);
    game::BroadcastGroups::LeaveAll(avatar);
  }
  std::vector<vrk::CollisionModel*> models_;
};

// Two players entering at one marker overlap; the other's avatar inside the
// player's body is no step to climb (both stations doing so lifted the two
// players on each other until they dropped and died of the falls). Whatever
// the frame step, the player keeps standing on the floor; a player above an
// avatar still stands on it.
TEST_F(PlayerBesideAvatarTest, AnAvatarInsideThePlayerIsNoGroundAndOneBelowItsFeetIs) {
  struct Case {
    float playerZ, avatarZ;  // where each one's feet start
    float standsAt;
  };
  // At one marker; the avatar sunk to its chest; the player above its head
  // (1 over the avatar's top, as over any ground).
  const Case cases[] = {{1.0f, 1.0f, 1.0f}, {1.0f, -3.0f, 1.0f}, {10.0f, 1.0f, 8.3f}};
  for (const float dt : {1.0f / 60.0f, 1.0f / 30.0f, 0.05f, 0.1f}) {
    for (const Case& k : cases) {
      const std::string what = "frame step " + std::to_string(dt) + ", player at " + std::to_string(k.playerZ) +
                               ", avatar at " + std::to_string(k.avatarZ);
      console::test::RunOnEe([&] {
        PlayerBehavior* p = Spawn(vrk::Vector4(8, 0, k.playerZ, 1));
        vrk::Creature* avatar = Avatar(vrk::Vector4(8, 0, k.avatarZ, 1));
        float highest = k.playerZ;
        for (int i = 0; i < static_cast<int>(3.0f / dt); ++i) {
          Step(p, dt);
          highest = std::max(highest, p->GetOwner()->GetPosition().z);
          ASSERT_NE(StateOf(p), "Fall") << what << ", frame " << i;
        }
        EXPECT_LE(highest, std::max(k.playerZ, k.standsAt) + 0.01f) << what << ": never lifted";
        EXPECT_NEAR(p->GetOwner()->GetPosition().z, k.standsAt, 0.01f) << what;
        EXPECT_TRUE(p->Data().onGround) << what;
        EXPECT_FLOAT_EQ(p->Data().health, 25.0f) << what;
        Remove(avatar);
      });
    }
  }
}
