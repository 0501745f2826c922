// The list box: moving over disabled rows with and without wrapping, the
// first enabled row, the input it holds (select mode), the key-repeat
// timer, scrolling, and the rows' colour sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UIMenuRig.h"
#include "platform/ControllerManager.h"
#include "support/EeRunner.h"
#include "tools/HUDElementWriter.h"
#include "ui/UIListBox.h"

namespace {

using console::test::RunOnEe;
using uitest::WidgetStage;

const tools::UIColour kNormal{0.2f, 0.2f, 0.2f, 1.0f};
const tools::UIColour kHighlight{1.0f, 1.0f, 0.0f, 1.0f};
const tools::UIColour kDisabled{0.5f, 0.5f, 0.5f, 1.0f};
const tools::UIColour kSetNormal{0.0f, 0.0f, 1.0f, 1.0f};
const tools::UIColour kSetHighlight{0.0f, 1.0f, 1.0f, 1.0f};

tools::UIListBoxDesc Layout() {
  tools::UIListBoxDesc d;
  d.row.normal = kNormal;
  d.row.highlight = kHighlight;
  d.row.disabled = kDisabled;
  d.repeatInterval = 0.25f;
  d.colourSets = {{kSetNormal, kSetHighlight}};
  return d;
}

// A loaded list of rows made from its layout.
std::unique_ptr<UIListBox> MakeList(WidgetStage& stage, const tools::UIListBoxDesc& d, int32_t rows) {
  auto list = std::make_unique<UIListBox>(stage.Read(tools::AddUIListBox(stage.desc.records, d)));
  EXPECT_TRUE(list->Load(stage.package.Get()));
  EXPECT_TRUE(list->AddRows(rows, stage.package.Get()));
  return list;
}

void Disable(UIListBox& list, const std::vector<int32_t>& rows) {
  for (int32_t i : rows) list.GetRow(i)->Highlight();
}

void ExpectColour(const vrk::Vector4& c, const tools::UIColour& want, const char* what) {
  EXPECT_FLOAT_EQ(c.x, want[0]) << what;
  EXPECT_FLOAT_EQ(c.y, want[1]) << what;
  EXPECT_FLOAT_EQ(c.z, want[2]) << what;
}

TEST(HUDListBox, MovesSkipDisabledRowsAndWrapUnlessForbidden) {
  struct Row {
    const char* what;
    uint32_t noWrap;
    std::vector<int32_t> disabled;
    int32_t start;
    int32_t direction;  // 1 next, -1 previous
    int32_t after;
  };
  const Row rows[] = {
      {"next", 0, {}, 0, 1, 1},
      {"next wraps", 0, {}, 3, 1, 0},
      {"previous wraps", 0, {}, 0, -1, 3},
      {"next skips flag 8", 0, {1, 2}, 0, 1, 3},
      {"wrapping skips too", 0, {0}, 3, 1, 1},
      {"no wrap stops at the end", 1, {}, 3, 1, 3},
      {"no wrap stops at the start", 1, {}, 0, -1, 0},
      {"only itself enabled", 0, {0, 1, 3}, 2, 1, 2},
  };
  RunOnEe([&] {
    WidgetStage stage;
    for (const Row& r : rows) {
      tools::UIListBoxDesc d = Layout();
      d.noWrap = r.noWrap;
      auto list = MakeList(stage, d, 4);
      Disable(*list, r.disabled);
      ASSERT_TRUE(list->SelectRow(r.start)) << r.what;
      if (r.direction > 0) list->MoveNext();
      else list->MovePrevious();
      EXPECT_EQ(list->GetSelected(), r.after) << r.what;
    }
  });
}

TEST(HUDListBox, FirstEnabledRowAndAllDisabled) {
  RunOnEe([] {
    WidgetStage stage;
    auto list = MakeList(stage, Layout(), 3);
    Disable(*list, {0, 1});
    EXPECT_TRUE(list->GetRow(0)->HasFlag(UIElement::kDisabled));
    ASSERT_TRUE(list->SelectFirstEnabled());
    EXPECT_EQ(list->GetSelected(), 2);

    vrk::RefPtr<UIPackage> first = stage.package;  // the first list's records
    auto none = MakeList(stage, Layout(), 3);
    Disable(*none, {0, 1, 2});
    EXPECT_FALSE(none->SelectFirstEnabled());
    EXPECT_EQ(none->GetSelected(), -1) << "nothing selected";
    none->MoveNext();  // one lap at most: returns
    none->MovePrevious();
    EXPECT_EQ(none->GetSelected(), -1);
    none->TakeFocus();
    EXPECT_EQ(none->GetSelected(), -1);
    none->ReleaseFocus();
  });
}

TEST(HUDListBox, SelectModeHoldsTheInput) {
  RunOnEe([] {
    WidgetStage stage;
    for (uint32_t keep : {0u, 1u}) {
      tools::UIListBoxDesc d = Layout();
      d.keepCursorMarked = keep;
      auto list = MakeList(stage, d, 3);
      UIMenuListElement& element = *list;
      EXPECT_EQ(list->GetSelectorValue(), 0);
      element.TakeInput();
      EXPECT_NE(list->GetSelectorValue(), 0);
      EXPECT_TRUE(element.HoldsInput());
      EXPECT_EQ(list->GetSelected(), 0) << "taking the input selects the first enabled row";
      EXPECT_TRUE(list->GetRow(0)->HasFlag(UIElement::kMarked));
      ExpectColour(list->GetRow(0)->GetShownColour(), kHighlight, "the selected row's highlight");
      EXPECT_EQ(GetInputFocus(0), list->GetInputMap());
      UIListBox::Pad back;
      back.back = true;
      list->HandleInput(back, 0.0f);
      EXPECT_EQ(list->GetSelectorValue(), 0) << "back releases the input";
      EXPECT_FALSE(list->HasFocus());
      EXPECT_EQ(GetInputFocus(0), nullptr);
      EXPECT_EQ(list->GetRow(0)->HasFlag(UIElement::kMarked), keep != 0) << "keep cursor marked " << keep;
    }
    ClearInputFocusStack();
  });
}

TEST(HUDListBox, TheInputMapReadsThePadOnlyWhileTheListHoldsTheInput) {
  RunOnEe([] {
    WidgetStage stage;
    CreateControllerManager();
    {
      auto list = MakeList(stage, Layout(), 3);
      EXPECT_FALSE(list->GetInputMap()->IsActive());
      list->TakeFocus();
      EXPECT_TRUE(list->GetInputMap()->IsActive()) << "an inactive map never sees the pad";
      list->ReleaseFocus();
      EXPECT_FALSE(list->GetInputMap()->IsActive());
      ClearInputFocusStack();
    }
    DestroyControllerManager();
  });
}

TEST(HUDListBox, AHeldDirectionRepeatsAfterTheTimer) {
  RunOnEe([] {
    WidgetStage stage;
    auto list = MakeList(stage, Layout(), 12);
    list->TakeFocus();
    UIListBox::Pad press, hold;
    press.nextPressed = press.nextDown = true;
    hold.nextDown = true;
    list->HandleInput(press, 0.1f);
    EXPECT_EQ(list->GetSelected(), 1) << "a press moves at once";
    list->HandleInput(hold, 0.1f);
    list->HandleInput(hold, 0.1f);
    EXPECT_EQ(list->GetSelected(), 1) << "held 0.2 s of a 0.25 s repeat";
    list->HandleInput(hold, 0.1f);
    EXPECT_EQ(list->GetSelected(), 2);
    list->HandleInput(press, 0.0f);
    EXPECT_EQ(list->GetSelected(), 3) << "a new press does not wait";
    list->ReleaseFocus();
    ClearInputFocusStack();
  });
}

TEST(HUDListBox, ScrollingKeepsTheSelectionVisible) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIListBoxDesc d = Layout();
    d.visibleRows = 4;
    auto list = MakeList(stage, d, 12);
    ASSERT_EQ(list->GetRowCount(), 12);
    EXPECT_TRUE(list->GetRow(4)->HasFlag(UIElement::kHidden));
    ASSERT_TRUE(list->SelectRow(6));
    EXPECT_EQ(list->GetFirstVisible(), 3);
    EXPECT_TRUE(list->GetRow(2)->HasFlag(UIElement::kHidden));
    EXPECT_FALSE(list->GetRow(6)->HasFlag(UIElement::kHidden));
    list->SelectRow(11);
    list->MoveNext();
    EXPECT_EQ(list->GetSelected(), 0);
    EXPECT_EQ(list->GetFirstVisible(), 0) << "wrapping scrolls back";
    EXPECT_FALSE(list->SelectRow(12));
    EXPECT_FALSE(list->SelectRow(-1));
  });
}

TEST(HUDListBox, RowColoursComeFromTheRowOrTheLayoutsTable) {
  RunOnEe([] {
    WidgetStage stage;
    auto list = MakeList(stage, Layout(), 2);
    UIListItem& row = *list->GetRow(1);
    ExpectColour(row.GetShownColour(), kNormal, "index -1: its own");
    row.SetColourIndex(0);
    ExpectColour(row.GetShownColour(), kSetNormal, "index 0: the layout's entry");
    row.SetHighlighted(true);
    ExpectColour(row.GetShownColour(), kSetHighlight, "the entry's highlight");
    testing::internal::CaptureStderr();
    row.SetColourIndex(5);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("colour index 5 past its table"), std::string::npos);
    ExpectColour(row.GetShownColour(), kHighlight, "past the table: its own");
    row.Highlight();
    EXPECT_TRUE(row.HasFlag(UIElement::kDisabled));
    ExpectColour(row.GetShownColour(), kDisabled, "flag 8 with the disabled colour");
    row.Unhighlight();
    EXPECT_FALSE(row.HasFlag(UIElement::kDisabled));
  });
}

TEST(HUDListBox, BadRecordsAreRefused) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIListBoxDesc d = Layout();
    const uint32_t at = tools::AddUIListBox(stage.desc.records, d);
    stage.desc.records.PutU32(at, 101);  // a menu's kind
    testing::internal::CaptureStderr();
    UIListBox wrongKind(stage.Read(at));
    EXPECT_FALSE(wrongKind.Load(stage.package.Get()));
    EXPECT_FALSE(wrongKind.AddRows(1, stage.package.Get()));
    vrk::RefPtr<UIPackage> first = stage.package;
    d.colourSets.clear();
    const uint32_t bare = tools::AddUIListBox(stage.desc.records, d);
    stage.desc.records.PutU32(bare + 72, 100000);  // colour sets, but no table
    UIListBox tooMany(stage.Read(bare));
    EXPECT_FALSE(tooMany.Load(stage.package.Get()));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("uilistbox: not a list-box record"), std::string::npos);
    EXPECT_NE(report.find("colour sets, 16 taken"), std::string::npos);
  });
}

}  // namespace
