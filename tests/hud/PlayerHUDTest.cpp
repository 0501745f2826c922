// The player HUD: its segments built from the segment description, and
// every operation with and without a successful Init (a missing or failing
// segment leaves the HUD doing nothing, as before Init).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/hud/PlayerHUD.h"
#include "game/scripting/GameScriptTypes.h"
#include "game/scripting/ValueScriptNatives.h"
#include "support/EngineBlock.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SpreadBomb.h"
#include "game/objects/UsePrompt.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerHUDLink.h"
#include "tools/GameTuneWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "support/EeRunner.h"
#include "support/ResourceRead.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIFixtures.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/PlayerHUDWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIPackage.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"
#include "world/scripts/ScriptObjects.h"
#include "script/ScriptClass.h"
#include "foundation/GarbageCollector.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

using console::test::RunOnEe;
using game::PlayerHUD;

const vrk::Vector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const vrk::Vector4 kYellow(1.0f, 0.9f, 0.3f, 1.0f);
const vrk::Vector4 kRed(1.0f, 0.0f, 0.0f, 1.0f);

tools::UIModelItemDesc Knob(const std::string& name = "knob") {
  tools::UIModelItemDesc item;
  item.model = name;
  item.colourable = 1;
  return item;
}

// Every segment with its elements, all drawn with the stage's knob; the
// decoration holds two biomod dividers and a third piece.
tools::PlayerHUDDesc Description() {
  tools::PlayerHUDDesc hud = tools::SamplePlayerHUD("ui/playerhud");
  hud.status.health->bar = hud.status.bioEnergy->bar = Knob();
  hud.status.damageDirection = hud.status.bombWarning = hud.status.marker = hud.status.upgrade = Knob();
  hud.status.healthUpgradeColour = {1.0f, 0.0f, 0.0f, 1.0f};
  hud.status.bioUpgradeColour = {0.0f, 1.0f, 0.0f, 1.0f};
  hud.status.healthUpgradeSound = "upgrade_health";
  for (auto& slot : hud.panel.slots->slots) slot = Knob();
  hud.panel.slots->normal = {0.3f, 0.5f, 1.0f, 1.0f};
  hud.panel.slots->highlight = {1.0f, 1.0f, 1.0f, 1.0f};
  hud.panel.reticle->pieces.models = {Knob()};
  hud.panel.decoration->models = {Knob("hud_divider_biomod"), Knob("knob"), Knob("hud_divider_biomod")};
  hud.panel.clip->name = hud.panel.reserve->name = "knob";
  return hud;
}

// A sixth segment of the test's own: notes the announcements it gets.
class NotingSegment : public HUDSegment {
 public:
  explicit NotingSegment(const UIRecord& record) : HUDSegment(record) {}
  void ShowAnnouncement(const vrk::WString& text, int32_t colour, float seconds) override {
    heard.push_back({text.Length(), colour, seconds});
  }
  struct Heard {
    int32_t length, colour;
    float seconds;
  };
  static std::vector<Heard> heard;
};
std::vector<NotingSegment::Heard> NotingSegment::heard;

HUDSegment* MakeNoting(const UIRecord& record) { return new NotingSegment(record); }

class PlayerHUDTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      stage_ = std::make_unique<uitest::WidgetStage>();
      UIPackageType::Create();
      stage_->desc.locators.push_back({"hud_divider_biomod", 0, {}, {10.0f, 0.0f, 0.0f}});
      package_ = ReadArt(stage_->desc);
      hudTable_ = uitest::ReadStringTable("ui/hud", {{"player_reloading", "RELOADING"},
                                                     {"objectives_updated", "OBJECTIVES UPDATED"},
                                                     {"objective_completed", "OBJECTIVE COMPLETED"},
                                                     {"mp_use_capture_point", "CAPTURE POINT"}});
      itemTable_ = uitest::ReadStringTable("ui/hud_inventory", {{"medkit", "MEDKIT"}});
    });
  }
  void Clear() override {
    PlayerHUD::Destroy();
    PlayerHUD::SetMultiplayerSegmentFactory(nullptr);
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    record_.Reset();
    records_.clear();
    tune_.Reset();
    package_.Reset();
    hudTable_.Reset();
    itemTable_.Reset();
    UIPackageType::Destroy();
    stage_.reset();
  }

  static vrk::RefPtr<vrk::RefObject> ReadArt(const tools::UIPackageDesc& desc) {
    std::vector<std::string> locals;
    const std::vector<uint8_t> body = tools::UIPackageBody(desc, locals);
    return vrk::RefPtr<vrk::RefObject>(testsupport::ReadThrough(*UIPackageType::Get(), body, locals, "ui/playerhud"));
  }

  bool Init(const tools::PlayerHUDDesc& desc, bool multiplayer = false) {
    tools::MultiplayerSegmentDesc mp;
    mp.art = "ui/playerhud";
    record_ = uitest::ReadTuneRecord(multiplayer ? tools::PlayerHUDRecordMP(desc, mp) : tools::PlayerHUDRecord(desc));
    return PlayerHUD::Instance().Init(record_.Get(), multiplayer);
  }

  static vrk::Creature* Make(const char* name, const vrk::Vector4& at = {0, 0, 0, 1}) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    return new vrk::Creature(setup);
  }

  std::unique_ptr<uitest::WidgetStage> stage_;
  vrk::RefPtr<vrk::TuneData> tune_;
  vrk::RefPtr<vrk::RefObject> package_, hudTable_, itemTable_;
  vrk::RefPtr<vrk::TuneData> record_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(PlayerHUDTest, InitBuildsTheFiveSegmentsInOrderAllHiddenAndTheSixthFromTheMultiplayerRecord) {
  RunOnEe([this] {
    ASSERT_TRUE(package_);
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    ASSERT_EQ(hud.GetSegmentCount(), 5);
    EXPECT_NE(dynamic_cast<game::PlayerStatusSegment*>(hud.GetSegment(0)), nullptr);
    EXPECT_NE(dynamic_cast<game::WeaponPanelSegment*>(hud.GetSegment(1)), nullptr);
    EXPECT_NE(dynamic_cast<game::MessageSegment*>(hud.GetSegment(2)), nullptr);
    EXPECT_NE(dynamic_cast<game::ItemDescriptionSegment*>(hud.GetSegment(3)), nullptr);
    EXPECT_NE(dynamic_cast<game::VehiclePanelSegment*>(hud.GetSegment(4)), nullptr);
    for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(hud.GetSegment(i)->IsHidden()) << i;
    EXPECT_EQ(hud.GetSegment(5), nullptr);

    PlayerHUD::SetMultiplayerSegmentFactory(&MakeNoting);
    ASSERT_TRUE(Init(Description(), true));
    ASSERT_EQ(hud.GetSegmentCount(), 6);
    auto* sixth = dynamic_cast<NotingSegment*>(hud.GetSegment(5));
    ASSERT_NE(sixth, nullptr);
    EXPECT_TRUE(sixth->IsHidden());
    EXPECT_EQ(sixth->GetRecord().GetOffset(), PlayerHUD::kMultiplayerRecordAt);
    const char* art = nullptr;
    EXPECT_TRUE(sixth->GetRecord().String(0, art));
    EXPECT_STREQ(art, "ui/playerhud");
    NotingSegment::heard.clear();
    hud.ShowAnnouncement(vrk::WString("GO", 2), 1, 2.5f);
    ASSERT_EQ(NotingSegment::heard.size(), 1u);
    // The HUD manager's announcements reach it once the HUD is installed.
    HUDManager::Get()->ShowMessage(vrk::WString("WIN", 3), 0, 0.0f);
    EXPECT_EQ(NotingSegment::heard.size(), 1u);
    hud.Install();
    HUDManager::Get()->ShowMessage(vrk::WString("WIN", 3), 0, 0.0f);
    ASSERT_EQ(NotingSegment::heard.size(), 2u);
    EXPECT_EQ(NotingSegment::heard[1].length, 3);
    EXPECT_EQ(NotingSegment::heard[0].colour, 1);
    EXPECT_EQ(NotingSegment::heard[0].seconds, 2.5f);
  });
}

TEST_F(PlayerHUDTest, ASegmentThatIsMissingOrFailsLeavesEveryOperationDoingNothing) {
  RunOnEe([this] {
    struct Case {
      const char* what;
      void (*spoil)(tools::PlayerHUDDesc&);
    };
    const Case cases[] = {
        {"nothing built yet", nullptr},
        {"missing message record", [](tools::PlayerHUDDesc& d) { d.leftOut = {2}; }},
        {"item description without art", [](tools::PlayerHUDDesc& d) { d.itemDescription.art.clear(); }},
        {"vehicle panel art not loaded", [](tools::PlayerHUDDesc& d) { d.vehicle.art = "ui/none"; }},
        {"weapon slots that do not load", [](tools::PlayerHUDDesc& d) { d.panel.slots->slots[0].model = "nowhere"; }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      PlayerHUD& hud = PlayerHUD::Instance();
      if (c.spoil != nullptr) {
        tools::PlayerHUDDesc desc = Description();
        c.spoil(desc);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Init(desc));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("PlayerHUD"), std::string::npos);
      }
      EXPECT_FALSE(hud.IsInitialised());
      EXPECT_EQ(hud.GetSegmentCount(), 0);
      vrk::Creature* someone = Make("someone");
      EXPECT_FALSE(hud.AddTracked(someone));
      EXPECT_EQ(hud.GetTrackedCount(), 0);
      EXPECT_FALSE(hud.SetMode(vrk::Symbol("hudfoot"), nullptr));
      hud.ShowMessage(vrk::Symbol("player_reloading"), kRed, 2.0f);
      hud.ShowPrompt(vrk::Symbol("a"), vrk::Symbol("b"), vrk::Symbol("c"), vrk::Symbol("d"));
      hud.ShowObjectPopup(1, vrk::Symbol("t"), "Objects/Crates/Crate_A");
      hud.ShowObjectiveRevealed();
      hud.SetWeaponSlotState(2, 1);
      hud.SetReticleColour(kRed);
      hud.SetBiomodsHidden(true);
      hud.ShowDamageDirection(nullptr, vrk::Vector3(1.0f, 0.0f, 0.0f));
      hud.ShowBombWarning(true, vrk::Vector3(0.0f, 1.0f, 0.0f));
      hud.ShowInventoryItem(vrk::Symbol("medkit"));
      hud.ShowAnnouncement(vrk::WString("x", 1), -1, 0.0f);
      hud.RemoveTracked(someone);
      hud.ResetPlayerSegment();
      hud.Update(0.1f);
      hud.Draw();
      EXPECT_EQ(hud.GetSegment(0), nullptr);
    }
  });
}

TEST_F(PlayerHUDTest, MessagesTakeTheBoxColourForWhiteAndTheBoxTimeForAMillisecondOrLess) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    HUDMessageBox* box = hud.Messages()->GetMessages();
    ASSERT_NE(box, nullptr);
    const float own = box->GetDisplayTime();
    struct Case {
      vrk::Vector4 colour;
      float seconds;
      vrk::Vector4 shownColour;
      float shownTime;
    };
    const Case cases[] = {
        {kWhite, 0.0f, kYellow, own},        // the box's own colour and time
        {kRed, 0.0f, kRed, own},             // a colour of the caller's
        {kWhite, 0.001f, kYellow, own},      // a millisecond keeps the box's time
        {kWhite, 0.002f, kYellow, 0.002f},   // two are taken
        {kRed, -3.0f, kRed, own},
    };
    for (const Case& c : cases) {
      hud.ShowMessage(vrk::Symbol("player_reloading"), c.colour, c.seconds);
      vrk::Vector4 colour;
      float seconds = 0.0f;
      ASSERT_TRUE(box->GetLastQueued(colour, seconds));
      EXPECT_EQ(colour.x, c.shownColour.x) << c.seconds;
      EXPECT_EQ(colour.y, c.shownColour.y) << c.seconds;
      EXPECT_EQ(seconds, c.shownTime) << c.seconds;
    }
    box->Update(0.0f);
    EXPECT_STREQ(box->GetShownText(0).CStr(), "RELOADING");

    box->Reset();
    hud.ShowObjectiveRevealed();
    hud.ShowObjectiveCompleted(false);  // never revealed: no notice
    hud.ShowObjectiveCompleted(true);
    box->Update(0.0f);
    ASSERT_EQ(box->GetShownCount(), 2);
    EXPECT_STREQ(box->GetShownText(0).CStr(), "OBJECTIVES UPDATED");
    EXPECT_STREQ(box->GetShownText(1).CStr(), "OBJECTIVE COMPLETED");
  });
}

// The texts arrive with the HUD's bigfile, which the level's replaces: the
// HUD keeps its tables from Init on, and shows texts, not ids, after.
TEST_F(PlayerHUDTest, TextsOutliveTheBigfileThatBroughtThem) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    hudTable_.Reset();
    itemTable_.Reset();
    HUDMessageBox* box = hud.Messages()->GetMessages();
    ASSERT_NE(box, nullptr);
    hud.ShowObjectiveRevealed();
    box->Update(0.0f);
    ASSERT_EQ(box->GetShownCount(), 1);
    EXPECT_STREQ(box->GetShownText(0).CStr(), "OBJECTIVES UPDATED");
    hud.ShowInventoryItem(vrk::Symbol("medkit"));
    EXPECT_STREQ(hud.ItemDescription()->GetPanel()->GetLine(0).CStr(), "MEDKIT");
    // Shutdown lets them go.
    hud.Shutdown();
    EXPECT_EQ(vrk::FindStringTable(vrk::StringTableType::s_instance, vrk::Symbol("ui/hud")), nullptr);
  });
}

TEST_F(PlayerHUDTest, PopupsPromptsAndItemDescriptionsFillTheirPanels) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    EXPECT_STREQ(PlayerHUD::ObjectDisplayName("Objects/Crates/Crate_A").CStr(), "crate_a");
    EXPECT_STREQ(PlayerHUD::ObjectDisplayName("Barrel").CStr(), "barrel");
    EXPECT_STREQ(PlayerHUD::ObjectDisplayName("Objects/").CStr(), "");
    HUDTextPanel* prompt = hud.Messages()->GetPrompt();
    ASSERT_NE(prompt, nullptr);
    hud.ShowObjectPopup(3, vrk::Symbol("player_reloading"), "Objects/Crates/Crate_A");
    ASSERT_EQ(prompt->GetLineCount(), 3);
    EXPECT_STREQ(prompt->GetLine(0).CStr(), "RELOADING");
    EXPECT_STREQ(prompt->GetLine(1).CStr(), "crate_a");
    EXPECT_STREQ(prompt->GetLine(2).CStr(), "3");
    game::RevivePrompt revive{vrk::Symbol("revive_text"), vrk::Symbol("revive_title"), vrk::Symbol(), vrk::Symbol()};
    static_cast<game::PlayerHUDLink&>(hud).ShowRevivePrompt(revive);
    ASSERT_EQ(prompt->GetLineCount(), 2);
    EXPECT_STREQ(prompt->GetLine(0).CStr(), "revive_title");
    hud.ShowInventoryItem(vrk::Symbol("medkit"));
    ASSERT_EQ(hud.ItemDescription()->GetPanel()->GetLineCount(), 1);
    EXPECT_STREQ(hud.ItemDescription()->GetPanel()->GetLine(0).CStr(), "MEDKIT");
  });
}

TEST_F(PlayerHUDTest, FourCreaturesGetMarkersAndADeletedOneLosesIts) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    vrk::Creature* c[5];
    for (int i = 0; i < 5; ++i) c[i] = Make(("c" + std::to_string(i)).c_str(), {float(i), 2.0f, 0.0f, 1.0f});
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(hud.AddTracked(c[i])) << i;
    EXPECT_FALSE(hud.AddTracked(c[4])) << "a fifth";
    EXPECT_FALSE(hud.AddTracked(c[1])) << "the same twice";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(hud.AddTracked(nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no creature"), std::string::npos);
    EXPECT_EQ(hud.GetTrackedCount(), 4);
    const HUDTrackedPoints& points = hud.Status()->GetTrackedPoints();
    ASSERT_EQ(points.count, 4u);
    EXPECT_EQ(points.points[3].x, 3.0f);
    hud.RemoveTracked(c[4]);  // not marked: nothing
    EXPECT_EQ(hud.GetTrackedCount(), 4);
    hud.RemoveTracked(c[0]);
    EXPECT_EQ(hud.GetTrackedCount(), 3);
    EXPECT_TRUE(hud.AddTracked(c[4]));

    vrk::QueueCreatureDeletion(c[2]);
    vrk::DeletePendingCreatures();
    hud.Update(0.0f);
    EXPECT_EQ(hud.GetTrackedCount(), 3);
    EXPECT_EQ(hud.Status()->GetTrackedPoints().count, 3u);
    hud.ResetPlayerSegment();
    EXPECT_EQ(hud.GetTrackedCount(), 0);
    EXPECT_EQ(hud.Status()->GetTrackedPoints().count, 0u);
  });
}

TEST_F(PlayerHUDTest, SlotHighlightsReticleIndicatorsAndTheBiomodDisplay) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    HUDWeaponGroup* slots = hud.Panel()->GetSlots();
    ASSERT_NE(slots, nullptr);
    game::PlayerHUDLink& link = hud;
    const vrk::Vector4 normal(0.3f, 0.5f, 1.0f, 1.0f);
    auto colourOf = [&](uint32_t slot) { return slots->GetSlot(slot)->GetColour(); };
    // Crouch (2) through the player's link, talk (3) and the alarm (7).
    link.SetWeaponSlotState(PlayerHUD::kCrouchSlot, true);
    hud.SetWeaponSlotState(PlayerHUD::kTalkSlot, 1);
    hud.SetWeaponSlotState(PlayerHUD::kAlarmSlot, 1);
    for (uint32_t s : {2u, 3u, 7u}) EXPECT_EQ(colourOf(s).x, 1.0f) << s;
    EXPECT_EQ(colourOf(0).x, normal.x);
    hud.SetWeaponSlotState(PlayerHUD::kTalkSlot, 0);
    EXPECT_EQ(colourOf(3).x, normal.x);
    testing::internal::CaptureStderr();
    hud.SetWeaponSlotState(8, 1);
    hud.SetWeaponSlotState(-1, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no highlight slot 8"), std::string::npos);

    hud.SetReticleColour(kRed);
    EXPECT_EQ(hud.Panel()->GetReticle()->GetColour().y, 0.0f);

    // Damage from the right, the bomb behind; the damage sector goes after
    // its time.
    hud.ShowDamageDirection(nullptr, vrk::Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(hud.Status()->GetDamageSector(), 6);
    hud.ShowBombWarning(true, vrk::Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(hud.Status()->GetBombSector(), 4);
    hud.SetMode(vrk::Symbol("hudfoot"), nullptr);
    hud.Update(game::PlayerStatusSegment::kDamageTime + 0.1f);
    EXPECT_EQ(hud.Status()->GetDamageSector(), -1);
    EXPECT_EQ(hud.Status()->GetBombSector(), 4);
    hud.ShowBombWarning(false, vrk::Vector3());
    EXPECT_EQ(hud.Status()->GetBombSector(), -1);

    hud.SetBiomodsHidden(true);
    auto* decoration = static_cast<UIContainer*>(hud.Panel()->GetDecoration());
    ASSERT_EQ(decoration->GetChildCount(), 3);
    EXPECT_TRUE(decoration->GetChild(0)->HasFlag(UIElement::kHidden));
    EXPECT_FALSE(decoration->GetChild(1)->HasFlag(UIElement::kHidden));
    EXPECT_TRUE(decoration->GetChild(2)->HasFlag(UIElement::kHidden));
    EXPECT_TRUE(hud.ItemDescription()->AreBiomodsHidden());
    hud.SetBiomodsHidden(false);
    EXPECT_FALSE(decoration->GetChild(2)->HasFlag(UIElement::kHidden));
  });
}

// A strong electromagnetic hit pulses the status and the weapon panel
// while they are shown, never before Init; the installed HUD takes the
// bomb warnings of spread bombs.
TEST_F(PlayerHUDTest, StrongHitsPulseTheShownStatusAndPanel) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    hud.PlayStrongEmpAnimation();  // before Init: nothing
    ASSERT_TRUE(Init(Description()));
    hud.PlayStrongEmpAnimation();
    EXPECT_NE(hud.Status()->GetState(), UIScreen::kTransition) << "hidden segments do not pulse";
    ASSERT_TRUE(hud.SetMode(vrk::Symbol("hudfoot"), nullptr));
    hud.Update(0.0f);
    ASSERT_EQ(hud.Status()->GetState(), UIScreen::kActive);
    static_cast<game::PlayerHUDLink&>(hud).PlayStrongEmpAnimation();
    EXPECT_EQ(hud.Status()->GetState(), UIScreen::kTransition);
    EXPECT_EQ(hud.Panel()->GetState(), UIScreen::kTransition);
    EXPECT_NE(hud.Messages()->GetState(), UIScreen::kTransition);
    hud.PlayStrongEmpAnimation();  // a second hit while pulsing leaves it be
    EXPECT_EQ(hud.Status()->GetState(), UIScreen::kTransition);
    EXPECT_FALSE(hud.Status()->IsHidden());
    hud.Update(1.0f);
    hud.Update(0.0f);
    EXPECT_EQ(hud.Status()->GetState(), UIScreen::kActive) << "the pulse ends and the segment stays up";

    hud.Install();
    // The bomb sits at the origin (its attachment's place), behind the player.
    vrk::Creature* player = Make("hero", {0.0f, 5.0f, 0.0f, 1.0f});
    player->Initialise(vrk::StateReader::Empty());
    vrk::AddPlayerCreature(player);
    game::SpreadBombSpawnParams p;
    p.attachment.parent = player;
    p.attachment.kind = 2;
    records_.push_back(gametest::LoadRecord(tools::SpreadBombRecord("")));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("bomb");
    setup.mainBehavior = game::FindObjectBehaviorFactory("spreadbomb");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.parameters = &p;
    ASSERT_NE(setup.mainBehavior, nullptr);
    ASSERT_TRUE(player->IsInitialised());
    vrk::Creature* bomb = new vrk::Creature(setup);
    ASSERT_NE(bomb->GetMainBehavior(), nullptr);
    EXPECT_EQ(hud.Status()->GetBombSector(), 4) << "behind";
    delete bomb;
    EXPECT_EQ(hud.Status()->GetBombSector(), -1);
    vrk::RemovePlayerCreature(player);
    hud.Shutdown();
  });
}

// An upgrade shows the flash element in the upgrade's colour until its
// animation is done (the art has none, so at the next update); a status
// segment without the element, or a HUD before Init, shows nothing.
TEST_F(PlayerHUDTest, AnUpgradeFlashesInItsColourUntilTheAnimationIsDone) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    hud.FlashUpgrade(true);  // before Init: nothing
    ASSERT_TRUE(Init(Description()));
    ASSERT_TRUE(hud.SetMode(vrk::Symbol("hudfoot"), nullptr));
    auto* flash = dynamic_cast<UIModelItem*>(hud.Status()->GetUpgradeElement());
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->HasFlag(UIElement::kHidden)) << "hidden until an upgrade";
    struct Case {
      bool health;
      vrk::Vector4 colour;
    };
    for (const Case& c : {Case{true, kRed}, Case{false, vrk::Vector4(0.0f, 1.0f, 0.0f, 1.0f)}}) {
      SCOPED_TRACE(c.health);
      static_cast<game::PlayerHUDLink&>(hud).FlashUpgrade(c.health);
      EXPECT_TRUE(hud.Status()->IsFlashing());
      EXPECT_FALSE(flash->HasFlag(UIElement::kHidden));
      EXPECT_EQ(flash->GetColour().x, c.colour.x);
      EXPECT_EQ(flash->GetColour().y, c.colour.y);
      hud.Update(0.016f);
      EXPECT_FALSE(hud.Status()->IsFlashing());
      EXPECT_TRUE(flash->HasFlag(UIElement::kHidden));
    }

    tools::PlayerHUDDesc without = Description();
    without.status.upgrade.reset();
    ASSERT_TRUE(Init(without));
    EXPECT_EQ(hud.Status()->GetUpgradeElement(), nullptr);
    hud.FlashUpgrade(true);
    EXPECT_FALSE(hud.Status()->IsFlashing());
  });
}

// A reload rebuilds the panel, the status, the messages and the vehicle
// panel from the new description, shown as the old ones were; a new
// segment that does not load leaves the old one, and the item description
// always stays. The old description lives on for what still views it.
TEST_F(PlayerHUDTest, ReloadingSegmentsKeepsEachOldSegmentWhoseNewOneFails) {
  RunOnEe([this] {
    struct Case {
      const char* what;
      void (*spoil)(tools::PlayerHUDDesc&);
      const char* kept;  // per segment: 'o' the old one stays, 'n' a new one
    };
    const Case cases[] = {
        {"all load", nullptr, "nnnon"},
        {"a panel that does not load", [](tools::PlayerHUDDesc& d) { d.panel.slots->slots[0].model = "nowhere"; },
         "nonon"},
        {"no message record", [](tools::PlayerHUDDesc& d) { d.leftOut = {2}; }, "nnoon"},
        {"status and vehicle art missing",
         [](tools::PlayerHUDDesc& d) { d.status.art = d.vehicle.art = "ui/none"; }, "onnoo"},
    };
    PlayerHUD& hud = PlayerHUD::Instance();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(hud.ReloadSegments(nullptr), 0);
      ASSERT_TRUE(Init(Description()));
      ASSERT_TRUE(hud.SetMode(vrk::Symbol("hudinventory"), nullptr));
      HUDSegment* before[5];
      for (int32_t i = 0; i < 5; ++i) before[i] = hud.GetSegment(i);
      tools::PlayerHUDDesc desc = Description();
      if (c.spoil != nullptr) c.spoil(desc);
      vrk::RefPtr<vrk::TuneData> fresh = uitest::ReadTuneRecord(tools::PlayerHUDRecord(desc));
      testing::internal::CaptureStderr();
      const int32_t replaced = hud.ReloadSegments(fresh.Get());
      const std::string errors = testing::internal::GetCapturedStderr();
      std::string kept;
      for (int32_t i = 0; i < 5; ++i) kept += hud.GetSegment(i) == before[i] ? 'o' : 'n';
      EXPECT_EQ(kept, c.kept);
      EXPECT_EQ(replaced, static_cast<int32_t>(std::count(kept.begin(), kept.end(), 'n')));
      EXPECT_EQ(errors.empty(), c.spoil == nullptr) << errors;
      EXPECT_EQ(hud.Status()->GetDisplayState(), PlayerHUD::kReloadDisplayState);
      std::string shown;
      for (int32_t i = 0; i < 5; ++i) shown += hud.GetSegment(i)->IsHidden() ? '-' : 'x';
      EXPECT_EQ(shown, "xx-x-") << "the inventory mode's segments stay up";
      EXPECT_TRUE(hud.Panel()->IsInventoryLayout());
      // Neither description is held here any more: the HUD holds what its
      // segments view.
      fresh.Reset();
      record_.Reset();
      hud.Update(0.016f);
      hud.Draw();
      EXPECT_TRUE(hud.SetMode(vrk::Symbol("hudcar"), nullptr));
      hud.Update(0.016f);
      hud.Draw();
      hud.Shutdown();
    }
  });
}

TEST_F(PlayerHUDTest, ModesShowTheirSegmentsAndTheInventoryMovesThePanel) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    auto shown = [&] {
      std::string s;
      for (int32_t i = 0; i < 5; ++i) s += hud.GetSegment(i)->IsHidden() ? '-' : 'x';
      return s;
    };
    EXPECT_TRUE(hud.SetMode(vrk::Symbol("hudfoot"), nullptr));
    EXPECT_EQ(shown(), "xxx--");
    EXPECT_TRUE(hud.SetMode(vrk::Symbol("hudinventory"), nullptr));
    EXPECT_EQ(shown(), "xx-x-");
    EXPECT_TRUE(hud.Panel()->IsInventoryLayout());
    EXPECT_STREQ(hud.Panel()->GetLastTransition().GetText(), "movenext");
    EXPECT_TRUE(hud.SetMode(vrk::Symbol("hudturretmech"), nullptr));
    EXPECT_EQ(shown(), "x-x-x");
    EXPECT_STREQ(hud.Panel()->GetLastTransition().GetText(), "moveprev");
    EXPECT_EQ(hud.VehiclePanel()->GetPanelFlags() & game::VehiclePanelSegment::kTurretFlag, 4u);
    EXPECT_TRUE(hud.SetMode(vrk::Symbol("hudbotdom"), nullptr));
    EXPECT_EQ(shown(), "--x-x");
    EXPECT_EQ(hud.VehiclePanel()->GetPanelFlags() & game::VehiclePanelSegment::kTurretFlag, 0u);
    EXPECT_FALSE(hud.SetMode(vrk::Symbol("optionsscreen"), nullptr)) << "not a HUD mode";
    EXPECT_FALSE(hud.SetMode(vrk::Symbol(), nullptr));
    EXPECT_EQ(shown(), "-----");
    EXPECT_TRUE(hud.GetMode().IsEmpty());

    // The manager hands HUD modes to the player HUD and pushes other screens.
    hud.Install();
    HUDManager::Get()->SwitchToScreen(vrk::Symbol("hudfoot"), nullptr);
    EXPECT_STREQ(hud.GetMode().GetText(), "hudfoot");
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0);
    EXPECT_EQ(game::GetPlayerHUDLink(), &hud);
  });
}

TEST_F(PlayerHUDTest, ThePlayerTakesTheOnFootModeAndTheStatusShowsItsHealth) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    hud.Install();
    tune_ = gametest::LoadRecord(tools::PlayerTuneRecord(tools::DefaultPlayerTune()));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.mainBehavior = &game::PlayerBehaviorFactory;
    setup.classData = tune_->GetData();
    setup.classDataExtent = vrk::RecordExtent(tune_.Get());
    auto* player = static_cast<game::PlayerBehavior*>((new vrk::Creature(setup))->GetMainBehavior());
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(hud.GetMode().GetText(), "hudfoot") << "a player that appears is on foot";
    game::PlayerData& d = player->Data();
    struct Case {
      float base, health, shown;
    };
    // Without a health scale the bar is full while the player lives.
    const Case cases[] = {{0.0f, 25.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {100.0f, 25.0f, 0.25f}, {50.0f, 50.0f, 1.0f}};
    for (const Case& c : cases) {
      d.maxHealthStat = game::UpgradableStat{0.0f, c.base, 0.0f, 0.0f};
      d.health = c.health;
      hud.Update(0.0f);
      EXPECT_EQ(hud.Status()->GetHealth(), c.shown) << c.base << " " << c.health;
    }
    // The bio-energy bar: energy over its maximum, empty without one.
    const Case energy[] = {{100.0f, 25.0f, 0.25f}, {100.0f, 100.0f, 1.0f}, {0.0f, 10.0f, 0.0f}};
    for (const Case& c : energy) {
      d.biomods.energyMax = game::UpgradableStat{0.0f, c.base, 0.0f, 0.0f};
      d.biomods.energy = c.health;
      hud.Update(0.0f);
      EXPECT_EQ(hud.Status()->GetBioEnergy(), c.shown) << c.base << " " << c.health;
    }
  });
}

// An object the player may look at: it answers the use-information query
// as told (handled or not, with a text or none) and keeps what it was
// asked.
class PromptingObject : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != game::UseInformationQuery::kId) return false;
    auto* query = message.Payload<game::UseInformationQuery>();
    ++asked;
    user = query->user.get();
    part = query->targetPart;
    keys = query->firstKeyItem.get() != nullptr && query->secondKeyItem.get() != nullptr;
    auto* prompt = static_cast<game::UsePrompt*>(query->prompt.get());
    fresh = prompt != nullptr && prompt->text.IsEmpty() && prompt->button == -1 && prompt->height == -1.0f;
    if (prompt != nullptr && text != nullptr) prompt->text = vrk::Symbol(text);
    return answers;
  }
  const char* text = nullptr;
  bool answers = true;
  int asked = 0;
  vrk::Creature* user = nullptr;
  int32_t part = -1;
  bool keys = false, fresh = false;
};
vrk::Behavior* PromptingObjectFactory(vrk::Creature*) { return new PromptingObject; }

// Each frame the HUD asks the player's use target for its prompt and shows
// its text (from the HUD's table, or as it came) while the target says it
// can be used now; the panel's other lines come back when it goes.
TEST_F(PlayerHUDTest, TheUseTargetsPromptShowsWhileItCanBeUsed) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    hud.Install();
    tune_ = gametest::LoadRecord(tools::PlayerTuneRecord(tools::DefaultPlayerTune()));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.mainBehavior = &game::PlayerBehaviorFactory;
    setup.classData = tune_->GetData();
    setup.classDataExtent = vrk::RecordExtent(tune_.Get());
    vrk::Creature* player = new vrk::Creature(setup);
    game::PlayerData& d = static_cast<game::PlayerBehavior*>(player->GetMainBehavior())->Data();
    vrk::CreatureSetup object;
    object.name = vrk::Symbol("object");
    object.mainBehavior = &PromptingObjectFactory;
    vrk::Creature* target = new vrk::Creature(object);
    auto* answerer = static_cast<PromptingObject*>(target->GetMainBehavior());
    HUDTextPanel* panel = hud.Messages()->GetPrompt();
    ASSERT_NE(panel, nullptr);
    game::RevivePrompt revive{vrk::Symbol("revive_text"), vrk::Symbol("revive_title"), vrk::Symbol(), vrk::Symbol()};
    static_cast<game::PlayerHUDLink&>(hud).ShowRevivePrompt(revive);
    struct Case {
      const char* what;
      bool targeted;
      bool answers;
      const char* text;
      const char* shown;  // null: the revive lines
    };
    const Case cases[] = {
        {"the target answers", true, true, "mp_use_capture_point", "CAPTURE POINT"},
        {"a text of its own", true, true, "Open the door", "Open the door"},
        {"no target", false, true, "mp_use_capture_point", nullptr},
        {"it cannot be used now", true, false, "mp_use_capture_point", nullptr},
        {"it does not answer", true, false, nullptr, nullptr},
        {"it answers without a text", true, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      answerer->answers = c.answers;
      answerer->text = c.text;
      answerer->asked = 0;
      d.useTarget = c.targeted ? game::CountedHandle(target) : vrk::WeakRef();
      d.useTargetPart = 7;
      hud.Update(0.0f);
      EXPECT_EQ(answerer->asked, c.targeted ? 1 : 0);
      if (c.targeted) {
        EXPECT_EQ(answerer->user, player);
        EXPECT_EQ(answerer->part, 7);
        EXPECT_TRUE(answerer->keys) << "the player's key sets";
        EXPECT_TRUE(answerer->fresh) << "an empty prompt, every limit -1";
      }
      if (c.shown != nullptr) {
        ASSERT_EQ(panel->GetLineCount(), 1);
        EXPECT_STREQ(panel->GetLine(0).CStr(), c.shown);
      } else {
        ASSERT_EQ(panel->GetLineCount(), 2) << "the revive prompt again";
        EXPECT_STREQ(panel->GetLine(0).CStr(), "revive_title");
      }
    }
    // Asked again each frame: a prompt that goes while the target stays
    // goes from the panel at once.
    answerer->answers = true;
    answerer->text = "mp_use_capture_point";
    d.useTarget = game::CountedHandle(target);
    hud.Update(0.0f);
    ASSERT_EQ(panel->GetLineCount(), 1);
    answerer->answers = false;
    hud.Update(0.0f);
    EXPECT_EQ(panel->GetLineCount(), 2);
    // A hidden message segment asks nothing and shows nothing.
    answerer->answers = true;
    answerer->asked = 0;
    hud.SetMode(vrk::Symbol(), nullptr);
    hud.Update(0.0f);
    EXPECT_EQ(answerer->asked, 0);
    EXPECT_TRUE(hud.Messages()->GetUsePrompt().Count() == 0);
  });
}

TEST_F(PlayerHUDTest, HidingAHiddenSegmentDoesNothing) {
  RunOnEe([] {
    struct Counting : HUDSegment {
      using HUDSegment::HUDSegment;
      void Deactivate(bool removed) override {
        ++deactivated;
        HUDSegment::Deactivate(removed);
      }
      int deactivated = 0;
    } segment{UIRecord()};
    EXPECT_TRUE(segment.IsHidden());
    segment.Hide();
    EXPECT_EQ(segment.deactivated, 0);
    segment.Show();
    EXPECT_FALSE(segment.IsHidden());
    segment.Hide();
    segment.Hide();
    EXPECT_EQ(segment.deactivated, 1);
    EXPECT_TRUE(segment.IsHidden());
  });
}

// The "hudmessage" script natives forward to the HUD: native 0 shows the
// message of its text id lower-cased in the script's colour, and nothing
// without a colour.
TEST_F(PlayerHUDTest, TheHudMessageScriptNativeShowsTheLowerCasedIdInItsColour) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    HUDMessageBox* box = hud.Messages()->GetMessages();
    ASSERT_NE(box, nullptr);
    vrk::NativeFunction show = game::HudMessageNative(0);
    ASSERT_NE(show, nullptr);
    console::test::EngineBlock words(16), colour(16);
    std::memcpy(colour.p, &kRed, sizeof kRed);
    const vrk::Symbol id("PLAYER_RELOADING");
    words.p[0] = id.GetIndex();
    words.p[1] = 0;
    show(nullptr, 2, reinterpret_cast<int32_t*>(words.p), nullptr);
    vrk::Vector4 shown;
    float seconds = 0.0f;
    EXPECT_FALSE(box->GetLastQueued(shown, seconds)) << "no colour: nothing shown";
    words.p[1] = console::ToAddr(colour.p);
    show(nullptr, 2, reinterpret_cast<int32_t*>(words.p), nullptr);
    ASSERT_TRUE(box->GetLastQueued(shown, seconds));
    EXPECT_EQ(shown.x, kRed.x);
    EXPECT_EQ(shown.y, kRed.y);
    box->Update(0.0f);
    EXPECT_STREQ(box->GetShownText(0).CStr(), "RELOADING");
  });
}

// hudmessage native 2: the pop-up names the creature of the script object
// passed (its name after the last "/", lower-cased); a null object shows
// nothing.
class CrateScriptType : public vrk::NativeType {
 public:
  CrateScriptType() : NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol("cratescript"))) {}
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override { return new vrk::CreatureScriptObject(cls); }
};

TEST_F(PlayerHUDTest, TheObjectPopupNativeNamesTheObjectsCreature) {
  RunOnEe([this] {
    PlayerHUD& hud = PlayerHUD::Instance();
    ASSERT_TRUE(Init(Description()));
    HUDTextPanel* prompt = hud.Messages()->GetPrompt();
    vrk::NativeFunction popup = game::HudMessageNative(2);
    ASSERT_NE(popup, nullptr);
    vrk::RefPtr<vrk::ScriptClass> base(new vrk::ScriptClass(vrk::Symbol("basecreaturescript")));
    vrk::RefPtr<vrk::ScriptClass> cls(new vrk::ScriptClass(vrk::Symbol("cratescript")));
    cls->SetParent(base.Get());
    cls->SetInstanceSize(4);
    vrk::RefPtr<vrk::NativeType> type(new CrateScriptType);
    ASSERT_TRUE(type->Bind(cls.Get()));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("Objects/Crates/Crate_A");
    setup.scriptClass = cls.Get();
    vrk::Creature* crate = new vrk::Creature(setup);
    ASSERT_NE(crate->GetScriptObject(), nullptr);

    console::test::EngineBlock words(16);
    words.p[0] = 7;
    words.p[1] = vrk::Symbol("player_reloading").GetIndex();
    words.p[2] = 0;
    popup(nullptr, 3, reinterpret_cast<int32_t*>(words.p), nullptr);
    EXPECT_EQ(prompt->GetLineCount(), 0) << "a null object shows nothing";
    words.p[2] = static_cast<int32_t>(console::ToAddr(crate->GetScriptObject()));
    popup(nullptr, 3, reinterpret_cast<int32_t*>(words.p), nullptr);
    ASSERT_EQ(prompt->GetLineCount(), 3);
    EXPECT_STREQ(prompt->GetLine(0).CStr(), "RELOADING");
    EXPECT_STREQ(prompt->GetLine(1).CStr(), "crate_a");
    EXPECT_STREQ(prompt->GetLine(2).CStr(), "7");
    delete crate;
    if (vrk::GarbageCollector* collector = vrk::GarbageCollector::Get()) collector->Collect();
    type->Unbind();
  });
}

// The dispatcher's native 16, bound by the game's own dispatcher type:
// before Init it changes nothing; after it, the item panel shows item 0
// just as ShowInventoryItem of the empty item does, replacing what was
// shown.
TEST_F(PlayerHUDTest, TheDispatchersItemNativeShowsItemZero) {
  RunOnEe([this] {
    game::InitScriptClassNames();
    vrk::RefPtr<vrk::ScriptClass> cls(new vrk::ScriptClass(vrk::Symbol("dispatcherscript")));
    ASSERT_TRUE(cls->Functions().Resize(18));
    for (int i = 0; i < 18; ++i) cls->GetFunction(i)->flags = vrk::ScriptFunction::kNative;
    vrk::RefPtr<vrk::NativeType> type(game::NewGameScriptType(game::kDispatcherScript));
    ASSERT_TRUE(type->Bind(cls.Get()));
    vrk::NativeFunction show = cls->GetFunction(game::kNativeShowInventoryItem)->nativeCallback;
    ASSERT_NE(show, nullptr);

    PlayerHUD& hud = PlayerHUD::Instance();
    show(nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(hud.IsInitialised());
    EXPECT_EQ(hud.ItemDescription(), nullptr);

    ASSERT_TRUE(Init(Description()));
    HUDTextPanel* panel = hud.ItemDescription()->GetPanel();
    hud.ShowInventoryItem(vrk::Symbol());
    ASSERT_EQ(panel->GetLineCount(), 1);
    const std::string itemZero = panel->GetLine(0).CStr();
    hud.ShowInventoryItem(vrk::Symbol("medkit"));
    ASSERT_STREQ(panel->GetLine(0).CStr(), "MEDKIT");
    show(nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(panel->GetLineCount(), 1);
    EXPECT_EQ(panel->GetLine(0).CStr(), itemZero);
    type->Unbind();
  });
}

}  // namespace
