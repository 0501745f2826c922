// The text pop-up: timed pages from Active, paging after the last timed
// segment, the world paused from load to destruction, and a pop-up whose
// font is missing leaving at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "tools/TextPopupWriter.h"
#include "ui/HUDTextPopup.h"
#include "ui/UIText.h"
#include "world/services/WorldState.h"

namespace {

using console::test::RunOnEe;

std::string Pause(const char* seconds) { return std::string("\xE1\xA0\x9D") + seconds + "%"; }

std::vector<std::string> Shown(const HUDTextPopup& popup) {
  std::vector<std::string> out;
  if (!popup.GetTextBox()) return out;
  for (const UITextLine& line : popup.GetTextBox()->GetLines()) out.emplace_back(line.text.CStr());
  return out;
}

tools::TextPopupDesc Popup() {
  tools::TextPopupDesc desc;
  desc.name = "a";
  desc.font = "sample_font";
  desc.wrapWidth = 1.0f;  // the whole screen: only line feeds break
  desc.maxLines = 1;
  return desc;
}

// A pop-up loaded from desc on the stage, with its done flag.
struct PopupRun {
  PopupRun(uitest::WidgetStage& stage, const tools::TextPopupDesc& desc, const std::string& text) {
    const UIRecord record = stage.Read(tools::AddTextPopup(stage.desc.records, desc));
    popup = std::make_unique<HUDTextPopup>(text.c_str(), &done, record);
    loaded = popup->Load(stage.package.Get());
  }
  // Frames of step seconds until t seconds have passed.
  void Run(float t, float step = 0.5f) {
    for (float s = 0.0f; s < t - 1e-4f; s += step) popup->Update(step);
  }
  uint8_t done = 0;
  std::unique_ptr<HUDTextPopup> popup;
  bool loaded = false;
};

TEST(HUDTextPopup, PagesTurnOnTheTimerFromActiveThenThePopupLeaves) {
  RunOnEe([] {
    uitest::WidgetStage stage;
    tools::TextPopupDesc desc = Popup();
    desc.autoAdvance = 4.0f;
    PopupRun run(stage, desc, "one\ntwo\nthree");
    ASSERT_TRUE(run.loaded);
    run.popup->Update(0.0f);  // becomes Active
    EXPECT_EQ(Shown(*run.popup), (std::vector<std::string>{"one", "two", "three"}));
    run.Run(3.5f);
    EXPECT_EQ(Shown(*run.popup).front(), "one");
    run.Run(0.5f);
    EXPECT_EQ(Shown(*run.popup).front(), "two") << "4 s";
    run.Run(4.0f);
    EXPECT_EQ(Shown(*run.popup).front(), "three") << "8 s";
    EXPECT_EQ(run.done, 0);
    run.Run(4.0f);
    EXPECT_TRUE(Shown(*run.popup).empty()) << "12 s";
    run.Run(1.0f);
    EXPECT_TRUE(run.popup->IsExited());
    EXPECT_EQ(run.done, 1);
  });
}

TEST(HUDTextPopup, TimedSegmentsComeFirstAndThePauseHoldsUntilDestruction) {
  RunOnEe([] {
    uitest::WidgetStage stage;
    tools::TextPopupDesc desc = Popup();
    desc.autoAdvance = 4.0f;
    desc.maxLines = 2;
    desc.pausesGame = 1;
    vrk::ClearWorldStateFlags(HUDTextPopup::kPauseFlag);
    {
      PopupRun run(stage, desc, "one" + Pause("3") + "two");
      ASSERT_TRUE(run.loaded);
      EXPECT_NE(vrk::GetWorldStateFlags() & HUDTextPopup::kPauseFlag, 0u);
      EXPECT_EQ(run.popup->GetAdvanceTimer(), 0.0f) << "no paging while segments wait";
      run.Run(3.0f);
      EXPECT_EQ(Shown(*run.popup), (std::vector<std::string>{"two"})) << "the second part starts a page";
      // The timer starts once the last segment is shown; that frame counts.
      EXPECT_FLOAT_EQ(run.popup->GetAdvanceTimer(), 3.5f);
      run.Run(4.0f);
      run.Run(1.0f);
      EXPECT_EQ(run.done, 1);
      EXPECT_NE(vrk::GetWorldStateFlags() & HUDTextPopup::kPauseFlag, 0u) << "still paused after the text";
    }
    EXPECT_EQ(vrk::GetWorldStateFlags() & HUDTextPopup::kPauseFlag, 0u);
  });
}

TEST(HUDTextPopup, AMissingFontLeavesAtOnceAndBadRecordsDoNotLoad) {
  RunOnEe([] {
    uitest::WidgetStage stage;
    tools::TextPopupDesc desc = Popup();
    desc.font = "no_such_font";
    PopupRun run(stage, desc, "text");
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(run.popup->GetTextBox(), nullptr);
    run.Run(1.0f);
    EXPECT_EQ(run.done, 1);

    tools::TextPopupDesc noEntry = Popup();
    noEntry.name = "missing";
    EXPECT_FALSE(PopupRun(stage, noEntry, "x").loaded);
    HUDTextPopup noFlag("x", nullptr, stage.Read(tools::AddTextPopup(stage.desc.records, Popup())));
    EXPECT_FALSE(noFlag.Load(stage.package.Get()));
    // A record cut short by its block.
    uint8_t done = 0;
    const UIRecord whole = stage.Read(tools::AddTextPopup(stage.desc.records, Popup()));
    const UIRecord cut(whole.GetData() - whole.GetOffset(), 0, whole.GetOffset() + 100, whole.GetOffset());
    HUDTextPopup shortRecord("x", &done, cut);
    EXPECT_FALSE(shortRecord.Load(stage.package.Get()));
  });
}

}  // namespace
