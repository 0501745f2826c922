// The HUD message object (timed rows: pending, shown, scrolled up, gone,
// emptied by the HUD's reset) and announcements handed to the player HUD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixtures.h"
#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "tools/HUDTuneWriter.h"
#include "ui/HUDManager.h"

namespace {

using console::test::RunOnEe;

// Two rows 10 units apart, 2 s by default, a quarter second to scroll.
tools::HUDMessageBoxDesc Box() {
  tools::HUDMessageBoxDesc b;
  b.style.font = "sample_font";
  b.x = -300.0f;
  b.y = 200.0f;
  b.rowStep = 10.0f;
  b.rows = 2;
  b.displayTime = 2.0f;
  b.scrollTime = 0.25f;
  return b;
}

class HUDMessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] { HUDManager::Create(); });
  }
  void TearDown() override {
    RunOnEe([this] {
      HUDManager::Destroy();
      tune_.Reset();
    });
  }
  bool InitWith(const tools::HUDMessageBoxDesc& box) {
    tools::HUDTuneDesc hud;
    hud.messages = box;
    tune_ = uitest::ReadTuneRecord(tools::HUDTuneRecord(hud));
    return tune_ && HUDManager::Get()->Init(UIRecord::Of(tune_.Get()));
  }
  vrk::RefPtr<vrk::TuneData> tune_;
};

const vrk::Vector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

TEST_F(HUDMessagesTest, EntriesWaitAreShownScrollUpAndLeaveWhenTheirTimeIsUp) {
  RunOnEe([this] {
    uitest::SampleFont font;
    ASSERT_TRUE(InitWith(Box()));
    HUDMessageBox& box = *HUDManager::Get()->GetMessages();
    EXPECT_EQ(box.GetDisplayTime(), 2.0f);
    ASSERT_TRUE(box.AddMessage(vrk::UTF8String("first"), kWhite, 1.0f));
    ASSERT_TRUE(box.AddMessage(vrk::UTF8String("second"), kWhite, 0.0f));  // the default 2 s
    ASSERT_TRUE(box.AddMessage(vrk::UTF8String("third"), kWhite, -3.0f));  // the default too
    EXPECT_EQ(box.GetPendingCount(), 3);
    EXPECT_EQ(box.GetShownCount(), 0) << "pending until the next update";

    HUDManager& hud = *HUDManager::Get();
    hud.Update(0.0f);
    EXPECT_EQ(box.GetPendingCount(), 1) << "two rows";
    ASSERT_EQ(box.GetShownCount(), 2);
    EXPECT_STREQ(box.GetShownText(0).CStr(), "first");
    EXPECT_FLOAT_EQ(box.GetRowY(0), 200.0f);
    EXPECT_FLOAT_EQ(box.GetRowY(1), 190.0f);

    // At 1.0 s "first" is due: "second" starts a row lower and scrolls up
    // over a quarter second; "third" takes the free row a row below it and
    // scrolls up with it (never drawn over it).
    hud.Update(0.5f);
    EXPECT_STREQ(box.GetShownText(0).CStr(), "first");
    hud.Update(0.5f);
    ASSERT_EQ(box.GetShownCount(), 2);
    EXPECT_STREQ(box.GetShownText(0).CStr(), "second");
    EXPECT_STREQ(box.GetShownText(1).CStr(), "third");
    EXPECT_EQ(box.GetPendingCount(), 0);
    for (const float top : {190.0f, 195.0f, 200.0f}) {
      EXPECT_FLOAT_EQ(box.GetRowY(0), top);
      EXPECT_FLOAT_EQ(box.GetRowY(1), top - 10.0f) << "a row apart while they scroll";
      hud.Update(0.125f);
    }
    hud.Update(0.375f);
    EXPECT_FLOAT_EQ(box.GetRowY(0), 200.0f) << "scrolled no further";

    // "second" has had its 2 s at 2.0 s; "third" (shown at 1.0 s) at 3.0 s.
    hud.Update(0.24f);
    EXPECT_EQ(box.GetShownCount(), 2);
    hud.Update(0.02f);
    ASSERT_EQ(box.GetShownCount(), 1);
    EXPECT_STREQ(box.GetShownText(0).CStr(), "third");
    hud.Update(1.0f);
    EXPECT_EQ(box.GetShownCount(), 0);

    // The HUD's reset at a map's unload empties both lists.
    for (const char* text : {"a", "b", "c"}) box.AddMessage(vrk::UTF8String(text), kWhite, 0.0f);
    hud.Update(0.1f);
    EXPECT_EQ(box.GetShownCount() + box.GetPendingCount(), 3);
    hud.Reset();
    EXPECT_EQ(box.GetShownCount(), 0);
    EXPECT_EQ(box.GetPendingCount(), 0);
    hud.Update(0.1f);
    EXPECT_EQ(box.GetShownCount(), 0);
  });
}

TEST_F(HUDMessagesTest, ARowLeavingFromTheMiddleMovesOnlyTheRowsBelowIt) {
  RunOnEe([this] {
    uitest::SampleFont font;
    tools::HUDMessageBoxDesc three = Box();
    three.rows = 3;
    ASSERT_TRUE(InitWith(three));
    HUDManager& hud = *HUDManager::Get();
    HUDMessageBox& box = *hud.GetMessages();
    box.AddMessage(vrk::UTF8String("long"), kWhite, 3.0f);
    box.AddMessage(vrk::UTF8String("short"), kWhite, 1.0f);
    box.AddMessage(vrk::UTF8String("below"), kWhite, 3.0f);
    hud.Update(0.0f);
    hud.Update(1.0f);
    ASSERT_EQ(box.GetShownCount(), 2);
    EXPECT_STREQ(box.GetShownText(1).CStr(), "below");
    EXPECT_FLOAT_EQ(box.GetRowY(0), 200.0f) << "the row above stays put";
    EXPECT_FLOAT_EQ(box.GetRowY(1), 180.0f) << "the row below starts where it was";
    hud.Update(0.125f);
    EXPECT_FLOAT_EQ(box.GetRowY(0), 200.0f);
    EXPECT_FLOAT_EQ(box.GetRowY(1), 185.0f);
    hud.Update(0.125f);
    EXPECT_FLOAT_EQ(box.GetRowY(1), 190.0f);
  });
}

TEST_F(HUDMessagesTest, BadRecordsAndAFullQueueAreRefusedWithAReport) {
  struct Case {
    const char* what;
    void (*change)(tools::HUDMessageBoxDesc&);
  };
  const Case cases[] = {
      {"no rows", [](tools::HUDMessageBoxDesc& b) { b.rows = 0; }},
      {"too many rows", [](tools::HUDMessageBoxDesc& b) { b.rows = 9; }},
      {"no display time", [](tools::HUDMessageBoxDesc& b) { b.displayTime = 0.0f; }},
      {"a negative scroll time", [](tools::HUDMessageBoxDesc& b) { b.scrollTime = -1.0f; }},
      {"an unknown font", [](tools::HUDMessageBoxDesc& b) { b.style.font = "no_such_font"; }},
  };
  RunOnEe([&] {
    uitest::SampleFont font;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::HUDMessageBoxDesc box = Box();
      c.change(box);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(InitWith(box));
      EXPECT_NE(testing::internal::GetCapturedStderr().find("HUDMessageBox : bad record"), std::string::npos);
      EXPECT_EQ(HUDManager::Get()->GetMessages(), nullptr);
    }
    ASSERT_TRUE(InitWith(Box()));
    HUDMessageBox& box = *HUDManager::Get()->GetMessages();
    for (int i = 0; i < HUDMessageBox::kMaxPending; ++i) ASSERT_TRUE(box.AddMessage(vrk::UTF8String("m"), kWhite, 0.0f));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(box.AddMessage(vrk::UTF8String("one too many"), kWhite, 0.0f));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dropped"), std::string::npos);
  });
}

// What the player HUD's announcement line was given.
struct Announcement {
  std::vector<uint16_t> text;
  int32_t colour;
  float seconds;
};
std::vector<Announcement> g_announced;
void Announce(const vrk::WString& text, int32_t colour, float seconds) {
  const uint16_t* c = text.Chars();
  g_announced.push_back({std::vector<uint16_t>(c, c + text.Length()), colour, seconds});
}

TEST_F(HUDMessagesTest, ShowMessageReachesTheAnnouncementLineOnceWhileTheHUDIsEnabled) {
  RunOnEe([] {
    g_announced.clear();
    HUDManager& hud = *HUDManager::Get();
    const vrk::WString text("Flag taken", 10);
    hud.ShowMessage(text, -1, 0.0f);  // no player HUD yet: nowhere to go
    EXPECT_TRUE(g_announced.empty());

    hud.SetAnnouncementHandler(&Announce);
    hud.ShowMessage(text, -1, 0.0f);
    ASSERT_EQ(g_announced.size(), 1u);
    EXPECT_EQ(g_announced[0].text, std::vector<uint16_t>(text.Chars(), text.Chars() + 10));
    EXPECT_EQ(g_announced[0].colour, -1);
    EXPECT_EQ(g_announced[0].seconds, 0.0f) << "0: the line's default time";

    hud.SetEnabled(false);
    hud.ShowMessage(text, 1, 3.0f);
    EXPECT_EQ(g_announced.size(), 1u) << "nothing while disabled";
    hud.SetEnabled(true);
    hud.ShowMessage(text, 1, 3.0f);
    ASSERT_EQ(g_announced.size(), 2u);
    EXPECT_EQ(g_announced[1].colour, 1);
    EXPECT_EQ(g_announced[1].seconds, 3.0f);
  });
}

}  // namespace
