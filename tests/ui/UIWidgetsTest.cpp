// Model items, item lists and number items loaded from the writers'
// records: colours that are kept or multiplied, the x scale, team colours,
// children made kind by kind, quads that follow their graphs, integers
// reformatted only on change, and unit conversion that cannot overflow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "UIFixtures.h"
#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "tools/UIMenuWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIItemList.h"
#include "ui/UIModelItem.h"
#include "ui/UINumberItems.h"
#include "ui/UIStyleSheet.h"
#include "ui/UITextBlock.h"
#include "world/models/ModelSetInst.h"

namespace {

using console::test::RunOnEe;
using uitest::WidgetStage;

template <class T>
std::unique_ptr<T> Make(const char* type, const UIRecord& record, void* a = nullptr, void* b = nullptr) {
  return std::unique_ptr<T>(static_cast<T*>(HUDManager::CreateHUDType(vrk::Symbol(type), a, b, record)));
}

tools::UIModelItemDesc Knob() {
  tools::UIModelItemDesc knob;
  knob.model = "knob";
  knob.colour = {1.0f, 0.5f, 0.5f, 1.0f};
  knob.colourable = 1;
  return knob;
}

uint32_t AddModelItem(tools::TuneBlockBuilder& block, const tools::UIModelItemDesc& item) {
  const uint32_t at = block.Reserve(56);
  tools::PutUIModelItem(block, at, item);
  return at;
}

TEST(UIModelItem, ColoursAreKeptOrMultipliedAsTheRecordAllows) {
  RunOnEe([] {
    WidgetStage stage;
    auto item = Make<UIModelItem>("uimodelitem", stage.Read(AddModelItem(stage.desc.records, Knob())));
    ASSERT_TRUE(item->Load(stage.package.Get()));
    EXPECT_STREQ(item->GetName(), "knob");
    item->ModulateColour(vrk::Vector4(1.0f, 1.0f, 1.0f, 0.5f));
    item->ModulateColour(vrk::Vector4(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_FLOAT_EQ(item->GetColour().w, 0.25f) << "the product is stored";
    item->RestoreColour();
    EXPECT_FLOAT_EQ(item->GetColour().y, 0.5f);
    // The HUD fade reaches the shown colour, unless the record exempts it.
    hudAlphaFactor = 0.5f;
    item->Update(0.0f);
    EXPECT_FLOAT_EQ(item->GetShownColour().w, 0.5f);
    hudAlphaFactor = 1.0f;

    tools::UIModelItemDesc desc = Knob();
    desc.colourable = 0;
    desc.ignoreHudAlpha = 1;
    vrk::RefPtr<UIPackage> first = stage.package;
    auto still = Make<UIModelItem>("uimodelitem", stage.Read(AddModelItem(stage.desc.records, desc)));
    ASSERT_TRUE(still->Load(stage.package.Get()));
    still->SetColour(vrk::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    still->ModulateColour(vrk::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(still->GetColour().x, 1.0f) << "not colourable";
    hudAlphaFactor = 0.5f;
    still->Update(0.0f);
    hudAlphaFactor = 1.0f;
    EXPECT_FLOAT_EQ(still->GetShownColour().w, 1.0f) << "ignores the HUD fade";
  });
}

TEST(UIModelItem, TheRecordsXScaleWidensOnlyAndSetScaleScalesAllAxes) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIModelItemDesc desc = Knob();
    desc.xScale = 2.0f;
    auto item = Make<UIModelItem>("uimodelitem", stage.Read(AddModelItem(stage.desc.records, desc)));
    ASSERT_TRUE(item->Load(stage.package.Get()));
    const vrk::Matrix& m = *item->GetModel()->GetTransform();
    EXPECT_FLOAT_EQ(m.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
    item->SetScale(2.0f);
    const vrk::Matrix& s = *item->GetModel()->GetTransform();
    EXPECT_FLOAT_EQ(s.m[0][0], 4.0f);
    EXPECT_FLOAT_EQ(s.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(s.m[2][2], 2.0f);
    item->MoveBy(vrk::Vector3(5.0f, 6.0f, 7.0f));
    item->ClearPlanarPosition();
    EXPECT_FLOAT_EQ(item->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(item->GetPosition().z, 7.0f);
    item->ResetPosition();
    EXPECT_FLOAT_EQ(item->GetPosition().z, 0.0f);
  });
}

TEST(UIModelItem, TeamColoursComeFromTheStyleSheetsSet) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIStyleSheetDesc sheet;
    tools::UIClanColoursDesc clans{"clans", {}};
    clans.colours = {{{0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0, 1, 0, 1}}};
    sheet.clanColours.push_back(clans);
    vrk::RefPtr<vrk::TuneData> record(uitest::ReadTuneRecord(tools::UIStyleSheetRecord(sheet)));
    ASSERT_TRUE(UIStyleSheet::LoadFrom(record.Get()));
    struct Case {
      uint32_t source;
      int32_t bomb;
      float red, blue;
    } cases[] = {
        {1, -1, 1.0f, 0.0f},  // team 0
        {2, -1, 0.0f, 1.0f},  // team 1
        {3, -1, 0.5f, 0.5f},  // no network game: neutral
        {4, -1, 1.0f, 0.5f},  // no bomb: its own colour
        {4, 1, 0.0f, 1.0f},   // the bomb's team
        {5, 1, 1.0f, 0.0f},   // the other team
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.source);
      static int32_t bomb;
      bomb = c.bomb;
      UITeamQueries::Get().bombTeam = [] { return bomb; };
      tools::UIModelItemDesc desc = Knob();
      desc.colourSource = c.source;
      desc.teamColourSet = "clans";
      auto item = Make<UIModelItem>("uimodelitem", stage.Read(AddModelItem(stage.desc.records, desc)));
      ASSERT_TRUE(item->Load(stage.package.Get()));
      item->Update(0.0f);
      EXPECT_FLOAT_EQ(item->GetShownColour().x, c.red);
      EXPECT_FLOAT_EQ(item->GetShownColour().z, c.blue);
    }
    UITeamQueries::Get().bombTeam = nullptr;
  });
}

TEST(UIRotatedModel, TurnsWithItsAngleAndKeepsItsPlace) {
  RunOnEe([] {
    WidgetStage stage;
    float angle = 1.5707964f;
    auto dial = Make<UIRotatedModel>("uirotatedmodel", stage.Read(AddModelItem(stage.desc.records, Knob())), &angle);
    ASSERT_TRUE(dial->Load(stage.package.Get()));
    dial->MoveBy(vrk::Vector3(3.0f, 4.0f, 0.0f));
    dial->Update(0.0f);
    const vrk::Matrix& m = *dial->GetModel()->GetTransform();
    EXPECT_NEAR(m.m[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(std::abs(m.m[0][1]), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(m.m[3][1], 4.0f);
    angle = 0.0f;
    dial->Update(0.0f);
    EXPECT_FLOAT_EQ(dial->GetModel()->GetTransform()->m[0][0], 1.0f);
  });
}

TEST(UIModelItem, AMissingModelOrADamagedRecordFailsTheLoad) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIModelItemDesc desc = Knob();
    desc.model = "a";  // a locator without a model
    auto item = Make<UIModelItem>("uimodelitem", stage.Read(AddModelItem(stage.desc.records, desc)));
    EXPECT_FALSE(item->Load(stage.package.Get()));
    // The record's last fields past the block's end.
    vrk::RefPtr<UIPackage> first = stage.package;
    const uint32_t at = stage.desc.records.Reserve(40);
    auto damaged = Make<UIModelItem>("uimodelitem", stage.Read(at));
    EXPECT_FALSE(damaged->Load(stage.package.Get()));
  });
}

// A leaf made from a typed record, counting its draws.
struct Counter : UIElement {
  void Draw() override { ++draws; }
  static inline int draws = 0;
};

TEST(UIItemList, ChildrenAreMadeKindByKindAndQuadsFollowTheirGraphs) {
  RunOnEe([] {
    WidgetStage stage;
    HUDManager::AddHUDType(vrk::Symbol("counter"),
                           [](void*, void*, const UIRecord&) -> UIElement* { return new Counter; });
    tools::UIItemListDesc list;
    list.texts.push_back({});
    list.texts[0].name = "a";
    list.texts[0].style.font = "sample_font";
    list.texts[0].key = "title";
    list.texts[0].table = "ui/settings";
    list.models.push_back(Knob());
    list.styleModels.push_back({"", "nostyle", ""});  // not in the style sheet: left out
    // Typed records: a pointer to their type name first.
    tools::TuneBlockBuilder& block = stage.desc.records;
    const uint32_t typed = block.Reserve(4), unknown = block.Reserve(4);
    block.PutPointer(typed, block.AddString("counter"));
    block.PutPointer(unknown, block.AddString("nosuchtype"));
    list.typed = {typed, unknown};
    tools::UIQuadDesc still;
    still.position = {0.1f, 0.2f, 0.5f};
    still.width = 0.3f;
    still.height = 0.1f;
    still.colour = {1.0f, 0.0f, 0.0f};
    still.blendMode = 2;
    tools::UIQuadDesc moving = still;
    moving.graph = "{ q 1, 0, (0.6, 0.5, 1) }";
    tools::UIQuadDesc broken = still;
    broken.graph = "{ not a graph";
    tools::UIQuadDesc bright = still;
    bright.colour = {2.0f, -1.0f, 0.5f};  // clamped before packing: no spill into the next channel
    list.quads = {still, moving, broken, bright};
    auto items = Make<UIItemList>("uiitemlist", stage.Read(tools::AddUIItemList(stage.desc.records, list)));
    ASSERT_TRUE(items->Load(stage.package.Get()));
    ASSERT_EQ(items->GetChildCount(), 3) << "model, text, counter";
    EXPECT_TRUE(items->GetChild(0)->HasFlag(UIElement::kModelItem));
    EXPECT_TRUE(items->GetChild(1)->HasFlag(UIElement::kTextItem));
    EXPECT_EQ(items->GetQuadCount(), 0) << "quads come with the activation";
    items->Activate(false);
    items->Activate(false);
    EXPECT_EQ(items->GetQuadCount(), 8) << "each activation adds a set";
    items->Deactivate(false);
    items->Activate(true);
    EXPECT_EQ(items->GetQuadCount(), 8);
    EXPECT_EQ(items->GetQuad(3).vertices[0].colour, 0xFFFF007Fu);
    UIItemList::Quad& q0 = const_cast<UIItemList::Quad&>(items->GetQuad(0));
    EXPECT_EQ(q0.renderMode, 3u);
    EXPECT_EQ(q0.vertices[0].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(q0.vertices[2].x, 0.4f);
    UIItemList::Quad& q1 = const_cast<UIItemList::Quad&>(items->GetQuad(1));
    items->RefreshQuad(q1);
    EXPECT_FLOAT_EQ(q1.vertices[0].y, 0.6f);
    EXPECT_FLOAT_EQ(q1.vertices[3].y, 0.7f);
    EXPECT_EQ(q1.vertices[0].colour >> 24, 127u);
    const UIItemList::Quad& q2 = items->GetQuad(2);
    EXPECT_EQ(q2.graph.Get(), nullptr) << "a graph that does not parse is left out";
    EXPECT_FLOAT_EQ(q2.vertices[0].y, 0.2f);
    // Hidden: the children are not drawn.
    Counter::draws = 0;
    items->Draw();
    EXPECT_EQ(Counter::draws, 1);
    items->SetFlag(UIElement::kHidden, true);
    items->Draw();
    EXPECT_EQ(Counter::draws, 1);
    items->Deactivate(true);
    EXPECT_EQ(items->GetQuadCount(), 0);
  });
}

TEST(UIItemList, ARecordOfAnotherTypeOrAnArrayOutsideTheBlockFailsTheLoad) {
  RunOnEe([] {
    {
      WidgetStage stage;
      tools::UIItemListDesc list;
      list.type = 101;
      auto items = Make<UIItemList>("uiitemlist", stage.Read(tools::AddUIItemList(stage.desc.records, list)));
      EXPECT_FALSE(items->Load(stage.package.Get()));
    }
    WidgetStage stage;
    tools::UIItemListDesc list;
    list.models.push_back(Knob());
    const uint32_t at = tools::AddUIItemList(stage.desc.records, list);
    stage.desc.records.PutU32(at + 8, 1000);  // a count past the block
    auto items = Make<UIItemList>("uiitemlist", stage.Read(at));
    EXPECT_FALSE(items->Load(stage.package.Get()));
    EXPECT_EQ(items->GetChildCount(), 0);
  });
}

uint32_t Glyphs(UITextHolder& holder) {
  const UITextBlock* block = holder.GetText();
  return block != nullptr ? block->GetBatch().GetVertexCount() / 4 : 0;
}

tools::UIHUDIntegerDesc Number(const char* format = "%d") {
  tools::UIHUDIntegerDesc n;
  n.name = "a";
  n.font = "sample_font";
  n.format = format;
  return n;
}

TEST(HUDInteger, ReformatsOnlyWhenTheValueChangesAndRefusesUnsafeFormats) {
  RunOnEe([] {
    WidgetStage stage;
    const uint32_t good = tools::AddUIHUDInteger(stage.desc.records, Number("%03d"));
    const uint32_t bad = tools::AddUIHUDInteger(stage.desc.records, Number("%s%s%n"));
    stage.desc.namedRecords.push_back({"bad", bad});
    int32_t value = 7;
    auto item = Make<HUDInteger>("hudinteger", stage.Read(good), &value);
    ASSERT_TRUE(item->Load(stage.package.Get()));
    EXPECT_STREQ(item->GetName(), "a");
    item->Update(0.0f);
    item->Update(0.0f);
    EXPECT_EQ(item->GetFormatCount(), 1u);
    EXPECT_EQ(Glyphs(item->GetHolder()), 3u) << "007";
    value = 123456;
    item->Update(0.0f);
    EXPECT_EQ(item->GetFormatCount(), 2u);
    item->Reset();
    item->Update(0.0f);
    EXPECT_EQ(item->GetFormatCount(), 3u) << "after Reset the next update formats again";

    testing::internal::CaptureStderr();
    auto unsafe = Make<HUDInteger>("hudinteger", stage.package->FindRecord(vrk::Symbol("bad")), &value);
    ASSERT_TRUE(unsafe->Load(stage.package.Get()));
    unsafe->Update(0.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not one integer conversion"), std::string::npos);
    EXPECT_EQ(Glyphs(unsafe->GetHolder()), 6u) << "shown with %d";
    EXPECT_TRUE(IsSafeNumberFormat("%+5d%%", false));
    EXPECT_FALSE(IsSafeNumberFormat("%*d", false));
    EXPECT_FALSE(IsSafeNumberFormat("%d%d", false));
    EXPECT_FALSE(IsSafeNumberFormat("%ld", false));
    EXPECT_TRUE(IsSafeNumberFormat("%.1f", true));
    EXPECT_FALSE(IsSafeNumberFormat("%.1f", false));
  });
}

tools::UIEditIntDesc Minutes() {
  tools::UIEditIntDesc e;
  e.number = Number();
  e.valueId = 1;
  e.step = 1;
  e.minimum = 0;
  e.maximum = 1000000;
  e.unitSelector = 2;
  e.units = {{0, 1}, {1, 60}, {2, 0}, {3, 100000}};
  return e;
}

TEST(UIEditInt, UnitsConvertTheStoredNumberWithoutOverflow) {
  RunOnEe([] {
    WidgetStage stage;
    UIDataStore& store = *UIDataStore::Get();
    store.SetValue(1, new UIIntValue(120));
    store.SetValue(2, new UIIntValue(0));
    auto edit = Make<UIEditInt>("uieditint", stage.Read(tools::AddUIEditInt(stage.desc.records, Minutes())));
    ASSERT_TRUE(edit->Load(stage.package.Get()));
    EXPECT_EQ(edit->GetValue(), 120);
    store.GetValue(2)->current = 1;  // seconds become minutes: base 120 kept
    edit->Update(0.0f);
    EXPECT_EQ(store.GetValue(1)->current, 7200);
    edit->StepForward();
    EXPECT_EQ(store.GetValue(1)->current, 7260);
    store.GetValue(2)->current = 9;  // no such unit: multiplier 1
    EXPECT_EQ(edit->GetMultiplier(), 1);
    store.GetValue(2)->current = 2;  // a multiplier of 0 counts as 1
    EXPECT_EQ(edit->GetMultiplier(), 1);
    edit->Update(0.0f);
    EXPECT_EQ(store.GetValue(1)->current, 121);
    store.GetValue(1)->current = 1000000;
    store.GetValue(2)->current = 3;  // 10^6 x 10^5 does not fit: held at the largest
    edit->Update(0.0f);
    EXPECT_EQ(store.GetValue(1)->current, std::numeric_limits<int32_t>::max());
  });
}

TEST(UIEditInt, StepsStopAtTheRangeAndValuesRevertInTheirUnit) {
  RunOnEe([] {
    WidgetStage stage;
    UIDataStore& store = *UIDataStore::Get();
    store.SetValue(1, new UIIntValue(999999));
    store.SetValue(2, new UIIntValue(0));
    auto edit = Make<UIEditInt>("uieditint", stage.Read(tools::AddUIEditInt(stage.desc.records, Minutes())));
    ASSERT_TRUE(edit->Load(stage.package.Get()));
    edit->StepForward();
    edit->StepForward();
    EXPECT_EQ(store.GetValue(1)->current, 1000000) << "held at the maximum, stored again";
    edit->CommitValue();
    store.GetValue(2)->current = 1;
    edit->Update(0.0f);
    EXPECT_EQ(store.GetValue(1)->current, 60000000);
    edit->RevertValue();  // the committed number in the committed unit, shown in the current one
    EXPECT_EQ(store.GetValue(1)->current, 60000000);
    EXPECT_EQ(store.GetValue(1)->saved, 60000000);
    store.GetValue(1)->current = 0;
    edit->Update(0.0f);
    edit->StepBack();
    EXPECT_EQ(store.GetValue(1)->current, 0) << "held at the minimum";
  });
}

// The range bounds steps only: a stored number outside it loads and shows
// as it is, and a step moves from it towards the range.
TEST(UIEditInt, AStoredNumberOutsideTheRangeIsKeptUntilAStep) {
  struct Case {
    int32_t stored;
    bool forward;
    int32_t stepped;
  };
  const Case cases[] = {{5000000, false, 4999999}, {5000000, true, 1000000}, {-7, true, -6}, {-7, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << (c.forward ? " forward" : " back"));
    RunOnEe([&] {
      WidgetStage stage;
      UIDataStore& store = *UIDataStore::Get();
      store.SetValue(1, new UIIntValue(c.stored));
      store.SetValue(2, new UIIntValue(0));
      auto edit = Make<UIEditInt>("uieditint", stage.Read(tools::AddUIEditInt(stage.desc.records, Minutes())));
      ASSERT_TRUE(edit->Load(stage.package.Get()));
      EXPECT_EQ(store.GetValue(1)->current, c.stored) << "loading changes nothing";
      EXPECT_EQ(edit->GetValue(), c.stored);
      edit->Update(0.0f);
      EXPECT_EQ(store.GetValue(1)->current, c.stored) << "nor does an update in the same unit";
      c.forward ? edit->StepForward() : edit->StepBack();
      EXPECT_EQ(store.GetValue(1)->current, c.stepped);
    });
  }
}

TEST(UIFloatItem, ShowsTheScaledValueAndStepsWithoutAStoredFloat) {
  RunOnEe([] {
    WidgetStage stage;
    tools::UIFloatItemDesc f;
    f.style.font = "sample_font";
    f.locator = "a";
    f.displayScale = 100.0f;
    f.format = "%.0f";
    f.valueId = 5;
    f.step = 0.25f;
    f.minimum = 0.0f;
    f.maximum = 1.0f;
    UIDataStore::Get()->SetFloat(5, new UIFloatValue(0.5f));
    auto item = Make<UIFloatItem>("uifloatitem", stage.Read(tools::AddUIFloatItem(stage.desc.records, f)));
    ASSERT_TRUE(item->Load(stage.package.Get()));
    EXPECT_EQ(Glyphs(item->GetHolder()), 2u) << "50";
    item->StepForward();
    item->StepForward();
    item->StepForward();
    EXPECT_FLOAT_EQ(UIDataStore::Get()->GetFloat(5)->current, 1.0f);
    item->RevertValue();
    EXPECT_FLOAT_EQ(item->GetValue(), 0.5f);
    UIDataStore::Get()->RemoveFloat(5);  // unbound: steps change only what shows
    item->StepBack();
    item->StepBack();
    item->StepBack();
    EXPECT_FLOAT_EQ(item->GetValue(), 0.0f);
    item->Update(0.0f);
    EXPECT_EQ(Glyphs(item->GetHolder()), 1u) << "0";
  });
}

}  // namespace
