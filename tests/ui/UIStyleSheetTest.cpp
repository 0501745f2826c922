// The style sheet written by the tools and loaded from the tune data: the
// first of two entries of one name is found, nothing is found before the
// load or after the release, animation players take their sets from it by
// name, and a damaged record loads nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixtures.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIWidgetWriter.h"
#include "ui/UIStyleSheet.h"

namespace {

using console::test::RunOnEe;

// Reads a record into the tune type under name; held by the caller.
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

tools::UIStyleSheetDesc Sheet() {
  tools::UIStyleSheetDesc sheet;
  tools::UIModelItemDesc first;
  first.model = "panel";
  first.colour = {1.0f, 0.0f, 0.0f, 1.0f};
  tools::UIModelItemDesc second = first;
  second.colour = {0.0f, 1.0f, 0.0f, 1.0f};
  sheet.modelStyles = {first, second};
  tools::UIAnimationSetDesc set;
  set.animations.push_back(uitest::Anim("enter", 0.5f));
  sheet.animationSetStyles.push_back({"slidein", set});
  sheet.animationStyles.push_back({"blink", uitest::Anim("pulse", 1.0f)});
  tools::UIClanColoursDesc clans{"teams", {}};
  clans.colours[2] = {0.0f, 0.0f, 1.0f, 1.0f};
  sheet.clanColours = {clans};
  return sheet;
}

class UIStyleSheetTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      vrk::CreateTuneDataType();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      UIStyleSheet::Release();
      held_.clear();
      vrk::DestroyTuneDataType();
      DestroyStreamManager();
    });
  }
  std::vector<vrk::RefPtr<vrk::TuneData>> held_;
};

TEST_F(UIStyleSheetTest, FindsTheFirstEntryOfANameOnlyWhileLoaded) {
  RunOnEe([this] {
    EXPECT_FALSE(UIStyleSheet::FindModelStyle("panel").IsValid());
    EXPECT_FALSE(UIStyleSheet::Load());  // no record yet
    held_.emplace_back(ReadRecord(tools::UIStyleSheetRecord(Sheet()), UIStyleSheet::kTuneName));
    EXPECT_FALSE(UIStyleSheet::FindAnimationSetStyle("slidein").IsValid());
    ASSERT_TRUE(UIStyleSheet::Load());

    const UIRecord model = UIStyleSheet::FindModelStyle("panel");
    float red = 0.0f;
    ASSERT_TRUE(model.Float(4, red));
    EXPECT_EQ(red, 1.0f);  // the first of the two "panel" entries
    EXPECT_TRUE(UIStyleSheet::FindAnimationStyle("blink").IsValid());
    float blue = 0.0f;
    ASSERT_TRUE(UIStyleSheet::FindClanColours("teams").Float(4 + 32 + 8, blue));
    EXPECT_EQ(blue, 1.0f);
    EXPECT_FALSE(UIStyleSheet::FindClanColours(nullptr).IsValid());
    EXPECT_FALSE(UIStyleSheet::FindModelStyle("none").IsValid());

    // A player without a definition takes the style's set by name.
    UIAnimation styled(nullptr, vrk::Symbol("slidein"), false);
    EXPECT_TRUE(styled.HasSet());
    UIAnimation missing(nullptr, vrk::Symbol("none"), false);
    EXPECT_FALSE(missing.HasSet());

    UIStyleSheet::Release();
    EXPECT_FALSE(UIStyleSheet::FindModelStyle("panel").IsValid());
    EXPECT_EQ(UIStyleSheet::FindAnimationSet(vrk::Symbol("slidein")), nullptr);
    UIAnimation after(nullptr, vrk::Symbol("slidein"), false);
    EXPECT_FALSE(after.HasSet());
  });
}

TEST_F(UIStyleSheetTest, ADamagedRecordLoadsNothing) {
  RunOnEe([this] {
    struct Case {
      const char* what;
      void (*damage)(tools::TuneRecord&);
    };
    const Case cases[] = {
        {"a count past the block", [](tools::TuneRecord& r) { r.data[4] = 0xFF; }},
        {"a header cut short", [](tools::TuneRecord& r) {
           r.data.resize(20);
           r.relocations.clear();
         }},
        {"an animation set of a wrong version", [](tools::TuneRecord& r) {
           // The version word of the first animation-set entry's set.
           for (const tools::TuneRelocation& slot : r.relocations)
             if (slot.slot == 8) r.data[slot.target + 4] = 7;
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::TuneRecord record = tools::UIStyleSheetRecord(Sheet());
      c.damage(record);
      held_.emplace_back(ReadRecord(record, c.what));
      ASSERT_NE(held_.back().Get(), nullptr);
      EXPECT_FALSE(UIStyleSheet::LoadFrom(held_.back().Get()));
      EXPECT_FALSE(UIStyleSheet::IsLoaded());
      EXPECT_FALSE(UIStyleSheet::FindAnimationStyle("blink").IsValid());
      EXPECT_EQ(UIStyleSheet::FindAnimationSet(vrk::Symbol("slidein")), nullptr);
    }
  });
}

}  // namespace
