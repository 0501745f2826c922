// The charged shot: growth paced by the ammunition, the hand-over of the
// charge to the fire action, fizzling, a refused start; and the action list
// letting an action cancel the list from inside its own update.
#include <deque>
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "game/weapons/ChargedShotAction.h"
#include "tools/WeaponListWriter.h"

namespace {

namespace R = game::WeaponRecordOffset;

// What happened to a fire action: the charge it was handed, whether it
// was deleted, how often it ran.
struct FireLog {
  float charge = 0.0f;
  bool charged = false;
  bool destroyed = false;
  int updates = 0;
};

class LoggedFireAction : public game::WeaponAction {
 public:
  LoggedFireAction(game::PlayerData* pd, FireLog* log) : WeaponAction(nullptr, pd, nullptr), log_(log) {
    type = game::kActionShot;
  }
  ~LoggedFireAction() override { log_->destroyed = true; }
  void SetCharge(float amount) override {
    log_->charge = amount;
    log_->charged = true;
  }
  void Update() override { ++log_->updates; }

 private:
  FireLog* log_;
};

constexpr int32_t kChargingId = 50;

class ChargedShot : public gametest::WeaponTest {
 protected:
  // A fire action writes to its log when it is deleted, which may be at the
  // fixture's teardown: the logs live as long as the fixture.
  FireLog& NewLog() { return logs_.emplace_back(); }
  std::deque<FireLog> logs_;
  // A weapon without a clip (id 50) charging from a reserve of `rounds`.
  game::PlayerBehavior* Charging(const tools::ChargeParameters& charge, int32_t rounds) {
    tools::WeaponDefinition w = gametest::ClipWeapon(kChargingId, 0);
    w.subRecords[R::kChargeRecord] = tools::ChargeRecord(charge);
    LoadWeapons({w});
    game::PlayerBehavior* p = SpawnArmed();
    Give(p, kChargingId);
    p->Data().inventory.primary.selected = kChargingId;
    SetReserve(p, kChargingId, rounds);
    return p;
  }
  game::ChargedShotAction* Start(game::PlayerBehavior* p, FireLog& log, bool attack) {
    game::PlayerData& d = p->Data();
    d.buttonDown[game::kButtonAttack] = attack;
    d.buttonDown[game::kButtonAlternateAttack] = !attack;
    auto* weapon = dynamic_cast<game::Weapon*>(game::GetSelectedPrimary(d.inventory));
    game::ChargedShotAction* action = game::CreateChargedShotAction(
        new LoggedFireAction(&d, &log), weapon, game::GetWeaponData(kChargingId), p->GetOwner(), &d, &p->Tune());
    game::AppendAction(d, action);
    return action;
  }
  static void Frame(game::PlayerBehavior* p, float dt) {
    p->Data().frameTime = dt;
    game::UpdateCurrentAction(p->Data());
  }
  static tools::ChargeParameters SpecimenCharge() {
    tools::ChargeParameters c;
    c.rate = 2.0f;
    c.maxRate = 100.0f;
    c.initial = 1.0f;
    c.maxCharge = 10.0f;
    return c;
  }
};

TEST_F(ChargedShot, TheChargeFollowsTheAmmunitionAndEndsWithoutAShotWhenItWouldOutgrowIt) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Charging(SpecimenCharge(), 3);
    FireLog& log = NewLog();
    game::ChargedShotAction* action = Start(p, log, true);
    auto* weapon = action->weapon;
    EXPECT_FLOAT_EQ(weapon->chargeMax, 10.0f);
    for (int i = 0; i < 4; ++i) Frame(p, 0.25f);
    EXPECT_FLOAT_EQ(action->charge, 3.0f) << "1 + 2 x 1 s";
    EXPECT_FLOAT_EQ(weapon->chargeLevel, 3.0f);
    // Steps that keep the whole part at 3 go on from the ammunition's 3.
    Frame(p, 0.25f);
    EXPECT_FALSE(action->done);
    EXPECT_FLOAT_EQ(weapon->chargeLevel, 3.5f);
    Frame(p, 0.25f);
    EXPECT_FALSE(action->done);
    EXPECT_FLOAT_EQ(weapon->chargeLevel, 3.5f) << "held back to 3 before growing";
    // A step to a whole part of 4 ends the action; the fire action goes
    // with it at the next visit of the list.
    Frame(p, 0.5f);
    EXPECT_TRUE(action->done);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
    EXPECT_TRUE(log.destroyed);
    EXPECT_FALSE(log.charged);
    EXPECT_EQ(log.updates, 0);
    EXPECT_FLOAT_EQ(weapon->chargeMax, 0.0f);
    EXPECT_EQ(Reserve(p, kChargingId), 3) << "the charge spends nothing itself";
  });
}

TEST_F(ChargedShot, ReleasingHandsTheChargeToTheFireActionNegativeForAnAlternateCharge) {
  console::test::RunOnEe([this] {
    tools::ChargeParameters c = SpecimenCharge();
    c.initial = 0.5f;
    game::PlayerBehavior* p = Charging(c, 5);
    FireLog& log = NewLog();
    Start(p, log, false);
    Frame(p, 0.5f);
    Frame(p, 0.5f);
    p->Data().buttonDown[game::kButtonAlternateAttack] = 0;
    Frame(p, 0.25f);
    EXPECT_TRUE(log.charged);
    EXPECT_FLOAT_EQ(log.charge, -2.5f);
    EXPECT_FALSE(log.destroyed);
    // The fire action now runs on its own.
    Frame(p, 0.25f);
    EXPECT_EQ(log.updates, 1);
    ASSERT_NE(game::CurrentAction(p->Data()), nullptr);
    EXPECT_EQ(game::CurrentAction(p->Data())->type, game::kActionShot);
  });
}

TEST_F(ChargedShot, HoldingPastTheOverchargeTimeFizzles) {
  console::test::RunOnEe([this] {
    tools::ChargeParameters c = SpecimenCharge();
    c.overcharge = 0.6f;
    game::PlayerBehavior* p = Charging(c, 100);
    FireLog& log = NewLog();
    Start(p, log, true);
    for (int i = 0; i < 3; ++i) Frame(p, 0.25f);
    EXPECT_FALSE(log.destroyed) << "0.75 s held, tested before this frame's growth";
    Frame(p, 0.25f);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
    EXPECT_TRUE(log.destroyed);
    EXPECT_FALSE(log.charged);
  });
}

TEST_F(ChargedShot, TooLittleAmmunitionClicksAndEndsAtOnce) {
  console::test::RunOnEe([this] {
    tools::ChargeParameters c = SpecimenCharge();
    c.initial = 2.0f;
    game::PlayerBehavior* p = Charging(c, 1);
    FireLog& log = NewLog();
    game::ChargedShotAction* action = Start(p, log, true);
    EXPECT_TRUE(action->done);
    ASSERT_EQ(network_.words.size(), 1u);
    EXPECT_NE(network_.words[0] & 0x2000, 0) << "a dry click";
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
    EXPECT_TRUE(log.destroyed) << "removed at the first visit, with its fire action";
  });
}

TEST_F(ChargedShot, APrimaryChargeLetsAShotStartOnlyWhileTheAlternateButtonIsUp) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Charging(SpecimenCharge(), 10);
    FireLog& log = NewLog();
    Start(p, log, true);
    game::PlayerData& d = p->Data();
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionShot));
    d.buttonDown[game::kButtonAlternateAttack] = 1;
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionShot));
    const std::pair<int32_t, bool> others[] = {{game::kActionThrow, false}, {game::kActionSwitch, false},
                                               {game::kActionReload, true}, {game::kActionCharge, true}};
    for (const auto& [type, blocked] : others) EXPECT_EQ(game::IsActionBlocked(d, type), blocked) << type;
  });
}

// An action that cancels the whole list from inside its update, itself
// included, and looks at whether it still exists while it runs.
class SelfCancellingAction : public game::WeaponAction {
 public:
  SelfCancellingAction(game::PlayerData* pd, bool* destroyed, bool* seenDestroyed)
      : WeaponAction(nullptr, pd, nullptr), destroyed_(destroyed), seenDestroyed_(seenDestroyed) {}
  ~SelfCancellingAction() override { *destroyed_ = true; }
  void Update() override {
    bool* destroyed = destroyed_;
    bool* seen = seenDestroyed_;
    game::CancelActions(*playerData, game::kActionAny);
    *seen = *destroyed;
  }

 private:
  bool* destroyed_;
  bool* seenDestroyed_;
};

TEST_F(ChargedShot, AnActionCancellingTheListDuringItsUpdateIsDeletedAfterIt) {
  console::test::RunOnEe([this] {
    LoadWeapons({});
    game::PlayerBehavior* p = SpawnArmed();
    game::PlayerData& d = p->Data();
    bool destroyed = false, seen = true;
    FireLog& behind = NewLog();
    game::AppendAction(d, new SelfCancellingAction(&d, &destroyed, &seen));
    game::AppendAction(d, new LoggedFireAction(&d, &behind));
    game::UpdateCurrentAction(d);
    EXPECT_FALSE(seen) << "still alive while its update ran";
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(behind.destroyed);
    EXPECT_TRUE(d.actions.empty());
    EXPECT_TRUE(d.retiredActions.empty());
  });
}

}  // namespace
