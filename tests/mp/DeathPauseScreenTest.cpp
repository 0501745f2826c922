// The death and pause screen built from the writer's sample record: what
// it makes and publishes outside a session (dm on the LAN), the events its
// menus raise while it is the top screen, and the ways out that ask for
// the spawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mp/ui/MPDeathPauseScreen.h"
#include "mp/ui/MPPlayerLists.h"
#include "console/host/Pads.h"
#include "console/pad/Pads.h"
#include "platform/ControllerManager.h"
#include "platform/PS2System.h"
#include "platform/PadInput.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"
#include "support/ResourceRead.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIFixtures.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/MPScreensWriter.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIPackage.h"

namespace {

using console::test::RunOnEe;

class DeathPauseScreen : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      stage_ = std::make_unique<uitest::WidgetStage>();
      UIPackageType::Create();
      // Every place the sample's screens name, on the stage's knob.
      for (const tools::UILocatorDesc& l : tools::SampleMPScreenPackage("ui/deathpause").locators)
        stage_->desc.locators.push_back({l.name, 0, {}, {0.0f, 0.0f, 0.0f}});
      std::vector<std::string> locals;
      const std::vector<uint8_t> body = tools::UIPackageBody(stage_->desc, locals);
      art_ = vrk::RefPtr<vrk::RefObject>(testsupport::ReadThrough(*UIPackageType::Get(), body, locals, "ui/deathpause"));
      texts_ = uitest::ReadStringTable("ui/mp_igscreens", {{"continue", "Continue"}});
      if (UIEventRegistry::Get() == nullptr) {
        UIEventRegistry::Create();
        ownRegistry_ = true;
      }
      HUDManager::AddHUDType(vrk::Symbol(MPDeathPauseScreen::kTypeName), &MPDeathPauseScreen::Make);
      block_ = uitest::ReadTuneRecord(Record(tools::SampleDeathPause("ui/deathpause")));
    });
  }
  void Clear() override {
    if (HUDManager* hud = HUDManager::Get()) hud->ClearScreens();
    if (ownRegistry_) UIEventRegistry::Destroy();
    block_.Reset();
    art_.Reset();
    texts_.Reset();
    UIPackageType::Destroy();
    stage_.reset();
  }

  static tools::TuneRecord Record(const tools::MPDeathPauseDesc& desc) {
    return tools::InGameNetScreensRecord(desc, tools::SampleEndOfMatch("ui/deathpause"));
  }

  // The screen pushed on the HUD's stack and stepped until it is active.
  MPDeathPauseScreen* Push() {
    HUDManager* hud = HUDManager::Get();
    if (hud->PushScreen(vrk::Symbol(MPDeathPauseScreen::kTypeName), nullptr, nullptr, UIRecord::Of(block_.Get())) == 0)
      return nullptr;
    auto* screen = MPDeathPauseScreen::GetTop();
    for (int i = 0; i < 8 && screen != nullptr && !screen->IsActive(); ++i) hud->Update(0.5f);
    return screen;
  }

  std::unique_ptr<uitest::WidgetStage> stage_;
  vrk::RefPtr<vrk::RefObject> art_, texts_;
  vrk::RefPtr<vrk::TuneData> block_;
  bool ownRegistry_ = false;
};

bool Hidden(const UIElement* e) { return e == nullptr || e->HasFlag(UIElement::kHidden); }
bool Disabled(const UIMenu* menu, uint32_t id) {
  const UIElement* item = menu->FindItemById(id);
  return item == nullptr || item->HasFlag(UIElement::kDisabled);
}

TEST_F(DeathPauseScreen, ItLoadsDeathmatchOnTheLANAndKeepsItsDataStoreEntriesWhileItLives) {
  RunOnEe([this] {
    UIDataStore* store = UIDataStore::Get();
    {
      MPDeathPauseScreen screen(UIRecord::Of(block_.Get()));
      ASSERT_TRUE(screen.Load(nullptr));
      for (uint32_t id : {700u, 701u, 704u, 501u}) {
        ASSERT_NE(store->GetValue(id), nullptr) << id;
        EXPECT_EQ(store->GetValue(id)->current, 0) << id << ": no session, dm";
      }
      EXPECT_NE(store->GetValue(705), nullptr) << "the lists' best score";
      ASSERT_NE(screen.GetClock(), nullptr);
      ASSERT_NE(screen.GetPanel(), nullptr);
      ASSERT_NE(screen.GetFrame(), nullptr) << "dm's frame";
      EXPECT_EQ(screen.GetFrame()->FindChild("token_text", true), nullptr) << "not hnt's";
      // dm: no team titles, divider or team choice.
      EXPECT_TRUE(Hidden(screen.GetMatchMenu()->GetItem(0)));
      EXPECT_TRUE(Hidden(screen.GetMatchMenu()->GetItem(1)));
      EXPECT_TRUE(Hidden(screen.GetMatchMenu()->FindChild("team_divider", true)));
      EXPECT_FALSE(Hidden(screen.GetMatchMenu()->FindChild("match_name_text", true)));
      EXPECT_FALSE(Disabled(screen.GetTeamMenu(), 0)) << "the loadout stays";
      EXPECT_TRUE(screen.GetTeamMenu()->GetItem(1)->HasFlag(UIElement::kDisabled));
      // The LAN's players reach the player list too (to mute one); its
      // hidden item is never offered.
      EXPECT_FALSE(Disabled(screen.GetMainMenu(), MPDeathPauseScreen::kOpenPanel));
      EXPECT_FALSE(Disabled(screen.GetMainMenu(), MPDeathPauseScreen::kResume));
      EXPECT_TRUE(Hidden(screen.GetManagementMenu()));
      EXPECT_TRUE(Disabled(screen.GetManagementMenu(), MPDeathPauseScreen::kHiddenItem));
      EXPECT_TRUE(Hidden(screen.GetManagementMenu()->FindItemById(MPDeathPauseScreen::kHiddenItem)));
      EXPECT_TRUE(Hidden(screen.GetMainMenu()->FindChild("players_alert", true)));
      EXPECT_FLOAT_EQ(screen.GetListTimer(), MPDeathPauseScreen::kListRefreshSeconds);
      EXPECT_FALSE(screen.IsResumeRequested());
    }
    for (uint32_t id : {700u, 701u, 704u, 705u, 501u}) EXPECT_EQ(store->GetValue(id), nullptr) << id;
    // Without its art's name, or cut short, it does not load.
    tools::MPDeathPauseDesc bare = tools::SampleDeathPause("");
    const vrk::RefPtr<vrk::TuneData> noArt = uitest::ReadTuneRecord(Record(bare));
    EXPECT_FALSE(MPDeathPauseScreen(UIRecord::Of(noArt.Get())).Load(nullptr));
    EXPECT_FALSE(MPDeathPauseScreen(UIRecord::Of(block_.Get()).Element(1, 200)).Load(nullptr));
  });
}

TEST_F(DeathPauseScreen, ItsEventsActOnlyWhileItIsTheTopScreen) {
  RunOnEe([this] {
    MPDeathPauseScreen* screen = Push();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->IsActive());
    EXPECT_TRUE(screen->GetMainMenu()->IsOpen()) << "active, its menu opens";
    UIDataStore* store = UIDataStore::Get();
    // The team and loadout menu: opened, a step to the next loadout,
    // committed into the data store and closed.
    store->SetValue(703, new UIIntValue(2));
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kOpenTeamMenu);
    ASSERT_TRUE(screen->GetTeamMenu()->IsOpen());
    screen->GetTeamMenu()->GetCurrentItem()->StepForward();
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kCommitTeamMenu);
    EXPECT_FALSE(screen->GetTeamMenu()->IsOpen());
    EXPECT_EQ(store->GetValue(703)->current, 3);
    // The management panel replaces the match's parts while it is open;
    // closing it shortens a long lobby wait to 5 s and leaves a short one.
    const struct {
      float lobby, after;
    } closes[] = {{20.0f, 5.0f}, {10.0f, 10.0f}, {8.0f, 8.0f}};
    for (const auto& c : closes) {
      UIEventRegistry::Dispatch(MPDeathPauseScreen::kOpenPanel);
      ASSERT_TRUE(screen->IsPanelOpen());
      EXPECT_TRUE(screen->GetManagementMenu()->IsOpen());
      EXPECT_TRUE(Hidden(screen->GetMatchMenu()));
      EXPECT_TRUE(Hidden(screen->GetFrame()));
      EXPECT_TRUE(Hidden(screen->GetPanel()));
      EXPECT_TRUE(Disabled(screen->GetManagementMenu(), MPDeathPauseScreen::kFriendRequest)) << "nobody to ask";
      EXPECT_TRUE(Disabled(screen->GetManagementMenu(), MPDeathPauseScreen::kMute));
      for (int32_t action : {MPDeathPauseScreen::kMute, MPDeathPauseScreen::kFriendRequest}) {
        UIEventRegistry::Dispatch(action);
        EXPECT_EQ(screen->GetManagementAction(), action);
      }
      screen->SetLobbyTimer(c.lobby);
      UIEventRegistry::Dispatch(MPDeathPauseScreen::kClosePanel);
      EXPECT_FALSE(screen->IsPanelOpen());
      EXPECT_TRUE(Hidden(screen->GetManagementMenu()));
      EXPECT_FALSE(Hidden(screen->GetMatchMenu()));
      EXPECT_FALSE(Hidden(screen->GetPanel()));
      EXPECT_FLOAT_EQ(screen->GetLobbyTimer(), c.after) << c.lobby;
    }
    // Another screen on top: the events pass it by.
    HUDManager* hud = HUDManager::Get();
    ASSERT_NE(hud->PushScreen(vrk::Symbol("uiblankscreen")), 0);
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kOpenTeamMenu);
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kResume);
    EXPECT_FALSE(screen->GetTeamMenu()->IsOpen());
    EXPECT_FALSE(screen->IsResumeRequested());
    hud->PopScreen();
    // Resumed, it leaves.
    for (int i = 0; i < 8 && !screen->IsActive(); ++i) hud->Update(0.5f);
    ASSERT_EQ(MPDeathPauseScreen::GetTop(), screen);
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kResume);
    EXPECT_TRUE(screen->IsResumeRequested());
    EXPECT_NE(screen->GetState(), UIScreen::kActive);
    for (int i = 0; i < 8 && hud->PeekTopScreen() != nullptr; ++i) hud->Update(0.5f);
    EXPECT_EQ(hud->PeekTopScreen(), nullptr);
    // Its events went with it.
    EXPECT_FALSE(UIEventRegistry::HasFactory(MPDeathPauseScreen::kResume));
  });
}

TEST_F(DeathPauseScreen, ItsMainMenuClosedByTheBackButtonResumesToo) {
  RunOnEe([this] {
    MPDeathPauseScreen* screen = Push();
    ASSERT_NE(screen, nullptr);
    screen->GetMainMenu()->Back();
    HUDManager::Get()->Update(0.016f);
    EXPECT_TRUE(screen->IsResumeRequested());
    EXPECT_NE(screen->GetState(), UIScreen::kActive);
  });
}

TEST_F(DeathPauseScreen, TheTeamListsAreMadeAnewEveryTwoSeconds) {
  RunOnEe([this] {
    MPDeathPauseScreen* screen = Push();
    ASSERT_NE(screen, nullptr);
    HUDManager* hud = HUDManager::Get();
    const MPTeamListPanel* first = screen->GetPanel();
    const int children = screen->GetChildCount();
    const float left = screen->GetListTimer();
    ASSERT_GT(left, 0.25f);
    hud->Update(left - 0.25f);
    EXPECT_EQ(screen->GetPanel(), first);
    hud->Update(0.5f);
    EXPECT_NE(screen->GetPanel(), first);
    hud->Update(0.016f);  // the old one goes at the next update
    EXPECT_EQ(screen->GetChildCount(), children);
    EXPECT_FLOAT_EQ(screen->GetListTimer(), MPDeathPauseScreen::kListRefreshSeconds - 0.016f);
  });
}

// Open, the management panel lists everybody (here, outside a session,
// those who left) to pick from for its menu's action; the list is made
// anew every two seconds, keeping the action and the row under the
// cursor, and goes with the panel. Muting is not offered without a
// session with voice chat.
TEST_F(DeathPauseScreen, TheManagementPanelsListKeepsItsActionAndRowWhenMadeAnew) {
  RunOnEe([this] {
    struct Forget {
      ~Forget() { MPDepartedPlayers::Clear(); }
    } forget;
    MPDepartedPlayers::Remember(vrk::String("gone"), vrk::UTF8String(""));
    MPDepartedPlayers::Remember(vrk::String("left"), vrk::UTF8String("XY"));
    MPDeathPauseScreen* screen = Push();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetManagementList(), nullptr) << "made with the panel";
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kOpenPanel);
    const MPManagePlayerList* list = screen->GetManagementList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_STREQ(static_cast<MPPlayerRow*>(list->GetRow(1))->GetColumnText(0).CStr(), "\xE2\x80\xA2XY\xE2\x80\xA2left");
    EXPECT_TRUE(list->HasOtherRow());
    EXPECT_TRUE(Disabled(screen->GetManagementMenu(), MPDeathPauseScreen::kMute)) << "no voice chat";
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kMute);
    EXPECT_EQ(list->GetAction(), MPManagePlayerList::kMute);
    EXPECT_TRUE(list->HasFocus());
    screen->GetManagementList()->SelectByName(vrk::String("left"));
    HUDManager* hud = HUDManager::Get();
    hud->Update(MPDeathPauseScreen::kListRefreshSeconds + 0.1f);
    const MPManagePlayerList* fresh = screen->GetManagementList();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, list) << "made anew";
    EXPECT_EQ(fresh->GetAction(), MPManagePlayerList::kMute);
    EXPECT_TRUE(fresh->HasFocus());
    EXPECT_STREQ(fresh->GetSelectedName().CStr(), "left");
    UIEventRegistry::Dispatch(MPDeathPauseScreen::kClosePanel);
    EXPECT_EQ(screen->GetManagementList(), nullptr);
    EXPECT_TRUE(Hidden(fresh)) << "going";
    const int children = screen->GetChildCount();
    hud->Update(0.016f);
    EXPECT_EQ(screen->GetChildCount(), children - 1) << "gone at the next update";
  });
}

// The pad walks the screen: a menu that opens over the main menu (the team
// and loadout menu, the players' list) takes the pad from it, so triangle
// closes that menu alone and the screen stays, with its main menu open.
TEST_F(DeathPauseScreen, TheMenusOpenedOverTheMainMenuTakeThePadFromIt) {
  console::test::FakePads pads;
  pads.Plug();
  console::pad::SetPadSource(&pads);
  struct Case {
    int downs;  // from "continue" to the item that opens the menu
    bool panel;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.downs);
    RunOnEe([&] {
      CreatePS2System();
      GetPS2System()->LoadControllerModules();
      PadInput::Create(0);
      CreateControllerManager();
      ClearInputFocusStack();
      PadInput::Poll();  // a pad just plugged in answers from the next frame
      HUDManager* hud = HUDManager::Get();
      const auto frame = [&] {
        GetControllerManager()->Update();
        hud->Update(0.05f);
        UIEventRegistry::Update();
      };
      const auto tap = [&](int channel) {
        pads.Press(channel, true);
        frame();
        pads.Press(channel, false);
        frame();
      };
      MPDeathPauseScreen* screen = Push();
      ASSERT_NE(screen, nullptr);
      frame();
      for (int i = 0; i < c.downs; ++i) tap(console::host::kPadDown);
      tap(console::host::kPadCross);
      UIMenu* opened = c.panel ? screen->GetManagementMenu() : screen->GetTeamMenu();
      ASSERT_TRUE(opened->IsOpen());
      EXPECT_EQ(screen->IsPanelOpen(), c.panel);
      tap(console::host::kPadTriangle);
      EXPECT_FALSE(opened->IsOpen());
      EXPECT_FALSE(screen->IsPanelOpen());
      EXPECT_TRUE(screen->GetMainMenu()->IsOpen()) << "the main menu did not see the press";
      EXPECT_FALSE(screen->IsResumeRequested());
      hud->ClearScreens();
      DestroyControllerManager();
      PadInput::Destroy();
      PS2System::ShutdownControllerLibrary();
      DestroyPS2System();
    });
  }
  console::pad::SetPadSource(nullptr);
}

TEST(DeathPauseScreenText, TheTokenLineTakesTheHoldersNameAtItsFirstPlaceholderAndKeeps128Characters) {
  RunOnEe([] {
    const vrk::UTF8String name("\xE2\x80\xA2" "RED" "\xE2\x80\xA2" "Ann");
    EXPECT_STREQ(MPDeathPauseScreen::FormatHolder(vrk::UTF8String("%s holds the token %s"), name).CStr(),
                 "\xE2\x80\xA2" "RED" "\xE2\x80\xA2" "Ann holds the token %s");
    EXPECT_STREQ(MPDeathPauseScreen::FormatHolder(vrk::UTF8String("%d%n"), name).CStr(), "%d%n");
    EXPECT_EQ(MPDeathPauseScreen::FormatHolder(vrk::UTF8String(std::string(200, 'x').c_str()), name).Count(), 128);
  });
}

}  // namespace
