// The scroll bar: its thumb's length and place for the visible rows, moved
// up to end at the track's bottom, the whole track when every row shows,
// and records that fail the load.
#include <gtest/gtest.h>

#include <memory>

#include "UIFixtures.h"
#include "support/EeRunner.h"
#include "tools/UIWidgetWriter.h"
#include "ui/HUDManager.h"
#include "ui/UISelectors.h"

namespace {

using console::test::RunOnEe;

// A package whose track runs from layout y 200 (top) down to -200.
struct Track {
  tools::UIPackageDesc desc;
  vrk::RefPtr<UIPackage> package;
  Track() {
    desc.locators.push_back({"top", -1, {}, {300.0f, 200.0f, 3.0f}});
    desc.locators.push_back({"bottom", -1, {}, {310.0f, -200.0f, 3.0f}});
  }
  UIRecord Add(const tools::UIScrollBarDesc& bar) {
    const uint32_t at = tools::AddUIScrollBar(desc.records, bar);
    desc.namedRecords.push_back({"bar", at});
    package = uitest::ReadPackage(desc, "ui/track");
    return package ? package->FindRecord(vrk::Symbol("bar")) : UIRecord();
  }
};

tools::UIScrollBarDesc Bar(float minimum = 0.0f) {
  tools::UIScrollBarDesc bar;
  bar.top = "top";
  bar.bottom = "bottom";
  bar.minimumLength = minimum;
  return bar;
}

// The thumb's top and bottom in layout units.
void Ends(const UIScrollBar& bar, float& top, float& bottom) {
  top = 240.0f - bar.GetThumb()[1].y * 480.0f;
  bottom = 240.0f - bar.GetThumb()[0].y * 480.0f;
}

TEST(UIScrollBar, TheThumbShowsTheVisibleRows) {
  RunOnEe([] {
    struct Case {
      int32_t total, visible, first;
      float minimum;
      float top, bottom;
    } cases[] = {
        {10, 4, 7, 0.0f, -40.0f, -200.0f},  // 0.4 long, would start 0.7 down: moved up
        {10, 4, 2, 0.0f, 120.0f, -40.0f},
        {10, 1, 0, 100.0f, 200.0f, 100.0f},  // the minimum length
        {4, 4, 3, 0.0f, 200.0f, -200.0f},    // every row shows: the whole track
        {0, 0, 0, 0.0f, 200.0f, -200.0f},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.total << " " << c.visible << " " << c.first);
      Track track;
      int32_t first = c.first;
      UIScrollBar bar(&first, track.Add(Bar(c.minimum)));
      ASSERT_TRUE(bar.Load(track.package.Get()));
      bar.SetRows(c.total, c.visible);
      bar.Update(0.0f);
      float top = 0.0f, bottom = 0.0f;
      Ends(bar, top, bottom);
      EXPECT_NEAR(top, c.top, 0.01f);
      EXPECT_NEAR(bottom, c.bottom, 0.01f);
      EXPECT_FLOAT_EQ(bar.GetThumb()[0].x, (310.0f + 320.0f) / 640.0f);
      EXPECT_FLOAT_EQ(bar.GetThumb()[2].x, (300.0f + 320.0f) / 640.0f);
      UIShapeDrawList list;
      bar.CollectDraws(true, list);
      ASSERT_EQ(list.GetCount(), 1);
      EXPECT_EQ(list[0].flags, 0x10142u);
    }
  });
}

TEST(UIScrollBar, AWrongTypeOrAMissingLocatorFailsTheLoad) {
  RunOnEe([] {
    tools::UIScrollBarDesc wrongType = Bar();
    wrongType.type = 121;
    tools::UIScrollBarDesc noBottom = Bar();
    noBottom.bottom.clear();
    tools::UIScrollBarDesc lostTop = Bar();
    lostTop.top = "nowhere";
    for (const tools::UIScrollBarDesc& desc : {wrongType, noBottom, lostTop}) {
      Track track;
      UIScrollBar bar(nullptr, track.Add(desc));
      EXPECT_FALSE(bar.Load(track.package.Get()));
    }
  });
}

TEST(UIScrollBar, TheRegistryGivesItTheFirstRow) {
  RunOnEe([] {
    RegisterSelectorTypes();
    Track track;
    int32_t first = 6;
    std::unique_ptr<UIElement> made(
        HUDManager::CreateHUDType(vrk::Symbol("uiscrollbar"), &first, nullptr, track.Add(Bar())));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->Load(track.package.Get()));
    auto& bar = static_cast<UIScrollBar&>(*made);
    bar.SetRows(10, 2);
    bar.Update(0.0f);
    float top = 0.0f, bottom = 0.0f;
    Ends(bar, top, bottom);
    EXPECT_NEAR(top, -40.0f, 0.01f);
    EXPECT_NEAR(bottom, -120.0f, 0.01f);
  });
}

}  // namespace
