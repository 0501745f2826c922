// The hacking tool (its start, range, countdown and end) and the nano-boost
// (its use, its end notice and the scales).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ItemWeaponFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/HackTool.h"
#include "game/weapons/NanoBoost.h"
#include "render/models/SceneLight.h"

namespace {

using gametest::LogOf;
using gametest::Press;
namespace T = game::PlayerTuneOffset;

constexpr int32_t kHackTool = 301;
constexpr int32_t kNanoBoost = 305;

class HudLog : public game::PlayerHUDLink {
 public:
  void ShowDamageDirection(vrk::Creature*, const vrk::Vector3&) override {}
  void ShowRevivePrompt(const game::RevivePrompt&) override {}
  void SetWeaponSlotState(int32_t, bool) override {}
  void ShowMessage(const vrk::Symbol& id) override { plain.push_back(id.GetText()); }
  void ShowMessageInColour(const vrk::Symbol& id, const vrk::Vector4& colour) override {
    coloured.push_back(id.GetText());
    lastColour = colour;
  }
  int Count(const std::string& id) const {
    int n = 0;
    for (const std::string& s : coloured) n += s == id ? 1 : 0;
    return n;
  }
  std::vector<std::string> plain, coloured;
  vrk::Vector4 lastColour;
};

class HackToolTest : public gametest::WeaponTest {
 protected:
  void Clear() override {
    game::SetPlayerHUDLink(nullptr);
    WeaponTest::Clear();
  }
  // A player holding the tool, and a hackable object 50 units ahead that
  // asks for `seconds`.
  game::Weapon* Arm(float seconds, float reach = 100.0f) {
    tools::WeaponDefinition tool = gametest::ClipWeapon(kHackTool, 0);
    tools::WeaponDefinition boost = gametest::ClipWeapon(kNanoBoost, 0);
    LoadWeapons({tool, boost});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kHackRange] = reach;
    tune.floats[T::kNanoboostTime] = 1.0f;
    tune.floats[T::kNanoboostDamageScale] = 0.25f;
    tune.floats[T::kNanoboostBiomodCost] = 0.5f;
    for (uint32_t i = 0; i < 4; ++i) tune.floats[T::kNanoboostColour + 4 * i] = 0.1f * static_cast<float>(i + 1);
    if (!beamLight_.empty()) tune.floatRecords[T::kHackBeam] = beamLight_;
    if (beamWord_ != 0) tune.words[T::kHackBeam] = beamWord_;
    player_ = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    player_->Data().doPlayer = &network_;
    target_ = gametest::NewLogged("terminal", vrk::Vector4(50, 0, 0, 1));
    game::BroadcastGroups::Join(game::kHackableGroup, target_);
    LogOf(target_).answersHack = true;
    LogOf(target_).hackTime = seconds;
    player_->Data().useTarget = game::CountedHandle(target_);
    return Give(player_, kHackTool);
  }
  void Frame(game::Weapon* w, int button) {
    Press(player_->Data(), button);
    w->UpdateSelected(player_->Data(), player_->GetOwner(), &player_->Tune(), game::GetWeaponData(w->id));
  }
  game::HackAction* Running() { return dynamic_cast<game::HackAction*>(game::CurrentAction(player_->Data())); }

  game::PlayerBehavior* player_ = nullptr;
  vrk::Creature* target_ = nullptr;
  // The beam's light record (colour, radius), or a raw word for its pointer.
  std::vector<float> beamLight_;
  uint32_t beamWord_ = 0;
};

// The beam's light: made from the record when the hack starts, kept at the
// hacking body's node as the body moves, out when the hack ends; a record
// that does not lie in the tune gives no beam (reported).
TEST_F(HackToolTest, TheBeamsLightFollowsTheBodyWhileTheHackRunsAndGoesOutAtItsEnd) {
  console::test::RunOnEe([this] {
    beamLight_ = {0.2f, 0.4f, 1.0f, 30.0f};
    game::Weapon* w = Arm(2.0f, 100.0f);
    Frame(w, game::kButtonAttack);
    game::HackAction* hack = Running();
    ASSERT_NE(hack, nullptr);
    player_->Data().frameTime = 0.5f;
    hack->Update();
    ASSERT_TRUE(hack->beam.IsLit());
    EXPECT_FLOAT_EQ(hack->beam.GetLight()->GetColour().z, 1.0f);
    EXPECT_FLOAT_EQ(hack->beam.GetLight()->GetPosition().x, 0.0f);
    player_->GetOwner()->SetPosition(vrk::Vector4(5, 0, 0, 1));
    hack->Update();
    EXPECT_FLOAT_EQ(hack->beam.GetLight()->GetPosition().x, 5.0f) << "moved with the body";
    target_->SetPosition(vrk::Vector4(200, 0, 0, 1));
    hack->Update();
    EXPECT_TRUE(hack->done);
    EXPECT_FALSE(hack->beam.IsLit()) << "broken off: the light is out";
    EXPECT_EQ(hack->beam.state, game::HackBeamEffect::kOff);
  });
}

TEST_F(HackToolTest, ABeamLightRecordOutsideTheTuneGivesNoLight) {
  console::test::RunOnEe([this] {
    beamWord_ = 0x10;
    game::Weapon* w = Arm(2.0f, 100.0f);
    Frame(w, game::kButtonAttack);
    game::HackAction* hack = Running();
    ASSERT_NE(hack, nullptr);
    player_->Data().frameTime = 0.5f;
    hack->Update();
    EXPECT_EQ(hack->beam.state, game::HackBeamEffect::kOff) << "a beam record that does not fit shows nothing";
    EXPECT_FALSE(hack->beam.IsLit());
  });
}

TEST_F(HackToolTest, ATwoSecondHackCompletesOnTheUpdateWhereItsCountdownCrossesZero) {
  console::test::RunOnEe([this] {
    game::Weapon* w = Arm(2.0f);
    ASSERT_NE(dynamic_cast<game::HackToolWeapon*>(w), nullptr);
    Frame(w, game::kButtonAttack);
    game::HackAction* hack = Running();
    ASSERT_NE(hack, nullptr);
    EXPECT_EQ(hack->type, game::kActionHack);
    EXPECT_EQ(game::HandleCreature(player_->Data().hackTarget), target_);
    for (int32_t t : {game::kActionShot, game::kActionThrow, game::kActionSwitch, game::kActionReload})
      EXPECT_TRUE(hack->Allows(t)) << "a hack lets any action start";
    player_->Data().frameTime = 0.7f;
    hack->Update();
    hack->Update();
    EXPECT_EQ(LogOf(target_).Count(game::kHackCompleteId), 0) << "1.4 s of 2";
    EXPECT_FALSE(hack->done);
    hack->Update();
    EXPECT_EQ(LogOf(target_).Count(game::kHackCompleteId), 1) << "the countdown crossed 0";
    EXPECT_TRUE(hack->done);
    EXPECT_EQ(player_->Data().hackTarget.GetRaw(), nullptr);
  });
}

TEST_F(HackToolTest, MovingBeyondTheReachBreaksTheHackOffWithoutTellingTheObject) {
  console::test::RunOnEe([this] {
    game::Weapon* w = Arm(2.0f, 100.0f);
    Frame(w, game::kButtonAttack);
    game::HackAction* hack = Running();
    ASSERT_NE(hack, nullptr);
    player_->Data().frameTime = 0.5f;
    hack->Update();
    EXPECT_FALSE(hack->done);
    target_->SetPosition(vrk::Vector4(100.5f, 0, 0, 1));
    hack->Update();
    EXPECT_TRUE(hack->done) << "just beyond the reach: broken off on the next update";
    EXPECT_EQ(hack->timeLeft, 0.0f);
    EXPECT_EQ(player_->Data().hackTarget.GetRaw(), nullptr);
    EXPECT_EQ(LogOf(target_).Count(game::kHackCompleteId), 0);
  });
}

TEST_F(HackToolTest, OnlyAHackableObjectThatAsksForTimeStartsAHack) {
  struct Case {
    const char* what;
    bool member, answers;
    float seconds;
    int button;
    bool starts;
  };
  const Case cases[] = {
      {"hackable, attack", true, true, 1.0f, game::kButtonAttack, true},
      {"hackable, action button", true, true, 1.0f, game::kButtonAction, true},
      {"not in the group", false, true, 1.0f, game::kButtonAttack, false},
      {"not in the group, action button", false, true, 1.0f, game::kButtonAction, false},
      {"no answer", true, false, 1.0f, game::kButtonAttack, false},
      {"an answer of 0", true, true, 0.0f, game::kButtonAttack, false},
      {"a negative answer", true, true, -1.0f, game::kButtonAttack, false},
      {"not a number", true, true, std::nanf(""), game::kButtonAttack, false},
      {"no button", true, true, 1.0f, -1, false},
  };
  console::test::RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      game::Weapon* w = Arm(c.seconds);
      if (!c.member) game::BroadcastGroups::Leave(game::kHackableGroup, target_);
      LogOf(target_).answersHack = c.answers;
      Frame(w, c.button);
      EXPECT_EQ(Running() != nullptr, c.starts);
      EXPECT_EQ(player_->Data().hackTarget.GetRaw() != nullptr, c.starts);
      game::CancelActions(player_->Data(), game::kActionAny);
      GunAmmoList::Release();
    }
  });
}

TEST_F(HackToolTest, AnObjectThatStopsAnsweringBreaksTheHackAndTheActionsEndClearsTheTarget) {
  console::test::RunOnEe([this] {
    game::Weapon* w = Arm(2.0f);
    Frame(w, game::kButtonAttack);
    game::HackAction* hack = Running();
    ASSERT_NE(hack, nullptr);
    LogOf(target_).answersHack = false;
    player_->Data().frameTime = 0.1f;
    hack->Update();
    EXPECT_TRUE(hack->done);

    Frame(w, -1);
    LogOf(target_).answersHack = true;
    Frame(w, game::kButtonAttack);
    ASSERT_NE(Running(), nullptr);
    game::CancelActions(player_->Data(), game::kActionAny);
    EXPECT_EQ(player_->Data().hackTarget.GetRaw(), nullptr) << "a cancelled hack forgets its target";
  });
}

TEST_F(HackToolTest, TheBoostStartsOnceEndsWithOneNoticeAndIsSpentEvenWhenAlreadyRunning) {
  console::test::RunOnEe([this] {
    Arm(1.0f);
    HudLog hud;
    game::SetPlayerHUDLink(&hud);
    game::PlayerData& d = player_->Data();
    d.maxHealthStat.base = 80.0f;
    d.health = 10.0f;
    game::AmmoEntry entry;
    entry.current = 3;
    EXPECT_TRUE(game::ApplyNanoboost(&entry, player_->GetOwner(), d, &player_->Tune()));
    EXPECT_EQ(entry.current, 2);
    EXPECT_FLOAT_EQ(d.health, 80.0f);
    EXPECT_FLOAT_EQ(d.nanoboostTime, 1.0f);
    EXPECT_FLOAT_EQ(d.nanoboostDamageScale, 0.25f);
    EXPECT_FLOAT_EQ(d.biomodCostFactor, 0.5f);
    EXPECT_EQ(hud.coloured.size(), 3u) << "fully_operational, damage_reduced, bioenergy_use_reduced";
    EXPECT_FLOAT_EQ(hud.lastColour.w, 0.4f) << "the tune's colour";

    d.health = 10.0f;
    EXPECT_FALSE(game::ApplyNanoboost(&entry, player_->GetOwner(), d, &player_->Tune()));
    EXPECT_EQ(entry.current, 1) << "a second boost is spent without effect";
    EXPECT_FLOAT_EQ(d.health, 10.0f);

    d.frameTime = 0.4f;
    for (int i = 0; i < 5; ++i) game::UpdateNanoboost(*player_);
    EXPECT_EQ(hud.Count("return_normal"), 1) << "the end notice comes once";
    EXPECT_EQ(d.nanoboostTime, 0.0f);
    EXPECT_EQ(d.nanoboostDamageScale, 1.0f);
    EXPECT_EQ(d.biomodCostFactor, 1.0f);

    d.seated = 1;
    EXPECT_FALSE(game::ApplyNanoboost(&entry, player_->GetOwner(), d, &player_->Tune()));
    EXPECT_EQ(entry.current, 1) << "seated: neither applied nor spent";
    EXPECT_EQ(d.nanoboostTime, 0.0f);
  });
}

TEST_F(HackToolTest, ABoostWithoutADurationRestoresHealthButLeavesNoScaleBehind) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition boost = gametest::ClipWeapon(kNanoBoost, 0);
    LoadWeapons({boost});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kNanoboostTime] = 0.0f;
    tune.floats[T::kNanoboostDamageScale] = 0.25f;
    player_ = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = player_->Data();
    d.maxHealthStat.base = 50.0f;
    EXPECT_TRUE(game::ApplyNanoboost(nullptr, player_->GetOwner(), d, &player_->Tune()));
    EXPECT_FLOAT_EQ(d.health, 50.0f);
    EXPECT_EQ(d.nanoboostDamageScale, 1.0f) << "no boost time: the damage scale would never come back";
    EXPECT_TRUE(game::ApplyNanoboost(nullptr, player_->GetOwner(), d, &player_->Tune()))
        << "and the next one is a fresh boost";
  });
}

TEST_F(HackToolTest, TheNanoBoostItemAppliesTheBoostFromTheGrenadeButton) {
  console::test::RunOnEe([this] {
    Arm(1.0f);
    game::PlayerData& d = player_->Data();
    game::Weapon* item = Give(player_, kNanoBoost);
    ASSERT_NE(item, nullptr);
    SetReserve(player_, kNanoBoost, 2);
    Press(d, game::kButtonGrenade);
    item->UpdateSelected(d, player_->GetOwner(), &player_->Tune(), game::GetWeaponData(kNanoBoost));
    EXPECT_FLOAT_EQ(d.nanoboostTime, 1.0f);
    EXPECT_EQ(Reserve(player_, kNanoBoost), 1);
  });
}

}  // namespace
