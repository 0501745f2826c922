#include "game/menus/ControlsScreen.h"

#include "foundation/DebugOutput.h"
#include "game/core/ControllerLayout.h"
#include "game/core/GameOptions.h"
#include "game/core/GameTuneRecords.h"
#include "game/menus/ScreenSets.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"

namespace {

ControlsScreen::LayoutSink s_onFootSink = nullptr;
ControlsScreen::LayoutSink s_vehicleSink = nullptr;

const vrk::Symbol& TypeName() {
  static const vrk::Symbol name("controlsscreen");
  return name;
}

constexpr const char* kLabelNames[ControlsScreen::kLabels] = {
    "control_text_dup",   "control_text_ddown",  "control_text_dleft",  "control_text_dright",
    "control_text_triangle", "control_text_x",   "control_text_circle", "control_text_square",
    "control_text_l1",    "control_text_l2",     "control_text_r1",     "control_text_r2",
    "control_text_start", "control_text_select", "control_text_l3",     "control_text_r3",
    "control_text_lanalog", "control_text_ranalog"};

constexpr const char* kOnFootKeys[16] = {"pause",  "inventory",    "chat",         "fire",
                                         "alt_fire", "secondary",  "jump",         "crouch",
                                         "reload", "biomod",       "zoom",         "cycle_biomod",
                                         "cycle_secondary", "cycle_prim_up", "cycle_prim_down", "melee"};

struct KeyEntry {
  int32_t id;
  const char* key;
};
constexpr KeyEntry kVehicleKeys[] = {{100, "exit"},          {107, "turret_center"},   {108, "primary_fire"},
                                     {109, "secondary_fire"}, {110, "emplacement_fire"}, {113, "chat"},
                                     {120, "accelerate"},    {121, "brake_reverse"}};
constexpr KeyEntry kVehicleSticks[] = {{100, "accelerate"}, {101, "steering"}, {109, "pitch"}};

const char* Lookup(const KeyEntry* table, int count, int32_t id) {
  for (int i = 0; i < count; ++i)
    if (table[i].id == id) return table[i].key;
  return nullptr;
}

// The current value of a data-store integer; false when absent.
bool OptionValue(uint32_t id, int32_t& out) {
  const UIDataStore* store = UIDataStore::Get();
  const UIIntValue* v = store ? store->GetValue(id) : nullptr;
  if (v) out = v->current;
  return v != nullptr;
}

}  // namespace

const char* ControlsScreen::OnFootKey(int32_t id) { return id >= 0 && id < 16 ? kOnFootKeys[id] : nullptr; }
const char* ControlsScreen::VehicleKey(int32_t id) {
  return Lookup(kVehicleKeys, static_cast<int>(sizeof kVehicleKeys / sizeof kVehicleKeys[0]), id);
}
const char* ControlsScreen::OnFootStickKey(int32_t kind) {
  return kind == 0 ? "movement" : kind == 2 ? "look" : nullptr;
}
const char* ControlsScreen::VehicleStickKey(int32_t kind) {
  return Lookup(kVehicleSticks, static_cast<int>(sizeof kVehicleSticks / sizeof kVehicleSticks[0]), kind);
}

UIElement* ControlsScreen::Make(void*, void*, const UIRecord& record) { return new ControlsScreen(record); }
bool ControlsScreen::Register() { return HUDManager::AddHUDType(TypeName(), &ControlsScreen::Make); }
void ControlsScreen::SetLayoutSinks(LayoutSink onFoot, LayoutSink vehicle) {
  s_onFootSink = onFoot;
  s_vehicleSink = vehicle;
}
bool ControlsScreen::HasLayoutSinks() { return s_onFootSink != nullptr && s_vehicleSink != nullptr; }

ControlsScreen::ControlsScreen(const UIRecord& record)
    : section_(record.Element(SharedScreens::kControlsSection, 1)) {}
ControlsScreen::~ControlsScreen() = default;

const vrk::Symbol* ControlsScreen::GetTypeSymbol() const { return &TypeName(); }

const char* ControlsScreen::Name(uint32_t offset) const {
  const char* name = nullptr;
  return section_.String(offset, name) ? name : nullptr;
}

bool ControlsScreen::Load(UIPackage*) {
  if (section_.GetRemaining() < SharedScreens::kControlsSectionSize ||
      !section_.Colour(kUnusedColourOffset, unusedColour_)) {
    vrk::ReportError("controlsscreen: the controls section does not fit its record\n");
    return false;
  }
  UIPackage* package = nullptr;
  UIMenu* menu = nullptr;
  if (!LoadScreenSectionMenu(section_, kMenuOffset, package, menu)) return false;
  SetPackage(package);
  menu_ = menu;
  AddChild(menu_, true);
  UIElement* items =
      HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, section_.Element(kItemListOffset, 1));
  if (!items || !items->Load(package)) {
    delete items;
    return false;
  }
  AddChild(items, true);
  FindLabels();
  ShowOnFootLayout(false);
  float weight = 0.0f;
  if (const char* effect = Name(4); effect && *effect && section_.Float(8, weight)) {
    effect_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    effectWeight_ = weight;
  }
  return true;
}

void ControlsScreen::FindLabels() {
  for (int i = 0; i < kLabels; ++i)
    labels_[i] = dynamic_cast<UIStaticTextItem*>(FindChild(kLabelNames[i], true));
}

void ControlsScreen::ClearLabels() {
  for (int i = 0; i < kLabels; ++i) {
    if (!labels_[i]) continue;
    labels_[i]->SetTextByKey(vrk::Symbol("unused"));
    labels_[i]->SetColour(unusedColour_);
    unused_[i] = true;
  }
}

void ControlsScreen::Label(int index, const char* key) {
  if (index < 0 || index >= kLabels || !labels_[index] || !key) return;
  if (unused_[index])
    labels_[index]->SetTextByKey(vrk::Symbol(key));
  else
    labels_[index]->AppendTextByKey(vrk::Symbol(key));
  unused_[index] = false;
  labels_[index]->RestoreColour();
}

void ControlsScreen::ShowLayout(const ControllerLayout* layout, KeyOf buttonKey, KeyOf stickKey) {
  if (GetChildCount() == 0 || !layout) return;
  ClearLabels();
  for (const ControllerBinding& pair : layout->buttons)
    if (pair.control >= 0 && pair.control < kButtonLabels) Label(pair.control, buttonKey(pair.id));
  // Stick index 0 and 1 is the left stick, 2 and above the right.
  for (const ControllerBinding& pair : layout->sticks)
    if (pair.control >= 0) Label(pair.control < 2 ? kButtonLabels : kButtonLabels + 1, stickKey(pair.id));
}

void ControlsScreen::ShowOnFootLayout(bool apply) {
  const ControllerLayout* layout = ControllerConfig::GetActiveOnFootLayout();
  ShowLayout(layout, &OnFootKey, &OnFootStickKey);
  if (apply && layout && s_onFootSink) s_onFootSink(layout);
  OptionValue(kOptionOnFootLayout, shownOnFootLayout_);
}

void ControlsScreen::ShowVehicleLayout(bool apply) {
  const ControllerLayout* layout = ControllerConfig::GetActiveVehicleLayout();
  ShowLayout(layout, &VehicleKey, &VehicleStickKey);
  if (apply && layout && s_vehicleSink) s_vehicleSink(layout);
  OptionValue(kOptionVehicleLayout, shownVehicleLayout_);
}

void ControlsScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && menu_ && !menu_->IsOpen()) menu_->Open();
}

void ControlsScreen::Deactivate(bool removed) {
  if (menu_ && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Deactivate(removed);
}

void ControlsScreen::Exit(bool flag) {
  if (!IsExiting() && menu_ && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Exit(flag);
}

void ControlsScreen::HandleAccept() { Exit(true); }

void ControlsScreen::Update(float seconds) {
  UIScreen::Update(seconds);
  if (effect_) vrk::FullScreenEffectManager::AddActive(effect_.Get(), effectWeight_);
  if (IsActive() && menu_) {
    if (!menu_->IsOpen()) {
      Exit(true);
    } else {
      int32_t value = 0;
      switch (menu_->GetCurrentIndex()) {
        case 0:
          if (OptionValue(kOptionOnFootLayout, value) && value != shownOnFootLayout_) ShowOnFootLayout(true);
          shownVehicleLayout_ = -1;
          break;
        case 1:
          if (OptionValue(kOptionVehicleLayout, value) && value != shownVehicleLayout_) ShowVehicleLayout(true);
          shownOnFootLayout_ = -1;
          break;
        default:
          shownOnFootLayout_ = shownVehicleLayout_ = -1;
      }
    }
  }
  if (IsExited()) SharedScreens::PopScreen();
}
