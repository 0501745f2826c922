// The player's handling of the world's messages: out of play and back,
// the cut scene's placement and turn, the level hand-over, the contact
// filter beside integer posts on the one id, the may-interact query, the
// keys, the look settings, the HUD's slot highlights, the inventory
// button's tap and the UI data store's values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PlayerFixture.h"
#include "cinematics/CinematicPlayer.h"
#include "collision/WorldSweep.h"
#include "game/core/MissionKeySet.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerStates.h"
#include "ui/UIDataStore.h"
#include "world/creatures/Creature.h"

namespace {

using game::PlayerBehavior;
using game::PlayerData;
using gametest::PlayerTest;
namespace T = game::PlayerTuneOffset;

bool Send(PlayerBehavior* p, uint32_t id, void* payload) {
  return p->GetOwner()->SendMessage(vrk::CreatureMessage(id, 0, payload));
}

// What the HUD was told.
struct HUD : game::PlayerHUDLink {
  void ShowDamageDirection(vrk::Creature*, const vrk::Vector3&) override {}
  void ShowRevivePrompt(const game::RevivePrompt&) override {}
  void SetWeaponSlotState(int32_t slot, bool on) override { slots.push_back(on ? slot : -1 - slot); }
  void ShowMessage(const vrk::Symbol& id) override { messages.push_back(id); }
  std::vector<int32_t> slots;  // slot lit, or -1 - slot turned off
  std::vector<vrk::Symbol> messages;
};

TEST_F(PlayerTest, OutOfPlayAndBackAndTheCutScenesPlacementAndTurn) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* c = p->GetOwner();
    game::WorldPresence presence;
    presence.presence = 1;  // out of the world only: not the player's
    EXPECT_TRUE(game::SendGameMessage(c, presence));
    EXPECT_EQ(p->Data().seated, 0);
    presence.presence = 0;
    EXPECT_TRUE(game::SendGameMessage(c, presence));
    EXPECT_EQ(p->Data().seated, 1);
    EXPECT_TRUE(c->IsOutOfWorld());
    EXPECT_STREQ(p->GetStateName().CStr(), "Idle");
    presence.presence = 2;
    EXPECT_TRUE(game::SendGameMessage(c, presence));
    EXPECT_EQ(p->Data().seated, 0);
    EXPECT_FALSE(c->IsOutOfWorld()) << "back as it was before";

    // The cut scene lets the player go where it stands, facing its yaw.
    vrk::CinematicPlayer::ReleasePayload release;
    release.released = 0;
    release.position = vrk::Vector4(9, 9, 9, 1);
    EXPECT_TRUE(Send(p, vrk::CinematicPlayer::kMessageReleased, &release));
    EXPECT_FLOAT_EQ(c->GetPosition().x, 0.0f) << "not released: nothing moves";
    release.released = 1;
    release.angles = vrk::Vector4(0.3f, 0.2f, 1.25f, 0.0f);
    p->Data().viewPitch = 0.5f;
    EXPECT_TRUE(Send(p, vrk::CinematicPlayer::kMessageReleased, &release));
    EXPECT_FLOAT_EQ(c->GetPosition().x, 9.0f);
    EXPECT_FLOAT_EQ(c->GetOrientation().x, 0.0f) << "level: only the yaw is kept";
    EXPECT_FLOAT_EQ(c->GetOrientation().z, 1.25f);
    EXPECT_EQ(p->Data().viewPitch, 0.0f);
    alignas(16) vrk::Vector4 turn(0.0f, 0.0f, 2.5f, 0.0f);
    EXPECT_TRUE(Send(p, 0x3002D, &turn));
    EXPECT_FLOAT_EQ(c->GetOrientation().z, 2.5f);
  });
}

// A persisting player leaves its place at a hand-over (round 0) for the
// next player; a respawn (round 1) and a player that does not persist
// leave nothing.
TEST_F(PlayerTest, ALevelHandOverPlacesTheNextPersistingPlayerOnce) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition persisting = tools::DefaultPlayerTune();
    persisting.ints[T::kPersistsAcrossLevels] = 1;
    struct Case {
      const tools::PlayerTuneDefinition* tune;
      int32_t round;
      bool placed;
    };
    const tools::PlayerTuneDefinition plain = tools::DefaultPlayerTune();
    for (const Case& k : {Case{&persisting, 0, true}, Case{&persisting, 1, false}, Case{&plain, 0, false}}) {
      SCOPED_TRACE(k.round);
      PlayerBehavior* old = Spawn(vrk::Vector4(40, 50, 60, 1), k.tune);
      int32_t round = k.round;
      EXPECT_FALSE(Send(old, vrk::kMsgSceneResetting, &round)) << "the broadcast goes on to the others";
      delete old->GetOwner();
      PlayerBehavior* next = Spawn(vrk::Vector4(1, 2, 3, 1), k.tune);
      EXPECT_FLOAT_EQ(next->GetOwner()->GetPosition().x, k.placed ? 40.0f : 1.0f);
      delete next->GetOwner();
      PlayerBehavior* third = Spawn(vrk::Vector4(1, 2, 3, 1), k.tune);
      EXPECT_FLOAT_EQ(third->GetOwner()->GetPosition().x, 1.0f) << "the saved place is used once";
      delete third->GetOwner();
    }
  });
}

// 0x30008: two integers are not the player's; an impact low on the body
// sphere is levelled, one higher up or on another sphere is left alone.
TEST_F(PlayerTest, TheContactFilterTakesLowImpactsAndLeavesIntegerPosts) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 100, 1));
    const float radius = p->Tune().F(T::kBodyRadius);
    vrk::IntPost ints;
    ints.value = 3;
    EXPECT_FALSE(Send(p, vrk::kMsgIntPost, &ints));
    struct Case {
      float radius, centreHeight;
      vrk::Vector3 normal;
      bool handled;
    };
    const Case cases[] = {
        {radius, 24.0f, {0.6f, 0.0f, 0.8f}, true},     // the step's edge under the body
        {radius, 24.0f, {0.0f, 0.0f, 1.0f}, false},    // flat ground: nothing to level
        {radius, 24.0f, {0.6f, 0.0f, -0.8f}, false},   // from above: far over a step
        {8.0f, 24.0f, {0.6f, 0.0f, 0.8f}, false},      // the head sphere
    };
    for (const Case& k : cases) {
      vrk::CollisionSummary impact;
      impact.featureKind = vrk::CollisionSummary::kSphere;
      impact.contact.radius = k.radius;
      impact.contact.centre = vrk::Vector3(0.0f, 0.0f, 100.0f + k.centreHeight);
      impact.normal = k.normal;
      vrk::Vector3 reaction(0.0f, 0.0f, 1.0f);
      vrk::IntPost post;
      post.summary = &impact;
      post.reaction = &reaction;
      EXPECT_EQ(Send(p, vrk::kMsgIntPost, &post), k.handled);
      if (!k.handled) continue;
      EXPECT_FLOAT_EQ(reaction.x, 1.0f);
      EXPECT_FLOAT_EQ(reaction.z, 0.0f);
    }
  });
}

TEST_F(PlayerTest, MayInteractOnlyWhenIdleLongEnoughAndFree) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    const float restart = p->Tune().F(T::kIdleRestartTime);
    struct Case {
      float idle;
      uint8_t scoped, warningsOff;
      uint8_t answer;
    };
    for (const Case& k : {Case{0.0f, 0, 0, 0}, Case{restart + 1.0f, 0, 0, 1}, Case{restart + 1.0f, 1, 0, 0},
                          Case{restart + 1.0f, 0, 1, 0}}) {
      d.idleTime = k.idle;
      d.scoped = k.scoped;
      d.warningSoundsOff = k.warningsOff;
      game::MayInteractQuery q;
      EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), q));
      EXPECT_EQ(q.mayInteract, k.answer);
    }
    d.scoped = 0;
  });
}

// Keys enter only when the mission defines them; a new keycode or login
// is shown, a new nanokey is the pickup notice, a second one changes
// nothing.
TEST_F(PlayerTest, KeysFromTheGiveMessagesEnterTheirInventoriesWhenTheMissionDefinesThem) {
  console::test::RunOnEe([this] {
    HUD hud;
    game::SetPlayerHUDLink(&hud);
    MissionKeySet& mission = MissionKeySet::Get();
    mission.Clear();
    mission.nanokeys.Add(vrk::Symbol("red"));
    mission.keycodes.Add(vrk::Symbol("1234"));
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    struct Case {
      uint32_t id;
      const char* key;
      bool held;
    };
    const Case cases[] = {
        {game::GiveKeyItem::kFirstId, "red", true}, {game::GiveKeyItem::kFirstId, "blue", false},
        {game::GiveKeyItem::kSecondId, "1234", true}, {game::GiveKeyItem::kSecondId, "red", false},
        {game::GiveKeyItem::kThirdId, "admin", false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.key);
      game::GiveKeyItem give;
      give.item = vrk::Symbol(k.key);
      EXPECT_TRUE(Send(p, k.id, &give));
      const KeyInventory* inventory = k.id == game::GiveKeyItem::kFirstId    ? static_cast<const KeyInventory*>(&d.nanokeys)
                                      : k.id == game::GiveKeyItem::kSecondId ? static_cast<const KeyInventory*>(&d.keycodes)
                                                                             : static_cast<const KeyInventory*>(&d.logins);
      EXPECT_EQ(inventory->Holds(give.item), k.held);
    }
    EXPECT_EQ(d.pickupNotice[0], 4);
    EXPECT_EQ(hud.messages, std::vector<vrk::Symbol>{vrk::Symbol("acquired_keycode")});
    game::GiveKeyItem again;
    again.item = vrk::Symbol("1234");
    EXPECT_FALSE(game::GiveKeyItemTo(*p, game::GiveKeyItem::kSecondId, again.item)) << "held already";
    EXPECT_EQ(hud.messages.size(), 1u);
    mission.Clear();
    game::SetPlayerHUDLink(nullptr);
  });
}

TEST_F(PlayerTest, TheLookSettingsScaleAndInvertTheLookSticks) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::PlayerInputFrame frame;
    frame.turn = 0.5f;
    frame.pitch = 0.25f;
    frame.walk = 0.5f;
    game::ApplyPlayerInput(p->Data(), p->Tune(), frame, 0.1f, {2.0f, true});
    EXPECT_FLOAT_EQ(p->Data().axisTurn, 1.0f);
    EXPECT_FLOAT_EQ(p->Data().axisPitch, -0.5f);
    EXPECT_FLOAT_EQ(p->Data().axisWalk, 0.5f) << "the move sticks are not look sticks";
    // The settings come from the UI data store: value 6 and float 12.
    UIDataStore::Create();
    EXPECT_EQ(game::ReadLookSettings().sensitivity, 1.0f);
    UIDataStore::Get()->SetValue(game::kInvertLookValue, new UIIntValue(1));
    UIDataStore::Get()->SetFloat(game::kLookSensitivityValue, new UIFloatValue(0.5f));
    EXPECT_TRUE(game::ReadLookSettings().inverted);
    EXPECT_FLOAT_EQ(game::ReadLookSettings().sensitivity, 0.5f);
    UIDataStore::Destroy();
  });
}

// A pickup lights its HUD slot for half a second; another pickup while
// lit keeps it lit and starts the half second again.
TEST_F(PlayerTest, PickupsLightTheirHUDSlotsForHalfASecond) {
  console::test::RunOnEe([this] {
    HUD hud;
    game::SetPlayerHUDLink(&hud);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    hud.slots.clear();
    game::FlashHealthSlot(*p);
    game::FlashAmmoSlot(*p);
    game::UpdateSlotHighlights(*p, 0.3f);
    game::FlashHealthSlot(*p);
    EXPECT_EQ(hud.slots, (std::vector<int32_t>{0, 4})) << "lit once each";
    game::UpdateSlotHighlights(*p, 0.3f);
    EXPECT_EQ(hud.slots, (std::vector<int32_t>{0, 4, -5})) << "ammunition out after its half second";
    game::UpdateSlotHighlights(*p, 0.3f);
    EXPECT_EQ(hud.slots, (std::vector<int32_t>{0, 4, -5, -1}));
    game::SetPlayerHUDLink(nullptr);
  });
}

std::vector<int32_t>* g_switches = nullptr;

// The inventory button tapped switches to the last weapon; held past the
// tune's threshold it does not switch.
TEST_F(PlayerTest, TheInventoryButtonTappedSwitchesHeldItDoesNot) {
  console::test::RunOnEe([this] {
    std::vector<int32_t> switches;
    g_switches = &switches;
    game::WeaponFamilyHooks hooks;
    hooks.quickSwitch = [](PlayerBehavior&, int32_t id) { g_switches->push_back(id); };
    game::SetWeaponFamilyHooks(hooks);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    PlayerData& d = p->Data();
    d.hasInventory = 1;
    d.inventoryHoldArmed = 1;
    d.lastWeaponId = 7;
    d.realFrameTime = 0.1f;
    const float threshold = p->Tune().F(T::kInventoryHoldThreshold);
    auto press = [&](int frames) {
      for (int i = 0; i <= frames; ++i) {
        d.inventoryButtonPressed = i == 0;
        d.inventoryButtonDown = i < frames;
        game::UpdateInventoryButton(*p);
      }
    };
    press(1);
    EXPECT_EQ(switches, std::vector<int32_t>{7});
    press(static_cast<int>(threshold / 0.1f) + 3);
    EXPECT_EQ(switches, std::vector<int32_t>{7}) << "a hold opens the inventory instead";
    game::SetWeaponFamilyHooks(game::WeaponFamilyHooks());
    g_switches = nullptr;
  });
}

// 1005 to 1008 (yaw, pitch, height, the step's distance) and 1112 live
// with the player.
TEST_F(PlayerTest, ThePlayerKeepsItsValuesInTheUIDataStore) {
  console::test::RunOnEe([this] {
    UIDataStore::Create();
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 30, 1));
    UIDataStore* store = UIDataStore::Get();
    for (uint32_t id : {1005u, 1006u, 1007u, 1008u}) {
      ASSERT_NE(store->GetFloat(id), nullptr) << id;
      EXPECT_EQ(store->GetFloat(id)->current, 0.0f);
    }
    ASSERT_NE(store->GetFloat(1112), nullptr);
    EXPECT_EQ(store->GetFloat(1112)->current, 1.0f);
    vrk::Vector4 o = p->GetOwner()->GetOrientation();
    o.z = 3.0f * 3.14159265f / 2.0f;  // three quarters round: -pi/2
    p->GetOwner()->SetOrientation(o);
    Step(p, 0.1f);
    EXPECT_NEAR(store->GetFloat(1005)->current, -3.14159265f / 2.0f, 1e-4f);
    EXPECT_GT(store->GetFloat(1008)->current, 0.0f) << "it fell";
    EXPECT_LT(store->GetFloat(1007)->current, 30.0f);
    delete p->GetOwner();
    for (uint32_t id : {1005u, 1006u, 1007u, 1008u, 1112u}) EXPECT_EQ(store->GetFloat(id), nullptr) << id;
    UIDataStore::Destroy();
  });
}

}  // namespace
