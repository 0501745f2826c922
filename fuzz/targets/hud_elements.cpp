// The HUD value elements' and the list box's records: a UI package body
// whose records named "hudmeterbar", "hudicon", "hudcountdowntimer",
// "hudplayertagsgroup", "hudcirclemeter", "hudcurvedmeter" and
// "hudvehicleweaponreticle" are made
// into elements, loaded, then updated, drawn and reset with
// out-of-range values; "hudweaponicon" is loaded with the set named
// "iconset"; a record named "uilistbox" is loaded as a list box,
// given rows and walked with the pad.
#include <limits>
#include <memory>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "ui/HUDPlayerTags.h"
#include "ui/UIListBox.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIScreens.h"

namespace {

float FarFuture() { return std::numeric_limits<float>::infinity(); }

void Exercise(UIElement& element) {
  for (int i = 0; i < 2; ++i) {
    element.Update(0.1f);
    element.Draw();
    element.DrawOverlay();
  }
  element.Reset();
}

void ExerciseList(UIListBox& list, UIPackage* package) {
  list.AddRows(40, package);
  list.TakeFocus();
  UIListBox::Pad pad;
  pad.nextPressed = pad.nextDown = true;
  list.HandleInput(pad, 0.5f);
  pad = UIListBox::Pad();
  pad.previousDown = true;
  list.HandleInput(pad, 0.5f);
  if (UIListItem* row = list.GetRow(1)) {
    row->SetColourIndex(3);
    row->Highlight();
  }
  list.SelectFirstEnabled();
  list.OnSelect();
  list.Update(0.1f);
  list.Draw();
  list.ReleaseFocus();
}

}  // namespace

VX_FUZZ_TARGET(hud_elements) {
  RegisterHUDTypes();
  RegisterPlayerTagsGroupType();
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<UIPackage> package(UIPackage::Read(body.Input(), vrk::Symbol("fuzzed")));
  if (!package) return;
  float fraction = std::numeric_limits<float>::quiet_NaN();
  int32_t frame = 1 << 30;
  void* arguments[] = {&fraction, &frame, reinterpret_cast<void*>(&FarFuture), nullptr, &fraction, &fraction, nullptr};
  const char* const types[] = {"hudmeterbar",    "hudicon",        "hudcountdowntimer",      "hudplayertagsgroup",
                               "hudcirclemeter", "hudcurvedmeter", "hudvehicleweaponreticle"};
  for (int i = 0; i < 7; ++i) {
    const UIRecord record = package->FindRecord(vrk::Symbol(types[i]));
    if (!record.IsValid()) continue;
    std::unique_ptr<UIElement> element(HUDManager::CreateHUDType(vrk::Symbol(types[i]), arguments[i], nullptr, record));
    if (element && element->Load(package.Get())) Exercise(*element);
  }
  // The weapon icon with the record named "iconset" as its set.
  const UIRecord set = package->FindRecord(vrk::Symbol("iconset"));
  const UIRecord weaponRecord = package->FindRecord(vrk::Symbol("hudweaponicon"));
  if (weaponRecord.IsValid()) {
    int32_t weapon = 3;
    HUDWeaponIcon icon(&weapon, set, weaponRecord);
    if (icon.Load(package.Get())) Exercise(icon);
  }
  const UIRecord listRecord = package->FindRecord(vrk::Symbol("uilistbox"));
  if (listRecord.IsValid()) {
    UIListBox list(listRecord);
    if (list.Load(package.Get())) ExerciseList(list, package.Get());
  }
  ClearInputFocusStack();
}
