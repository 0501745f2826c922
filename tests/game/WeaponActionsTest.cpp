// The player's weapon actions: what a running action lets start, the busy
// test, cancel and interrupt, the timed reload, the shotgun's round-by-round
// reload, the refire delay's automatic reload and weapon switches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "WeaponFixture.h"
#include "game/player/PlayerHUDLink.h"
#include "game/weapons/WeaponSwitch.h"

namespace {

using game::Weapon;
using game::WeaponAction;

// A player animation that plays what it is asked on every layer; a test
// says when a layer finishes.
class ScriptedAnimation : public game::PlayerAnimationLink {
 public:
  bool HasAnimation(vrk::Creature*) override { return true; }
  bool Play(vrk::Creature* c, const vrk::Symbol& name, int32_t layer) override {
    layers[{c, layer}] = name;
    finished[{c, layer}] = false;
    played.push_back(name.GetText() ? name.GetText() : "");
    return accept;
  }
  vrk::Symbol LayerName(vrk::Creature* c, int32_t layer) override { return layers[{c, layer}]; }
  bool LayerFinished(vrk::Creature* c, int32_t layer) override { return finished[{c, layer}]; }
  void ReturnToIdle(vrk::Creature* c, int32_t layer) override { layers[{c, layer}] = vrk::Symbol(); }

  std::map<std::pair<vrk::Creature*, int32_t>, vrk::Symbol> layers;
  std::map<std::pair<vrk::Creature*, int32_t>, bool> finished;
  std::vector<std::string> played;
  bool accept = true;
};

class WeaponActions : public gametest::WeaponTest {
 protected:
  // A pistol (id 3, clip 8) and a shotgun (id 6, clip 8, two rounds a shot).
  game::PlayerBehavior* Armed() {
    tools::WeaponDefinition shotgun = gametest::ClipWeapon(6, 8);
    shotgun.ammoPerShot = 2;
    LoadWeapons({gametest::ClipWeapon(3, 8), shotgun, gametest::ClipWeapon(9, 1)});
    game::PlayerBehavior* p = SpawnArmed();
    Give(p, 3);
    Give(p, 6);
    p->Data().inventory.primary.selected = 3;
    return p;
  }
  Weapon* Selected(game::PlayerBehavior* p) {
    return dynamic_cast<Weapon*>(game::GetSelectedPrimary(p->Data().inventory));
  }
};

TEST_F(WeaponActions, ARefireBlocksAReloadButNotAThrowOrASwitch) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    game::AppendAction(d, game::QueueRefire(p->GetOwner(), &d, &p->Tune(), 0.5f));
    const std::pair<int32_t, bool> cases[] = {
        {game::kActionReload, true}, {game::kActionShot, true},   {game::kActionCharge, true},
        {game::kActionUseItem, true}, {game::kActionThrow, false}, {game::kActionSwitch, false},
        {game::kActionCarry, false}, {game::kActionZoom, false},
    };
    for (const auto& [type, blocked] : cases) EXPECT_EQ(game::IsActionBlocked(d, type), blocked) << type;
    // The reload request is refused while the delay runs.
    Selected(p)->clip = 2;
    SetReserve(p, 3, 10);
    EXPECT_FALSE(game::RequestReload(*p));
    EXPECT_EQ(d.actions.size(), 1u);
  });
}

TEST_F(WeaponActions, TheBusyTestAndAnEmptyList) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionAny));
    for (int32_t type = 1; type <= 13; ++type) EXPECT_FALSE(game::IsActionBlocked(d, type)) << "an empty list";
    d.weaponBusyTime = 0.25f;
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionAny));
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionReload));
    d.weaponBusyTime = 0.0f;
    d.itemSwitchTime = 1.0f;
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionAny));
    d.itemSwitchTime = 0.0f;
    d.actionBusy = 1;
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionAny));
  });
}

TEST_F(WeaponActions, InterruptMarksDoneWithoutDeletingAndCancelDeletes) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    Selected(p)->clip = 0;
    SetReserve(p, 3, 10);
    ASSERT_TRUE(game::StartReload(p->GetOwner(), d, &p->Tune(), nullptr));
    game::AppendAction(d, game::QueueRefire(p->GetOwner(), &d, &p->Tune(), 0.5f));
    WeaponAction* first = d.actions[0].get();
    game::InterruptActions(d, game::kActionThrow);
    ASSERT_EQ(d.actions.size(), 2u);
    EXPECT_EQ(d.actions[0].get(), first) << "still there";
    EXPECT_TRUE(d.actions[0]->done && d.actions[1]->done);
    EXPECT_EQ(d.reloadRequested, 1) << "a reload cut short by a throw is taken up again";
    EXPECT_EQ(game::FirstLiveAction(d), nullptr);
    EXPECT_EQ(game::CurrentAction(d), nullptr);
    EXPECT_TRUE(d.actions.empty());
    // Cancel deletes at once; a switch reason leaves no reload request.
    d.reloadRequested = 0;
    ASSERT_TRUE(game::StartReload(p->GetOwner(), d, &p->Tune(), nullptr));
    game::CancelActions(d, game::kActionSwitch);
    EXPECT_TRUE(d.actions.empty());
    EXPECT_EQ(d.reloadRequested, 0);
  });
}

TEST_F(WeaponActions, ATimedReloadRefusesShotsAndChargesUntilTheRoundsAreIn) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    SetReserve(p, 3, 5);
    ASSERT_TRUE(game::StartReload(p->GetOwner(), d, &p->Tune(), nullptr));
    WeaponAction* reload = game::CurrentAction(d);
    d.frameTime = 0.4f;
    reload->Update();
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionShot));
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionCharge));
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionSwitch));
    EXPECT_EQ(Selected(p)->clip, 0);
    reload->Update();
    reload->Update();  // 1.2 s of 1 s
    EXPECT_EQ(Selected(p)->clip, 5) << "the whole reserve, less than a clip";
    EXPECT_EQ(Reserve(p, 3), 0);
    EXPECT_EQ(game::CurrentAction(d), nullptr) << "no animation: done once loaded";
  });
}

TEST_F(WeaponActions, StartReloadRefusesWithoutCause) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    Weapon* pistol = Selected(p);
    struct Case {
      const char* what;
      float health;
      int32_t clip, reserve, kind;
      bool starts;
    };
    const Case cases[] = {
        {"empty clip with a reserve", 25, 0, 4, 0, true}, {"dead", 0, 0, 4, 0, false},
        {"full clip", 25, 8, 4, 0, false},                {"no reserve", 25, 0, 0, 0, false},
        {"a kind that needs no reload", 25, 0, 4, 2, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      d.health = c.health;
      pistol->clip = c.clip;
      pistol->kind = c.kind;
      SetReserve(p, 3, c.reserve);
      EXPECT_EQ(game::StartReload(p->GetOwner(), d, &p->Tune(), nullptr), c.starts);
      EXPECT_EQ(d.actions.size(), c.starts ? 1u : 0u);
      game::CancelActions(d, game::kActionAny);
    }
  });
}

TEST_F(WeaponActions, TheShotgunLoadsOneRoundPerCall) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.inventory.primary.selected = 6;
    SetReserve(p, 6, 5);
    for (int32_t round = 1; round <= 5; ++round) {
      EXPECT_TRUE(game::ReloadFromReserve(d.inventory));
      EXPECT_EQ(Selected(p)->clip, round);
      EXPECT_EQ(Reserve(p, 6), 5 - round);
    }
    EXPECT_FALSE(game::ReloadFromReserve(d.inventory)) << "the reserve is empty";
    EXPECT_EQ(Selected(p)->clip, 5);
  });
}

TEST_F(WeaponActions, TheShotgunLoopQueuesACycleForEachRound) {
  console::test::RunOnEe([this] {
    ScriptedAnimation anim;
    game::SetPlayerAnimationLink(&anim);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    vrk::Creature* owner = p->GetOwner();
    d.inventory.primary.selected = 6;
    SetReserve(p, 6, 3);
    ASSERT_TRUE(game::StartReload(owner, d, &p->Tune(), nullptr));
    EXPECT_EQ(game::CurrentAction(d)->type, game::kActionReload);
    // The loop's animation on layer 1 finishes once per cycle.
    int cycles = 0;
    while (WeaponAction* loop = game::CurrentAction(d)) {
      ASSERT_LT(++cycles, 20);
      anim.layers[{owner, 1}] = vrk::Symbol("reload_loop::fpweapon");
      anim.finished[{owner, 1}] = true;
      const int32_t before = Selected(p)->clip;
      loop->Update();
      EXPECT_EQ(Selected(p)->clip, std::min(before + 1, 3)) << "cycle " << cycles;
      if (!loop->done) loop->done = 1;  // its successor takes over
    }
    EXPECT_EQ(Selected(p)->clip, 3);
    EXPECT_EQ(Reserve(p, 6), 0);
  });
}

TEST_F(WeaponActions, FiringDuringTheShotgunLoopDependsOnTheTrigger) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.inventory.primary.selected = 6;
    game::AppendAction(d, new game::ReloadLoopAction(p->GetOwner(), &d, &p->Tune()));
    Selected(p)->clip = 1;  // a shot costs 2
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionShot)) << "not held: a whole shot's cost";
    d.buttonDown[game::kButtonAttack] = 1;
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionShot)) << "held: one round will do";
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionThrow));
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionCharge));
  });
}

TEST_F(WeaponActions, AnEmptiedClipReloadsOnceTheRefireDelayHasPassed) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    Weapon* pistol = Selected(p);
    pistol->clip = 1;
    SetReserve(p, 3, 20);
    pistol->Fire(d, p->GetOwner(), &p->Tune(), game::GetWeaponData(3));
    EXPECT_EQ(pistol->clip, 0);
    ASSERT_EQ(game::CurrentAction(d)->type, game::kActionShot);
    d.frameTime = 0.3f;
    game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(d.actions.size(), 1u) << "the delay runs";
    game::UpdatePlayerWeapons(*p);  // the delay ends: the reload is queued
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0]->type, game::kActionReload);
    for (int frame = 0; frame < 3; ++frame) game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(pistol->clip, 0) << "0.9 s of the 1 s reload";
    game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(pistol->clip, 8);
    EXPECT_EQ(Reserve(p, 3), 12);
  });
}

TEST_F(WeaponActions, ASwitchWithoutAnimationCompletesAtOnce) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    game::AppendAction(d, new game::SwitchOutAction(p->GetOwner(), &d, &p->Tune(), 6));
    game::AppendAction(d, new game::SwitchInAction(p->GetOwner(), &d, &p->Tune(), 6));
    EXPECT_EQ(game::CurrentAction(d)->PendingWeaponId(), 6);
    EXPECT_EQ(d.pendingPrimaryId, 6);
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionShot));
    EXPECT_FALSE(game::IsActionBlocked(d, game::kActionSwitch));
    game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(d.inventory.primary.selected, 6);
    game::UpdatePlayerWeapons(*p);  // the switch-in is refused without animation
    EXPECT_EQ(game::CurrentAction(d), nullptr);
  });
}

TEST_F(WeaponActions, AnEmptyIcePickSwitchesInReadyToUse) {
  console::test::RunOnEe([this] {
    ScriptedAnimation anim;
    game::SetPlayerAnimationLink(&anim);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    Give(p, 9);
    for (int32_t clip : {0, 1}) {
      anim.played.clear();
      game::FindWeapon(d.inventory.primary, 9)->clip = clip;
      game::AppendAction(d, new game::SwitchInAction(p->GetOwner(), &d, &p->Tune(), 9));
      game::WeaponAction* in = game::CurrentAction(d);
      in->Update();
      ASSERT_FALSE(anim.played.empty());
      EXPECT_EQ(anim.played.front(), clip == 0 ? "shoot_prep" : "switch_in");
      EXPECT_FALSE(in->done);
      anim.finished[{p->GetOwner(), 1}] = true;
      in->Update();
      EXPECT_TRUE(in->done);
      game::CurrentAction(d);
    }
    // A layer sent back to idle before it finished leaves nothing to wait
    // for: the switch ends instead of holding every other action off.
    game::AppendAction(d, new game::SwitchInAction(p->GetOwner(), &d, &p->Tune(), 9));
    game::WeaponAction* in = game::CurrentAction(d);
    in->Update();
    anim.ReturnToIdle(p->GetOwner(), 1);
    in->Update();
    EXPECT_TRUE(in->done);
  });
}

TEST_F(WeaponActions, TheFrameDriverSelectsGivesOnDemandZoomsAndReloads) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition scoped = gametest::ClipWeapon(1, 4);
    scoped.ints[game::WeaponRecordOffset::kHasZoom] = 1;
    scoped.zoomLevels = {{{0.8f, 0, 0, 100}}, {{0.4f, 0, 0, 200}}};
    tools::WeaponDefinition onDemand = gametest::ClipWeapon(102, 0);
    onDemand.ints[game::WeaponRecordOffset::kKind] = 1;
    LoadWeapons({scoped, onDemand});
    game::PlayerBehavior* p = SpawnArmed();
    game::PlayerData& d = p->Data();
    Give(p, 1);
    d.inventory.items.selected = 102;  // selected but not owned
    SetReserve(p, 1, 10);
    d.reloadRequested = 1;
    game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(d.inventory.primary.selected, 1) << "the first weapon of the list";
    EXPECT_NE(game::FindWeapon(d.inventory.items, 102), nullptr) << "given on demand";
    ASSERT_NE(game::CurrentAction(d), nullptr);
    EXPECT_EQ(game::CurrentAction(d)->type, game::kActionReload) << "an empty clip reloads by itself";
    EXPECT_EQ(d.reloadRequested, 0);
    // The scope button steps 1, 2, then back to 0.
    for (int32_t want : {1, 2, 0}) {
      d.buttonPressed[game::kButtonScopeZoom] = 1;
      game::UpdatePlayerWeapons(*p);
      EXPECT_EQ(d.zoomLevel, want);
    }
  });
}

TEST_F(WeaponActions, ThePlayersEndOfTickRunsTheWeapons) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 12)});
    game::PlayerBehavior* p = SpawnArmed();
    Give(p, 3);
    SetReserve(p, 3, 20);
    for (int frame = 0; frame < 40; ++frame) Step(p, 1.0f / 30.0f);
    EXPECT_EQ(Selected(p)->clip, 12) << "selected and reloaded over a little more than a second";
    EXPECT_EQ(Reserve(p, 3), 8);
    // A dead player's weapons rest.
    Selected(p)->clip = 0;
    p->Data().health = 0.0f;
    game::CancelActions(p->Data(), game::kActionAny);
    Step(p, 1.0f / 30.0f);
    EXPECT_TRUE(p->Data().actions.empty());
  });
}

TEST_F(WeaponActions, ANewSwitchCutsTheRunningOneShortAndAReloadRequestReplacesActions) {
  console::test::RunOnEe([this] {
    ScriptedAnimation anim;
    game::SetPlayerAnimationLink(&anim);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    game::SwitchPrimary(*p, 6);
    game::CurrentAction(d)->Update();
    EXPECT_EQ(d.inventory.primary.selected, 3) << "the switch-out animation still runs";
    game::SwitchPrimary(*p, 3);
    EXPECT_EQ(d.inventory.primary.selected, 6) << "the first switch completed when cut short";
    EXPECT_EQ(game::CurrentAction(d)->PendingWeaponId(), 3);
    // A reload request cancels the switch and starts the reload.
    game::CancelActions(d, game::kActionAny);
    d.inventory.primary.selected = 3;
    SetReserve(p, 3, 4);
    game::AppendAction(d, new game::UseItemAction(p->GetOwner(), &d, &p->Tune(), 1.0f));
    EXPECT_FALSE(game::RequestReload(*p)) << "an item use refuses everything";
    game::CancelActions(d, game::kActionAny);
    EXPECT_TRUE(game::RequestReload(*p));
    EXPECT_EQ(game::CurrentAction(d)->type, game::kActionReload);
    EXPECT_NE(std::find(anim.played.begin(), anim.played.end(), "reload"), anim.played.end());
  });
}

}  // namespace

namespace {

// A HUD link that keeps the messages it is given.
class MessageHUD : public game::PlayerHUDLink {
 public:
  void ShowDamageDirection(vrk::Creature*, const vrk::Vector3&) override {}
  void ShowRevivePrompt(const game::RevivePrompt&) override {}
  void SetWeaponSlotState(int32_t, bool) override {}
  void ShowMessage(const vrk::Symbol& id) override { messages.push_back(id.GetText()); }
  std::vector<std::string> messages;
};

TEST_F(WeaponActions, TheHUDSaysReloadingOnceWhenTheReloadStarts) {
  console::test::RunOnEe([this] {
    MessageHUD hud;
    game::SetPlayerHUDLink(&hud);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    SetReserve(p, 3, 5);
    ASSERT_TRUE(game::StartReload(p->GetOwner(), d, &p->Tune(), nullptr));
    WeaponAction* reload = game::CurrentAction(d);
    d.frameTime = 0.4f;
    reload->Update();
    reload->Update();
    game::SetPlayerHUDLink(nullptr);
    EXPECT_EQ(hud.messages, std::vector<std::string>{"player_reloading"});
  });
}

}  // namespace
