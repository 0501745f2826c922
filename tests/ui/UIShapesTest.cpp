// The flat rectangle, outline rectangle and lines items built from records
// the tools write into a package: render modes from the blend field,
// clamped colour packing, colour modulation, moves of bevelled shapes,
// polylines cut short by a missing point, the grouped draws of the line
// modes, and records or locators that fail the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixtures.h"
#include "support/EeRunner.h"
#include "tools/UIWidgetWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIScreens.h"
#include "ui/UIShapes.h"

namespace {

using console::test::RunOnEe;

// A package with the locators "tl" (the screen's top left), "mid" (its
// centre), "right" and "low", and the given records by name.
struct Shapes {
  tools::UIPackageDesc desc;
  vrk::RefPtr<UIPackage> package;

  Shapes() {
    desc.locators.push_back({"tl", -1, {}, {-320.0f, 240.0f, 0.0f}});
    desc.locators.push_back({"mid", -1, {}, {0.0f, 0.0f, 1.0f}});
    desc.locators.push_back({"right", -1, {}, {320.0f, 0.0f, 0.0f}});
    desc.locators.push_back({"low", -1, {}, {320.0f, -240.0f, 0.0f}});
  }
  void Add(const char* name, uint32_t at) { desc.namedRecords.push_back({name, at}); }
  UIRecord Read(const char* name) {
    if (!package) package = uitest::ReadPackage(desc, "ui/shapes");
    return package ? package->FindRecord(vrk::Symbol(name)) : UIRecord();
  }
  // The element of a type made from the record and loaded.
  template <class Item>
  std::unique_ptr<Item> Load(const char* name, bool expectLoad = true) {
    const UIRecord record = Read(name);
    EXPECT_TRUE(record.IsValid());
    auto item = std::make_unique<Item>(record);
    EXPECT_EQ(item->Load(package.Get()), expectLoad) << name;
    return item;
  }
};

tools::UIFlatRectDesc Rect(float alpha, uint32_t blend) {
  tools::UIFlatRectDesc r;
  r.cornerA = "tl";
  r.cornerB = "mid";
  r.colour = {1.0f, 1.0f, 1.0f, alpha};
  r.blendMode = blend;
  return r;
}

TEST(UIShapes, FlatRectangleRenderModeFollowsBlendAndAlpha) {
  RunOnEe([] {
    struct Case {
      float alpha;
      uint32_t blend;
      uint32_t mode;
    } cases[] = {{0.5f, 0, 2}, {0.5f, 3, 4}, {1.0f, 0, 0}, {1.0f, 4, 7}, {0.5f, 9, 2}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.alpha << " " << c.blend);
      Shapes shapes;
      shapes.Add("rect", tools::AddUIFlatRect(shapes.desc.records, Rect(c.alpha, c.blend)));
      auto rect = shapes.Load<UIFlatRectItem>("rect");
      EXPECT_EQ(rect->GetRenderFlags(), UIFlatRectItem::kBaseRenderFlags | c.mode);
      UIShapeDrawList list;
      rect->CollectDraws(false, list);
      ASSERT_EQ(list.GetCount(), 1);
      EXPECT_EQ(list[0].flags, rect->GetRenderFlags());
    }
  });
}

TEST(UIShapes, FlatRectangleSitsBetweenItsCornersInScreenFractions) {
  RunOnEe([] {
    Shapes shapes;
    shapes.Add("rect", tools::AddUIFlatRect(shapes.desc.records, Rect(1.0f, 0)));
    auto rect = shapes.Load<UIFlatRectItem>("rect");
    const UIShapeVertex* q = rect->GetQuad();
    EXPECT_FLOAT_EQ(q[0].x, 0.0f);
    EXPECT_FLOAT_EQ(q[0].y, 0.0f);
    EXPECT_FLOAT_EQ(q[2].x, 0.5f);
    EXPECT_FLOAT_EQ(q[2].y, 0.5f);
    EXPECT_FLOAT_EQ(q[2].z, -1.0f);
    EXPECT_EQ(q[2].u, 1.0f);
    EXPECT_EQ(rect->GetBevelQuad(), nullptr);
  });
}

TEST(UIShapes, ColoursAreClampedBeforePackingAndModulationMultiplies) {
  RunOnEe([] {
    EXPECT_EQ(PackUIColour(vrk::Vector4(1.0f, 1.0f, 254.0f / 255.0f + 0.001f, 1.0f)), 0xFFFFFFFEu);
    // A bright red does not carry into alpha; a negative blue is 0.
    EXPECT_EQ(PackUIColour(vrk::Vector4(2.0f, 0.5f, -1.0f, 1.0f)), 0xFFFF7F00u);

    Shapes shapes;
    tools::UIFlatRectDesc fixed = Rect(1.0f, 0);
    fixed.colourable = 0;
    shapes.Add("plain", tools::AddUIFlatRect(shapes.desc.records, Rect(1.0f, 0)));
    shapes.Add("fixed", tools::AddUIFlatRect(shapes.desc.records, fixed));
    auto plain = shapes.Load<UIFlatRectItem>("plain");
    auto still = shapes.Load<UIFlatRectItem>("fixed");
    const vrk::Vector4 half(1.0f, 1.0f, 1.0f, 0.5f);
    for (UIFlatRectItem* rect : {plain.get(), still.get()}) {
      rect->ModulateColour(half);
      rect->ModulateColour(half);
      rect->Update(0.0f);
    }
    EXPECT_EQ(plain->GetCurrentColour().w, 0.25f);
    EXPECT_EQ(plain->GetQuad()[0].colour >> 24, 63u);
    EXPECT_EQ(still->GetCurrentColour().w, 1.0f);
    plain->RestoreColour();
    EXPECT_EQ(plain->GetCurrentColour().w, 1.0f);

    // The HUD fade multiplies the shown alpha only.
    hudAlphaFactor = 0.5f;
    plain->Update(0.0f);
    hudAlphaFactor = 1.0f;
    EXPECT_EQ(plain->GetQuad()[0].colour >> 24, 127u);
    EXPECT_EQ(plain->GetCurrentColour().w, 1.0f);
  });
}

TEST(UIShapes, MovingABevelledRectangleMovesItsBevelOnlyWithAFrame) {
  RunOnEe([] {
    for (uint32_t frame : {0u, 1u}) {
      SCOPED_TRACE(frame);
      Shapes shapes;
      tools::UIFlatRectDesc r = Rect(1.0f, 0);
      r.bevelA = 1;
      r.frame = frame;
      r.frameColour = {1.0f, 1.0f, 1.0f, 0.5f};
      shapes.Add("rect", tools::AddUIFlatRect(shapes.desc.records, r));
      auto rect = shapes.Load<UIFlatRectItem>("rect");
      ASSERT_NE(rect->GetBevelQuad(), nullptr);
      EXPECT_EQ(rect->GetFrameFlags(), frame ? 0x42u : 0u);
      const float quadX = rect->GetQuad()[0].x;
      const float bevelX = rect->GetBevelQuad()[3].x;
      EXPECT_FLOAT_EQ(bevelX, 0.0125f);  // the cut corner on A's side
      rect->MoveBy(vrk::Vector3(64.0f, 0.0f, 0.0f));
      EXPECT_FLOAT_EQ(rect->GetQuad()[0].x, quadX + 0.1f);
      EXPECT_FLOAT_EQ(rect->GetBevelQuad()[3].x, frame ? bevelX + 0.1f : bevelX);
      UIShapeDrawList list;
      rect->CollectDraws(false, list);
      ASSERT_EQ(list.GetCount(), frame ? 4 : 2);
      if (frame) {
        EXPECT_EQ(list[2].count, 5u);  // the bevelled side's bracket
        EXPECT_EQ(list[3].count, 4u);
      }
    }
  });
}

TEST(UIShapes, ABackdropDrawsInTheNormalPassOnly) {
  RunOnEe([] {
    UIFlatRectItem backdrop(vrk::Vector3(0.1f, 0.1f, 0.0f), vrk::Vector3(0.4f, 0.3f, 0.0f),
                            vrk::Vector4(0.0f, 0.0f, 0.0f, 0.5f), true, vrk::Vector4(1.0f, 0.0f, 0.0f, 1.0f), false,
                            false);
    UIShapeDrawList normal, overlay;
    backdrop.CollectDraws(false, normal);
    backdrop.CollectDraws(true, overlay);
    EXPECT_EQ(normal.GetCount(), 3);
    EXPECT_EQ(overlay.GetCount(), 0);
    EXPECT_EQ(backdrop.GetRenderFlags() & 0xF, 2u);
    EXPECT_EQ(backdrop.GetFrameColour().x, 1.0f);
    EXPECT_EQ(backdrop.GetFrameColour().y, 0.0f);
    backdrop.SetFlag(UIElement::kHidden, true);
    UIShapeDrawList hidden;
    backdrop.CollectDraws(false, hidden);
    EXPECT_EQ(hidden.GetCount(), 0);
  });
}

tools::UILinesDesc Lines(std::vector<std::string> names) {
  tools::UILinesDesc l;
  for (size_t i = 0; i < names.size(); ++i) l.points[i] = names[i];
  return l;
}

// The segments of each draw call.
std::vector<uint32_t> Segments(const UILinesItem& item, bool overlay = false) {
  UIShapeDrawList list;
  item.CollectDraws(overlay, list);
  std::vector<uint32_t> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list[i].count);
  return out;
}

TEST(UIShapes, LinesStopAtTheFirstMissingPointAndGroupTheirSegments) {
  RunOnEe([] {
    Shapes shapes;
    shapes.Add("gap", tools::AddUILines(shapes.desc.records, Lines({"tl", "mid", "", "low"})));
    tools::UILinesDesc skip4 = Lines({"tl", "mid", "right", "low"});
    skip4.skipThird = 1;
    tools::UILinesDesc skip5 = Lines({"tl", "mid", "right", "low", "tl"});
    skip5.skipThird = 1;
    tools::UILinesDesc alternate = skip5;
    alternate.skipThird = 0;
    alternate.alternate = 1;
    tools::UILinesDesc unknown = Lines({"tl", "mid", "right", "nowhere", "low"});
    unknown.noOverlay = 1;
    shapes.Add("skip4", tools::AddUILines(shapes.desc.records, skip4));
    shapes.Add("skip5", tools::AddUILines(shapes.desc.records, skip5));
    shapes.Add("alternate", tools::AddUILines(shapes.desc.records, alternate));
    shapes.Add("unknown", tools::AddUILines(shapes.desc.records, unknown));

    EXPECT_EQ(Segments(*shapes.Load<UILinesItem>("gap")), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Segments(*shapes.Load<UILinesItem>("skip4")), (std::vector<uint32_t>{2}));
    auto five = shapes.Load<UILinesItem>("skip5");
    EXPECT_EQ(Segments(*five), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(five->GetStoredPoints(), 8u);
    EXPECT_EQ(Segments(*five, true), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(Segments(*shapes.Load<UILinesItem>("alternate")), (std::vector<uint32_t>{1, 1}));
    auto unknownItem = shapes.Load<UILinesItem>("unknown");
    EXPECT_EQ(Segments(*unknownItem), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(Segments(*unknownItem, true).empty());
  });
}

TEST(UIShapes, ALinesColourSetShowsOnTheNextUpdate) {
  RunOnEe([] {
    Shapes shapes;
    shapes.Add("lines", tools::AddUILines(shapes.desc.records, Lines({"tl", "mid"})));
    auto lines = shapes.Load<UILinesItem>("lines");
    EXPECT_EQ(lines->GetPoints()[0].colour, 0xFFFFFFFFu);
    lines->SetColour(vrk::Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    lines->Update(0.0f);
    EXPECT_EQ(lines->GetPoints()[0].colour, 0xFFFF0000u);
    EXPECT_EQ(lines->GetPoints()[1].colour, 0xFFFF0000u);
  });
}

TEST(UIShapes, OutlineDrawsFourSidesAndFollowsMoves) {
  RunOnEe([] {
    Shapes shapes;
    tools::UIOutlineRectDesc o;
    o.cornerA = "tl";
    o.cornerB = "mid";
    o.blendMode = 1;
    shapes.Add("outline", tools::AddUIOutlineRect(shapes.desc.records, o));
    auto outline = shapes.Load<UIOutlineRectItem>("outline");
    EXPECT_EQ(outline->GetRenderFlags(), 0x42u);
    UIShapeDrawList list;
    outline->CollectDraws(list);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].count, 4u);
    outline->MoveBy(vrk::Vector3(0.0f, -48.0f, 0.0f));
    EXPECT_FLOAT_EQ(outline->GetPoints()[0].position[1], 0.1f);
    EXPECT_FLOAT_EQ(outline->GetPoints()[3].position[1], 0.6f);
  });
}

TEST(UIShapes, MissingCornersAndDamagedRecordsFailTheLoad) {
  RunOnEe([] {
    Shapes shapes;
    tools::UIFlatRectDesc lost = Rect(1.0f, 0);
    lost.cornerB = "nowhere";
    tools::UIFlatRectDesc unnamed = Rect(1.0f, 0);
    unnamed.cornerA.clear();
    shapes.Add("lost", tools::AddUIFlatRect(shapes.desc.records, lost));
    shapes.Add("unnamed", tools::AddUIFlatRect(shapes.desc.records, unnamed));
    shapes.Add("oneline", tools::AddUILines(shapes.desc.records, Lines({"tl", "nowhere"})));
    // A record at the block's very end: its fields run past it.
    const uint32_t tail = shapes.desc.records.Reserve(8);
    shapes.Add("short", tail);
    shapes.Load<UIFlatRectItem>("lost", false);
    shapes.Load<UIFlatRectItem>("unnamed", false);
    shapes.Load<UILinesItem>("oneline", false);
    shapes.Load<UIFlatRectItem>("short", false);
    shapes.Load<UIOutlineRectItem>("short", false);
    shapes.Load<UILinesItem>("short", false);
  });
}

TEST(UIShapes, TheHUDRegistryMakesTheShapes) {
  RunOnEe([] {
    RegisterHUDTypes();
    Shapes shapes;
    shapes.Add("rect", tools::AddUIFlatRect(shapes.desc.records, Rect(0.5f, 0)));
    const UIRecord record = shapes.Read("rect");
    for (const char* type : {"uiflatrectitem", "uioutlinerectitem", "uilinesitem"}) {
      std::unique_ptr<UIElement> made(HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, record));
      EXPECT_NE(made, nullptr) << type;
    }
    std::unique_ptr<UIElement> rect(HUDManager::CreateHUDType(vrk::Symbol("uiflatrectitem"), nullptr, nullptr, record));
    ASSERT_TRUE(rect->Load(shapes.package.Get()));
    EXPECT_EQ(static_cast<UIFlatRectItem*>(rect.get())->GetRenderFlags() & 0xF, 2u);
  });
}

}  // namespace
