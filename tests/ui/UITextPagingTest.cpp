// Paged message text: timed segments split at pause markers, new pages on
// arrival, scrolling, paging back and forth, tags and a due empty line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIMenuRig.h"
#include "foundation/RefObject.h"
#include "support/EeRunner.h"
#include "ui/UIText.h"

namespace {

using console::test::RunOnEe;

// "<pause>" in a case's text stands for the pause marker.
vrk::UTF8String Text(const std::string& s) {
  vrk::UTF8String out;
  std::string rest = s;
  for (size_t at; (at = rest.find("<pause>")) != std::string::npos;) {
    out += vrk::UTF8String(rest.substr(0, at).c_str());
    out.AppendCodePoint(UIText::kPauseMarker);
    rest.erase(0, at + 7);
  }
  out += vrk::UTF8String(rest.c_str());
  return out;
}

std::vector<std::string> Shown(const UIText& text) {
  std::vector<std::string> out;
  for (const UITextLine& line : text.GetLines()) out.emplace_back(line.text.CStr());
  return out;
}

const vrk::Vector4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

struct Step {
  float advance;                    // seconds of Update before the check
  std::vector<std::string> shown;  // the visible lines then
};

struct Case {
  const char* what;
  int32_t maxLines;
  std::vector<std::string> before;  // single lines added first
  std::string text;
  std::vector<Step> steps;
};

TEST(UITextPaging, TimedSegmentsAppearAtTheirTimes) {
  const Case cases[] = {
      {"a part after 3 s starts a new page (1 + 1 >= 2)", 2, {}, "one<pause>3%two",
       {{0.0f, {"one"}}, {2.9f, {"one"}}, {0.1f, {"two"}}}},
      {"times count from the add, not from the marker before", 4, {}, "a<pause>2%b<pause>5%c",
       {{1.9f, {"a"}}, {0.1f, {"a", "b"}}, {2.9f, {"a", "b"}}, {0.1f, {"a", "b", "c"}}}},
      {"a final marker drops the lines at its time", 4, {}, "a<pause>6%",
       {{5.9f, {"a"}}, {0.1f, {}}}},
      {"a decimal delay", 4, {}, "a<pause>1.5%b", {{1.4f, {"a"}}, {0.1f, {"a", "b"}}}},
      {"a marker without % reads the rest as its time and shows none of it", 4, {}, "a<pause>2b",
       {{1.9f, {"a"}}, {0.1f, {}}}},
      {"an empty first part shows a space", 4, {}, "<pause>1%b", {{0.0f, {" "}}, {1.0f, {" ", "b"}}}},
      {"a box showing lines scrolls the oldest out", 2, {"x", "y"}, "z", {{0.0f, {"y", "z"}}}},
  };
  RunOnEe([&] {
    uitest::SampleFont font;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      UIText text(font.Get(), 0, 0.0f, 0.0f, c.maxLines, UIFrameBlock());
      for (const std::string& line : c.before) text.AddText(Text(line), kWhite, true, 0, nullptr, true, 0.0f);
      text.AddText(Text(c.text), kWhite, true, 0, nullptr, false, 0.0f);
      for (const Step& step : c.steps) {
        text.Update(step.advance);
        EXPECT_EQ(Shown(text), step.shown) << "at " << text.GetClock() << " s";
      }
    }
  });
}

TEST(UITextPaging, PagingBackShowsTheSamePageAndTagsAndSinglesTrimLines) {
  RunOnEe([] {
    uitest::SampleFont font;
    UIText text(font.Get(), 0, 0.0f, 0.0f, 2, UIFrameBlock());
    for (const char* line : {"a", "b", "c"}) text.AddText(Text(line), kWhite, false, 0, nullptr, true, 0.0f);
    text.NextPage(true);
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"c"}));
    text.PreviousPage();
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(text.GetHistory().IsEmpty());
    text.NextPage(false);
    text.PreviousPage();
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"c"})) << "paged out without history";

    text.ClearAll();
    text.AddText(Text("t5"), kWhite, false, 5, nullptr, true, 0.0f);
    text.AddText(Text("t6"), kWhite, false, 6, nullptr, true, 0.0f);
    text.RemoveTagged(5);
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"t5"}));
    text.AddText(Text("u"), kWhite, true, 0, nullptr, true, 0.0f);
    text.AddText(Text("v"), kWhite, true, 0, nullptr, true, 0.0f);
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"u", "v"})) << "a scrolling single drops the oldest";
  });
}

TEST(UITextPaging, ADueEmptyLineEmptiesTheDisplayAtOnceAndMovesFollowPosition) {
  RunOnEe([] {
    uitest::SampleFont font;
    UIText text(font.Get(), 0, 0.0f, 0.0f, 4, UIFrameBlock());
    text.AddText(Text("hello<pause>1%"), kWhite, false, 0, nullptr, false, 0.0f);
    EXPECT_TRUE(text.HasTimedPending());
    const UIRect shown = text.GetLayoutBounds();
    EXPECT_GT(shown.x1, shown.x0);
    text.SetPosition(100.0f, 0.0f);
    const UIRect moved = text.GetLayoutBounds();
    EXPECT_FLOAT_EQ(moved.x0 - shown.x0, 100.0f) << "a horizontal move moves the text";
    text.Update(1.0f);
    EXPECT_TRUE(text.GetLines().IsEmpty());
    EXPECT_FALSE(text.HasTimedPending());
    const UIRect after = text.GetLayoutBounds();
    EXPECT_EQ(after.x1, after.x0) << "nothing is left in the mesh";
  });
}

TEST(UITextPaging, LinesOfADeadOwnerGoOnlyWithRemoveOrphans) {
  RunOnEe([] {
    uitest::SampleFont font;
    UIText text(font.Get(), 0, 0.0f, 0.0f, 4, UIFrameBlock());
    auto* owner = new vrk::RefObject();
    text.AddText(Text("owned"), kWhite, false, 0, owner, true, 0.0f);
    text.AddText(Text("free"), kWhite, false, 0, nullptr, true, 0.0f);
    text.RemoveOrphans();
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"owned", "free"}));
    delete owner;
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"owned", "free"})) << "kept until the owner's code asks";
    text.RemoveOrphans();
    EXPECT_EQ(Shown(text), (std::vector<std::string>{"free"}));
  });
}

TEST(UITextPaging, WrapAlwaysEndsAndParseDelayRemovesWhatItRead) {
  RunOnEe([] {
    uitest::SampleFont font;
    UIText text(font.Get(), 0, 0.0f, 0.0f, 4, UIFrameBlock());
    vrk::Array<vrk::UTF8String> lines{vrk::kMemUI};
    // Narrower than any glyph: one code point a line, never stuck.
    text.WrapInto(Text("abc"), nullptr, 0, lines, 1e-6f);
    ASSERT_EQ(lines.GetCount(), 3);
    EXPECT_STREQ(lines[2].CStr(), "c");
    vrk::UTF8String rest = Text("12.25%tail");
    EXPECT_FLOAT_EQ(UIText::ParseDelay(rest), 12.25f);
    EXPECT_STREQ(rest.CStr(), "tail");
  });
}

}  // namespace
