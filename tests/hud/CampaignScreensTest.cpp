// campaign's screens on the sample's records: the pause menu with the
// objectives panel (freezing the world while it is open), the front end's
// switches and menu events, the credits' pages and the memorial wall.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "game/menus/ScreenSetHandlers.h"
#include "game/menus/ScreenSets.h"
#include "game/support/Objectives.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/flow/PlayerStateStore.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/ui/CampaignHUD.h"
#include "sp/ui/CreditScreen.h"
#include "sp/ui/FrontEnd.h"
#include "sp/ui/FrontEndScreens.h"
#include "sp/ui/PauseScreen.h"
#include "sp/ui/SaveLoadScreens.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SaveTasks.h"
#include "ui/UIDataStore.h"
#include "support/EeRunner.h"
#include "support/ResourceRead.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIFixtures.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/CampaignScreensWriter.h"
#include "tools/ObjectivesWriter.h"
#include "tools/RegionWriter.h"
#include "tools/StringTableWriter.h"
#include "ui/HUDManager.h"
#include "ui/HUDTextPanel.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"
#include "ui/UITextBlock.h"
#include "ui/UITextHolder.h"
#include "world/regions/Region.h"
#include "world/regions/RegionType.h"
#include "world/creatures/StateStream.h"
#include "world/services/WorldState.h"

namespace {

using console::test::RunOnEe;

constexpr float kFrame = 1.0f / 30.0f;

class CampaignScreensTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      stage_ = std::make_unique<uitest::WidgetStage>();
      UIPackageType::Create();
      UIEventRegistry::Create();
      vrk::RegionType::Create();
      game::ObjectivesChunkHandler::Create();
      sp::RegisterCampaignHUDTypes();
      Read(tools::SampleInGameScreens("ui/ingame"));
      Read(tools::SampleFrontEnd("ui/title", "training", "gate"));
      hudTable_ = vrk::RefPtr<vrk::RefObject>(uitest::ReadStringTable(
          "ui/hud", {{"objective_completed", "OK"}, {"objective_notcompleted", "OPEN"}, {"no_objectives", "NOTHING"}}));
      InGameScreens::SetDesc(sp::CampaignInGameScreens());
      InGameScreens::Init();
      InGameScreens::RegisterEvents();
    });
  }
  void Clear() override {
    sp::FrontEnd::Shutdown();
    sp::CampaignHUD::Shutdown();
    HUDManager::Get()->ClearScreens();
    InGameScreens::Shutdown();
    InGameScreens::SetDesc(nullptr);
    game::ObjectiveManager::Destroy();
    game::ObjectivesChunkHandler::Destroy();
    region_ = nullptr;
    regionTable_ = nullptr;
    vrk::RegionType::Destroy();
    UIEventRegistry::Destroy();
    held_.clear();
    hudTable_ = nullptr;
    UIPackageType::Destroy();
    stage_.reset();
    vrk::ResetWorldState();
  }

  void Read(const std::vector<tools::ChunkFileResource>& resources) {
    for (const tools::ChunkFileResource& r : resources) {
      ::ResourceType* type = GetStreamManager()->FindType(r.tag.c_str());
      ASSERT_NE(type, nullptr) << r.tag;
      held_.emplace_back(testsupport::ReadThrough(*type, r));
      ASSERT_TRUE(held_.back()) << r.name;
    }
  }

  // The map's objectives: a region "yard" whose objectives are named with
  // their kinds (flag bit 0) and whose texts are 'X' as often as the
  // objective's place (1 for the first); the revealed and completed ones as
  // given.
  void Objectives(const std::vector<tools::ObjectiveName>& names, const std::vector<int>& revealed,
                  const std::vector<int>& completed) {
    tools::StringTableEntries texts;
    for (size_t i = 0; i < names.size(); ++i) texts.push_back({"objective_" + names[i].name, std::string(i + 1, 'X')});
    tools::ChunkFileResource table = tools::StringTableResource("yard", texts);
    {
      worldtest::Body body(table.body, table.locals);
      body.input.PushLimit(static_cast<uint32_t>(table.body.size()));
      regionTable_ = vrk::RefPtr<vrk::RefObject>(vrk::StringTableType::s_instance->Read(body.input, vrk::Symbol("yard")));
    }
    std::vector<std::string> locals;
    tools::RegionChunk chunk;
    chunk.stringTable = true;
    chunk.extra = {{"objectvs", tools::ObjectivesChunkBody(names, locals)}};
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    worldtest::Body body(w.Data(), locals);
    vrk::RegionType::Get()->Read(body.input, vrk::Symbol("yard"));
    region_ = vrk::RegionType::Get()->TakeRegion(vrk::String("yard"));
    game::ObjectiveManager* manager = game::ObjectiveManager::Create();
    manager->ResetObjectives(vrk::StateReader::Empty());
    for (int i : revealed) manager->Reveal(vrk::Symbol(names[static_cast<size_t>(i)].name.c_str()));
    for (int i : completed) manager->Complete(vrk::Symbol(names[static_cast<size_t>(i)].name.c_str()));
  }

  // What a text item shows, as its glyph count (the tests' texts differ in
  // length); -1 for no item.
  static int Glyphs(UIElement* element) {
    auto* item = dynamic_cast<UIStaticTextItem*>(element);
    const UITextBlock* block = item != nullptr ? item->GetHolder().GetText() : nullptr;
    return item == nullptr ? -1 : block != nullptr ? static_cast<int>(block->GetBatch().GetVertexCount() / 4) : 0;
  }
  static UIElement* Top() { return HUDManager::Get()->PeekTopScreen(); }
  static std::string TopType() {
    const UIElement* top = Top();
    return top != nullptr && top->GetTypeSymbol() != nullptr ? top->GetTypeSymbol()->GetText() : "";
  }
  static void Frame() {
    sp::CampaignHUD::Step(kFrame);
    UIEventRegistry::Update(kFrame);
    HUDManager::Get()->Update(kFrame);
  }

  std::unique_ptr<uitest::WidgetStage> stage_;
  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
  vrk::RefPtr<vrk::RefObject> hudTable_, regionTable_;
  vrk::RefPtr<vrk::Region> region_;
};

// ---- the pause menu and the objectives panel ----

TEST_F(CampaignScreensTest, ThePauseMenuFreezesTheWorldAndClosesWhenThePlayerBacksOut) {
  RunOnEe([this] {
    ASSERT_NE(InGameScreens::GetData(), nullptr) << "the campaign's \"ingamescreens\"";
    EXPECT_STREQ(InGameScreens::LookupLevelText(vrk::Symbol("gate")).CStr(), "THE GATE");
    Objectives({{"reach_gate", 0}}, {0}, {});
    sp::CampaignHUD::RequestPause();
    Frame();
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kMenuMode);
    EXPECT_NE(vrk::GetWorldStateFlags() & sp::CampaignHUD::kWorldFrozen, 0u);
    ASSERT_EQ(TopType(), "hudpause");
    auto* pause = static_cast<sp::PauseScreen*>(Top());
    ASSERT_NE(pause->GetObjectives(), nullptr);
    for (int i = 0; i < 10 && !pause->IsActive(); ++i) Frame();
    ASSERT_TRUE(pause->IsActive());
    EXPECT_TRUE(pause->GetMenu()->IsOpen()) << "the menu has the pad";

    pause->GetMenu()->Close(false);  // the player backs out
    for (int i = 0; i < 10 && Top() != nullptr; ++i) Frame();
    Frame();
    EXPECT_EQ(Top(), nullptr);
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kGameMode);
    EXPECT_EQ(vrk::GetWorldStateFlags() & sp::CampaignHUD::kWorldFrozen, 0u) << "the world runs again";
    EXPECT_EQ(InGameScreens::GetPushedCount(), 0);
  });
}

TEST_F(CampaignScreensTest, ThePauseMenuClosedByTheResumeEventUnfreezesTheWorld) {
  RunOnEe([this] {
    sp::CampaignHUD::RequestPause();
    Frame();
    ASSERT_EQ(TopType(), "hudpause");
    for (int i = 0; i < 10 && !Top()->IsActive(); ++i) Frame();
    ASSERT_NE(UIEventRegistry::Dispatch(kCloseInGameScreenEvent), nullptr);  // "resume"
    for (int i = 0; i < 20 && sp::CampaignHUD::GetMode() != sp::CampaignHUD::kGameMode; ++i) Frame();
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kGameMode);
    EXPECT_EQ(vrk::GetWorldStateFlags() & sp::CampaignHUD::kWorldFrozen, 0u);
  });
}

TEST_F(CampaignScreensTest, InGameEventsOpenThePauseMenuPushTheObjectivesAndCloseTheMenu) {
  RunOnEe([this] {
    sp::RegisterInGameScreenEvents();
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kHUDCloseRequestEvent), nullptr);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kGameMode) << "no menu: nothing to close";
    EXPECT_EQ(Top(), nullptr);

    UIEventRegistry::Dispatch(sp::kPauseRequestEvent);
    Frame();
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kMenuMode);
    ASSERT_EQ(TopType(), "hudpause");
    EXPECT_NE(vrk::GetWorldStateFlags() & sp::CampaignHUD::kWorldFrozen, 0u);

    UIEventRegistry::Dispatch(sp::kObjectivesRequestEvent);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(TopType(), "igobjectivesscreen");
    EXPECT_EQ(InGameScreens::GetPushedCount(), 2);
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 2) << "the panel stays until it is closed";

    UIEventRegistry::Dispatch(sp::kHUDCloseRequestEvent);
    for (int i = 0; i < 5 && sp::CampaignHUD::GetMode() != sp::CampaignHUD::kGameMode; ++i) Frame();
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kGameMode);
    EXPECT_EQ(InGameScreens::GetPushedCount(), 0) << "the screens above the pause menu go with it";
    EXPECT_EQ(vrk::GetWorldStateFlags() & sp::CampaignHUD::kWorldFrozen, 0u);
  });
}

// ---- the save and load screens ----

// A handler that stays on the registry's stack, so the event it stands for
// reads as running.
class StayingHandler : public UICallback {
 public:
  explicit StayingHandler(int32_t id) : UICallback(id) {}
  bool Begin() override { return false; }
  bool Update() override { return false; }
};

TEST_F(CampaignScreensTest, TheSaveAndLoadScreensOfferTheSlotsOfTheChosenProfile) {
  RunOnEe([this] {
    sp::SaveManager::Create();
    sp::SaveManager* saves = sp::SaveManager::Get();
    saves->SetCurrentProfileIndex(0);
    saves->NewProfile(1);
    saves->GetProfile(1)->GetSlot(2)->SetDescriptor({0, 1, 0});  // mission 1, its first map
    saves->GetProfile(1)->GetSlot(3)->SetDescriptor({0, 1, 1});
    saves->GetProfile(1)->GetSlot(3)->state = 0;  // damaged
    UIEventRegistry::Register(sp::kSaveGameEvent, [] { return static_cast<UICallback*>(new StayingHandler(sp::kSaveGameEvent)); });

    struct Case {
      const char* type;
      std::vector<bool> enabled;
      int32_t startRow;
      int32_t choose;
      int32_t event;
    };
    const Case cases[] = {
        {"igsavescreen", {true, true, true}, 0, 1, sp::kSaveGameEvent},  // the first empty slot first
        {"igloadscreen", {false, true, false}, 1, 1, sp::CampaignPlayStates::kLoadRequestEvent},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.type);
      ASSERT_TRUE(InGameScreens::PushScreen(vrk::Symbol(c.type)));
      auto* screen = dynamic_cast<sp::SlotMenuScreen*>(Top());
      ASSERT_NE(screen, nullptr);
      for (int i = 0; i < 10 && !screen->IsActive(); ++i) Frame();
      ASSERT_TRUE(screen->IsActive());
      EXPECT_EQ(UIDataStore::Get()->GetValue(sp::kSelectedProfileValue)->current, 1);
      sp::SaveSlotList* list = screen->GetSlotList();
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->GetRowCount(), 3);
      for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(!list->GetRow(i)->HasFlag(UIElement::kDisabled), c.enabled[i]) << i;
      EXPECT_EQ(list->GetSelected(), c.startRow);
      EXPECT_EQ(Glyphs(list->GetRow(0)->GetChild(1)), 5) << "EMPTY";
      EXPECT_EQ(Glyphs(list->GetRow(1)->GetChild(1)), 15)
          << "\"THE GATE @ 0:00:00\": the level and the save's time (spaces draw nothing)";
      EXPECT_EQ(Glyphs(list->GetRow(2)->GetChild(1)), 7) << "DAMAGED";
      EXPECT_TRUE(screen->GetProfileMenu()->IsOpen());

      screen->OnProfileChosen();
      EXPECT_TRUE(list->HasFocus());
      list->SelectRow(c.choose);
      list->OnSelect();
      EXPECT_EQ(saves->GetCurrentSlot(), c.choose + 1);
      EXPECT_EQ(UIEventRegistry::GetActiveEvent(), c.event);
      UIEventRegistry::PopTop();

      list->Back();  // the screen closes
      for (int i = 0; i < 10 && InGameScreens::GetPushedCount() > 0; ++i) Frame();
      EXPECT_EQ(InGameScreens::GetPushedCount(), 0);
      EXPECT_EQ(UIDataStore::Get()->GetValue(sp::kSelectedProfileValue), nullptr) << "the screen's value goes with it";
    }

    // A profile without a saved game keeps the pad on the profile menu of
    // the load screen.
    saves->NewProfile(2);
    saves->SetCurrentProfileIndex(1);
    ASSERT_TRUE(InGameScreens::PushScreen(vrk::Symbol("igloadscreen")));
    auto* screen = static_cast<sp::SlotMenuScreen*>(Top());
    for (int i = 0; i < 10 && !screen->IsActive(); ++i) Frame();
    ASSERT_NE(screen->GetSlotList(), nullptr);
    EXPECT_EQ(screen->GetProfileNumber(), 2);
    screen->OnProfileChosen();
    EXPECT_FALSE(screen->GetSlotList()->HasFocus());
    // Stepping the profile to 1 shows its slots.
    UIDataStore::Get()->GetValue(sp::kSelectedProfileValue)->current = 1;
    Frame();
    EXPECT_EQ(screen->GetProfileNumber(), 1);
    EXPECT_EQ(saves->GetCurrentProfileIndex(), 0);
    ASSERT_NE(screen->GetSlotList(), nullptr);
    EXPECT_FALSE(screen->GetSlotList()->GetRow(1)->HasFlag(UIElement::kDisabled));
    HUDManager::Get()->ClearScreens();
    sp::SaveManager::Destroy();
  });
}

TEST_F(CampaignScreensTest, TheObjectivesPanelGroupsVisibleObjectivesByKind) {
  // Texts as glyph counts: objective i shows i + 1 letters; "OK" 2,
  // "OPEN" 4, "NOTHING" 7, a blank 0.
  constexpr int kOk = 2, kOpen = 4, kNothing = 7, kBlank = 0, kHidden = -1;
  struct Case {
    const char* what;
    std::vector<tools::ObjectiveName> names;
    std::vector<int> revealed, completed;
    // The three rows of the first group and the one of the second: text,
    // status (kHidden: the row is hidden).
    std::vector<std::pair<int, int>> rows;
  };
  const Case cases[] = {
      {"none visible", {{"a", 0}, {"b", 1}}, {}, {},
       {{kNothing, kBlank}, {kHidden, kHidden}, {kHidden, kHidden}, {kNothing, kBlank}}},
      {"both kinds, one done", {{"a", 0}, {"b", 1}, {"c", 0}}, {0, 1, 2}, {2},
       {{1, kOpen}, {3, kOk}, {kHidden, kHidden}, {2, kOpen}}},
      {"an unrevealed one is left out", {{"a", 0}, {"b", 0}}, {1}, {},
       {{2, kOpen}, {kHidden, kHidden}, {kHidden, kHidden}, {kNothing, kBlank}}},
      // The fill stops at the first objective without a row: the second
      // group is not filled.
      {"more than rows", {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}, {0, 1, 2, 3}, {},
       {{1, kOpen}, {2, kOpen}, {3, kOpen}, {kHidden, kHidden}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnEe([&] {
      Objectives(c.names, c.revealed, c.completed);
      ASSERT_TRUE(InGameScreens::PushScreen(vrk::Symbol("igobjectivesscreen")));
      auto* shown = dynamic_cast<sp::ObjectivesPanel*>(Top());
      ASSERT_NE(shown, nullptr);
      ASSERT_EQ(shown->GetRowCount(0), 3);
      ASSERT_EQ(shown->GetRowCount(1), 1);
      for (size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE(r);
        UIContainer* row = r < 3 ? shown->GetRow(0, static_cast<int32_t>(r)) : shown->GetRow(1, 0);
        if (c.rows[r].first == kHidden) {
          EXPECT_TRUE(row->HasFlag(UIElement::kHidden));
          continue;
        }
        EXPECT_FALSE(row->HasFlag(UIElement::kHidden));
        EXPECT_EQ(Glyphs(row->GetTextChild(1)), c.rows[r].first);
        EXPECT_EQ(Glyphs(row->GetTextChild(2)), c.rows[r].second);
        // A completed objective takes the block's colour; the others keep
        // the row's own.
        const vrk::Vector4 colour = static_cast<UIStaticTextItem*>(row->GetTextChild(2))->GetColour();
        EXPECT_EQ(colour.x == 0.4f && colour.y == 1.0f, c.rows[r].second == kOk);
      }
      InGameScreens::PopScreen();
      game::ObjectiveManager::Destroy();
      region_ = nullptr;
      regionTable_ = nullptr;
    });
  }
}

// ---- the front end ----

class FrontEndTest : public CampaignScreensTest {
 protected:
  void SetUp() override {
    CampaignScreensTest::SetUp();
    RunOnEe([this] {
      sp::SetCampaignPlayStates(&states_);
      states_.CreateFrontEnd();
      sp::FrontEnd::Init();
    });
  }
  void Clear() override {
    CampaignScreensTest::Clear();
    states_.DestroyFrontEnd();
    sp::SetCampaignPlayStates(nullptr);
  }
  // Frames until the switch has finished.
  static void Settle() {
    for (int i = 0; i < 200 && sp::FrontEnd::IsTransitionBusy(); ++i) Frame();
  }

  sp::CampaignPlayStates states_;
};

TEST_F(FrontEndTest, SwitchesFadeOneAtATimeAndTheMarketingPagesRunOnToTheStartScreen) {
  RunOnEe([] {
    ASSERT_TRUE(sp::FrontEnd::IsActive());
    const vrk::Vector4 black(0.0f, 0.0f, 0.0f, 1.0f);
    sp::FrontEnd::RequestScreen(vrk::Symbol("femarkettingscreen"), black, 0.0f);
    sp::FrontEnd::RequestScreen(vrk::Symbol("femainscreen"), black, 0.0f);  // dropped: a switch runs
    Settle();
    ASSERT_EQ(TopType(), "femarkettingscreen");
    auto* marketing = static_cast<sp::FEMarkettingScreen*>(Top());
    EXPECT_EQ(marketing->GetPageCount(), 2);
    // Each page shows a second; then the start screen follows.
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(marketing->GetPageIndex(), 1);
    for (int i = 0; i < 60 && TopType() == "femarkettingscreen"; ++i) Frame();
    Settle();
    EXPECT_EQ(TopType(), "festartscreen");
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 1) << "one front-end screen at a time";

    // Fade-in times by type.
    EXPECT_FLOAT_EQ(sp::FrontEnd::GetFadeInTime(vrk::Symbol("festartscreen")), 0.25f);
    EXPECT_FLOAT_EQ(sp::FrontEnd::GetFadeInTime(vrk::Symbol("femainscreen")), 0.25f);
    EXPECT_FLOAT_EQ(sp::FrontEnd::GetFadeInTime(vrk::Symbol("hudpause")), 0.0f);
  });
}

TEST_F(FrontEndTest, NewGameNamesTheFirstMissionUnlessASwitchRuns) {
  RunOnEe([this] {
    const vrk::Vector4 black(0.0f, 0.0f, 0.0f, 1.0f);
    sp::FrontEnd::RequestScreen(vrk::Symbol("femainscreen"), black, 0.5f);
    UIEventRegistry::Dispatch(sp::FrontEnd::kFirstMissionEvent);  // during the fade: dropped
    EXPECT_FALSE(states_.GetFrontEnd()->HasChoice());
    Settle();
    ASSERT_EQ(TopType(), "femainscreen");
    for (int i = 0; i < 10 && !Top()->IsActive(); ++i) Frame();
    auto* menu = static_cast<sp::FEMainScreen*>(Top());
    EXPECT_TRUE(menu->GetMenu()->IsOpen());
    UIEventRegistry::Dispatch(sp::FrontEnd::kFirstMissionEvent);
    EXPECT_TRUE(states_.GetFrontEnd()->HasChoice());

    // Backing out of the main menu returns to the start screen.
    menu->GetMenu()->Close(false);
    Frame();
    Settle();
    EXPECT_EQ(TopType(), "festartscreen");
  });
}

TEST_F(FrontEndTest, TheFrontEndKeepsThePauseMenuShut) {
  RunOnEe([] {
    sp::CampaignHUD::RequestPause();
    Frame();
    EXPECT_EQ(sp::CampaignHUD::GetMode(), sp::CampaignHUD::kGameMode);
    EXPECT_EQ(vrk::GetWorldStateFlags() & sp::CampaignHUD::kWorldFrozen, 0u);
  });
}

TEST_F(FrontEndTest, WithoutItsRecordTheFrontEndStaysOff) {
  RunOnEe([this] {
    sp::FrontEnd::Shutdown();
    held_.clear();  // the records go
    sp::FrontEnd::Init();
    EXPECT_FALSE(sp::FrontEnd::IsActive());
    EXPECT_FALSE(sp::FrontEnd::PushScreen(vrk::Symbol("femainscreen")));
    sp::FrontEnd::RequestScreen(vrk::Symbol("femainscreen"), vrk::Vector4(0, 0, 0, 1), 0.0f);
    EXPECT_FALSE(sp::FrontEnd::IsTransitionBusy());
  });
}

// ---- the credits ----

TEST_F(CampaignScreensTest, CreditsPageSectionsSortedByIdSixteenNamesAtATime) {
  RunOnEe([this] {
    tools::StringTableEntries big;
    // Texts as glyph counts: entry eNN shows NN + 1 letters.
    for (int i = 0; i < 18; ++i) {
      char id[8];
      std::snprintf(id, sizeof id, "e%02d", i);
      big.push_back({id, std::string(static_cast<size_t>(i + 1), 'N')});
    }
    big.push_back({"a", "HEADING"});  // sorts first by its id, whatever its text
    Read({tools::StringTableResource("credits_one", {{"only", "ONLY"}}), tools::StringTableResource("credits_big", big)});
    tools::CreditsDesc desc;
    desc.package = "ui/ingame";
    desc.fadeIn = 0.1f;
    desc.show = 0.1f;
    desc.fadeOut = 0.1f;
    desc.sections = {"credits_one", "credits_missing", "credits_big"};
    tools::UIStaticTextDesc header;
    header.name = "header_text";
    header.table = "ui/level";
    header.style.font = "sample_font";
    desc.frame.texts.push_back(header);
    for (int i = 1; i <= 16; ++i) {
      tools::UIStaticTextDesc name = header;
      char n[8];
      std::snprintf(n, sizeof n, "name%02d", i);
      name.name = n;
      desc.frame.texts.push_back(name);
    }
    Read({tools::TuneRecordResource("tunedata", "credits_test", tools::CreditsRecord(desc))});
    ASSERT_NE(HUDManager::Get()->PushScreen(vrk::Symbol("creditscreen"), nullptr, nullptr,
                                            UIRecord::Of(static_cast<vrk::TuneData*>(held_.back().Get()))),
              0);
    auto* credits = static_cast<sp::CreditScreen*>(Top());
    ASSERT_NE(credits->GetHeader(), nullptr);
    auto names = [credits] {
      std::vector<int> out;
      for (int i = 0; i < sp::CreditScreen::kNames; ++i) out.push_back(Glyphs(credits->GetName(i)));
      return out;
    };
    HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(credits->GetSection(), 0);
    EXPECT_EQ(Glyphs(credits->GetHeader()), 4) << "ONLY";
    EXPECT_EQ(names(), std::vector<int>(16, 0)) << "a section of one entry shows its heading only";
    // On past the missing section to the big one.
    for (int i = 0; i < 20 && credits->GetSection() != 2; ++i) HUDManager::Get()->Update(kFrame);
    ASSERT_EQ(credits->GetSection(), 2);
    EXPECT_EQ(Glyphs(credits->GetHeader()), 7) << "HEADING, first by its id";
    EXPECT_EQ(names()[0], 1);
    EXPECT_EQ(names()[15], 16);
    for (int i = 0; i < 20 && names()[0] == 1; ++i) HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(names()[0], 17) << "the second page: the last two of 18 names";
    EXPECT_EQ(names()[1], 18);
    EXPECT_EQ(names()[2], 0);
    for (int i = 0; i < 20 && credits->GetPhase() != sp::CreditScreen::kFinished; ++i) HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(credits->GetPhase(), sp::CreditScreen::kFinished);
    HUDManager::Get()->ClearScreens();
  });
}

// The fallen, sorted, go to the two columns in turn below 30 blank lines,
// a name met twice once; a panel that does not load keeps the wall off.
TEST_F(CampaignScreensTest, TheMemorialWallShowsEachFallenNameOnceInTwoColumns) {
  RunOnEe([this] {
    Read({tools::StringTableResource("rank_names", {{"r0", "SGT"}}),
          tools::StringTableResource("first_names", {{"f0", "ADA"}}),
          tools::StringTableResource("last_names", {{"l0", "DUNN"}})});
    // rank << 16 | first << 8 | last; an index past its table shows nothing.
    for (int32_t id : {0x10000, 0x00000, 0x00001, 0x00000}) sp::FallenNameList::Add(id);
    sp::FallenNameList::Sort();
    tools::MemorialWallDesc desc;
    desc.package = "ui/ingame";
    for (tools::HUDTextPanelDesc* panel : {&desc.left, &desc.right}) {
      panel->style.font = "sample_font";
      panel->maxLines = 40;
    }
    desc.right.x = 100.0f;
    const auto push = [this](const tools::MemorialWallDesc& d, const char* name) {
      Read({tools::TuneRecordResource("tunedata", name, tools::MemorialWallRecord(d))});
      return HUDManager::Get()->PushScreen(vrk::Symbol("memorialwallscreen"), nullptr, nullptr,
                                           UIRecord::Of(static_cast<vrk::TuneData*>(held_.back().Get())));
    };
    ASSERT_NE(push(desc, "memorial_test"), 0);
    auto* wall = dynamic_cast<sp::MemorialWallScreen*>(Top());
    ASSERT_NE(wall, nullptr);
    const auto lines = [](const HUDTextPanel* panel) {
      std::vector<std::string> out;
      for (int32_t i = 30; i < panel->GetLineCount(); ++i) out.push_back(panel->GetLine(i).CStr());
      return out;
    };
    EXPECT_EQ(wall->GetLeft()->GetLine(29).CStr(), std::string());
    EXPECT_EQ(lines(wall->GetLeft()), (std::vector<std::string>{"SGT ADA DUNN", " ADA DUNN"}));
    EXPECT_EQ(lines(wall->GetRight()), (std::vector<std::string>{"SGT ADA "}));
    HUDManager::Get()->Update(kFrame);
    HUDManager::Get()->ClearScreens();

    desc.right.maxLines = 0;
    EXPECT_EQ(push(desc, "memorial_bad"), 0) << "a right panel that does not load";
    EXPECT_EQ(Top(), nullptr);
    sp::FallenNameList::Release();
  });
}

}  // namespace
