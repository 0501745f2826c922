// The on-screen keyboard built from a "uikeyboard" record: the length
// limit, masked mode, shift and caps, backing out, and the special keys on
// an empty text.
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
#include "tools/UIKeyboardWriter.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIKeyboard.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"

namespace {

using console::test::RunOnEe;

using testsupport::ReadThrough;

tools::UIStaticTextDesc Label(const char* key) {
  tools::UIStaticTextDesc t;
  t.name = "a";
  t.style.font = "sample_font";
  t.key = key;
  t.table = "ui/keys";
  return t;
}

// A key of type typeName with a lower and (when given) an upper label.
tools::UIMenuItemDesc Key(const char* typeName, const char* lower, const char* upper = nullptr) {
  tools::UIMenuItemDesc key;
  key.typeName = typeName;
  key.normal.texts.push_back(Label(lower));
  if (upper) key.normal.texts.push_back(Label(upper));
  return key;
}

// One row: a, é (upper É), shift, space, delete, end.
enum KeyIndex { kA, kAcute, kShift, kSpace, kDelete, kEnd };
tools::UIKeyboardDesc Keyboard() {
  tools::UIKeyboardDesc desc;
  desc.package = "ui/stage";
  desc.rows.typeName = "uikeyrowmenu";
  tools::BindSampleMenuPad(desc.rows);
  auto row = std::make_shared<tools::UIMenuDesc>();
  row->typeName = "uikeyrow";
  tools::BindSampleMenuPad(*row);
  row->items = {Key("uikeyitem", "a", "A"),        Key("uikeyitem", "e_acute", "E_acute"),
                Key("uishiftkeyitem", "shift"),    Key("uispacekeyitem", "space"),
                Key("uidelkeyitem", "delete"),     Key("uiendkeyitem", "end")};
  tools::UIMenuItemDesc rowItem;
  rowItem.submenu = row;
  desc.rows.items.push_back(rowItem);
  desc.textDisplay = Label("a");
  tools::UIStaticTextDesc prompt = Label("a");
  prompt.name = "prompt_text";
  desc.prompt.texts.push_back(prompt);
  return desc;
}

// Rows of character keys labelled "a" (rows only differ in length).
tools::UIKeyboardDesc Rows(const std::vector<int>& lengths, const char* lastOfFirstRow = "a") {
  tools::UIKeyboardDesc desc = Keyboard();
  desc.rows.items.clear();
  for (int length : lengths) {
    auto row = std::make_shared<tools::UIMenuDesc>();
    row->typeName = "uikeyrow";
    for (int i = 0; i < length; ++i) row->items.push_back(Key("uikeyitem", "a", "A"));
    if (desc.rows.items.empty()) row->items.back() = Key("uikeyitem", lastOfFirstRow);
    tools::UIMenuItemDesc rowItem;
    rowItem.submenu = row;
    desc.rows.items.push_back(rowItem);
  }
  return desc;
}

class UIKeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    pads_.Plug();
    RunOnEe([this] {
      input_ = std::make_unique<uitest::MenuInput>(&pads_);
      CreateStreamManager();
      vrk::CreateTuneDataType();
      UIPackageType::Create();
      stage_ = std::make_unique<uitest::WidgetStage>();
      stage_->desc.locators.push_back({"prompt_text", -1, {}, {0.0f, -50.0f, 0.0f}});
      UIEventRegistry::Create();
      std::vector<std::string> locals;
      const std::vector<uint8_t> body = tools::UIPackageBody(stage_->desc, locals);
      package_ = ReadThrough(*UIPackageType::Get(), body, locals, "ui/stage");
      table_ = uitest::ReadStringTable("ui/keys", {{"a", "a"},
                                                  {"A", "A"},
                                                  {"e_acute", "\xC3\xA9"},
                                                  {"E_acute", "\xC3\x89"},
                                                  {"shift", "Shift"},
                                                  {"space", "Space"},
                                                  {"delete", "Del"},
                                                  {"end", "End"}});
      Load(Keyboard());
    });
  }
  // The keyboard initialised from desc.
  void Load(const tools::UIKeyboardDesc& desc) {
    UIKeyboard::Shutdown();
    record_ = nullptr;
    std::vector<std::string> recordLocals;
    tools::ResourceWriter record;
    tools::AppendTuneRecord(record, tools::UIKeyboardRecord(desc), recordLocals);
    record_ = ReadThrough(*vrk::GetTuneDataType(), record.Data(), recordLocals, "uikeyboard");
    UIKeyboard::Init();
  }
  void TearDown() override {
    RunOnEe([this] {
      UIKeyboard::Shutdown();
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

  // Opens the keyboard on text and runs frames until its rows are open.
  static UIKeyboard* OpenOn(const char* text) {
    UIKeyboard::SetText(vrk::UTF8String(text));
    if (!UIKeyboard::Open()) return nullptr;
    UIKeyboard* screen = UIKeyboard::GetScreen();
    for (int i = 0; i < 5 && !screen->GetRowMenu()->IsOpen(); ++i) Frame();
    return screen->GetRowMenu()->IsOpen() ? screen : nullptr;
  }
  static UIKeyItem* KeyAt(UIKeyboard* screen, int index) { return screen->GetRowMenu()->GetRow(0)->GetKey(index); }
  static std::string Text() { return UIKeyboard::GetText().CStr(); }
  static std::string Shown(UIKeyboard* screen) { return screen->GetShownText().CStr(); }

  // One frame: the pads read, the HUD and the handlers updated.
  static void Frame() {
    uitest::MenuInput::Poll();
    HUDManager::Get()->Update(0.1f);
    UIEventRegistry::Update();
  }

  console::test::FakePads pads_;
  std::unique_ptr<uitest::MenuInput> input_;
  std::unique_ptr<uitest::WidgetStage> stage_;
  vrk::RefPtr<vrk::RefObject> package_, table_, record_;
};

TEST_F(UIKeyboardTest, TheLengthLimitRefusesTheTwentyFirstCharacterAndHoldsForLaterOpenings) {
  RunOnEe([] {
    ASSERT_TRUE(UIKeyboard::IsReady());
    UIKeyboard* screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 21; ++i) KeyAt(screen, kA)->Select();
    EXPECT_EQ(Text(), std::string(20, 'a'));
    EXPECT_EQ(Shown(screen), std::string(20, 'a'));
    UIKeyboard::Close(UIKeyboard::kAccepted);

    UIKeyboard::SetMaxLength(8);
    for (int opening = 0; opening < 2; ++opening) {
      screen = OpenOn("");
      ASSERT_NE(screen, nullptr);
      for (int i = 0; i < 10; ++i) KeyAt(screen, kA)->Select();
      EXPECT_EQ(Text(), std::string(8, 'a')) << "opening " << opening;
      UIKeyboard::Close(UIKeyboard::kAccepted);
    }
    EXPECT_FALSE(UIKeyboard::Open() && UIKeyboard::Open()) << "a second Open while open fails";
  });
}

TEST_F(UIKeyboardTest, MaskedModeShowsStarsDisablesNonAsciiKeysAndSpaceAndEndsWithClose) {
  RunOnEe([] {
    UIKeyboard::SetMasked();
    UIKeyboard* screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 3; ++i) KeyAt(screen, kA)->Select();
    EXPECT_EQ(Text(), "aaa");
    EXPECT_EQ(Shown(screen), "***");
    EXPECT_TRUE(KeyAt(screen, kAcute)->HasFlag(UIElement::kDisabled));
    EXPECT_TRUE(KeyAt(screen, kSpace)->HasFlag(UIElement::kDisabled));
    EXPECT_FALSE(KeyAt(screen, kA)->HasFlag(UIElement::kDisabled));
    KeyAt(screen, kAcute)->Select();
    KeyAt(screen, kSpace)->Select();
    EXPECT_EQ(Text(), "aaa") << "disabled keys type nothing";
    UIKeyboard::Close(UIKeyboard::kAccepted);
    EXPECT_FALSE(UIKeyboard::IsMasked());

    screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(KeyAt(screen, kSpace)->HasFlag(UIElement::kDisabled));
    KeyAt(screen, kA)->Select();
    KeyAt(screen, kSpace)->Select();
    KeyAt(screen, kAcute)->Select();
    EXPECT_EQ(Shown(screen), "a \xC3\xA9");
  });
}

TEST_F(UIKeyboardTest, PadButtonTenTypesUpperLabelsAndWithShiftLowerOnes) {
  RunOnEe([this] {
    UIKeyboard* screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    pads_.Press(console::host::kPadR1, true);
    Frame();
    KeyAt(screen, kA)->Select();
    KeyAt(screen, kAcute)->Select();
    EXPECT_EQ(Text(), "A\xC3\x89");
    KeyAt(screen, kShift)->Select();  // shift on while caps is held
    KeyAt(screen, kA)->Select();
    EXPECT_EQ(Text(), "A\xC3\x89" "a");
    pads_.Press(console::host::kPadR1, false);
    Frame();
    KeyAt(screen, kA)->Select();  // shift alone
    EXPECT_EQ(Text(), "A\xC3\x89" "aA");
    // Shift alone shows the upper label child.
    EXPECT_TRUE(KeyAt(screen, kA)->GetTextChild(1)->HasFlag(UIElement::kHidden));
    EXPECT_FALSE(KeyAt(screen, kA)->GetTextChild(2)->HasFlag(UIElement::kHidden));
  });
}

TEST_F(UIKeyboardTest, BackingOutRestoresTheGivenTextWithResultOne) {
  RunOnEe([this] {
    UIKeyboard* screen = OpenOn("name");
    ASSERT_NE(screen, nullptr);
    KeyAt(screen, kDelete)->Select();
    KeyAt(screen, kA)->Select();
    EXPECT_EQ(Text(), "nama");
    for (int i = 0; i < 40 && UIKeyboard::IsOpen(); ++i) {
      pads_.Press(console::host::kPadTriangle, (i % 4) < 2);
      Frame();
    }
    EXPECT_FALSE(UIKeyboard::IsOpen());
    EXPECT_EQ(UIKeyboard::GetResult(), UIKeyboard::kCancelled);
    EXPECT_EQ(Text(), "name");
  });
}

TEST_F(UIKeyboardTest, DeleteAndEndDoNothingOnAnEmptyTextAndEndAcceptsOtherwise) {
  RunOnEe([] {
    UIKeyboard* screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    KeyAt(screen, kDelete)->Select();
    KeyAt(screen, kEnd)->Select();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(UIKeyboard::IsOpen());
    EXPECT_EQ(Text(), "");
    KeyAt(screen, kA)->Select();
    KeyAt(screen, kEnd)->Select();
    for (int i = 0; i < 3 && UIKeyboard::IsOpen(); ++i) Frame();
    EXPECT_FALSE(UIKeyboard::IsOpen());
    EXPECT_EQ(UIKeyboard::GetResult(), UIKeyboard::kAccepted);
    EXPECT_EQ(Text(), "a");
  });
}

TEST_F(UIKeyboardTest, RowsKeepTheColumnAndHandOversAtARowsEndsStop) {
  RunOnEe([this] {
    Load(Rows({4, 3, 2}));
    UIKeyboard* screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    UIKeyRowMenu* rows = screen->GetRowMenu();
    UIKeyRow* row = rows->GetCurrentRow();
    ASSERT_EQ(rows->GetCurrentIndex(), 0);
    ASSERT_TRUE(row->SelectIndex(2));
    rows->MoveNext();
    EXPECT_EQ(rows->GetCurrentIndex(), 1);
    EXPECT_EQ(rows->GetCurrentRow()->GetCurrentIndex(), 2) << "the column is kept";
    EXPECT_TRUE(rows->GetCurrentRow()->GetKey(0)->HasFlag(UIElement::kHidden)) << "an odd row hides its first key";
    rows->MoveNext();
    EXPECT_EQ(rows->GetCurrentIndex(), 2);
    EXPECT_EQ(rows->GetCurrentRow()->GetCurrentIndex(), 1) << "clamped to the shorter row";

    // Row 1 at its last key hands the move over to the rows and ends there.
    rows->MovePrevious();
    ASSERT_EQ(rows->GetCurrentIndex(), 1);
    ASSERT_TRUE(rows->GetCurrentRow()->SelectIndex(2));
    rows->GetCurrentRow()->MoveNext();
    EXPECT_EQ(rows->GetCurrentIndex(), 0);
    // Row 1 at key 1 hands over the same way.
    rows->MoveNext();
    ASSERT_EQ(rows->GetCurrentIndex(), 1);
    ASSERT_TRUE(rows->GetCurrentRow()->SelectIndex(1));
    rows->GetCurrentRow()->MovePrevious();
    EXPECT_EQ(rows->GetCurrentIndex(), 0);
  });
}

TEST_F(UIKeyboardTest, ARecordThatDoesNotLoadLeavesTheKeyboardClosed) {
  RunOnEe([this] {
    tools::UIKeyboardDesc noPackage = Keyboard();
    noPackage.package.clear();
    Load(noPackage);
    EXPECT_FALSE(UIKeyboard::IsReady());
    EXPECT_FALSE(UIKeyboard::Open());

    tools::UIKeyboardDesc unknownPackage = Keyboard();
    unknownPackage.package = "ui/none";
    Load(unknownPackage);
    EXPECT_FALSE(UIKeyboard::Open());
    EXPECT_FALSE(UIKeyboard::IsOpen());
    EXPECT_FALSE(UIEventRegistry::HasFactory(UIKeyboard::kDoneEvent));
  });
}

// A hand-over that reaches the same odd row at its last key again (the
// rows pass over the first row's disabled key) does not hand over again.
TEST_F(UIKeyboardTest, AHandOverBackToItsOwnRowEnds) {
  RunOnEe([this] {
    Load(Rows({3, 3}, "e_acute"));
    UIKeyboard::SetMasked();
    UIKeyboard* screen = OpenOn("");
    ASSERT_NE(screen, nullptr);
    UIKeyRowMenu* rows = screen->GetRowMenu();
    ASSERT_TRUE(rows->GetRow(0)->GetKey(2)->HasFlag(UIElement::kDisabled));
    rows->MoveNext();
    ASSERT_EQ(rows->GetCurrentIndex(), 1);
    ASSERT_TRUE(rows->GetCurrentRow()->SelectIndex(2));
    rows->GetCurrentRow()->MoveNext();
    EXPECT_EQ(rows->GetCurrentIndex(), 1);
    EXPECT_EQ(rows->GetCurrentRow()->GetCurrentIndex(), 1) << "wrapped within the row past its hidden first key";
  });
}

}  // namespace
