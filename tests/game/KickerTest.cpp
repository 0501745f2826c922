// The kicker: the strength of a charge, the push and the pull, the grab and
// its hold, the ammunition it takes and what starts a charge.
#include <gtest/gtest.h>

#include <cmath>

#include "ItemWeaponFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/player/PlayerStates.h"
#include "game/weapons/ChargedShotAction.h"
#include "game/weapons/Kicker.h"

namespace {

using gametest::LogOf;
using gametest::Press;

constexpr int32_t kKicker = 303;
constexpr float kBase = 100.0f;
constexpr float kPerUnit = 40.0f;

class KickerTest : public gametest::WeaponTest {
 protected:
  // A player holding the kicker; `free` sets the charge record's free flag.
  game::KickerWeapon* Arm(bool free, float holdTime = 1.0f) {
    tools::WeaponDefinition kicker = gametest::ClipWeapon(kKicker, 0);
    kicker.floats[16] = 0.5f;  // the fire action stays this long
    kicker.floats[40] = 300.0f;
    kicker.subRecords[416] = tools::KickerSubRecord(kBase, kPerUnit, 0.5f, holdTime);
    tools::ChargeParameters charge;
    charge.rate = 2.0f;
    charge.initial = 1.0f;
    charge.maxCharge = 5.0f;
    charge.freeCharging = free ? 1 : 0;
    kicker.subRecords[412] = tools::ChargeRecord(charge);
    LoadWeapons({kicker});
    player_ = SpawnArmed();
    return dynamic_cast<game::KickerWeapon*>(Give(player_, kKicker));
  }
  // The kick of a released charge, at the given use target.
  void Kick(game::KickerWeapon* w, float charge, vrk::Creature* target) {
    game::PlayerData& d = player_->Data();
    d.useTarget = game::CountedHandle(target);
    game::KickerFireAction fire(player_->GetOwner(), &d, &player_->Tune(), game::GetWeaponData(kKicker), w);
    fire.SetCharge(charge);
    fire.Update();
    EXPECT_TRUE(fire.fired);
    EXPECT_TRUE(fire.Allows(game::kActionCarry));
    EXPECT_FALSE(fire.Allows(game::kActionShot));
  }
  static float Length(const vrk::Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

  game::PlayerBehavior* player_ = nullptr;
};

TEST_F(KickerTest, TheStrengthGrowsByThePerUnitStrengthForEveryWholeUnitBeyondTheFirst) {
  struct Case {
    float charge, strength;
  };
  const Case cases[] = {
      {1.0f, kBase}, {3.0f, kBase + 2 * kPerUnit}, {3.9f, kBase + 2 * kPerUnit},
      {-3.0f, kBase + 2 * kPerUnit}, {2.0f, kBase + kPerUnit},
  };
  console::test::RunOnEe([&] {
    Arm(true);
    const game::WeaponRecordView sub = game::GetWeaponData(kKicker).Sub(416, 16);
    for (const Case& c : cases) EXPECT_FLOAT_EQ(game::KickerStrength(sub, c.charge), c.strength) << c.charge;
  });
}

TEST_F(KickerTest, APushLiftsWhatLiesBelowTheKickerNodeAndTakesTheChargesRounds) {
  console::test::RunOnEe([this] {
    game::KickerWeapon* w = Arm(false);
    ASSERT_NE(w, nullptr);
    SetReserve(player_, kKicker, 5);
    vrk::Creature* crate = gametest::NewLogged("crate", vrk::Vector4(100, 0, -50, 1));
    Kick(w, 3.0f, crate);
    gametest::MessageLog& log = LogOf(crate);
    ASSERT_EQ(log.impulses.size(), 1u);
    const vrk::Vector4 impulse = log.impulses[0];
    EXPECT_NEAR(Length(impulse), kBase + 2 * kPerUnit, 1e-3f) << "3 units";
    EXPECT_GT(impulse.x, 0.0f) << "away from the player";
    EXPECT_GT(impulse.z, 0.0f) << "the vertical part of a push is flipped: up";
    EXPECT_EQ(log.Count(game::AllowPush::kId), 1);
    EXPECT_EQ(log.Count(game::KickedNotice::kId), 1);
    EXPECT_EQ(Reserve(player_, kKicker), 2) << "three whole units taken";
    EXPECT_EQ(player_->Data().pulledTarget.GetRaw(), nullptr);
    EXPECT_EQ(game::HandleCreature(player_->Data().pushExemptObject), crate);
    EXPECT_FLOAT_EQ(player_->Data().pushExemptTime, 5.0f);
    EXPECT_EQ(network_.words.size(), 1u) << "the shot is reported";
  });
}

TEST_F(KickerTest, APullDrawsAnOrdinaryCreatureAndMarksItPulledForTwoSeconds) {
  console::test::RunOnEe([this] {
    game::KickerWeapon* w = Arm(true);
    ASSERT_NE(w, nullptr);
    SetReserve(player_, kKicker, 0);
    vrk::Creature* crate = gametest::NewLogged("crate", vrk::Vector4(100, 0, 0, 1));
    Kick(w, -1.0f, crate);
    ASSERT_EQ(LogOf(crate).impulses.size(), 1u);
    EXPECT_NEAR(LogOf(crate).impulses[0].x, -kBase, 1e-3f) << "toward the player, vertical part not flipped";
    EXPECT_EQ(Reserve(player_, kKicker), 0) << "free charging takes nothing";
    game::PlayerData& d = player_->Data();
    EXPECT_EQ(game::HandleCreature(d.pulledTarget), crate);
    d.frameTime = 1.0f;
    game::KickerHoldUpdate(*player_);
    EXPECT_NE(d.pulledTarget.GetRaw(), nullptr);
    game::KickerHoldUpdate(*player_);
    EXPECT_EQ(d.pulledTarget.GetRaw(), nullptr) << "forgotten after 2 s";

    // A pull the target does not take clears the mark.
    d.pulledTarget = game::CountedHandle(crate);
    LogOf(crate).handlesImpulse = false;
    Kick(w, -1.0f, crate);
    EXPECT_EQ(d.pulledTarget.GetRaw(), nullptr);
  });
}

TEST_F(KickerTest, APullGrabsAGroupFourteenMemberAndHoldsItOnTheWayToTheHoldPoint) {
  console::test::RunOnEe([this] {
    game::KickerWeapon* w = Arm(true, 2.0f);
    ASSERT_NE(w, nullptr);
    vrk::Creature* barrel = gametest::NewLogged("barrel", vrk::Vector4(200, 0, 50, 1));
    game::BroadcastGroups::Join(game::kGrabbableGroup, barrel);
    Kick(w, -1.0f, barrel);
    game::PlayerData& d = player_->Data();
    EXPECT_TRUE(LogOf(barrel).impulses.empty()) << "a grab needs no impulse";
    EXPECT_EQ(game::HandleCreature(d.kickerTarget), barrel);
    EXPECT_TRUE(game::IsPlayerAtKicker(player_));

    d.frameTime = 0.5f;
    game::KickerHoldUpdate(*player_);
    ASSERT_EQ(LogOf(barrel).moves.size(), 1u);
    EXPECT_NEAR(LogOf(barrel).moves[0].x, 150.0f, 1e-3f) << "a quarter of the way to (0, 0, 50)";
    EXPECT_EQ(LogOf(barrel).Count(game::kKickReleaseNoticeId), 0);
    for (int i = 0; i < 3; ++i) game::KickerHoldUpdate(*player_);
    EXPECT_EQ(LogOf(barrel).Count(game::kKickReleaseNoticeId), 1) << "the hold time is over: let go";
    EXPECT_EQ(d.kickerTarget.GetRaw(), nullptr);
    EXPECT_FALSE(game::IsPlayerAtKicker(player_));

    // A push on a group member does nothing but the notice.
    Kick(w, 1.0f, barrel);
    EXPECT_EQ(d.kickerTarget.GetRaw(), nullptr);
    EXPECT_TRUE(LogOf(barrel).impulses.empty());
  });
}

TEST_F(KickerTest, AGrabThatStartsNearTheHoldPointOrLosesItsObjectEndsAtOnce) {
  console::test::RunOnEe([this] {
    game::KickerWeapon* w = Arm(true, 2.0f);
    ASSERT_NE(w, nullptr);
    game::PlayerData& d = player_->Data();
    d.frameTime = 0.1f;
    vrk::Creature* near = gametest::NewLogged("near", vrk::Vector4(10, 0, 50, 1));
    game::KickerGrab(*player_, 2.0f, near);
    EXPECT_TRUE(game::IsPlayerAtKicker(player_));
    game::KickerHoldUpdate(*player_);
    EXPECT_EQ(LogOf(near).Count(game::kKickReleaseNoticeId), 1) << "within 30 units: let go on the first update";
    EXPECT_TRUE(LogOf(near).moves.empty());
    EXPECT_FALSE(game::IsPlayerAtKicker(player_));

    vrk::Creature* gone = gametest::NewLogged("gone", vrk::Vector4(300, 0, 0, 1));
    game::KickerGrab(*player_, 2.0f, gone);
    delete gone;
    game::KickerHoldUpdate(*player_);
    EXPECT_EQ(d.kickerTarget.GetRaw(), nullptr);
    EXPECT_FALSE(game::IsPlayerAtKicker(player_)) << "a vanished object is dropped";
  });
}

TEST_F(KickerTest, WithNothingAlongTheAimTheSearchTakesTheNearestAllowedMemberInTheCone) {
  struct Case {
    const char* what;
    int group;
    vrk::Vector4 at;
    float strength;
    bool found;
  };
  const Case cases[] = {
      {"ahead, group 1", 1, vrk::Vector4(100, 0, 0, 1), 1.0f, true},
      {"ahead, group 23", 23, vrk::Vector4(100, 10, 0, 1), 1.0f, true},
      {"ahead, group 2 is not searched", 2, vrk::Vector4(100, 0, 0, 1), 1.0f, false},
      {"to the side, outside the cone", 1, vrk::Vector4(0, 100, 0, 1), 1.0f, false},
      {"beyond the search range", 1, vrk::Vector4(301, 0, 0, 1), 1.0f, false},
      {"group 14 on a push", game::kGrabbableGroup, vrk::Vector4(100, 0, 0, 1), 1.0f, false},
      {"group 14 on a pull", game::kGrabbableGroup, vrk::Vector4(100, 0, 0, 1), -1.0f, true},
  };
  console::test::RunOnEe([&] {
    Arm(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      vrk::Creature* thing = gametest::NewLogged("thing", c.at);
      game::BroadcastGroups::Join(c.group, thing);
      const game::ShotAim aim;
      vrk::Creature* found =
          game::KickerFindTarget(*player_, c.strength, aim, game::GetWeaponData(kKicker));
      EXPECT_EQ(found, c.found ? thing : nullptr);
      delete thing;
    }
  });
}

// Whether the alternate trigger started a charged shot.
bool StartsCharge(game::PlayerBehavior* player, game::KickerWeapon* w) {
  game::PlayerData& d = player->Data();
  Press(d, game::kButtonAlternateAttack);
  w->UpdateSelected(d, player->GetOwner(), &player->Tune(), game::GetWeaponData(kKicker));
  game::WeaponAction* action = game::CurrentAction(d);
  const bool charging = action != nullptr && action->type == game::kActionCharge;
  game::CancelActions(d, game::kActionAny);
  return charging;
}

TEST_F(KickerTest, ATriggerStartsAChargeOnlyWithAmmunition) {
  console::test::RunOnEe([this] {
    game::KickerWeapon* w = Arm(false);
    ASSERT_NE(w, nullptr);
    SetReserve(player_, kKicker, 0);
    EXPECT_FALSE(StartsCharge(player_, w));
    SetReserve(player_, kKicker, 3);
    EXPECT_TRUE(StartsCharge(player_, w));
  });
}

TEST_F(KickerTest, WithFreeChargingTheKickerChargesWithAnEmptyEntry) {
  console::test::RunOnEe([this] {
    game::KickerWeapon* w = Arm(true);
    ASSERT_NE(w, nullptr);
    SetReserve(player_, kKicker, 0);
    EXPECT_TRUE(StartsCharge(player_, w));
  });
}

}  // namespace
