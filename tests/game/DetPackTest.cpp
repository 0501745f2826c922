// The detonation pack: the limit on charges out, the detonation, the pose
// tracks of the first-person model and what a revival leaves.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "ItemWeaponFixture.h"
#include "MuzzleFlashFixture.h"
#include "game/weapons/DetPack.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using gametest::LogOf;
using gametest::Press;

constexpr int32_t kDetpack = 105;

tools::DetpackPoses Poses(int32_t trackId, float x) {
  tools::DetpackPoses set;
  set.trackId = trackId;
  for (int32_t i = 0; i < 3; ++i) {
    set.poses[i].trackParameter = 10 + i;
    set.poses[i].keys = {{1000 + i, {x, 2.0f, 3.0f}}, {2000 + i, {x, 5.0f, 6.0f}}};
  }
  return set;
}

class DetPackTest : public gametest::WeaponTest {
 protected:
  // The pack with a clip of 5, the given limit and the poses (weapon side
  // track 7, detonator track 9).
  game::DetPack* Arm(int32_t limit, bool poses = true) {
    tools::WeaponDefinition pack = gametest::ClipWeapon(kDetpack, 5);
    pack.ints[48] = limit;
    if (chargeClass_) pack.names[132] = "charge";
    if (!muzzle_.empty()) tools::PutNameArray(pack, 172, 176, muzzle_);
    pack.floats[364] = 0.0f;  // the detonate action ends with its first update
    if (poses) tools::SetDetpackRecord(pack, 250.0f, Poses(7, 1.0f), Poses(9, 4.0f));
    LoadWeapons({pack});
    game::SetShotSpawners({nullptr, [](vrk::Creature*, const char*, const vrk::Vector4& at, const vrk::Vector3& v) {
                             s_velocity = v;
                             return gametest::NewLogged("charge", at);
                           }});
    player_ = SpawnArmed();
    auto* w = dynamic_cast<game::DetPack*>(Give(player_, kDetpack));
    EXPECT_NE(w, nullptr) << "the factory builds the detonation pack for its id";
    if (w != nullptr) w->clip = 5;
    player_->Data().inventory.primary.selected = kDetpack;
    return w;
  }
  // One frame of the weapon with the button pressed (-1: none).
  void Frame(game::DetPack* w, int button) {
    game::PlayerData& d = player_->Data();
    Press(d, button);
    w->UpdateOwned(d, player_->GetOwner(), &player_->Tune());
    w->UpdateSelected(d, player_->GetOwner(), &player_->Tune(), game::GetWeaponData(kDetpack));
  }
  // Throws with nothing in the way (the refire delay is cancelled first).
  void Throw(game::DetPack* w) {
    game::CancelActions(player_->Data(), game::kActionAny);
    Frame(w, game::kButtonAttack);
  }

  game::PlayerBehavior* player_ = nullptr;
  static inline vrk::Vector3 s_velocity;
  // The record's charge class (132) and its muzzle effects (172).
  bool chargeClass_ = true;
  std::vector<std::string> muzzle_;
};

TEST_F(DetPackTest, ALimitOfTwoRefusesAThirdChargeUntilOneOfTheFirstTwoIsGone) {
  console::test::RunOnEe([this] {
    game::DetPack* w = Arm(2);
    ASSERT_NE(w, nullptr);
    game::PlayerData& d = player_->Data();
    Throw(w);
    Throw(w);
    ASSERT_EQ(d.detpacks.size(), 2u);
    EXPECT_EQ(w->effectObjects.size(), 2u);
    EXPECT_EQ(w->clip, 3);
    EXPECT_NEAR(s_velocity.x, 250.0f, 1e-3f) << "thrown along the aim at the sub-record's speed";
    vrk::Creature* first = game::HandleCreature(d.detpacks[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LogOf(first).Count(game::OwnerNotice::kId), 1) << "each charge is told its owner";

    Throw(w);
    EXPECT_EQ(w->clip, 3) << "refused: no round taken";
    EXPECT_EQ(d.detpacks.size(), 2u);
    EXPECT_EQ(game::FirstLiveAction(d), nullptr) << "refused: no refire delay, the actions were cancelled";

    // The detonation tells both charges to go off and empties the player's
    // list, but they still exist: the limit still holds.
    Frame(w, game::kButtonAlternateAttack);
    game::WeaponAction* action = game::CurrentAction(d);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->type, game::kActionDetonate);
    EXPECT_FALSE(action->Allows(game::kActionShot)) << "the detonation refuses every other action";
    d.frameTime = 0.1f;
    action->Update();
    EXPECT_TRUE(d.detpacks.empty());
    EXPECT_EQ(LogOf(first).Count(game::Trigger::kId), 1);
    Throw(w);
    EXPECT_EQ(w->clip, 3) << "both charges still exist";

    delete first;
    Throw(w);
    EXPECT_EQ(w->clip, 2) << "one charge gone: the third goes out";
    EXPECT_EQ(w->effectObjects.size(), 2u);
    EXPECT_EQ(d.detpacks.size(), 1u);
  });
}

TEST_F(DetPackTest, ANegativeLimitNeverRefusesAndDetonatingWithNothingOutStartsNothing) {
  console::test::RunOnEe([this] {
    game::DetPack* w = Arm(-1);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 5; ++i) Throw(w);
    EXPECT_EQ(player_->Data().detpacks.size(), 5u);
    Throw(w);
    EXPECT_EQ(player_->Data().detpacks.size(), 5u) << "the empty clip throws nothing";

    game::DetPack* bare = Arm(2);
    game::CancelActions(player_->Data(), game::kActionAny);
    Frame(bare, game::kButtonAlternateAttack);
    EXPECT_EQ(game::FirstLiveAction(player_->Data()), nullptr) << "no charge out: only the deny sound";
  });
}

TEST_F(DetPackTest, TheModelGetsPoseZeroEveryFrameWithoutChargesAndPoseOneOnceWithThem) {
  console::test::RunOnEe([this] {
    game::DetPack* w = Arm(3);
    ASSERT_NE(w, nullptr);
    game::PlayerData& d = player_->Data();
    d.viewModel = gametest::NewLogged("arms", vrk::Vector4(0, 0, 0, 1));
    gametest::MessageLog& model = LogOf(d.viewModel);
    Frame(w, -1);
    Frame(w, -1);
    ASSERT_EQ(model.tracks.size(), 2u) << "pose 0 on every frame";
    const gametest::LoggedTrack& t = model.tracks[0];
    EXPECT_EQ(t.renderAnim, 7) << "the weapon side's track id";
    EXPECT_EQ(t.mode, 10) << "pose 0's track parameter";
    ASSERT_EQ(t.durations.size(), 2u);
    EXPECT_EQ(std::bit_cast<int32_t>(t.durations[1]), 2000) << "the key words travel as they stand";
    EXPECT_FLOAT_EQ(t.values[1].y, 5.0f);
    EXPECT_FLOAT_EQ(t.values[1].w, 1.0f);
    EXPECT_EQ(w->poseMode, 0);

    Throw(w);
    game::CancelActions(d, game::kActionAny);
    Frame(w, -1);
    Frame(w, -1);
    EXPECT_EQ(w->poseMode, 1);
    EXPECT_EQ(model.tracks.back().mode, 11) << "charges out: pose 1";
    EXPECT_EQ(model.tracks.size(), 4u) << "pose 1 is sent once, not every frame";
    EXPECT_EQ(w->slotLit, 1);

    // A reload with charges out: pose 2.
    game::AppendAction(d, new game::ReloadAction(player_->GetOwner(), &d, &player_->Tune(), 1.0f));
    Frame(w, -1);
    EXPECT_EQ(model.tracks.back().mode, 12);
    game::CancelActions(d, game::kActionAny);

    // Another primary weapon selected: the HUD slot goes back.
    d.inventory.primary.selected = 1;
    Frame(w, -1);
    EXPECT_EQ(w->slotLit, 0);
    delete d.viewModel;
    d.viewModel = nullptr;
  });
}

TEST_F(DetPackTest, ADetonationOfDeadHandlesSendsNoDetonatorPoseOneButItsEndSendsPoseZero) {
  console::test::RunOnEe([this] {
    game::DetPack* w = Arm(3);
    ASSERT_NE(w, nullptr);
    game::PlayerData& d = player_->Data();
    Throw(w);
    delete game::HandleCreature(d.detpacks[0]);
    d.viewModel = gametest::NewLogged("arms", vrk::Vector4(0, 0, 0, 1));
    gametest::MessageLog& model = LogOf(d.viewModel);
    {
      game::DetonateAction action(player_->GetOwner(), &d, &player_->Tune(), game::GetWeaponData(kDetpack));
      game::DetonateAll(action);
      EXPECT_TRUE(d.detpacks.empty());
      EXPECT_TRUE(model.tracks.empty()) << "nothing went off: no detonator pose";
    }
    ASSERT_EQ(model.tracks.size(), 1u);
    EXPECT_EQ(model.tracks[0].renderAnim, 9) << "the detonator's track";
    EXPECT_EQ(model.tracks[0].mode, 10) << "pose 0 at the action's end";

    // With a live charge the detonation sends detonator pose 1.
    Throw(w);
    {
      game::DetonateAction action(player_->GetOwner(), &d, &player_->Tune(), game::GetWeaponData(kDetpack));
      game::DetonateAll(action);
      ASSERT_EQ(model.tracks.back().renderAnim, 9);
      EXPECT_EQ(model.tracks.back().mode, 11);
    }
    delete d.viewModel;
    d.viewModel = nullptr;
  });
}

TEST_F(DetPackTest, ARevivalDeletesTheOldChargesAndLeavesThePlayersListAlone) {
  console::test::RunOnEe([this] {
    game::DetPack* w = Arm(3);
    ASSERT_NE(w, nullptr);
    Throw(w);
    Throw(w);
    w->OnOwnerRevived();
    EXPECT_TRUE(w->effectObjects.empty());
    EXPECT_EQ(player_->Data().detpacks.size(), 2u) << "the revival does not touch the player's list";
    vrk::DeletePendingCreatures();
    w->UpdateOwned(player_->Data(), player_->GetOwner(), &player_->Tune());
    EXPECT_TRUE(player_->Data().detpacks.empty()) << "the charges were deleted";
  });
}

TEST_F(DetPackTest, APackWithoutPosesNeitherPosesNorDetonates) {
  console::test::RunOnEe([this] {
    game::DetPack* w = Arm(3, false);
    ASSERT_NE(w, nullptr);
    game::PlayerData& d = player_->Data();
    d.viewModel = gametest::NewLogged("arms", vrk::Vector4(0, 0, 0, 1));
    Throw(w);
    EXPECT_NEAR(s_velocity.x, 1.0f, 1e-5f) << "without the sub-record a unit velocity";
    game::CancelActions(d, game::kActionAny);
    Frame(w, game::kButtonAlternateAttack);
    EXPECT_EQ(game::FirstLiveAction(d), nullptr) << "the detonation needs the sub-record";
    EXPECT_TRUE(LogOf(d.viewModel).tracks.empty());
    delete d.viewModel;
    d.viewModel = nullptr;
  });
}

// A throw that spawns a charge starts the muzzle effects of the record on
// the first-person model; without a model, or without a charge class (no
// charge thrown), none starts.
struct MuzzleCase {
  bool model, chargeClass;
  int effects;
};

class DetPackMuzzle : public DetPackTest, public ::testing::WithParamInterface<MuzzleCase> {
 protected:
  void SetUp() override {
    DetPackTest::SetUp();
    console::test::RunOnEe([this] { effects_.Create(); });
  }
  void TearDown() override {
    console::test::RunOnEe([this] { effects_.Destroy(); });
    DetPackTest::TearDown();
  }
  gametest::MuzzleFlashEffects effects_;
};

TEST_P(DetPackMuzzle, AThrowThatSpawnsAChargeStartsTheMuzzleEffectsOnTheModel) {
  console::test::RunOnEe([this] {
    ASSERT_TRUE(effects_.Loaded());
    const MuzzleCase c = GetParam();
    muzzle_ = {"muzzle_flash", "muzzle_flash"};
    chargeClass_ = c.chargeClass;
    game::DetPack* w = Arm(-1);
    ASSERT_NE(w, nullptr);
    game::PlayerData& d = player_->Data();
    if (c.model) d.viewModel = gametest::NewLogged("arms", vrk::Vector4(0, 0, 0, 1));
    Throw(w);
    EXPECT_EQ(w->clip, 4) << "thrown";
    EXPECT_EQ(gametest::MuzzleFlashEffects::TakeAttached(), c.effects);
    game::CancelActions(d, game::kActionAny);
    delete d.viewModel;
    d.viewModel = nullptr;
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, DetPackMuzzle,
                         ::testing::Values(MuzzleCase{true, true, 2}, MuzzleCase{false, true, 0},
                                           MuzzleCase{true, false, 0}));

}  // namespace
