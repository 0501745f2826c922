// The UI's widget, item-list and menu records: a UI package body whose
// records are made into elements by type name ("uimenu", "uiitemlist",
// "uimodelitem", "hudinteger", "uieditint", "uifloatitem",
// "uitextselector", "uitextlistselector", "uimeterbarselector",
// "uislideritem"), loaded, then updated, stepped, committed and reverted;
// a menu is also opened, walked, selected and closed. No font, model or
// string table is loaded, so text and model items end their loads early.
#include <cstring>
#include <memory>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIScreens.h"

namespace {

const char* const kTypes[] = {
    "uimenu",      "uiitemlist",     "uimodelitem",        "hudinteger",         "uieditint",
    "uifloatitem", "uitextselector", "uitextlistselector", "uimeterbarselector", "uislideritem"};

void Exercise(UIElement& element) {
  element.Update(0.1f);
  element.StepForward();
  element.StepBack();
  element.LoadValue();
  element.CommitValue();
  element.RevertValue();
  element.Activate(false);
  element.MoveBy(vrk::Vector3(2.0f, 2.0f, 0.0f));
  element.SetColour(vrk::Vector4(0.5f, 0.5f, 0.5f, 1.0f));
  element.RestoreColour();
  element.Deactivate(true);
}

void ExerciseMenu(UIMenu& menu) {
  menu.Open();
  menu.MoveNext();
  menu.MovePrevious();
  if (auto* item = dynamic_cast<UIMenuItem*>(menu.GetCurrentItem())) item->Select();
  menu.SelectIndex(1000);
  menu.SetItemEnabled(1, false);
  menu.Close(true);
  menu.Back();
}

}  // namespace

VX_FUZZ_TARGET(ui_widgets) {
  RegisterHUDTypes();
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<UIPackage> package(UIPackage::Read(body.Input(), vrk::Symbol("fuzzed")));
  if (!package) return;
  for (const char* type : kTypes) {
    const UIRecord record = package->FindRecord(vrk::Symbol(type));
    if (!record.IsValid()) continue;
    // Only the integer takes a first argument (the number it shows).
    int32_t shown = 12;
    void* a = std::strcmp(type, "hudinteger") == 0 ? &shown : nullptr;
    std::unique_ptr<UIElement> element(HUDManager::CreateHUDType(vrk::Symbol(type), a, nullptr, record));
    if (!element) continue;
    if (!element->Load(package.Get())) continue;
    Exercise(*element);
    if (auto* menu = dynamic_cast<UIMenu*>(element.get())) ExerciseMenu(*menu);
  }
  ClearInputFocusStack();
}
