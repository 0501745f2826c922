// The death and pause screen's loadout preview: which weapons, items and
// biomods a spawn loadout puts in the icons' slots (the record's counts and
// the eight and four slot caps), and the preview built from the writer's
// record following the chosen loadout in the data store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/GameTuneRecords.h"
#include "game/core/PlayerLoadout.h"
#include "game/hud/PlayerHUD.h"
#include "mp/MPGame.h"
#include "mp/ui/MPLoadoutGroup.h"
#include "support/EeRunner.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/LoadoutWriter.h"
#include "tools/MPGameWriter.h"
#include "tools/MPScreensWriter.h"
#include "tools/PlayerHUDWriter.h"
#include "tools/WeaponListWriter.h"
#include "ui/HUDElements.h"
#include "ui/UIDataStore.h"

namespace {

using console::test::RunOnEe;
using Slots = MPLoadoutGroup::Slots;

// Weapon and biomod indexes of the loadout's own numbering.
enum : int { kCarbine = 0, kRocket = 1, kSniper = 2, kHerf = 3, kShotgun = 4, kFlechette = 5, kRail = 6,
             kDetpack = 7, kPistol = 8, kMultitool = 9 };
// The ammunition slots of the item keys 2, 7, 102, 103, 104, 106, 108.
enum : int { kKey2 = 0, kKey7 = 4, kKey102 = 6, kKey103 = 7, kKey104 = 8, kKey106 = 10, kKey108 = 11 };

tools::WeaponDefinition Weapon(int32_t id, int32_t ammoType) {
  tools::WeaponDefinition w;
  w.id = id;
  w.ammoType = ammoType;
  return w;
}

class LoadoutGroup : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      LoadoutType::Create();
      // The item keys' weapons: two primaries (one also a loadout weapon)
      // and three items; key 106 has none.
      loader_.held.emplace_back(gametest::ReadNamed(
          "gunammolist_net", tools::WeaponListRecord({Weapon(2, 2), Weapon(7, 7), Weapon(303, 108), Weapon(102, 102),
                                                      Weapon(103, 103), Weapon(104, 104)})));
      GunAmmoList::Load();
    });
  }
  void Clear() override {
    GunAmmoList::Release();
    MPGame::UnloadGameData();
    mpgame_.Reset();
    held_.clear();
    LoadoutType::Destroy();
    stage_.reset();
  }

  const PlayerLoadout* Hold(const std::string& name, const tools::LoadoutDefinition& def) {
    const std::vector<uint8_t> body = tools::LoadoutBody(def);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    held_.emplace_back(LoadoutType::Get()->Read(input, vrk::Symbol(name.c_str())));
    return static_cast<const PlayerLoadout*>(held_.back().Get());
  }

  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
  vrk::RefPtr<vrk::RefObject> mpgame_;
  std::unique_ptr<uitest::WidgetStage> stage_;
};

struct Case {
  const char* what;
  std::vector<int> weapons, ammo, biomods;  // included indexes
  MPLoadoutGroup::Counts counts;
  std::vector<int32_t> shownWeapons, shownBiomods;
};

TEST_F(LoadoutGroup, ALoadoutFillsTheSlotsWithinTheRecordsCounts) {
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Case cases[] = {
      {"every weapon: the first eight in loadout order", all, {}, {}, {8, 4, 4}, {1, 2, 4, 5, 6, 7, 8, 105}, {}},
      {"the primary count caps the primaries", all, {}, {}, {3, 4, 4}, {1, 2, 4}, {}},
      {"a primary given by its item key, once", {kCarbine, kRocket}, {kKey2, kKey108}, {}, {8, 4, 4}, {1, 2, 303}, {}},
      {"primaries before items, items by key", {kPistol}, {kKey103, kKey102, kKey7}, {}, {8, 4, 4},
       {3, 7, 102, 103}, {}},
      {"the item count caps the items", {}, {kKey102, kKey103, kKey104}, {}, {8, 2, 4}, {102, 103}, {}},
      {"items fill only what the primaries leave", all, {kKey102}, {}, {8, 4, 4}, {1, 2, 4, 5, 6, 7, 8, 105}, {}},
      {"seven primaries leave one slot for an item", {0, 1, 2, 3, 4, 5, 6}, {kKey102, kKey103}, {}, {8, 4, 4},
       {1, 2, 4, 5, 6, 7, 8, 102}, {}},
      {"a key without a weapon is skipped", {}, {kKey106, kKey104}, {}, {8, 4, 4}, {104}, {}},
      {"no counts, no slots", all, {kKey102}, {0, 1}, {0, 0, 0}, {}, {}},
      {"bmelectric shows icon 0, bminvis icon 2", {}, {}, {2, 0}, {0, 0, 4}, {}, {2, 0}},
      {"four biomods at most", {}, {}, {0, 1, 2, 3, 4}, {0, 0, 8}, {}, {2, 1, 0, 3}},
      {"the biomod count caps them", {}, {}, {1, 3, 4}, {0, 0, 2}, {}, {1, 3}},
  };
  RunOnEe([&] {
    int n = 0;
    for (const Case& c : cases) {
      tools::LoadoutDefinition def;
      for (int k : c.weapons) def.weapons[k] = {1, 0};
      for (int j : c.ammo) def.ammo[j] = j == kKey104 ? -3 : 20;  // any amount but 0 counts
      for (int b : c.biomods) def.biomods[b] = {1, 2};
      const PlayerLoadout* loadout = Hold("case" + std::to_string(n++), def);
      ASSERT_NE(loadout, nullptr) << c.what;
      Slots slots;
      slots.weapons[7] = 99;  // what a previous loadout left
      slots.biomods[3] = 4;
      MPLoadoutGroup::Fill(*loadout, c.counts, slots);
      std::vector<int32_t> weapons(c.shownWeapons), biomods(c.shownBiomods);
      weapons.resize(MPLoadoutGroup::kWeaponSlots, 0);
      biomods.resize(MPLoadoutGroup::kBiomodSlots, -1);
      EXPECT_EQ(std::vector<int32_t>(slots.weapons, slots.weapons + 8), weapons) << c.what;
      EXPECT_EQ(std::vector<int32_t>(slots.biomods, slots.biomods + 4), biomods) << c.what;
    }
  });
  for (int32_t id : {4, 5, 9, -1}) EXPECT_EQ(MPLoadoutGroup::BiomodIcon(id), -1) << "biomod " << id << " has no icon";
}

// The chosen loadout's entry changes: the next update shows the new
// loadout's icons; a value without a loadout table leaves them.
TEST_F(LoadoutGroup, ThePreviewFollowsTheChosenLoadout) {
  RunOnEe([this] {
    tools::MPGameSource source;
    source.loadoutTables = {"assault", "sniper", "heavy", "scout", "medic", "engineer"};
    mpgame_ = vrk::RefPtr<vrk::RefObject>(gametest::ReadNamed("mpgame", tools::MPGameRecord(source)));
    MPGame::LoadGameData();
    tools::LoadoutDefinition assault, sniper;
    assault.weapons[kCarbine] = {1, 0};
    assault.ammo[kKey102] = 2;
    assault.biomods[1] = {1, 1};
    sniper.weapons[kSniper] = {1, 0};
    sniper.weapons[kPistol] = {1, 0};
    sniper.biomods[4] = {1, 1};
    Hold("assault", assault);
    Hold("sniper", sniper);

    // The player HUD's icon sets and the group's record in the stage's art.
    tools::PlayerHUDDesc hud;
    hud.weaponIcons = {{1, 0}, {3, 1}, {4, 2}};
    hud.itemIcons = {{102, 5}};
    vrk::RefPtr<vrk::TuneData> sets =
        gametest::LoadRecord(tools::PlayerHUDRecordMP(hud, tools::MultiplayerSegmentDesc()));
    stage_ = std::make_unique<uitest::WidgetStage>();
    tools::MPLoadoutGroupDesc desc;
    tools::UIModelItemDesc icon;
    icon.model = "knob";
    desc.primaries = {icon, icon};
    desc.secondaries = {icon};
    desc.biomods = {icon, icon};
    const uint32_t at = stage_->desc.records.Reserve(MPLoadoutGroup::kRecordSize);
    tools::PutMPLoadoutGroup(stage_->desc.records, at, desc);
    const UIRecord record = stage_->Read(at);

    UIDataStore* store = UIDataStore::Get();
    store->SetValue(703, new UIIntValue(0));
    MPLoadoutGroup group(record, sets.Get());
    ASSERT_TRUE(group.Load(stage_->package.Get()));
    ASSERT_EQ(group.GetChildCount(), 5) << "two weapons, one item, two biomods";
    EXPECT_EQ(group.GetCounts().primaries, 2);
    const Slots& slots = group.GetSlots();
    EXPECT_EQ(slots.weapons[0], 1);
    EXPECT_EQ(slots.weapons[1], 102) << "the item follows the lone primary";
    EXPECT_EQ(slots.biomods[0], 1);
    // The weapon icons read the HUD's weapon set, the item icon its item set.
    auto* first = dynamic_cast<HUDWeaponIcon*>(group.GetChild(0));
    auto* item = dynamic_cast<HUDWeaponIcon*>(group.GetChild(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(first->FrameOf(3), 1);
    EXPECT_EQ(first->FrameOf(102), -1);
    EXPECT_EQ(item->FrameOf(102), 5);

    store->GetValue(703)->current = 1;
    EXPECT_EQ(slots.weapons[0], 1) << "nothing moves before the update";
    group.Update(0.1f);
    EXPECT_EQ(group.GetShownLoadout(), 1);
    EXPECT_EQ(slots.weapons[0], 4);
    EXPECT_EQ(slots.weapons[1], 3);
    EXPECT_EQ(slots.weapons[2], 0);
    EXPECT_EQ(slots.biomods[0], 4) << "bmvision";
    EXPECT_EQ(slots.biomods[1], -1);

    store->SetValue(703, new UIIntValue(2));  // "heavy": no such loadout
    group.Update(0.1f);
    EXPECT_EQ(group.GetShownLoadout(), 2);
    EXPECT_EQ(slots.weapons[0], 4) << "the icons stay";
    store->RemoveValue(703);
    group.Update(0.1f);
    EXPECT_EQ(group.GetShownLoadout(), 2) << "no entry, no change";

    // Without the HUD's icon sets, or with the record cut short, no load.
    testing::internal::CaptureStderr();
    MPLoadoutGroup bare(record, nullptr);
    EXPECT_FALSE(bare.Load(stage_->package.Get()));
    tools::MPLoadoutGroupDesc none = desc;
    none.primaries.clear();
    const uint32_t cutAt = stage_->desc.records.Reserve(MPLoadoutGroup::kRecordSize);
    tools::PutMPLoadoutGroup(stage_->desc.records, cutAt, none);
    stage_->desc.records.PutU32(cutAt + 8, 3);  // three primaries behind a null pointer
    MPLoadoutGroup cut(stage_->Read(cutAt), sets.Get());
    EXPECT_FALSE(cut.Load(stage_->package.Get()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no record or no icon sets"), std::string::npos) << err;
    EXPECT_NE(err.find("lies outside its package"), std::string::npos) << err;
  });
}

}  // namespace
