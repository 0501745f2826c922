// The dialog service over the HUD's screen stack: readiness from the
// "uidialogs" record and the "ui/savegame" table, the dialog stack and
// its exits, the answer, the close callback and the dialog events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixtures.h"
#include "UIMenuRig.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIDialogsWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"

namespace {

using console::test::RunOnEe;

// A dialog screen whose exit ends when the test says so.
class ProbeDialog : public UIElement, public UIDialogChoices {
 public:
  static inline int exits = 0;
  static inline int secondChoices = 0;
  ~ProbeDialog() override { UIDialogs::ForgetScreen(this); }
  void Exit(bool) override {
    ++exits;
    exiting_ = true;
  }
  bool IsExiting() const override { return exiting_ && !exited_; }
  bool IsExited() const override { return exited_; }
  void SelectSecondChoice() override { ++secondChoices; }
  void FinishExit() { exited_ = true; }

 private:
  bool exiting_ = false;
  bool exited_ = false;
};

UIElement* MakeProbe(void*, void*, const UIRecord& record) {
  // The service hands every dialog the record's block.
  EXPECT_GE(record.GetRemaining(), tools::kUIDialogsBlockSize);
  return new ProbeDialog;
}

vrk::TuneData* ReadRecord(const tools::TuneRecord& record, const char* name) {
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendTuneRecord(w, record, locals);
  vrk::SymbolTable table;
  for (const auto& local : locals) table.Add(vrk::Symbol(local.c_str()));
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Size()));
  input.SetSymbolTable(&table);
  vrk::RefObject* read = vrk::GetTuneDataType()->Read(input, vrk::Symbol(name));
  input.SetSymbolTable(nullptr);
  return static_cast<vrk::TuneData*>(read);
}

int called = 0;
void CountClose() { ++called; }

ProbeDialog* Top() { return static_cast<ProbeDialog*>(HUDManager::Get()->PeekTopScreen()); }

class UIDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    ProbeDialog::exits = ProbeDialog::secondChoices = 0;
    called = 0;
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTuneDataType();
      vrk::StringTableType::Create();
      HUDManager::Create();
      UIEventRegistry::Create();
      // Probes stand in for the dialog screens (the real factories come
      // back afterwards: the type table lives as long as the program).
      for (const char* type : {UIDialogs::kDialogOk, UIDialogs::kDialogYesNo, UIDialogs::kDialogRetryCancel,
                               UIDialogs::kDialogButton, UIDialogs::kNotifier, UIDialogs::kProgressDialog}) {
        HUDManager::Factory& slot = HUDManager::GetHUDTypeTable()[vrk::Symbol(type)];
        saved_.push_back({type, slot});
        slot = &MakeProbe;
      }
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      UIDialogs::Shutdown();
      UIEventRegistry::Destroy();
      HUDManager::Destroy();
      held_.clear();
      vrk::StringTableType::Destroy();
      vrk::DestroyTuneDataType();
      for (const auto& [type, factory] : saved_) {
        if (factory) {
          HUDManager::GetHUDTypeTable()[vrk::Symbol(type)] = factory;
        } else {
          HUDManager::GetHUDTypeTable().erase(vrk::Symbol(type));
        }
      }
      DestroyStreamManager();
    });
  }
  // The record (when given) and the table (when asked), then Init.
  void Ready(const tools::TuneRecord* record, bool table) {
    if (record) held_.emplace_back(ReadRecord(*record, "uidialogs"));
    if (table) held_.emplace_back(uitest::ReadStringTable("ui/savegame", {{"memunit_formatfailed", "Format failed"}}));
    UIDialogs::Init();
  }
  void Ready() {
    const tools::TuneRecord record = tools::UIDialogsRecord({});
    Ready(&record, true);
  }

  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
  std::vector<std::pair<const char*, HUDManager::Factory>> saved_;
};

TEST_F(UIDialogsTest, NotReadyWithoutTheRecordTheTableOrAWholeBlock) {
  RunOnEe([this] {
    const tools::TuneRecord whole = tools::UIDialogsRecord({});
    tools::TuneBlockBuilder shortBlock;
    shortBlock.Reserve(tools::kUIDialogsBlockSize - 4);
    struct Case {
      const char* what;
      const tools::TuneRecord* record;
      bool table;
    } cases[] = {{"no record", nullptr, true}, {"no table", &whole, false}, {"short block", &shortBlock.Record(), true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Ready(c.record, c.table);
      EXPECT_FALSE(UIDialogs::IsReady());
      EXPECT_EQ(UIDialogs::ShowDialog(UIDialogs::kDialogOk), 0);
      EXPECT_EQ(UIDialogs::GetDialogDepth(), 0);
      EXPECT_FALSE(UIEventRegistry::HasFactory(UIDialogs::kShowOkEvent));
      EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0);
      UIDialogs::Shutdown();
      held_.clear();
    }
    Ready();
    EXPECT_TRUE(UIDialogs::IsReady());
    EXPECT_TRUE(UIEventRegistry::HasFactory(UIDialogs::kDismissEvent));
    UIDialogs::Shutdown();
    EXPECT_FALSE(UIEventRegistry::HasFactory(UIDialogs::kDismissEvent));
  });
}

TEST_F(UIDialogsTest, PollClosesOnlyTheTopDialogAfterItsExit) {
  RunOnEe([this] {
    Ready();
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogOk), 0);
    ProbeDialog* first = Top();
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kNotifier), 0);
    ProbeDialog* second = Top();
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 2);

    EXPECT_EQ(UIDialogs::DismissDialog(), 0);
    EXPECT_NE(UIDialogs::DismissDialog(), 0) << "already exiting";
    EXPECT_EQ(ProbeDialog::exits, 1);
    UIEventRegistry::Update();
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 2) << "the exit has not ended";
    second->FinishExit();
    UIEventRegistry::Update();
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 1);
    EXPECT_EQ(Top(), first);
    UIEventRegistry::Update();
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 1) << "the one below was not dismissed";
  });
}

TEST_F(UIDialogsTest, CloseRunsTheCallbackOnceAndClearingTheScreensClosesDialogs) {
  RunOnEe([this] {
    Ready();
    UIDialogs::SetCloseCallback(&CountClose);
    UIDialogs::ShowDialog(UIDialogs::kDialogOk);
    UIDialogs::ShowDialog(UIDialogs::kProgressDialog);
    EXPECT_TRUE(UIDialogs::IsProgressShown());
    UIDialogs::CloseDialog();
    UIDialogs::CloseDialog();
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(UIDialogs::IsDialogActive());
    EXPECT_FALSE(UIDialogs::IsProgressShown());
    UIDialogs::CloseDialog();  // nothing left: nothing happens

    UIDialogs::ShowDialog(UIDialogs::kDialogOk);
    UIDialogs::ShowDialog(UIDialogs::kDialogOk);
    HUDManager::Get()->ClearScreens();
    EXPECT_FALSE(UIDialogs::IsDialogActive()) << "destroyed screens leave the dialog stack";
  });
}

TEST_F(UIDialogsTest, QuestionsClearTheAnswerAndAFailedPushLeavesIt) {
  RunOnEe([this] {
    Ready();
    UIDialogs::SetAnswer(true);
    EXPECT_EQ(UIDialogs::ShowDialog("uinosuchdialog"), 0);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kYes);
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 0);
    UIDialogs::ShowDialog(UIDialogs::kDialogOk, true);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kYes) << "an ok dialog asks nothing";
    EXPECT_EQ(ProbeDialog::secondChoices, 0);
    UIDialogs::ShowDialog(UIDialogs::kDialogYesNo, true);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kNoAnswer);
    EXPECT_EQ(ProbeDialog::secondChoices, 1);
    UIDialogs::ShowDialog(UIDialogs::kDialogButton, true);
    EXPECT_EQ(ProbeDialog::secondChoices, 1) << "a button dialog has no second choice";
    UIEventRegistry::Dispatch(UIEventRegistry::kAnswerNo);
    EXPECT_EQ(UIDialogs::GetAnswer(), UIDialogs::kNo);
  });
}

TEST_F(UIDialogsTest, DialogEventsShowOnTheNextFrameAndDismissWaitsForTheClose) {
  RunOnEe([this] {
    Ready();
    EXPECT_EQ(UIEventRegistry::Dispatch(UIDialogs::kDismissEvent), nullptr) << "nothing to dismiss";
    EXPECT_EQ(ProbeDialog::exits, 0);
    for (int32_t id : {UIDialogs::kShowYesNoEvent, UIDialogs::kShowOkEvent, UIDialogs::kShowNotifierEvent}) {
      SCOPED_TRACE(id);
      const uint8_t before = UIDialogs::GetDialogDepth();
      ASSERT_NE(UIEventRegistry::Dispatch(id), nullptr);
      EXPECT_EQ(UIDialogs::GetDialogDepth(), before);
      UIEventRegistry::Update();
      EXPECT_EQ(UIDialogs::GetDialogDepth(), before + 1);
      EXPECT_FALSE(UIEventRegistry::IsActive(id));
    }
    ASSERT_NE(UIEventRegistry::Dispatch(UIDialogs::kDismissEvent), nullptr);
    EXPECT_EQ(ProbeDialog::exits, 1);
    UIEventRegistry::Update();
    EXPECT_TRUE(UIEventRegistry::IsActive(UIDialogs::kDismissEvent));
    Top()->FinishExit();
    UIEventRegistry::Update();  // the dialog closes after the handler's update
    UIEventRegistry::Update();
    EXPECT_FALSE(UIEventRegistry::IsActive(UIDialogs::kDismissEvent));
    EXPECT_EQ(UIDialogs::GetDialogDepth(), 2);
  });
}

TEST_F(UIDialogsTest, TextLookupShowsAMissingKey) {
  RunOnEe([this] {
    EXPECT_STREQ(LookupUIText("dvd_removed").CStr(), "dvd_removed") << "no table yet";
    Ready();
    EXPECT_STREQ(LookupUIText("memunit_formatfailed").CStr(), "Format failed");
    EXPECT_STREQ(LookupUIText("dvd_removed").CStr(), "Key: <dvd_removed>\nnot in ui/savegame");
  });
}

}  // namespace
