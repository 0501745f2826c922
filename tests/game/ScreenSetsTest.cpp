// The shared and in-game screen sets: their records checked before use,
// pushes with the record's block, pops of only what the in-game set pushed,
// and the event handlers that open the settings screens after the menu
// below has played its exit; that menu stays under them and comes back.
#include <map>

#include "GameFixture.h"
#include "game/menus/ScreenSetHandlers.h"
#include "game/menus/ScreenSets.h"
#include "tools/ScreenSetWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIRecord.h"

namespace gametest {
namespace {

// A screen that loads without a package and remembers its creation block.
class StandScreen : public UIScreen {
 public:
  explicit StandScreen(const void* block) : block(block) {}
  bool Load(UIPackage*) override { return true; }
  static UIElement* Make(void*, void*, const UIRecord& record) { return new StandScreen(record.GetData()); }
  const void* block;
};

class ScreenSetsTest : public GameTest {
 protected:
  // On the EE: the HUD manager and the event registry, with "optionsscreen", "controlsscreen" and the stand-in menu type
  // made by StandScreen for the test's length.
  template <class F>
  void WithHUD(F body) {
    console::test::RunOnEe([&] {
      HUDManager::TypeTable& table = HUDManager::GetHUDTypeTable();
      for (const char* name : kTypes) {
        auto it = table.find(vrk::Symbol(name));
        if (it != table.end()) saved_[name] = it->second;
        table[vrk::Symbol(name)] = &StandScreen::Make;
      }
      HUDManager::Create();
      UIEventRegistry::Create();
      body();
      UIEventRegistry::Destroy();
      SharedScreens::Shutdown();
      InGameScreens::Shutdown();
      HUDManager::Destroy();
      loader_.held.clear();
      for (const char* name : kTypes) {
        table.erase(vrk::Symbol(name));
        if (saved_.count(name)) table[vrk::Symbol(name)] = saved_[name];
      }
    });
  }
  static constexpr const char* kTypes[] = {"optionsscreen", "controlsscreen", "opt_test_menu"};
  std::map<std::string, HUDManager::Factory> saved_;
};

TEST_F(ScreenSetsTest, OptionsOpenAfterTheMenuHasExited) {
  WithHUD([&] {
    loader_.held.emplace_back(ReadNamed("sharedscreens", tools::SharedScreensRecord({})));
    SharedScreens::Init();
    ASSERT_TRUE(SharedScreens::HasRecord());
    HUDManager* hud = HUDManager::Get();
    ASSERT_EQ(hud->PushScreen(vrk::Symbol("opt_test_menu")), 1);
    UIElement* menu = hud->PeekTopScreen();
    UIEventRegistry::Dispatch(kOpenOptionsEvent);
    ASSERT_EQ(UIEventRegistry::GetActiveEvent(), kOpenOptionsEvent);
    UIEventRegistry::Update();
    EXPECT_TRUE(menu->IsExiting());
    UIEventRegistry::Update();
    EXPECT_EQ(hud->GetScreenCount(), 1) << "nothing pushed while the menu exits";
    hud->Update(1.0f / 60);  // the menu's exit ends
    UIEventRegistry::Update();
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 0);
    auto* options = dynamic_cast<StandScreen*>(hud->PeekTopScreen());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(hud->GetScreenCount(), 2) << "the exited menu stays below the options";
    EXPECT_EQ(hud->GetScreen(0), menu);
    EXPECT_EQ(options->block, static_cast<vrk::TuneData*>(loader_.held.back().Get())->GetData())
        << "created with the record's block";
    hud->Update(1.0f / 60);
    EXPECT_EQ(hud->GetScreenCount(), 2) << "the HUD keeps the menu under the open options";
    // Backing out of the options brings the menu back, entering again.
    SharedScreens::PopScreen();
    ASSERT_EQ(hud->PeekTopScreen(), menu);
    EXPECT_FALSE(menu->IsExited());
    hud->Update(1.0f / 60);
    hud->Update(1.0f / 60);
    EXPECT_EQ(hud->PeekTopScreen(), menu) << "a menu that came back is not popped";
    EXPECT_TRUE(menu->IsActive());
    // A screen that exits for good (its flag set) still leaves the stack.
    menu->Exit(true);
    hud->Update(1.0f / 60);
    EXPECT_EQ(hud->GetScreenCount(), 0);
  });
}

TEST_F(ScreenSetsTest, WithoutAUsableRecordTheSettingsEventsOpenNothing) {
  const tools::TuneRecord cut = [] {
    tools::TuneRecord r = tools::SharedScreensRecord({});
    r.data.resize(600);  // the controls section does not fit
    r.relocations.clear();
    return r;
  }();
  for (bool present : {false, true}) {
    WithHUD([&] {
      if (present) loader_.held.emplace_back(ReadNamed("sharedscreens", cut));
      SharedScreens::Init();
      EXPECT_FALSE(SharedScreens::HasRecord());
      for (int32_t event : {kOpenOptionsEvent, kOpenControlsEvent}) {
        UIEventRegistry::Dispatch(event);
        for (int i = 0; i < 3 && UIEventRegistry::GetActiveEvent() != 0; ++i) UIEventRegistry::Update();
        EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 0);
        EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0) << event;
      }
      EXPECT_EQ(SharedScreens::PushScreen(vrk::Symbol("optionsscreen")), 0);
    });
  }
}

TEST_F(ScreenSetsTest, InGamePopsOnlyWhatItPushed) {
  WithHUD([&] {
    loader_.held.emplace_back(ReadNamed("ingamenetscreens", tools::InGameNetScreensRecord("", "")));
    InGameScreens::Init();
    InGameScreens::RegisterEvents();
    HUDManager* hud = HUDManager::Get();
    ASSERT_EQ(hud->PushScreen(vrk::Symbol("opt_test_menu")), 1);
    InGameScreens::PopScreen();
    EXPECT_EQ(hud->GetScreenCount(), 1) << "not one of the in-game set's";
    EXPECT_EQ(InGameScreens::GetTopScreen(), nullptr);

    ASSERT_TRUE(InGameScreens::PushScreen(vrk::Symbol("opt_test_menu")));
    auto* pushed = dynamic_cast<StandScreen*>(hud->PeekTopScreen());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->block, InGameScreens::GetData()) << "created with the record's block";
    EXPECT_EQ(InGameScreens::GetDataSize(), tools::kInGameNetScreensSize);
    EXPECT_FALSE(InGameScreens::PushScreen(vrk::Symbol("no_such_screen")));
    EXPECT_EQ(InGameScreens::GetPushedCount(), 1) << "a failed push is not remembered";
    UIEventRegistry::Dispatch(kCloseInGameScreenEvent);
    UIEventRegistry::Update();
    EXPECT_EQ(hud->GetScreenCount(), 1);
    EXPECT_EQ(InGameScreens::GetPushedCount(), 0);
    InGameScreens::PopScreen();
    EXPECT_EQ(hud->GetScreenCount(), 1);

    // A pushed screen the HUD let go of by itself (cleared, or an exited
    // top it popped) is forgotten: the count comes back to 0 and a later
    // pop leaves the others' screens alone.
    ASSERT_TRUE(InGameScreens::PushScreen(vrk::Symbol("opt_test_menu")));
    hud->ClearScreens();
    EXPECT_EQ(InGameScreens::GetPushedCount(), 0);
    ASSERT_EQ(hud->PushScreen(vrk::Symbol("opt_test_menu")), 1);
    InGameScreens::PopScreen();
    EXPECT_EQ(hud->GetScreenCount(), 1);
    ASSERT_TRUE(InGameScreens::PushScreen(vrk::Symbol("opt_test_menu")));
    hud->PopScreen();
    EXPECT_EQ(InGameScreens::GetPushedCount(), 0);
    EXPECT_EQ(InGameScreens::GetTopScreen(), nullptr);
  });
}

}  // namespace
}  // namespace gametest
