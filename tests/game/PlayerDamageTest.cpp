// The player's damage response: a hit that does not kill, the killing hit
// that enters the death state once, and invulnerability.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerFixture.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerStats.h"

namespace {

using game::DamageInfo;
using game::PlayerBehavior;

bool Hit(PlayerBehavior* p, DamageInfo& info) {
  return p->GetOwner()->SendMessage(vrk::CreatureMessage(DamageInfo::kId, DamageInfo::kMode, &info));
}

DamageInfo Damage(float amount, const vrk::Vector4& from) {
  DamageInfo info;
  info.type = 2;
  info.amount = amount;
  info.hitPosition = from;
  info.networkIdentity = 12;
  info.sourceId = 3;
  return info;
}

class PlayerDamageTest : public gametest::PlayerTest {};

TEST_F(PlayerDamageTest, AHitIsRecordedAndAKillingHitEntersDeathOnce) {
  console::test::RunOnEe([this] {
    game::ClearPlayerStats();
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->Data().health = 8.0f;
    DamageInfo first = Damage(3.0f, vrk::Vector4(0, -10, 0, 1));
    EXPECT_TRUE(Hit(p, first));
    EXPECT_EQ(first.result, DamageInfo::kResultTaken);
    EXPECT_EQ(first.reply, 16u);
    EXPECT_FLOAT_EQ(p->Data().health, 5.0f);
    EXPECT_FLOAT_EQ(p->Data().lastHitDirection.y, 1.0f) << "from the hit towards the player";
    EXPECT_EQ(p->Data().killerId, 12);
    EXPECT_EQ(p->Data().killerWeapon, 3);
    EXPECT_EQ(p->GetStateName().Compare("Idle"), 0);
    EXPECT_EQ(game::GetPlayerStats().hitsTaken, 1);
    // 5 -> 0: result code 4, the death state, one death by weapon 3.
    DamageInfo killing = Damage(9.0f, vrk::Vector4(0, -10, 0, 1));
    EXPECT_TRUE(Hit(p, killing));
    EXPECT_EQ(killing.result, DamageInfo::kResultKilledTarget);
    EXPECT_FLOAT_EQ(p->Data().health, 0.0f) << "health never below 0";
    EXPECT_EQ(p->GetStateFactory(), &game::CreateDeathState);
    const vrk::Behavior* death = p->GetState();
    EXPECT_EQ(game::GetPlayerStats().deathsByWeapon[game::WeaponStatIndex(3)], 1);
    // A further hit is ignored.
    DamageInfo after = Damage(4.0f, vrk::Vector4(10, 0, 0, 1));
    EXPECT_TRUE(Hit(p, after));
    EXPECT_EQ(after.result, 0);
    EXPECT_EQ(p->GetState(), death);
    EXPECT_EQ(game::GetPlayerStats().hitsTaken, 2);
    EXPECT_EQ(game::GetPlayerStats().deathsByWeapon[game::WeaponStatIndex(3)], 1);
  });
}

TEST_F(PlayerDamageTest, DamageWhileInvulnerableChangesNothing) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->Data().health = 5.0f;
    p->Data().invulnerableTime = 0.5f;
    p->Data().killerId = 1;
    DamageInfo info = Damage(10.0f, vrk::Vector4(0, -10, 0, 1));
    EXPECT_TRUE(Hit(p, info));
    EXPECT_EQ(info.result, 0);
    EXPECT_FLOAT_EQ(p->Data().health, 5.0f);
    EXPECT_EQ(p->Data().killerId, 1);
    EXPECT_FLOAT_EQ(p->Data().lastDamage, 0.0f);
    EXPECT_EQ(p->GetStateName().Compare("Idle"), 0);
  });
}

TEST_F(PlayerDamageTest, AnAmountThatIsNoNumberDealsNothing) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->Data().health = 5.0f;
    DamageInfo info = Damage(std::nanf(""), vrk::Vector4(0, -10, 0, 1));
    EXPECT_TRUE(Hit(p, info));
    EXPECT_EQ(info.result, DamageInfo::kResultTaken);
    EXPECT_FLOAT_EQ(p->Data().health, 5.0f);
    EXPECT_EQ(p->GetStateName().Compare("Idle"), 0);
  });
}

// A closed vehicle seat shields its rider, an exposed one does not; a
// nano-boost scales the hit; electromagnetic damage never reaches health.
TEST_F(PlayerDamageTest, SeatsNanoBoostAndElectromagneticDamage) {
  struct Case {
    const char* what;
    bool inVehicle;
    bool exposed;
    float scale;
    int32_t type;
    float healthAfter;
    int32_t result;
  };
  const Case cases[] = {
      {"closed seat", true, false, 1.0f, 2, 20.0f, 0},
      {"exposed seat", true, true, 1.0f, 2, 16.0f, DamageInfo::kResultTaken},
      {"nano-boost halves", false, false, 0.5f, 2, 18.0f, DamageInfo::kResultTaken},
      {"electromagnetic", false, false, 1.0f, 7, 20.0f, 0},
  };
  console::test::RunOnEe([this, &cases] {
    for (const Case& c : cases) {
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("vehicle");
      auto* vehicle = new vrk::Creature(setup);
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
      p->Data().health = 20.0f;
      p->Data().nanoboostDamageScale = c.scale;
      if (c.inVehicle) {
        p->Data().vehicleSeat = vehicle->GetWeakRef();
        p->Data().seatExposed = c.exposed ? 1 : 0;
        p->EnterState(&game::CreateVehicleState);
      }
      DamageInfo info = Damage(4.0f, vrk::Vector4(0, -10, 0, 1));
      info.type = c.type;
      EXPECT_TRUE(Hit(p, info)) << c.what;
      EXPECT_FLOAT_EQ(p->Data().health, c.healthAfter) << c.what;
      EXPECT_EQ(info.result, c.result) << c.what;
    }
  });
}

}  // namespace
