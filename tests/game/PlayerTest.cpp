// The player behaviour: its messages, the frozen step, weapons seeing
// messages first, input edges and timers, the move direction, turning,
// gravity and fall damage.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "PlayerFixture.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerStats.h"

namespace {

using game::PlayerBehavior;
using game::PlayerData;
using gametest::PlayerTest;
namespace T = game::PlayerTuneOffset;

TEST_F(PlayerTest, AnswersQueriesAboutThePlayer) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Tune().IsValid());
    EXPECT_FLOAT_EQ(p->Data().health, 25.0f) << "no health yet: 25";
    EXPECT_EQ(game::GetPlayerData(p), &p->Data());
    EXPECT_EQ(game::GetPlayerTune(p), &p->Tune());
    EXPECT_TRUE(game::IsPlayerAlive(p));
    p->Data().maxHealthStat = {2.0f, 100.0f, 25.0f, 4.0f};
    vrk::Creature* c = p->GetOwner();
    game::HealthQuery health;
    EXPECT_TRUE(game::SendGameMessage(c, health));
    EXPECT_FLOAT_EQ(health.maximum, 150.0f);
    EXPECT_FLOAT_EQ(health.health, 25.0f);
    game::IdentifyQuery identify;
    identify.creature = c->GetWeakRef();
    EXPECT_TRUE(game::SendGameMessage(c, identify));
    EXPECT_EQ(identify.identity, 0);
    EXPECT_TRUE(identify.creature.IsNull()) << "the player releases what the creature field held";
    game::ItemKindQuery kind;
    game::AllegianceQuery allegiance;
    game::DetectabilityQuery detect;
    game::WordQuery word;
    word.answer = 9;
    EXPECT_TRUE(game::SendGameMessage(c, kind));
    EXPECT_TRUE(game::SendGameMessage(c, allegiance));
    EXPECT_TRUE(game::SendGameMessage(c, detect));
    EXPECT_TRUE(game::SendGameMessage(c, word));
    EXPECT_EQ(kind.kind, 0);
    EXPECT_EQ(allegiance.allegiance, 1);
    EXPECT_EQ(detect.detectable, 1);
    EXPECT_EQ(word.answer, 0u);
    game::DisplacementPush push;
    push.displacement = vrk::Vector4(1, 2, 3, 7);
    EXPECT_TRUE(game::SendGameMessage(c, push));
    EXPECT_FLOAT_EQ(p->Data().pendingDisplacement.z, 3.0f);
    EXPECT_FLOAT_EQ(p->Data().pendingDisplacement.w, 7.0f) << "the fourth component is copied";
    game::ForcedDeath death;
    death.killer.id = 77;
    EXPECT_TRUE(game::SendGameMessage(c, death));
    EXPECT_EQ(p->Data().killerId, 77);
    EXPECT_FALSE(p->IsAlive());
    EXPECT_FALSE(game::IsPlayerAlive(p));
    game::SwarmQuery swarm;
    EXPECT_FALSE(game::SendGameMessage(c, swarm));
  });
}

struct CountingWeapon : game::PlayerWeapon {
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    ++seen;
    return m.GetId() == game::AllegianceQuery::kId;
  }
  int seen = 0;
};

TEST_F(PlayerTest, FrozenStepsChangeNothingAndWeaponsSeeMessagesFirst) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 500, 1));
    PlayerData& d = p->Data();
    d.frozen = 1;
    const vrk::Vector4 start = d.frameStartPosition;
    EXPECT_TRUE(Step(p, 0.1f));
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().z, 500.0f);
    EXPECT_FLOAT_EQ(d.frameStartPosition.z, start.z);
    EXPECT_EQ(d.frameTime, 0.0f);
    EXPECT_EQ(d.timeSincePressed[0], FLT_MAX) << "the never value stays";
    CountingWeapon weapon;
    ASSERT_TRUE(p->AddPrimaryWeapon(&weapon));
    game::AllegianceQuery q;
    EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), q));
    EXPECT_EQ(weapon.seen, 1);
    EXPECT_EQ(q.allegiance, 1);
    p->RemovePrimaryWeapon(&weapon);
  });
}

TEST_F(PlayerTest, InputEdgesTimersAndTheMoveDirection) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    game::PlayerInputFrame jump;
    jump.buttons[game::kButtonJump] = true;
    const game::PlayerInputFrame none;
    game::ApplyPlayerInput(d, p->Tune(), jump, 0.1f);
    EXPECT_EQ(d.buttonPressed[game::kButtonJump], 1);
    EXPECT_EQ(d.timeSincePressed[game::kButtonJump], 0.0f);
    EXPECT_EQ(d.timeSinceDoubleTap[game::kButtonJump], FLT_MAX);
    d.timeSincePressed[game::kButtonJump] += 0.1f;
    game::ApplyPlayerInput(d, p->Tune(), none, 0.1f);
    EXPECT_EQ(d.buttonReleased[game::kButtonJump], 1);
    EXPECT_EQ(d.buttonPressed[game::kButtonJump], 0);
    game::ApplyPlayerInput(d, p->Tune(), jump, 0.1f);  // inside the 0.3 s window
    EXPECT_EQ(d.timeSinceDoubleTap[game::kButtonJump], 0.0f);
    EXPECT_EQ(d.timeSinceDoubleTap[game::kButtonDuck], FLT_MAX) << "only that button";
    // Buttons decide without stick input; forward wins over backward.
    struct Case {
      bool forward, backward, left, right;
      float x, y;
    };
    for (const Case& c : {Case{true, true, false, false, 1, 0}, Case{false, true, false, false, -1, 0},
                          Case{false, false, true, true, 0, 1}, Case{true, false, false, true, 0.7071068f, -0.7071068f}}) {
      d.buttonDown[game::kButtonForward] = c.forward;
      d.buttonDown[game::kButtonBackward] = c.backward;
      d.buttonDown[game::kButtonStrafeLeft] = c.left;
      d.buttonDown[game::kButtonStrafeRight] = c.right;
      d.axisWalk = d.axisStrafe = 0.0f;
      const vrk::Vector3 v = game::GetLocalMoveDirection(d);
      EXPECT_NEAR(v.x, c.x, 1e-6f);
      EXPECT_NEAR(v.y, c.y, 1e-6f);
    }
    // The sticks win: pushed forward (negative y) goes +x.
    d.axisWalk = -1.0f;
    EXPECT_FLOAT_EQ(game::GetLocalMoveDirection(d).x, 1.0f);
    // Both timers grow at the end of tick by the real frame time.
    const float before = d.timeSinceReleased[game::kButtonJump];
    Step(p, 0.05f);
    EXPECT_GT(d.timeSinceReleased[game::kButtonJump], before);
  });
}

TEST_F(PlayerTest, TurningNeverOvershootsAndLookSpeedsReverseAtTheDeceleration) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    d.turnMode = 1;
    d.frameTime = 10.0f;  // a large step
    const float pi = std::numbers::pi_v<float>;
    const float oneDegree = pi / 180.0f;
    float out[2];
    game::ComputeTurnStep(vrk::Vector3(std::cos(oneDegree), std::sin(oneDegree), 0), out, d, p->Tune(), 0.0f);
    EXPECT_NEAR(out[1], oneDegree, 1e-6f);
    game::ComputeTurnStep(vrk::Vector3(std::cos(-oneDegree), std::sin(-oneDegree), 0), out, d, p->Tune(), 0.0f);
    EXPECT_NEAR(out[1], -oneDegree, 1e-6f);
    d.turnMode = 3;
    EXPECT_EQ(game::GetTurnRate(d, p->Tune()), 0.0f);
    EXPECT_NEAR(game::AngleDelta(0.1f, 2 * pi - 0.1f), -0.2f, 1e-5f);
    EXPECT_NEAR(game::WrapYaw(-0.5f), 2 * pi - 0.5f, 1e-5f);
    // From +1 towards -1: at the deceleration (24) rate, not the acceleration (12).
    EXPECT_FLOAT_EQ(game::SmoothLookSpeed(1.0f, -1.0f, p->Tune(), 0.05f), -0.2f);
    EXPECT_FLOAT_EQ(game::SmoothLookSpeed(0.0f, 1.0f, p->Tune(), 0.05f), 0.6f);
    // Dead: the pitch returns towards 0 at the pitch rate (2) and snaps.
    d.viewPitch = 0.5f;
    game::ReturnViewPitch(d, p->Tune(), 0.1f);
    EXPECT_FLOAT_EQ(d.viewPitch, 0.3f);
    d.viewPitch = -0.00005f;
    game::ReturnViewPitch(d, p->Tune(), 0.0f);
    EXPECT_EQ(d.viewPitch, 0.0f);
  });
}

TEST_F(PlayerTest, GravityAndFallDamage) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    vrk::Vector3 v(3, 4, 5);
    d.onGround = 1;
    p->ApplyGravity(v);
    EXPECT_FLOAT_EQ(v.z, 5.0f);
    d.onGround = 0;
    d.velocity = vrk::Vector3(10, 0, 0);
    vrk::Vector3 still(0, 0, -50);
    p->ApplyGravity(still);
    EXPECT_FLOAT_EQ(still.z, -850.0f);
    EXPECT_EQ(d.velocity.x, 0.0f) << "a slow drift without input stops";
    // 160 deals 10, 240 half way, 320 and above 60, 480 kills.
    struct Case {
      float height, damage;
      bool fatal;
    };
    for (const Case& c : {Case{159, 0, false}, Case{160, 10, false}, Case{240, 35, false}, Case{320, 60, false},
                          Case{479, 60, false}, Case{480, 0, true}}) {
      const game::FallDamage f = game::ComputeFallDamage(p->Tune(), c.height);
      EXPECT_FLOAT_EQ(f.damage, c.damage) << c.height;
      EXPECT_EQ(f.fatal, c.fatal) << c.height;
    }
    // A tune whose damaging range is empty deals the maximum from its start
    // (no division by zero), and body-turn speed bounds given the wrong way
    // round still give a rate between the mode's two.
    tools::PlayerTuneDefinition odd = tools::DefaultPlayerTune();
    odd.floats[T::kFallDamageMaxHeight] = odd.floats[T::kFallDamageStartHeight];
    odd.floats[T::kBodyTurnFastSpeed] = 20.0f;
    odd.floats[T::kBodyTurnSlowSpeed] = 200.0f;
    PlayerBehavior* q = Spawn(vrk::Vector4(0, 0, 0, 1), &odd);
    q->Data().turnMode = 0;  // the player starts in mode 3, which never turns
    EXPECT_FLOAT_EQ(game::ComputeFallDamage(q->Tune(), 170.0f).damage, 60.0f);
    q->Data().velocity = vrk::Vector3(100, 0, 0);
    const float rate = game::GetTurnRate(q->Data(), q->Tune());
    EXPECT_GE(rate, 180.0f);
    EXPECT_LE(rate, 360.0f);
  });
}

TEST_F(PlayerTest, IntegrationKeepsItsLimitsAndMoveInputTurnsTheBody) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    // Horizontal cap: the smaller of the tune's 400 and the state's limit.
    d.frameSpeedLimits[0] = 100.0f;
    d.velocity = vrk::Vector3(300, 0, -1990);
    d.externalVelocity = vrk::Vector3(0, 10, 0);
    vrk::Vector3 half;
    const vrk::Vector3 move =
        game::IntegrateVelocity(d, p->Tune(), 0.1f, vrk::Vector3(0, 0, -800), nullptr, half);
    EXPECT_FLOAT_EQ(half.x, 100.0f);
    EXPECT_FLOAT_EQ(half.z, -2000.0f) << "no faster than the maximum fall speed";
    EXPECT_FLOAT_EQ(d.velocity.z, -2000.0f);
    EXPECT_FLOAT_EQ(move.y, 1.0f) << "the external velocity moves the player too";
    EXPECT_FLOAT_EQ(move.x, 10.0f);
    // Turn mode 1: the body turns towards the move direction, by the turn
    // step and no further, and the ground speed is added along the heading.
    d.turnMode = 1;
    d.onGround = 1;
    d.frameTime = 0.01f;
    d.frameSpeedLimits[1] = 50.0f;
    d.velocity = vrk::Vector3();
    d.moveDirection = vrk::Vector3(0, 1, 0);
    vrk::Vector3 v;
    EXPECT_TRUE(p->ApplyMoveInput(v));
    const float yaw = p->GetOwner()->GetOrientation().z;
    EXPECT_GT(yaw, 0.0f);
    EXPECT_LT(yaw, std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(v.y, 50.0f, 1e-3f);
    // On the ground the drive follows the ground: horizontal on flat
    // ground, along a 45 degree slope with its full length.
    d.turnMode = 3;
    d.groundNormal = vrk::Vector3(0, 0, 1);
    v = vrk::Vector3();
    EXPECT_TRUE(p->ApplyMoveInput(v));
    EXPECT_NEAR(v.y, 50.0f, 1e-3f);
    EXPECT_NEAR(v.z, 0.0f, 1e-3f) << "flat ground: no vertical drive";
    const float r = std::sqrt(0.5f);
    d.groundNormal = vrk::Vector3(0, -r, r);
    v = vrk::Vector3();
    EXPECT_TRUE(p->ApplyMoveInput(v));
    EXPECT_NEAR(v.y, 50.0f * r, 1e-3f);
    EXPECT_NEAR(v.z, 50.0f * r, 1e-3f) << "up the slope";
    d.turnMode = 0;
    EXPECT_TRUE(p->ApplyMoveInput(v)) << "other modes answer whether the mode is below 4";
    d.turnMode = 5;
    EXPECT_FALSE(p->ApplyMoveInput(v));
  });
}

TEST_F(PlayerTest, MatchStatisticsCountKillsDeathsAndHitsByWeapon) {
  console::test::RunOnEe([this] {
    game::ClearPlayerStats();
    game::CountKill(true, true, 1);     // an enemy (the enemy flag wins), carbine
    game::CountKill(false, true, 202);  // an ally, melee
    game::CountKill(false, false, 99);  // neither, an id not counted
    game::CountDeath(105);
    game::PlayerStats& s = game::GetPlayerStats();
    EXPECT_EQ(s.enemiesKilled, 1);
    EXPECT_EQ(s.alliesKilled, 1);
    EXPECT_EQ(s.killsByWeapon[0], 1);
    EXPECT_EQ(s.killsByWeapon[10], 1);
    EXPECT_EQ(s.deathsByWeapon[9], 1);
    for (int32_t id : {0, 9, 101, 103, 201}) EXPECT_EQ(game::WeaponStatIndex(id), -1) << id;
    // A hit counts only while a local player exists, and only for a
    // callback whose first word is 0.
    auto* shot = new game::GameCallback(nullptr, 0, 0);
    game::CountShotHit(shot);
    EXPECT_EQ(shot, nullptr);
    EXPECT_EQ(s.shotsThatHit, 0) << "no player yet";
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    shot = new game::GameCallback(nullptr, 0, 0);
    game::CountShotHit(shot);
    auto* sourced = new game::GameCallback(nullptr, 7, 0);
    game::CountShotHit(sourced);
    EXPECT_EQ(s.shotsThatHit, 1);
    Step(p, 0.25f);
    EXPECT_FLOAT_EQ(s.timeAlive, 0.25f);
    game::ClearPlayerStats();
    EXPECT_EQ(s.enemiesKilled, 0);
  });
}

TEST_F(PlayerTest, ATuneRecordTooShortOrReachingOutsideIsRefusedAndThePlayerStandsStill) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition shortTune = tools::DefaultPlayerTune();
    shortTune.size = 0x5A0;  // ends before the fall damage fields
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 300, 1), &shortTune);
    EXPECT_FALSE(p->Tune().IsValid());
    Step(p, 0.1f);
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().z, 300.0f);
    // A damage-type table whose rows lie past the record.
    tools::PlayerTuneDefinition wild = tools::DefaultPlayerTune();
    wild.damageTypes = {{2, {tools::ImpactEffectRow{}}}};
    tools::TuneRecord record = tools::PlayerTuneRecord(wild);
    record.data[game::PlayerTuneOffset::kDamageTypeTable + 8 + 4] = 0x40;  // the Pierce slot's count: 64 rows
    vrk::RefPtr<vrk::TuneData> loaded = gametest::LoadRecord(record);
    EXPECT_FALSE(game::PlayerTune::Read(loaded.Get()).IsValid());
    EXPECT_FALSE(game::PlayerTune::Read(nullptr).IsValid());
  });
}

TEST_F(PlayerTest, JumpRedirectionAndRootMotion) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 10, 1));
    PlayerData& d = p->Data();
    // Up a 45 degree slope: the move's direction along the ground, the
    // velocity's length.
    d.onGround = 1;
    d.velocity = vrk::Vector3(3, 4, 0);
    const float r = std::sqrt(0.5f);
    d.groundNormal = vrk::Vector3(-r, 0, r);
    d.moveVelocity = vrk::Vector3(10, 0, 0);
    game::RedirectJumpVelocity(d);
    EXPECT_NEAR(d.velocity.x, 5 * r, 1e-5f);
    EXPECT_NEAR(d.velocity.z, 5 * r, 1e-5f);
    EXPECT_NEAR(d.velocity.y, 0.0f, 1e-5f);
    // Airborne: unchanged.
    d.onGround = 0;
    d.velocity = vrk::Vector3(3, 4, 0);
    game::RedirectJumpVelocity(d);
    EXPECT_FLOAT_EQ(d.velocity.y, 4.0f);
    // Without a skeleton node 2 is the creature itself: the anchor carries
    // the creature by the displacement.
    game::StartAnchor(*p->GetOwner(), d);
    EXPECT_EQ(d.anchorActive, 1);
    EXPECT_FLOAT_EQ(d.anchorPosition.z, 10.0f);
    d.velocity = vrk::Vector3(10, 0, 0);
    d.externalVelocity = vrk::Vector3();
    game::MoveWithAnchor(*p->GetOwner(), d, p->Tune(), 0.5f, vrk::Vector3());
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(p->GetOwner()->GetPosition().z, 10.0f);
    game::SetAnchor(d, vrk::Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(d.anchorPosition.y, 2.0f + d.anchorOffset.y);
    game::StopAnchor(d);
    EXPECT_EQ(d.anchorActive, 0);
  });
}

}  // namespace
