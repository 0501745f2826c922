// Loadouts: the "loadout" chunks as the resource type reads them, and the
// player spawning with the loadout its tune names.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "game/core/PlayerLoadout.h"
#include "tools/LoadoutWriter.h"

namespace {

using game::PlayerBehavior;

class Loadouts : public gametest::WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    console::test::RunOnEe([] { LoadoutType::Create(); });
  }
  void Clear() override {
    held_.clear();
    LoadoutType::Destroy();
    WeaponTest::Clear();
  }
  static vrk::RefObject* Read(const char* name, const std::vector<uint8_t>& body) {
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    return LoadoutType::Get()->Read(input, vrk::Symbol(name));
  }
  PlayerLoadout* Hold(const char* name, const tools::LoadoutDefinition& def) {
    held_.emplace_back(Read(name, tools::LoadoutBody(def)));
    return static_cast<PlayerLoadout*>(held_.back().Get());
  }
  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
};

// Flag bytes are stored as 0 or 1, a biomod's level as read; the first
// definition of a name wins; a cut body is refused; a released loadout is
// no longer found.
TEST_F(Loadouts, ChunksAreReadOnceByName) {
  console::test::RunOnEe([this] {
    tools::LoadoutDefinition def;
    def.biomods[2] = {7, 3};
    def.weapons[8] = {1, 5};
    def.ammo[1] = 40;
    def.ammo[11] = -2;
    def.minUpgradeLevels = {2, 1};
    PlayerLoadout* first = Hold("starter", def);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->biomods[2].enabled, 1);
    EXPECT_EQ(first->biomods[2].level, 3);
    EXPECT_EQ(first->biomods[0].enabled, 0);
    EXPECT_EQ(first->weapons[8].enabled, 1);
    EXPECT_EQ(first->weapons[8].level, 1) << "the spare byte is stored as a flag";
    EXPECT_EQ(first->ammo[1], 40);
    EXPECT_EQ(first->ammo[11], -2);
    EXPECT_EQ(first->minUpgradeLevels[0], 2u);
    EXPECT_EQ(first->minUpgradeLevels[1], 1u);
    tools::LoadoutDefinition other;
    other.ammo[1] = 99;
    EXPECT_EQ(Hold("starter", other), first);
    EXPECT_EQ(first->ammo[1], 40) << "the second chunk's body is not applied";
    std::vector<uint8_t> cut = tools::LoadoutBody(def);
    cut.resize(87);
    EXPECT_EQ(Read("cut", cut), nullptr);
    EXPECT_EQ(FindLoadout(vrk::Symbol("cut")), nullptr);
    EXPECT_EQ(FindLoadout(vrk::Symbol("starter")), first);
    held_.clear();
    EXPECT_EQ(FindLoadout(vrk::Symbol("starter")), nullptr);
  });
}

// The tune's loadout gives its weapons with full clips (nothing is selected
// yet when it is applied) and marked seen, its ammunition, and the health
// level raised; then a weapon is selected. A name not loaded gives nothing.
TEST_F(Loadouts, APlayerSpawnsWithItsTunesLoadout) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 12), gametest::ClipWeapon(6, 8)});
    tools::LoadoutDefinition def;
    def.weapons[8] = {1, 0};  // the pistol (3)
    def.weapons[4] = {1, 0};  // the shotgun (6)
    def.ammo[1] = 30;         // type 3
    def.ammo[3] = 10;         // type 6
    def.minUpgradeLevels = {2, 1};
    def.biomods[1] = {1, 3};  // slot 1: the force field (type 1) at level 3
    def.biomods[4] = {1, 0};  // slot 4: vision (type 8)
    Hold("starter", def);
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.names[0x2E4] = "starter";
    struct Case {
      const char* name;
      bool armed;
    };
    for (const Case& c : {Case{"starter", true}, Case{"missing", false}}) {
      SCOPED_TRACE(c.name);
      tune.names[0x2E4] = c.name;
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
      game::PlayerInventory& inv = p->Data().inventory;
      const game::PlayerBiomods& biomods = p->Data().biomods;
      if (!c.armed) {
        EXPECT_TRUE(inv.primary.weapons.empty());
        EXPECT_TRUE(inv.ammo.empty());
        EXPECT_TRUE(biomods.owned.empty());
        continue;
      }
      // The biomods of the loadout, the first of the cycle order selected,
      // the bio-energy raised a level and full.
      ASSERT_EQ(biomods.owned.size(), 2u);
      EXPECT_EQ(biomods.Find(1)->level, 3);
      EXPECT_NE(biomods.Find(8), nullptr);
      EXPECT_EQ(biomods.owned[biomods.selected]->type, 1);
      EXPECT_EQ(biomods.energyMax.level, 1.0f);
      EXPECT_EQ(biomods.energy, 125.0f);
      ASSERT_EQ(inv.primary.weapons.size(), 2u);
      EXPECT_NE(inv.primary.selected, 0) << "a weapon is selected at spawn";
      for (const auto& w : inv.primary.weapons) {
        EXPECT_EQ(w->clip, w->clipSize) << w->id;
        EXPECT_EQ(w->announced, 1) << "marked seen";
      }
      EXPECT_EQ(Reserve(p, 3), 30);
      EXPECT_EQ(Reserve(p, 6), 10);
      EXPECT_EQ(game::FindAmmoEntry(inv, 3)->seen, 1);
      EXPECT_EQ(p->Data().maxHealthStat.level, 2.0f);
    }
  });
}

}  // namespace
