// The player's inventory: giving weapons and ammunition, the cycle order,
// the reload tests and the pickup messages with their announcements.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerHUDLink.h"

namespace {

using game::PlayerBehavior;

// A listener that keeps the pickup cues the player broadcasts.
class CueListener : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("cues"); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::PickupAnnouncementCue::kId) return false;
    Cues().push_back(m.Payload<game::PickupAnnouncementCue>()->cue);
    return true;
  }
  static std::vector<int32_t>& Cues() {
    static std::vector<int32_t> cues;
    return cues;
  }
};

class PlayerInventory : public gametest::WeaponTest {
 protected:
  PlayerBehavior* Stocked() {
    tools::WeaponDefinition onDemand = gametest::ClipWeapon(5, 4);
    onDemand.ints[game::WeaponRecordOffset::kKind] = 1;
    LoadWeapons({gametest::ClipWeapon(1, 30), gametest::ClipWeapon(6, 8), gametest::ClipWeapon(3, 12), onDemand,
                 gametest::ClipWeapon(102, 0)});
    PlayerBehavior* p = SpawnArmed();
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("listener");
    setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new CueListener; };
    new vrk::Creature(setup);
    CueListener::Cues().clear();
    return p;
  }
  template <class M>
  static M Send(PlayerBehavior* p, M m) {
    p->GetOwner()->SendMessage(vrk::CreatureMessage(M::kId, M::kMode, &m));
    return m;
  }
};

TEST_F(PlayerInventory, GivingAWeaponTwiceReturnsTheFirstAndAnnouncesOnce) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Stocked();
    game::WeaponList& list = p->Data().inventory.primary;
    game::InventoryWeapon* first = game::GiveWeapon(*p, list, 6, true, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(game::GiveWeapon(*p, list, 6, true, true), first);
    EXPECT_EQ(list.weapons.size(), 1u);
    EXPECT_EQ(CueListener::Cues(), (std::vector<int32_t>{27}));
    EXPECT_EQ(p->Data().hasInventory, 1);
    EXPECT_EQ(game::GiveWeapon(*p, list, 7, true, true), nullptr) << "no record";
  });
}

TEST_F(PlayerInventory, NextInCycleFollowsTheFixedOrder) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Stocked();
    game::PlayerInventory& inv = p->Data().inventory;
    game::GiveWeapon(*p, inv.primary, 6, false, true);
    inv.primary.selected = 6;
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, false, false), 0) << "only the selected weapon";
    inv.primary.selected = 0;
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, false, false), 6);
    for (int32_t id : {1, 3}) game::GiveWeapon(*p, inv.primary, id, false, true);
    inv.primary.selected = 6;
    // The cycle is 1, 7, 6, 4, 8, 2, 105, 9, 303, 5, 3, 301.
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, false, true), 3);
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, true, true), 1);
    // The on-demand weapon 5 is selectable only with ammunition.
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, false, false), 3);
    game::GiveWeapon(*p, inv.primary, 5, false, true);
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, false, false), 3) << "owned, but no ammunition";
    game::AddAmmo(inv, 5, 2, false, false);
    EXPECT_EQ(game::NextInCycle(inv, inv.primary, false, false, false), 5);
    inv.primary.selected = 0;
    game::SelectInitialWeapons(*p);
    EXPECT_EQ(inv.primary.selected, 1);
  });
}

TEST_F(PlayerInventory, AmmunitionStaysWithinItsMaximumAndCountsByMode) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Stocked();
    game::PlayerInventory& inv = p->Data().inventory;
    EXPECT_TRUE(game::AddAmmo(inv, 1, 700, false, false));
    EXPECT_EQ(game::FindAmmoEntry(inv, 1)->current, game::kDefaultAmmoMaximum);
    EXPECT_FALSE(game::AddAmmo(inv, 1, 5, false, false)) << "full";
    EXPECT_TRUE(game::AddAmmo(inv, 1, -1000, false, false));
    EXPECT_EQ(game::FindAmmoEntry(inv, 1)->current, 0) << "never below 0";
    game::AddAmmo(inv, 1, 40, false, false);
    game::GiveWeapon(*p, inv.primary, 1, false, true)->clip = 7;
    inv.primary.selected = 1;
    EXPECT_EQ(game::GetAmmoCount(inv, 1, 0), 47);
    EXPECT_EQ(game::GetAmmoCount(inv, 0, 1), 7);
    EXPECT_EQ(game::GetAmmoCount(inv, 1, 2), 40);
    EXPECT_TRUE(game::CanReload(inv, game::kReloadClipNotFull));
    EXPECT_FALSE(game::CanReload(inv, game::kReloadClipEmpty));
    inv.reloadLock = 1;
    EXPECT_FALSE(game::CanReload(inv, game::kReloadClipNotFull));
    inv.reloadLock = 0;
    EXPECT_TRUE(game::ReloadFromReserve(inv));
    EXPECT_EQ(game::GetAmmoCount(inv, 1, 1), 30);
    EXPECT_EQ(game::GetAmmoCount(inv, 1, 2), 17);
  });
}

TEST_F(PlayerInventory, PickupMessagesGiveWeaponsAmmunitionAndHealth) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Stocked();
    game::PlayerData& d = p->Data();
    // A new weapon comes with a full clip and is switched to.
    struct game::GiveWeapon give;
    give.weaponId = 6;
    give.announce = 1;
    give = Send(p, give);
    EXPECT_EQ(give.taken, 1);
    game::InventoryWeapon* shotgun = game::FindWeapon(d.inventory.primary, 6);
    ASSERT_NE(shotgun, nullptr);
    EXPECT_EQ(shotgun->clip, 8);
    EXPECT_EQ(d.pickupNotice[0], 2);
    EXPECT_EQ(game::CurrentAction(d)->PendingWeaponId(), 6);
    // Again: its pickup ammunition.
    give = Send(p, give);
    EXPECT_EQ(give.taken, 1);
    EXPECT_EQ(game::FindAmmoEntry(d.inventory, 6)->current, 8);
    EXPECT_EQ(d.pickupNotice[0], 1);
    // Ammunition announces its cue once it is marked seen.
    game::GiveAmmunition ammo;
    ammo.ammunitionType = 3;
    ammo.amount = 5;
    ammo.announce = 1;
    ammo.markSeen = 1;
    EXPECT_EQ(Send(p, ammo).taken, 1);
    EXPECT_EQ(Send(p, ammo).taken, 1);
    EXPECT_EQ(CueListener::Cues(), (std::vector<int32_t>{27, 2}));
    // Health: a negative amount hurts at full health, never below 0.
    d.maxHealthStat = {0, 25, 5, 1};
    d.health = 25;
    game::Heal heal;
    heal.amount = 10;
    EXPECT_EQ(Send(p, heal).healed, 0) << "full";
    heal.amount = -30;
    EXPECT_EQ(Send(p, heal).healed, 1);
    EXPECT_EQ(d.health, 0.0f);
    // Pickups while dead change nothing.
    EXPECT_EQ(Send(p, ammo).taken, 0);
  });
}

// Notes the upgrade flashes the player asks of its HUD.
class FlashHUD : public game::PlayerHUDLink {
 public:
  void ShowDamageDirection(vrk::Creature*, const vrk::Vector3&) override {}
  void ShowRevivePrompt(const game::RevivePrompt&) override {}
  void SetWeaponSlotState(int32_t, bool) override {}
  void ShowMessage(const vrk::Symbol&) override {}
  void FlashUpgrade(bool health) override { flashes.push_back(health); }
  std::vector<bool> flashes;
};

// Each upgrade raises its stat once, cues the first time and flashes the
// HUD (health true, bio-energy false); one at the top level is refused
// without a cue or a flash.
TEST_F(PlayerInventory, UpgradesFlashTheHUDAndOneAtTheTopLevelIsRefusedWithoutACue) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Stocked();
    game::PlayerData& d = p->Data();
    d.maxHealthStat = {0, 25, 5, 1};
    d.biomods.energyMax = {0, 50, 10, 1};
    FlashHUD hud;
    game::SetPlayerHUDLink(&hud);
    struct Case {
      int32_t kind;
      const game::UpgradableStat* stat;
      const float* value;
      float raised;
    };
    const Case cases[] = {{4, &d.maxHealthStat, &d.health, 30.0f}, {5, &d.biomods.energyMax, &d.biomods.energy, 60.0f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      game::PickupByKind up;
      up.kind = c.kind;
      up.announce = 1;
      up.markSeen = 1;
      EXPECT_EQ(Send(p, up).taken, 1);
      EXPECT_EQ(*c.value, c.raised);
      EXPECT_EQ(Send(p, up).taken, 0) << "at the top level";
      EXPECT_EQ(c.stat->level, 1.0f);
    }
    EXPECT_EQ(CueListener::Cues(), (std::vector<int32_t>{47, 48}));
    EXPECT_EQ(hud.flashes, (std::vector<bool>{true, false})) << "one flash per upgrade taken: health, bio-energy";
    game::SetPlayerHUDLink(nullptr);
  });
}

TEST_F(PlayerInventory, AnEmptyOnDemandDetonationPackIsSelectableWhileAChargeLies) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition pack = gametest::ClipWeapon(105, 0);
    pack.ints[game::WeaponRecordOffset::kKind] = 1;
    LoadWeapons({pack, gametest::ClipWeapon(303, 0)});
    PlayerBehavior* p = SpawnArmed();
    game::PlayerInventory& inv = p->Data().inventory;
    game::GiveWeapon(*p, inv.primary, 105, false, true);
    EXPECT_FALSE(game::IsSelectable(inv, inv.primary, 105, false));
    EXPECT_TRUE(game::IsSelectable(inv, inv.primary, 105, true));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("charge");
    auto* charge = new vrk::Creature(setup);
    p->Data().detpacks.push_back(game::CountedHandle(charge));
    EXPECT_TRUE(game::IsSelectable(inv, inv.primary, 105, false));
    EXPECT_FALSE(game::IsSelectable(inv, inv.primary, 303, false)) << "not owned";
  });
}

}  // namespace
