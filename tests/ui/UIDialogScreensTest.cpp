// The dialog screens built from the "uidialogs" block through the dialog
// service: the message text at the root placement, the second choice
// highlighted first, a footer without its label item, a missing font, and
// the world paused while campaign's dialogs are open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UIMenuRig.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"
#include "support/ResourceRead.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIDialogsWriter.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogScreens.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIText.h"
#include "world/services/WorldState.h"

namespace {

using console::test::RunOnEe;

using testsupport::ReadThrough;

tools::UIDialogsDesc Dialogs(const char* font) {
  tools::UIDialogsDesc desc;
  for (auto& section : desc.sections) {
    section.package = "ui/stage";
    section.root = "a";
    section.font = font;
  }
  tools::UIMenuDesc& menu = desc.sections[tools::kDialogYesNo].menu;
  tools::BindSampleMenuPad(menu);
  for (uint32_t id : {1u, 2u}) {
    tools::UIMenuItemDesc item;
    item.id = id;
    menu.items.push_back(item);
  }
  return desc;
}

class UIDialogScreensTest : public testing::Test {
 protected:
  void SetUp() override {
    pads_.Plug();
    RunOnEe([this] {
      input_ = std::make_unique<uitest::MenuInput>(&pads_);
      CreateStreamManager();
      vrk::CreateTuneDataType();
      UIPackageType::Create();
      stage_ = std::make_unique<uitest::WidgetStage>();
      UIEventRegistry::Create();
      std::vector<std::string> locals;
      const std::vector<uint8_t> body = tools::UIPackageBody(stage_->desc, locals);
      package_ = ReadThrough(*UIPackageType::Get(), body, locals, "ui/stage");
      table_ = uitest::ReadStringTable("ui/savegame", {{"x", "y"}});
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      UIDialogs::Shutdown();
      HUDManager::Get()->ClearScreens();
      UIEventRegistry::Destroy();
      record_ = nullptr;
      table_ = nullptr;
      package_ = nullptr;
      stage_.reset();
      UIPackageType::Destroy();
      vrk::DestroyTuneDataType();
      DestroyStreamManager();
      input_.reset();
    });
  }
  void Init(const tools::UIDialogsDesc& desc) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, tools::UIDialogsRecord(desc), locals);
    record_ = ReadThrough(*vrk::GetTuneDataType(), body.Data(), locals, "uidialogs");
    UIDialogs::Init();
    ASSERT_TRUE(UIDialogs::IsReady());
  }

  // One frame: the pads read, the HUD and the handlers updated.
  static void Frame() {
    uitest::MenuInput::Poll();
    HUDManager::Get()->Update(0.1f);
    UIEventRegistry::Update();
  }
  void Tap(int channel) {
    pads_.Press(channel, true);
    Frame();
    pads_.Press(channel, false);
    Frame();
  }

  console::test::FakePads pads_;
  std::unique_ptr<uitest::MenuInput> input_;
  std::unique_ptr<uitest::WidgetStage> stage_;
  vrk::RefPtr<vrk::RefObject> package_, table_, record_;
};

TEST_F(UIDialogScreensTest, AYesNoDialogShowsItsTextAndHighlightsTheSecondChoice) {
  RunOnEe([this] {
    Init(Dialogs("sample_font"));
    UIDialogs::SetMessageText("Quit?");
    UIDialogs::SetFooterText(vrk::UTF8String("footer"));  // the footer list has no "footer_text"
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogYesNo, true), 0);
    auto* dialog = dynamic_cast<yesNoDialog*>(HUDManager::Get()->GetTopScreen());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetText(), nullptr);
    ASSERT_EQ(dialog->GetText()->GetLines().GetCount(), 1);
    EXPECT_STREQ(dialog->GetText()->GetLines()[0].text.CStr(), "Quit?");
    ASSERT_NE(dialog->GetMenu(), nullptr);
    EXPECT_FALSE(dialog->GetMenu()->IsOpen()) << "no choices before the dialog has appeared";
    for (int i = 0; i < 3 && !dialog->IsActive(); ++i) HUDManager::Get()->Update(0.1f);
    EXPECT_TRUE(dialog->IsActive());
    EXPECT_TRUE(dialog->GetMenu()->IsOpen());
    EXPECT_EQ(dialog->GetMenu()->GetCurrentIndex(), 1);

    UIDialogs::DismissDialog();
    for (int i = 0; i < 5 && UIDialogs::IsDialogActive(); ++i) {
      HUDManager::Get()->Update(0.1f);
      UIEventRegistry::Update();
    }
    EXPECT_FALSE(UIDialogs::IsDialogActive());
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0);
  });
}

TEST_F(UIDialogScreensTest, ADialogWithoutItsFontIsNotShown) {
  RunOnEe([this] {
    Init(Dialogs("no_such_font"));
    UIDialogs::SetAnswer(true);
    EXPECT_EQ(UIDialogs::ShowDialog(UIDialogs::kDialogYesNo), 0);
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 0);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kYes);
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0);
  });
}

TEST_F(UIDialogScreensTest, AButtonDialogAnswersOnlyWithAPad) {
  RunOnEe([this] {
    Init(Dialogs("sample_font"));
    UIDialogs::SetAnswer(true);
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogButton), 0);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kNoAnswer);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(HUDManager::Get()->GetTopScreen()->IsActive());
    pads_.Unplug();
    Frame();
    Tap(console::host::kPadCross);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kNoAnswer) << "no pad, no answer";
    pads_.Plug();
    Frame();
    Tap(console::host::kPadTriangle);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kNo);
  });
}

TEST_F(UIDialogScreensTest, TheNotifierAndTheProgressDialogEachHoldTheBusyCounter) {
  RunOnEe([this] {
    Init(Dialogs("sample_font"));
    UIDialogs::SetMessageText("Saving");
    const int32_t before = UIDialogs::GetBusyCounter().count;
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kNotifier), 0);
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kProgressDialog), 0);
    EXPECT_TRUE(UIDialogs::IsProgressShown());
    EXPECT_EQ(UIDialogs::GetBusyCounter().count, before + 2);
    UIDialogs::CloseDialog();
    EXPECT_EQ(UIDialogs::GetBusyCounter().count, before + 1);
    HUDManager::Get()->ClearScreens();
    EXPECT_EQ(UIDialogs::GetBusyCounter().count, before);
  });
}

// Where dialogs pause the world, the first one that sets the flag holds it
// until it goes: nested dialogs keep the world paused, a notifier does not
// pause it, and a pause that was there before a dialog outlives it.
TEST_F(UIDialogScreensTest, DialogsHoldTheWorldsPauseUntilTheOneThatSetItCloses) {
  RunOnEe([this] {
    vrk::ResetWorldState();
    Init(Dialogs("sample_font"));
    const auto paused = [] { return (vrk::GetWorldStateFlags() & okDialog::kWorldPauseFlag) != 0; };
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogOk), 0);
    EXPECT_FALSE(paused()) << "a program whose dialogs do not pause";
    UIDialogs::CloseDialog();

    okDialog::SetPausesWorld(true);
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kNotifier), 0);
    EXPECT_FALSE(paused()) << "a notifier";
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogOk), 0);
    EXPECT_TRUE(paused());
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogYesNo), 0);
    UIDialogs::CloseDialog();
    EXPECT_TRUE(paused()) << "the outer dialog is still open";
    UIDialogs::CloseDialog();
    EXPECT_FALSE(paused());
    UIDialogs::CloseDialog();

    vrk::SetWorldStateFlags(okDialog::kWorldPauseFlag);
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogButton), 0);
    UIDialogs::CloseDialog();
    EXPECT_TRUE(paused()) << "paused before the dialog";
    okDialog::SetPausesWorld(false);
    vrk::ResetWorldState();
  });
}

}  // namespace
