#include "game/hud/PlayerHUDSegment.h"

#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "world/creatures/CreatureSound.h"
#include "ui/HUDManager.h"
#include "ui/UINumberItems.h"

namespace game {

bool PlayerHUDSegment::MakeElement(uint32_t slot, uint32_t size, const char* type, void* value, UIElement*& out) {
  out = nullptr;
  UIRecord record;
  if (!SubRecord(slot, size, type, record)) return false;
  if (!record.IsValid()) return true;
  UIElement* element = HUDManager::CreateHUDType(vrk::Symbol(type), value, nullptr, record);
  if (element == nullptr) return false;
  AddChild(element, true);
  if (!element->Load(GetArt())) {
    vrk::ReportError("PlayerHUD : a segment's \"%s\" does not load\n", type);
    return false;
  }
  out = element;
  return true;
}

// ---- player status ----

bool PlayerStatusSegment::LoadSegment() {
  if (!LoadArt("status")) return false;
  UIElement* made = nullptr;
  return MakeElement(4, HUDMeterBar::kRecordSize, "hudmeterbar", &health_, made) &&
         MakeElement(8, HUDMeterBar::kRecordSize, "hudmeterbar", &bioEnergy_, made) &&
         MakeElement(12, HUDIcon::kRecordSize, "hudicon", &damageSector_, made) &&
         MakeElement(16, HUDIcon::kRecordSize, "hudicon", &bombSector_, made) &&
         MakeElement(20, HUDTagGroup::kRecordSize, "hudtaggroup", &points_, made) && LoadUpgradeFlash();
}

bool PlayerStatusSegment::LoadUpgradeFlash() {
  const UIRecord& r = GetRecord();
  if (!MakeElement(24, HUDIcon::kRecordSize, "hudicon", &upgradeFrame_, upgrade_)) return false;
  if (!r.Colour(28, upgradeColours_[0]) || !r.Colour(44, upgradeColours_[1]) || !r.String(60, upgradeSounds_[0]) ||
      !r.String(64, upgradeSounds_[1])) {
    vrk::ReportError("PlayerHUD : the status segment's upgrade colours or sounds lie outside its description\n");
    return false;
  }
  if (upgrade_ != nullptr) upgrade_->SetFlag(UIElement::kHidden, true);
  return true;
}

void PlayerStatusSegment::FlashUpgrade(bool health) {
  if (upgrade_ == nullptr) return;
  const int32_t kind = health ? 0 : 1;
  upgrade_->Activate(false);
  upgrade_->SetFlag(UIElement::kHidden, false);
  upgradeFrame_ = 0;
  upgrade_->SetColour(upgradeColours_[kind]);
  if (upgradeSounds_[kind] != nullptr) vrk::PlaySound(upgradeSounds_[kind], nullptr);
  upgrade_->PlayAnimation(vrk::Symbol(kUpgradeAnimation));
  flashing_ = true;
}

void PlayerStatusSegment::EndUpgradeFlash() {
  if (!flashing_ || upgrade_ == nullptr || !upgrade_->IsAnimationDone()) return;
  upgrade_->StopAnimation(true);
  upgrade_->Deactivate(true);
  upgrade_->SetFlag(UIElement::kHidden, true);
  upgradeFrame_ = -1;
  flashing_ = false;
}

void PlayerStatusSegment::SetValues(float health, float bioEnergy) {
  health_ = health;
  bioEnergy_ = bioEnergy;
}

int32_t PlayerStatusSegment::SectorOf(const vrk::Vector3& direction) {
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y)) return -1;
  if (direction.x == 0.0f && direction.y == 0.0f) return -1;
  // Angle from ahead (+y), counter-clockwise (towards -x, the left).
  const float angle = std::atan2(-direction.x, direction.y);
  const float step = 6.28318530718f / kSectors;
  int32_t sector = static_cast<int32_t>(std::floor(angle / step + 0.5f));
  return ((sector % kSectors) + kSectors) % kSectors;
}

void PlayerStatusSegment::ShowDamageDirection(const vrk::Vector3& direction) {
  damageSector_ = SectorOf(direction);
  damageLeft_ = damageSector_ >= 0 ? kDamageTime : 0.0f;
}

void PlayerStatusSegment::ShowBombWarning(bool on, const vrk::Vector3& direction) {
  bombSector_ = on ? SectorOf(direction) : -1;
}

void PlayerStatusSegment::SetDisplayState(int32_t state, int32_t time) {
  displayState_ = state;
  displayTime_ = time;
}

void PlayerStatusSegment::Update(float dt) {
  if (damageLeft_ > 0.0f) {
    damageLeft_ -= dt;
    if (damageLeft_ <= 0.0f) damageSector_ = -1;
  }
  HUDSegment::Update(dt);
  EndUpgradeFlash();
}

// ---- weapon and item panel ----

WeaponPanelSegment::WeaponPanelSegment(const UIRecord& record) : PlayerHUDSegment(record) {
  // Slot i shows the icon of id i: the slots are the HUD's indicators.
  for (uint32_t i = 0; i < kSlots; ++i) ids_[i] = static_cast<int32_t>(i);
}

bool WeaponPanelSegment::LoadSegment() {
  if (!LoadArt("weapon and item panel")) return false;
  UIElement* slots = nullptr;
  UIElement* reticle = nullptr;
  if (!MakeElement(4, HUDWeaponGroup::kRecordSize, "hudprimaryweapongroup", ids_, slots) ||
      !MakeElement(8, HUDReticle::kRecordSize, "hudplayerweaponreticle", nullptr, reticle) ||
      !MakeElement(12, UIItemList::kRecordSize, "uiitemlist", nullptr, decoration_)) {
    return false;
  }
  UIElement* reserveCount = nullptr;
  if (!MakeElement(16, HUDInteger::kRecordSize, "hudinteger", &clip_, clipCount_) ||
      !MakeElement(20, HUDInteger::kRecordSize, "hudinteger", &reserve_, reserveCount)) {
    return false;
  }
  slots_ = static_cast<HUDWeaponGroup*>(slots);
  reticle_ = static_cast<HUDReticle*>(reticle);
  return true;
}

void WeaponPanelSegment::SetAmmunition(int32_t clip, int32_t reserve) {
  clip_ = clip;
  reserve_ = reserve;
  if (clipCount_ != nullptr) clipCount_->SetFlag(UIElement::kHidden, clip < 0);
}

bool WeaponPanelSegment::SetSlotState(int32_t slot, int32_t state) {
  return slots_ != nullptr && slot >= 0 && slots_->SetSlotState(static_cast<uint32_t>(slot), state);
}

void WeaponPanelSegment::SetReticleColour(const vrk::Vector4& colour) {
  if (reticle_ != nullptr) reticle_->SetColour(colour);
}

namespace {

int32_t HideNamed(UIElement* element, const char* name, bool hidden) {
  if (element == nullptr) return 0;
  int32_t count = 0;
  if (auto* named = dynamic_cast<UINamedItem*>(element)) {
    const char* its = named->GetItemName();
    if (its != nullptr && std::strcmp(its, name) == 0) {
      element->SetFlag(UIElement::kHidden, hidden);
      ++count;
    }
  }
  if (element->IsContainer()) {
    auto* container = static_cast<UIContainer*>(element);
    for (int i = 0; i < container->GetChildCount(); ++i) count += HideNamed(container->GetChild(i), name, hidden);
  }
  return count;
}

}  // namespace

int32_t WeaponPanelSegment::SetBiomodsHidden(bool hidden) { return HideNamed(decoration_, "hud_divider_biomod", hidden); }

void WeaponPanelSegment::SetInventoryLayout(bool inventory) {
  inventory_ = inventory;
  lastTransition_ = vrk::Symbol(inventory ? "movenext" : "moveprev");
  if (inventory) StopAnimation(false);
  if (!PlayTransition(lastTransition_, false, false)) Show();
}

// ---- message and tutorial ----

MessageSegment::~MessageSegment() {
  delete messages_;
  delete prompt_;
}

bool MessageSegment::LoadSegment() {
  if (!LoadArt("message")) return false;
  UIRecord box, prompt;
  if (!SubRecord(4, HUDMessageBox::kBoxRecordSize, "message box", box) ||
      !SubRecord(8, HUDTextPanel::kRecordSize, "prompt panel", prompt)) {
    return false;
  }
  if (box.IsValid()) {
    messages_ = new HUDMessageBox;
    if (messages_ == nullptr || !messages_->Load(GetArt(), box)) return false;
  }
  if (prompt.IsValid()) {
    prompt_ = new HUDTextPanel;
    if (prompt_ == nullptr || !prompt_->Load(GetArt(), prompt)) return false;
  }
  return true;
}

void MessageSegment::Update(float dt) {
  HUDSegment::Update(dt);
  if (messages_ != nullptr) messages_->Update(dt);
  if (prompt_ != nullptr) prompt_->Update(dt);
}

void MessageSegment::Draw() {
  if (IsHidden()) return;
  HUDSegment::Draw();
  if (prompt_ != nullptr) prompt_->Draw();
  if (messages_ != nullptr) messages_->Draw();
}

void MessageSegment::ShowLines(const vrk::UTF8String* lines, int32_t count) {
  lines_.assign(lines, lines + (count > 0 ? count : 0));
  FillPrompt();
}

bool MessageSegment::ShowUsePrompt(const vrk::UTF8String& text) {
  const char* now = usePrompt_.CStr() != nullptr ? usePrompt_.CStr() : "";
  const char* shown = text.CStr() != nullptr ? text.CStr() : "";
  if (std::strcmp(now, shown) == 0) return false;
  usePrompt_ = text;
  FillPrompt();
  return true;
}

void MessageSegment::FillPrompt() {
  if (prompt_ == nullptr) return;
  prompt_->ClearLines();
  if (usePrompt_.Count() > 0) {
    prompt_->AppendLine(usePrompt_);
    return;
  }
  for (const vrk::UTF8String& line : lines_) prompt_->AppendLine(line);
}

// ---- item description ----

ItemDescriptionSegment::~ItemDescriptionSegment() { delete panel_; }

bool ItemDescriptionSegment::LoadSegment() {
  if (!LoadArt("item description")) return false;
  UIRecord panel;
  if (!SubRecord(4, HUDTextPanel::kRecordSize, "text panel", panel)) return false;
  if (!panel.IsValid()) return true;
  panel_ = new HUDTextPanel;
  return panel_ != nullptr && panel_->Load(GetArt(), panel);
}

void ItemDescriptionSegment::Draw() {
  if (IsHidden()) return;
  HUDSegment::Draw();
  if (panel_ != nullptr) panel_->Draw();
}

void ItemDescriptionSegment::ShowItem(const vrk::UTF8String& text) {
  if (panel_ == nullptr) return;
  panel_->ClearLines();
  panel_->AppendLine(text);
}

// ---- vehicle and bot panel ----

bool VehiclePanelSegment::LoadSegment() {
  if (!LoadArt("vehicle and bot panel")) return false;
  UIElement* decoration = nullptr;
  return MakeElement(4, UIItemList::kRecordSize, "uiitemlist", nullptr, decoration);
}

void VehiclePanelSegment::SetVehicle(const vrk::Symbol& id, void* argument, bool turret) {
  mode_ = id;
  argument_ = argument;
  panelFlags_ = turret ? (panelFlags_ | kTurretFlag) : (panelFlags_ & ~kTurretFlag);
}

}  // namespace game
