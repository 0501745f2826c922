// The options screen: opened from "sharedscreens", it applies changes at
// once (the music heard follows the value), restores them on cancel or the
// menu's back action, keeps them on accept and stores them in the current
// profile's option record; layouts 10 and 11 settle with it even without a
// widget of their own. The controls screen labels the pad with the layout
// of the current menu item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "game/core/GameOptions.h"
#include "game/core/GameTuneRecords.h"
#include "game/menus/ControlsScreen.h"
#include "game/menus/OptionsScreen.h"
#include "game/menus/ScreenSetHandlers.h"
#include "game/menus/ScreenSets.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "support/ResourceRead.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIFixtures.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/ScreenSetWriter.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"
#include "ui/UITextBlock.h"
#include "ui/UITextHolder.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"

namespace {

using console::test::RunOnEe;

constexpr float kFrame = 1.0f / 30.0f;

ProfileOptionRecord s_profile;
void UpdateProfile() { GameOptions::SaveToProfile(s_profile); }

class OptionsScreenTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      stage_ = std::make_unique<uitest::WidgetStage>();
      UIPackageType::Create();
      UIEventRegistry::Create();
      OptionsScreen::Register();
      ControlsScreen::Register();
      // Text items sit on locators of their own names.
      for (const char* name : {"help_text", "control_text_x", "control_text_r1", "control_text_square",
                               "control_text_lanalog"})
        stage_->desc.locators.push_back({name, -1, {}, {0.0f, 0.0f, 0.0f}});
      package_ = ReadPackage(stage_->desc, "ui/options");
      vrk::CreateSoundManager();
      GameOptions::Create();
      GameOptions::SetDefaults();
      s_profile = ProfileOptionRecord();
      OptionsScreen::SetProfileUpdate(&UpdateProfile);
    });
  }
  void Clear() override {
    ControllerConfig::Unload();
    controls_.Reset();
    labelTable_.Reset();
    OptionsScreen::SetProfileUpdate(nullptr);
    HUDManager::Get()->ClearScreens();
    SharedScreens::Shutdown();
    GameOptions::Destroy();
    vrk::DestroySoundManager();
    UIEventRegistry::Destroy();
    record_.Reset();
    package_.Reset();
    UIPackageType::Destroy();
    stage_.reset();
  }

  static vrk::RefPtr<vrk::RefObject> ReadPackage(const tools::UIPackageDesc& desc, const char* name) {
    std::vector<std::string> locals;
    const std::vector<uint8_t> body = tools::UIPackageBody(desc, locals);
    return vrk::RefPtr<vrk::RefObject>(testsupport::ReadThrough(*UIPackageType::Get(), body, locals, name));
  }

  // The options menu: `items` plain items, the first holding a float
  // widget bound to the music volume (option 5).
  static tools::SharedScreensDesc Options(int items) {
    tools::SharedScreensDesc desc;
    desc.options.package = "ui/options";
    uitest::BindMenuPad(desc.options.menu);
    for (int i = 0; i < items; ++i) {
      tools::UIMenuItemDesc item;
      item.id = 10 + static_cast<uint32_t>(i);
      desc.options.menu.items.push_back(item);
    }
    tools::UIFloatItemDesc music;
    music.style.font = "sample_font";
    music.locator = "a";
    music.valueId = kOptionMusicVolume;
    desc.options.menu.items[0].normal.floats.push_back(music);
    tools::UIStaticTextDesc help;
    help.name = "help_text";
    help.table = "ui/settings";
    help.key = "title";
    help.style.font = "sample_font";
    desc.options.items.texts.push_back(help);
    return desc;
  }

  // SharedScreens set up on the record and the screen pushed and run
  // until it is active; null when it did not open.
  OptionsScreen* Open(const tools::SharedScreensDesc& desc) {
    record_.Reset();  // a record of the same name must go before another is read
    record_ = vrk::RefPtr<vrk::RefObject>(gametest::ReadNamed("sharedscreens", tools::SharedScreensRecord(desc)));
    SharedScreens::Init();
    if (!SharedScreens::PushScreen(vrk::Symbol("optionsscreen"))) return nullptr;
    auto* screen = dynamic_cast<OptionsScreen*>(HUDManager::Get()->PeekTopScreen());
    for (int i = 0; screen && i < 10 && !screen->IsActive(); ++i) HUDManager::Get()->Update(kFrame);
    return screen && screen->IsActive() ? screen : nullptr;
  }
  // Frames until the options screen has left the stack.
  static bool RunUntilClosed(UIElement* screen) {
    for (int i = 0; i < 20; ++i) {
      if (HUDManager::Get()->PeekTopScreen() != screen) return true;
      HUDManager::Get()->Update(kFrame);
    }
    return HUDManager::Get()->PeekTopScreen() != screen;
  }
  static float Music() { return vrk::GetSoundManager()->FindGroup(vrk::Symbol("music"))->GetVolume(); }
  static UIFloatValue* MusicValue() { return UIDataStore::Get()->GetFloat(kOptionMusicVolume); }
  static UIIntValue* OnFoot() { return UIDataStore::Get()->GetValue(kOptionOnFootLayout); }

  std::unique_ptr<uitest::WidgetStage> stage_;
  vrk::RefPtr<vrk::RefObject> package_;
  vrk::RefPtr<vrk::RefObject> record_;
  vrk::RefPtr<vrk::RefObject> controls_;
  vrk::RefPtr<vrk::RefObject> labelTable_;
};

// ---- the controls screen ----

class ControlsScreenTest : public OptionsScreenTest {
 protected:
  // Two layouts on foot (the first jumps with cross, the second fires and
  // reloads with R1) and one vehicle layout (accelerate on cross, a pair
  // with id 101 on square, accelerate on the left stick).
  void LoadLayouts() {
    tools::ControllerLayout jump;
    jump.buttons = {{6, 5}};
    jump.sticks = {{0, 1}};
    tools::ControllerLayout fireReload;
    fireReload.buttons = {{3, 10}, {8, 10}};
    tools::ControllerLayout car;
    car.buttons = {{120, 5}, {101, 7}};
    car.sticks = {{100, 0}};
    controls_ = vrk::RefPtr<vrk::RefObject>(
        gametest::ReadNamed("controller_configuration", tools::ControllerConfigurationRecord({jump, fireReload}, {car})));
    ControllerConfig::Load();
    labelTable_ = vrk::RefPtr<vrk::RefObject>(uitest::ReadStringTable(
        "ui/controls", {{"unused", "-"}, {"jump", "JJ"}, {"fire", "FFFFFF"}, {"reload", "RRRRRRR"},
                        {"movement", "MMM"}, {"accelerate", "AAAAA"}}));
  }
  static tools::SharedScreensDesc Controls() {
    tools::SharedScreensDesc desc;
    desc.controls.package = "ui/options";
    uitest::BindMenuPad(desc.controls.menu);
    for (uint32_t id : {10u, 11u, 12u}) {
      tools::UIMenuItemDesc item;
      item.id = id;
      desc.controls.menu.items.push_back(item);
    }
    for (const char* name : {"control_text_x", "control_text_r1", "control_text_square", "control_text_lanalog"}) {
      tools::UIStaticTextDesc label;
      label.name = name;
      label.table = "ui/controls";
      label.style.font = "sample_font";
      desc.controls.items.texts.push_back(label);
    }
    return desc;
  }
  ControlsScreen* OpenControls() {
    record_ = vrk::RefPtr<vrk::RefObject>(gametest::ReadNamed("sharedscreens", tools::SharedScreensRecord(Controls())));
    SharedScreens::Init();
    if (!SharedScreens::PushScreen(vrk::Symbol("controlsscreen"))) return nullptr;
    auto* screen = dynamic_cast<ControlsScreen*>(HUDManager::Get()->PeekTopScreen());
    for (int i = 0; screen && i < 10 && !screen->IsActive(); ++i) HUDManager::Get()->Update(kFrame);
    return screen && screen->IsActive() ? screen : nullptr;
  }
  // The label's text as its glyph count (the texts differ in length):
  // "-" unused 1, jump 2, movement 3, accelerate 5, fire 6, reload 7.
  static int Text(ControlsScreen* screen, int label) {
    UIStaticTextItem* item = screen->GetLabel(label);
    const UITextBlock* block = item ? item->GetHolder().GetText() : nullptr;
    return block ? static_cast<int>(block->GetBatch().GetVertexCount() / 4) : -1;
  }
  static int Lines(ControlsScreen* screen, int label) {
    UIStaticTextItem* item = screen->GetLabel(label);
    const UITextBlock* block = item ? item->GetHolder().GetText() : nullptr;
    return block ? block->GetLineCount() : -1;
  }
};

constexpr int kCross = 5, kSquare = 7, kR1 = 10, kLeftStick = ControlsScreen::kButtonLabels;

TEST_F(ControlsScreenTest, LabelsFollowTheCurrentItemAndItsLayout) {
  RunOnEe([this] {
    LoadLayouts();
    OnFoot()->current = 0;
    ControlsScreen* screen = OpenControls();
    ASSERT_NE(screen, nullptr);
    HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(Text(screen, kCross), 2) << "jump";
    EXPECT_EQ(Text(screen, kLeftStick), 3) << "movement";
    EXPECT_EQ(Text(screen, kR1), 1) << "unused";

    screen->GetMenu()->MoveNext();
    HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(Text(screen, kCross), 5) << "the vehicle layout: accelerate";
    EXPECT_EQ(Text(screen, kSquare), 1) << "id 101 has no label";
    EXPECT_EQ(Text(screen, kLeftStick), 5);

    screen->GetMenu()->MovePrevious();
    HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(Text(screen, kCross), 2) << "relabelled on the way back";

    OnFoot()->current = 1;  // the item's widget chose the second layout
    HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(Text(screen, kR1), 6 + 7) << "two actions on one control show both";
    EXPECT_EQ(Lines(screen, kR1), 2);
    EXPECT_EQ(Text(screen, kCross), 1);
    EXPECT_EQ(screen->GetShownOnFootLayout(), 1);

    screen->HandleCancel();  // event 3 does nothing here
    HUDManager::Get()->Update(kFrame);
    EXPECT_EQ(HUDManager::Get()->PeekTopScreen(), screen);
    EXPECT_TRUE(screen->IsActive());
    screen->HandleAccept();
    ASSERT_TRUE(RunUntilClosed(screen));
  });
}

TEST_F(OptionsScreenTest, TheSampleScreenSetsGiveEvents503And501TheirScreens) {
  RunOnEe([this] {
    std::vector<vrk::RefPtr<vrk::RefObject>> held;
    for (const tools::ChunkFileResource& r : tools::SampleScreenSets("ui/settings_panel")) {
      ::ResourceType* type = GetStreamManager()->FindType(r.tag.c_str());
      ASSERT_NE(type, nullptr) << r.tag;
      held.emplace_back(testsupport::ReadThrough(*type, r));
      ASSERT_TRUE(held.back()) << r.name;
    }
    SharedScreens::Init();
    InGameScreens::Init();
    ASSERT_TRUE(SharedScreens::HasRecord());
    EXPECT_NE(InGameScreens::GetData(), nullptr);
    EXPECT_STREQ(SharedScreens::LookupText(vrk::Symbol("options_title")).Bytes().CStr(), "Options");
    EXPECT_STREQ(SharedScreens::LookupNetText(vrk::Symbol("friends_title")).Bytes().CStr(), "Friends");
    EXPECT_STREQ(InGameScreens::LookupText(vrk::Symbol("quit_match")).Bytes().CStr(), "Quit the match");
    for (const auto& [event, screen] : {std::pair{kOpenOptionsEvent, "optionsscreen"}, {kOpenControlsEvent, "controlsscreen"}}) {
      SCOPED_TRACE(screen);
      ASSERT_NE(UIEventRegistry::Dispatch(event), nullptr);
      for (int i = 0; i < 5 && UIEventRegistry::GetHandlerCount() > 0; ++i) {
        UIEventRegistry::Update(kFrame);
        HUDManager::Get()->Update(kFrame);
      }
      UIElement* top = HUDManager::Get()->PeekTopScreen();
      ASSERT_NE(top, nullptr);
      EXPECT_EQ(*top->GetTypeSymbol(), vrk::Symbol(screen));
      // The sample's screens have something to show: the options' eight
      // items and "DONE"; a label for each pad control, which reads its
      // texts from the screens' table.
      if (auto* options = dynamic_cast<OptionsScreen*>(top)) EXPECT_EQ(options->GetMenu()->GetItemCount(), 9);
      if (auto* controls = dynamic_cast<ControlsScreen*>(top)) {
        for (int i = 0; i < ControlsScreen::kLabels; ++i) {
          ASSERT_NE(controls->GetLabel(i), nullptr) << i;
          EXPECT_STREQ(controls->GetLabel(i)->GetText().Bytes().CStr(), "-") << "no layout: every control unused";
        }
      }
      HUDManager::Get()->ClearScreens();
    }
    InGameScreens::Shutdown();
  });
}

TEST_F(OptionsScreenTest, CancelRestoresWhatWasHeardAndAcceptKeepsAndStoresIt) {
  RunOnEe([this] {
    for (bool accept : {false, true}) {
      OptionsScreen* screen = Open(Options(2));
      ASSERT_NE(screen, nullptr);
      EXPECT_NE(screen->GetHelpText(), nullptr);
      MusicValue()->current = 0.25f;  // the widget moved
      OnFoot()->current = 3;          // no widget of this screen
      HUDManager::Get()->Update(kFrame);
      EXPECT_FLOAT_EQ(Music(), 0.25f) << "heard at once";
      if (accept)
        screen->HandleAccept();
      else
        screen->HandleCancel();
      ASSERT_TRUE(RunUntilClosed(screen));
      EXPECT_FLOAT_EQ(MusicValue()->current, accept ? 0.25f : 1.0f) << accept;
      EXPECT_FLOAT_EQ(Music(), accept ? 0.25f : 1.0f) << accept;
      EXPECT_EQ(OnFoot()->current, accept ? 3 : 7);
      EXPECT_EQ(OnFoot()->saved, accept ? 3 : 7);
      EXPECT_FLOAT_EQ(s_profile.musicVolume, accept ? 0.25f : 1.0f) << "stored only on accept";
      EXPECT_EQ(s_profile.onFootLayout, accept ? 3 : 0);
      SharedScreens::Shutdown();
    }
  });
}

TEST_F(OptionsScreenTest, TheMenusBackActionCountsAsCancel) {
  RunOnEe([this] {
    OptionsScreen* screen = Open(Options(2));
    ASSERT_NE(screen, nullptr);
    MusicValue()->current = 0.5f;
    HUDManager::Get()->Update(kFrame);
    screen->GetMenu()->Back();
    ASSERT_TRUE(RunUntilClosed(screen));
    EXPECT_FLOAT_EQ(MusicValue()->current, 1.0f);
    EXPECT_FLOAT_EQ(Music(), 1.0f);
  });
}

TEST_F(OptionsScreenTest, FourItemsDisableTheFirstAndAMissingPackageOpensNothing) {
  RunOnEe([this] {
    OptionsScreen* screen = Open(Options(4));
    ASSERT_NE(screen, nullptr);
    auto* first = dynamic_cast<UIMenuItem*>(screen->GetMenu()->GetItem(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(screen->GetMenu()->GetCurrentIndex(), 0) << "item count - 4 is disabled";
    HUDManager::Get()->ClearScreens();
    SharedScreens::Shutdown();
    OptionsScreen::SetAllItemsEnabled(true);  // as campaign's menu
    screen = Open(Options(4));
    OptionsScreen::SetAllItemsEnabled(false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetMenu()->GetCurrentIndex(), 0) << "every item enabled";
    HUDManager::Get()->ClearScreens();
    SharedScreens::Shutdown();

    tools::SharedScreensDesc lost = Options(2);
    lost.options.package = "ui/nowhere";
    EXPECT_EQ(Open(lost), nullptr);
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0);
  });
}

}  // namespace
