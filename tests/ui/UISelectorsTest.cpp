// The value selectors and the scroll bar: text selectors stepping round
// their options and past unavailable ones, text list selectors moving their
// highlight and marker, the meter-bar selector's stepping, the slider's
// knob and fade, and the scroll bar's thumb for the visible rows, moved up
// to end at the track's bottom; records that fail the load.
#include <gtest/gtest.h>

#include <memory>

#include "UIFixtures.h"
#include "UIMenuRig.h"
#include "tools/UIMenuWriter.h"
#include "ui/UIDataStore.h"
#include "world/models/ModelSetInst.h"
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

using uitest::WidgetStage;

tools::UIStaticTextDesc Text(const char* locator, const char* key) {
  tools::UIStaticTextDesc t;
  t.name = locator;
  t.style.font = "sample_font";
  t.key = key;
  t.table = "ui/settings";
  return t;
}

// Three options bound to integer 1; "mid" is unavailable while integer 2
// holds 5.
tools::UITextSelectorDesc Levels() {
  tools::UITextSelectorDesc d;
  d.text = Text("a", "low");
  d.valueId = 1;
  d.options = {{"low", 10}, {"mid", 20, 2, 5}, {"high", 30}};
  return d;
}

template <class T>
std::unique_ptr<T> Make(const char* type, const UIRecord& record) {
  return std::unique_ptr<T>(static_cast<T*>(HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, record)));
}

TEST(UITextSelector, StepsRoundTheOptionsAndPastUnavailableOnes) {
  RunOnEe([] {
    WidgetStage stage;
    UIDataStore& store = *UIDataStore::Get();
    store.SetValue(1, new UIIntValue(30));
    store.SetValue(2, new UIIntValue(0));
    auto selector =
        Make<UITextSelector>("uitextselector", stage.Read(tools::AddUITextSelector(stage.desc.records, Levels())));
    ASSERT_TRUE(selector->Load(stage.package.Get()));
    selector->LoadValue();
    EXPECT_EQ(selector->GetSelectedIndex(), 2);
    std::vector<int32_t> values;
    for (int i = 0; i < 3; ++i) {
      selector->StepForward();
      values.push_back(store.GetValue(1)->current);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));
    selector->StepBack();
    EXPECT_EQ(selector->GetSelectedIndex(), 1);
    store.GetValue(2)->current = 5;  // "mid" goes away
    selector->StepForward();
    selector->StepForward();
    EXPECT_EQ(selector->GetSelectedIndex(), 0) << "2, then past 1 to 0";
    selector->StepBack();
    EXPECT_EQ(selector->GetSelectedIndex(), 2);
    // A stored value no option has keeps the selection; SkipUnavailable
    // moves off an unavailable one without a change notice.
    store.GetValue(1)->current = 99;
    selector->LoadValue();
    EXPECT_EQ(selector->GetSelectedIndex(), 2);
    store.GetValue(2)->current = 0;
    selector->SelectByValue(20);
    store.GetValue(2)->current = 5;
    selector->SkipUnavailable();
    EXPECT_EQ(selector->GetSelectedIndex(), 2);
    EXPECT_EQ(store.GetValue(1)->current, 30);
    // Commit and revert go to the bound integer.
    selector->CommitValue();
    selector->StepForward();
    selector->RevertValue();
    EXPECT_EQ(store.GetValue(1)->current, 30);
    EXPECT_EQ(selector->GetSelectedIndex(), 2);
  });
}

TEST(UITextSelector, ALockedOrSoleSelectorStaysAndAnEmptyOneFailsItsLoad) {
  RunOnEe([] {
    WidgetStage stage;
    UIDataStore& store = *UIDataStore::Get();
    store.SetValue(1, new UIIntValue(10));
    store.SetValue(2, new UIIntValue(5));
    tools::UITextSelectorDesc sole = Levels();
    sole.options = {{"low", 10}, {"mid", 20, 2, 5}};
    tools::UITextSelectorDesc locked = Levels();
    locked.locked = 1;
    tools::UITextSelectorDesc empty = Levels();
    empty.options.clear();
    const uint32_t soleAt = tools::AddUITextSelector(stage.desc.records, sole);
    const uint32_t lockedAt = tools::AddUITextSelector(stage.desc.records, locked);
    const uint32_t emptyAt = tools::AddUITextSelector(stage.desc.records, empty);
    stage.desc.namedRecords.push_back({"locked", lockedAt});
    stage.desc.namedRecords.push_back({"empty", emptyAt});
    auto one = Make<UITextSelector>("uitextselector", stage.Read(soleAt));
    ASSERT_TRUE(one->Load(stage.package.Get()));
    store.GetValue(1)->current = 0;
    one->StepForward();
    EXPECT_EQ(one->GetSelectedIndex(), 0) << "the only available option stays";
    EXPECT_EQ(store.GetValue(1)->current, 10) << "and its value is written again";
    auto fixed = Make<UITextSelector>("uitextselector", stage.package->FindRecord(vrk::Symbol("locked")));
    ASSERT_TRUE(fixed->Load(stage.package.Get()));
    fixed->StepForward();
    fixed->StepBack();
    EXPECT_EQ(fixed->GetSelectedIndex(), 0);
    auto none = Make<UITextSelector>("uitextselector", stage.package->FindRecord(vrk::Symbol("empty")));
    EXPECT_FALSE(none->Load(stage.package.Get()));
  });
}

tools::UITextListSelectorDesc Choices(bool marker) {
  tools::UITextListSelectorDesc d;
  d.valueId = 1;
  d.options = {{Text("a", "low"), 10}, {Text("b", "mid"), 20}, {Text("knob", "high"), 30}};
  d.selectedColour = {1.0f, 1.0f, 0.0f, 1.0f};
  if (marker) {
    tools::UIModelItemDesc m;
    m.model = "knob";
    d.marker = m;
    d.markerOffset = {-20.0f, 4.0f, 9.0f};
  }
  return d;
}

TEST(UITextListSelector, StepsWrapAndTheHighlightAndMarkerFollow) {
  RunOnEe([] {
    WidgetStage stage;
    UIDataStore& store = *UIDataStore::Get();
    store.SetValue(1, new UIIntValue(20));
    auto list = Make<UITextListSelector>("uitextlistselector",
                                         stage.Read(tools::AddUITextListSelector(stage.desc.records, Choices(true))));
    ASSERT_TRUE(list->Load(stage.package.Get()));
    list->LoadValue();
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    list->SelectByValue(10);
    std::vector<int32_t> forward{list->GetSelectedIndex()};
    for (int i = 0; i < 3; ++i) {
      list->StepForward();
      forward.push_back(list->GetSelectedIndex());
    }
    EXPECT_EQ(forward, (std::vector<int32_t>{0, 1, 2, 0}));
    list->StepBack();
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    EXPECT_EQ(store.GetValue(1)->current, 30);
    const auto& chosen = static_cast<const UIStaticTextItem&>(*list->GetChild(2));
    EXPECT_FLOAT_EQ(chosen.GetColour().z, 0.0f) << "the selected colour";
    EXPECT_FLOAT_EQ(static_cast<const UIStaticTextItem&>(*list->GetChild(0)).GetColour().z, 1.0f);
    const vrk::Vector3 at = list->GetMarker()->GetPosition();
    EXPECT_FLOAT_EQ(at.x, chosen.GetPosition().x - 20.0f);
    EXPECT_FLOAT_EQ(at.y, chosen.GetPosition().y + 4.0f);
    EXPECT_FLOAT_EQ(at.z, 0.0f) << "the marker keeps its depth";
    list->SetColour(vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f));  // the menu's colours do not reach it
    EXPECT_FLOAT_EQ(chosen.GetColour().x, 1.0f);
    list->RevertValue();
    EXPECT_EQ(store.GetValue(1)->current, 20);
  });
}

TEST(UIMeterBarSelector, StepsStopAtTheRangeWithoutItsBar) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIMeterBarSelectorDesc d;
    d.valueId = 4;
    stage.desc.records.Reserve(4);  // offset 0 would read as no bar
    d.meterBar = stage.desc.records.Reserve(16);
    d.step = 0.25f;
    d.maximum = 2.0f;
    UIDataStore::Get()->SetFloat(4, new UIFloatValue(1.5f));
    auto selector =
        Make<UIMeterBarSelector>("uimeterbarselector", stage.Read(tools::AddUIMeterBarSelector(stage.desc.records, d)));
    EXPECT_FALSE(selector->Load(stage.package.Get())) << "its bar record names no model";
    selector->StepForward();
    EXPECT_FLOAT_EQ(UIDataStore::Get()->GetFloat(4)->current, 1.5f) << "nothing until the value is looked up";
    selector->LoadValue();
    EXPECT_FLOAT_EQ(selector->GetFraction(), 0.75f);
    for (int i = 0; i < 3; ++i) selector->StepForward();
    EXPECT_FLOAT_EQ(UIDataStore::Get()->GetFloat(4)->current, 2.0f);
    EXPECT_FLOAT_EQ(selector->GetFraction(), 1.0f);
    for (int i = 0; i < 10; ++i) selector->StepBack();
    EXPECT_FLOAT_EQ(selector->GetFraction(), 0.0f);
    selector->RevertValue();
    EXPECT_FLOAT_EQ(UIDataStore::Get()->GetFloat(4)->current, 1.5f);
  });
}

TEST(UISliderItem, TheKnobSlidesWithTheValueAndFadesBelowTheLowMark) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UISliderDesc d;
    d.valueId = 3;
    d.knob.model = "knob";
    d.start = "a";
    d.end = "b";
    d.fadeLow = 0.1f;
    d.fadeHigh = 0.3f;
    UIDataStore::Get()->SetFloat(3, new UIFloatValue(0.5f));
    auto slider = Make<UISliderItem>("uislideritem", stage.Read(tools::AddUISlider(stage.desc.records, d)));
    ASSERT_TRUE(slider->Load(stage.package.Get()));
    EXPECT_FLOAT_EQ(slider->GetPosition().x, 0.0f) << "half way from -100 to 100";
    EXPECT_FLOAT_EQ(slider->GetShownColour().w, 1.0f);
    UIDataStore::Get()->GetFloat(3)->current = 0.05f;
    slider->Update(0.0f);
    EXPECT_FLOAT_EQ(slider->GetPosition().x, -90.0f);
    EXPECT_FLOAT_EQ(slider->GetShownColour().w, 0.0f);
    UIDataStore::Get()->GetFloat(3)->current = 0.2f;
    slider->Update(0.0f);
    EXPECT_NEAR(slider->GetShownColour().w, 0.5f, 1e-6f);
    slider->Update(0.0f);
    EXPECT_NEAR(slider->GetShownColour().w, 0.5f, 1e-6f) << "the fade is not multiplied in again";
    UIDataStore::Get()->GetFloat(3)->current = 1.0f;
    slider->Update(0.0f);
    EXPECT_FLOAT_EQ(slider->GetShownColour().w, 1.0f) << "the knob shows again";
    EXPECT_FLOAT_EQ(slider->GetPosition().x, 100.0f);
    // A missing end locator fails the load.
    vrk::RefPtr<UIPackage> first = stage.package;
    d.end = "nowhere";
    auto lost = Make<UISliderItem>("uislideritem", stage.Read(tools::AddUISlider(stage.desc.records, d)));
    EXPECT_FALSE(lost->Load(stage.package.Get()));
  });
}

}  // namespace
