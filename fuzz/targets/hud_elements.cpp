// The HUD value elements' and the list box's records: a UI package body
// whose records named "hudmeterbar", "hudicon", "hudcountdowntimer",
// "hudplayertagsgroup", "hudcirclemeter", "hudcurvedmeter" and
// "hudvehicleweaponreticle" are made
// into elements, loaded, then updated, drawn and reset with
// out-of-range values; "hudweaponicon" is loaded with the set named
// "iconset"; a record named "uilistbox" is loaded as a list box,
// given rows and walked with the pad. "hudtaggroup", "hudtarget",
// "hudvehicletarget", the two slot groups and the two player reticles are
// made the same way (markers through a camera that sees everything far
// off); "hudtextpanel" and "hudmessagebox" are loaded as a text panel and
// a package's message box and filled.
#include <limits>
#include <memory>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "ui/HUDMessageBox.h"
#include "ui/HUDPlayerTags.h"
#include "ui/HUDTargets.h"
#include "ui/HUDTextPanel.h"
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

// Sees every point, far outside the screen.
struct FarCamera : HUDProjector {
  bool Project(const vrk::Vector3& p, float& x, float& y) const override {
    x = p.x * 1e30f, y = -p.y * 1e30f;
    return true;
  }
};

void ExerciseMarkersAndGroups(UIPackage* package) {
  FarCamera camera;
  HUDProjector::Install(&camera);
  HUDTrackedPoints points;
  points.count = 1000;
  for (vrk::Vector3& p : points.points) p = vrk::Vector3(1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f);
  points.points[0] = vrk::Vector3(3.0f, 4.0f, 5.0f);
  int32_t ids[8] = {3, -1, 1 << 30, 8, 0, 0, 0, 0};
  const char* const types[] = {"hudtaggroup", "hudtarget", "hudvehicletarget", "hudprimaryweapongroup",
                               "hudsecondaryweapongroup", "hudspinnerreticle", "hudplayerweaponreticle"};
  void* arguments[] = {&points, &points, &points, ids, ids, nullptr, nullptr};
  for (int i = 0; i < 7; ++i) {
    const UIRecord record = package->FindRecord(vrk::Symbol(types[i]));
    if (!record.IsValid()) continue;
    std::unique_ptr<UIElement> element(HUDManager::CreateHUDType(vrk::Symbol(types[i]), arguments[i], nullptr, record));
    if (element && element->Load(package)) Exercise(*element);
  }
  HUDProjector::Install(nullptr);
}

void ExercisePanelAndBox(UIPackage* package) {
  const UIRecord panelRecord = package->FindRecord(vrk::Symbol("hudtextpanel"));
  HUDTextPanel panel;
  if (panelRecord.IsValid() && panel.Load(package, panelRecord)) {
    for (int i = 0; i < 40; ++i) panel.AppendLine(vrk::UTF8String("NAME"));
    panel.Update(0.1f);
    panel.Draw();
  }
  const UIRecord boxRecord = package->FindRecord(vrk::Symbol("hudmessagebox"));
  HUDMessageBox box;
  if (boxRecord.IsValid() && box.Load(package, boxRecord)) {
    box.AddMessage(vrk::UTF8String("HELLO"), vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    box.Update(0.1f);
    box.Draw();
  }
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
  ExerciseMarkersAndGroups(package.Get());
  ExercisePanelAndBox(package.Get());
  ClearInputFocusStack();
}
