// The UI's flat shapes: a UI package body whose records "rect", "outline"
// and "lines" are loaded as the flat rectangle, the outline rectangle and
// the lines item, then updated, moved and their draws gathered; "bar" as a
// scroll bar; "style" as a text style; "label" as a static text item (no
// string table or font is loaded, so its load ends after the record).
#include <memory>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "ui/UIPackage.h"
#include "ui/UISelectors.h"
#include "ui/UIShapes.h"
#include "ui/UIStaticText.h"
#include "ui/UITextHolder.h"

namespace {

template <class Item>
void Exercise(UIPackage* package, const char* name) {
  const UIRecord record = package->FindRecord(vrk::Symbol(name));
  if (!record.IsValid()) return;
  auto item = std::make_unique<Item>(record);
  if (!item->Load(package)) return;
  item->Update(0.1f);
  item->MoveBy(vrk::Vector3(4.0f, -4.0f, 0.0f));
  item->ModulateColour(vrk::Vector4(1.0f, 1.0f, 1.0f, 0.5f));
  item->Update(0.1f);
}

}  // namespace

VX_FUZZ_TARGET(ui_shapes) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<UIPackage> package(UIPackage::Read(body.Input(), vrk::Symbol("fuzzed")));
  if (!package) return;
  Exercise<UIFlatRectItem>(package.Get(), "rect");
  Exercise<UIOutlineRectItem>(package.Get(), "outline");
  Exercise<UILinesItem>(package.Get(), "lines");
  Exercise<UIStaticTextItem>(package.Get(), "label");
  UITextStyle style;
  if (style.Read(package->FindRecord(vrk::Symbol("style")), 0) && style.font != nullptr) {
    volatile char first = style.font[0];
    (void)first;
  }
  const UIRecord barRecord = package->FindRecord(vrk::Symbol("bar"));
  if (barRecord.IsValid()) {
    const int32_t first = 3;
    UIScrollBar bar(&first, barRecord);
    if (bar.Load(package.Get())) {
      bar.SetRows(7, 2);
      bar.Update(0.0f);
    }
  }
  const UIRecord rect = package->FindRecord(vrk::Symbol("rect"));
  if (rect.IsValid()) {
    UIFlatRectItem item(rect);
    if (item.Load(package.Get())) {
      UIShapeDrawList list;
      item.CollectDraws(true, list);
    }
  }
}
