#include "sp/ui/PauseScreen.h"

#include "foundation/DebugOutput.h"
#include "game/support/Objectives.h"
#include "platform/RumbleManager.h"
#include "platform/StringTable.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/TextMacros.h"
#include "sp/ui/CampaignHUD.h"
#include "sp/ui/ScreenParts.h"
#include "ui/HUDManager.h"
#include "ui/UIMenu.h"
#include "ui/UIStaticText.h"
#include "world/cells/Cell.h"

namespace sp {

namespace {

const vrk::Symbol& PauseType() {
  static const vrk::Symbol name("hudpause");
  return name;
}
const vrk::Symbol& ObjectivesType() {
  static const vrk::Symbol name("igobjectivesscreen");
  return name;
}

UIElement* MakePause(void*, void*, const UIRecord& record) { return new PauseScreen(record); }
UIElement* MakeObjectives(void*, void*, const UIRecord& record) { return new ObjectivesPanel(record); }

vrk::UTF8String HudText(const vrk::StringTable* table, const char* id) {
  vrk::UTF8String text;
  if (table != nullptr && table->Lookup(vrk::Symbol(id), text)) {
    const vrk::String expanded = ExpandTextEscapes(vrk::String(text.CStr()));
    return vrk::UTF8String(expanded);
  }
  return vrk::UTF8String(id);
}

void SetRowText(UIContainer* row, int n, const vrk::UTF8String& text) {
  if (auto* item = dynamic_cast<UIStaticTextItem*>(row->GetTextChild(n))) item->SetText(text);
}

}  // namespace

int RegisterPauseScreenTypes() {
  int n = HUDManager::AddHUDType(PauseType(), &MakePause) ? 1 : 0;
  n += HUDManager::AddHUDType(ObjectivesType(), &MakeObjectives) ? 1 : 0;
  return n;
}

// ---- the objectives panel ----

const vrk::Symbol* ObjectivesPanel::GetTypeSymbol() const { return &ObjectivesType(); }

bool ObjectivesPanel::Load(UIPackage*) {
  UIPackage* package = ScreenPackage(block_, 0, "igobjectivesscreen");
  if (package == nullptr) return false;
  SetPackage(package);
  for (int group = 0; group < 2; ++group) {
    int32_t count = 0;
    UIRecord first;
    const uint32_t at = group == 0 ? 20 : 28;
    if (!block_.Int(at + 4, count) || count < 0 ||
        !block_.Array(at, static_cast<uint32_t>(count), kRowSize, first)) {
      vrk::ReportError("igobjectivesscreen: the rows of group %d do not fit the record\n", group + 1);
      return false;
    }
    for (int32_t i = 0; i < count; ++i) {
      UIElement* row = MakeWidget("uiitemlist", first.Element(static_cast<uint32_t>(i), kRowSize), package,
                                  "igobjectivesscreen");
      if (row == nullptr || !row->IsContainer()) {
        delete row;
        return false;
      }
      AddChild(row, true);
    }
    rows_[group] = count;
  }
  UIElement* frame = MakeWidget("uiitemlist", block_.Element(36, 1), package, "igobjectivesscreen");
  if (frame == nullptr) return false;
  AddChild(frame, true);
  Fill();
  return true;
}

UIContainer* ObjectivesPanel::GetRow(int group, int32_t i) const {
  if (group < 0 || group > 1 || i < 0 || i >= rows_[group]) return nullptr;
  return static_cast<UIContainer*>(GetChild((group == 0 ? 0 : rows_[0]) + i));
}

void ObjectivesPanel::Fill() {
  for (int group = 0; group < 2; ++group)
    for (int32_t i = 0; i < rows_[group]; ++i) GetRow(group, i)->SetFlag(kHidden, true);
  vrk::StringTableType* tables = vrk::StringTableType::s_instance;
  const vrk::StringTable* hud = tables != nullptr ? vrk::FindStringTable(tables, vrk::Symbol("ui/hud")) : nullptr;
  if (hud == nullptr) return;
  const vrk::UTF8String done = HudText(hud, "objective_completed");
  const vrk::UTF8String open = HudText(hud, "objective_notcompleted");
  const vrk::UTF8String none = HudText(hud, "no_objectives");
  const vrk::Vector4 completedColour = RecordColour(block_, 4, vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
  const game::ObjectiveManager* objectives = game::ObjectiveManager::Get();
  for (int group = 0; group < 2; ++group) {
    int32_t shown = 0;
    const int count = objectives != nullptr ? objectives->GetObjectiveCount() : 0;
    for (int i = 0; i < count; ++i) {
      const game::Objective& objective = objectives->GetObjective(i);
      // The name table's flag bit 0 gives the objective's kind.
      const int kind = (objective.entry->flags & 1) != 0 ? 1 : 0;
      if (objective.revealed == 0 || kind != group) continue;
      UIContainer* row = GetRow(group, shown);
      if (row == nullptr) return;  // more objectives than rows
      SetRowText(row, 1, objective.text);
      SetRowText(row, 2, objective.completed != 0 ? done : open);
      row->SetFlag(kHidden, false);
      if (objective.completed != 0) row->SetColour(completedColour);
      ++shown;
    }
    if (shown == 0) {
      if (UIContainer* row = GetRow(group, 0)) {
        SetRowText(row, 1, none);
        SetRowText(row, 2, vrk::UTF8String(" "));
        row->SetFlag(kHidden, false);
      }
    }
  }
}

// ---- the pause menu ----

const vrk::Symbol* PauseScreen::GetTypeSymbol() const { return &PauseType(); }

PauseScreen::PauseScreen(const UIRecord& data) : data_(data) {}

PauseScreen::~PauseScreen() {
  if (HUDManager* hud = HUDManager::Get()) hud->SetBackdrop(nullptr, 1.0f);
}

bool PauseScreen::Load(UIPackage*) {
  const UIRecord block = data_.Element(kPauseBlock, 1);
  UIPackage* package = ScreenPackage(block, 0, "hudpause");
  if (package == nullptr) return false;
  SetPackage(package);
  UIElement* menu = MakeWidget("uimenu", block.Element(4, 1), package, "hudpause");
  if (menu == nullptr) return false;
  menu_ = static_cast<UIMenu*>(menu);
  AddChild(menu_, true);
  UIElement* frame = MakeWidget("uiitemlist", block.Element(260, 1), package, "hudpause");
  if (frame == nullptr) return false;
  AddChild(frame, true);
  if (const char* effect = RecordText(block, 392); *effect != '\0') {
    effect_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    weight_ = RecordFloat(block, 396);
  }
  objectives_ = new ObjectivesPanel(data_);
  if (!objectives_->Load(package)) {
    delete objectives_;
    objectives_ = nullptr;
    return false;
  }
  AddChild(objectives_, true);
  if (RumbleManager* rumble = GetRumbleManager()) rumble->StopAll();
  return true;
}

void PauseScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && menu_ != nullptr && !menu_->IsOpen()) menu_->Open();
}

void PauseScreen::Deactivate(bool removed) {
  if (menu_ != nullptr && menu_->IsOpen()) menu_->Close(false);
  // Closed for a screen on top, not by the player.
  menuSeenOpen_ = false;
  UIScreen::Deactivate(removed);
}

void PauseScreen::Update(float seconds) {
  // Open at the end of the last update or now: a back action closing it
  // since then leaves the pause menu.
  const bool hadFocus = menuSeenOpen_ || (menu_ != nullptr && menu_->IsOpen());
  UIScreen::Update(seconds);
  // The world's own effects give way to the menu's.
  if (effect_) {
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), weight_);
    vrk::SetFullScreenEffectWeight(1.0f - weight_);
  } else {
    HUDManager::SetOverlayFlag(false);
  }
  // Backing out of the menu leaves the pause menu; back from a screen on
  // top, the menu takes the pad again.
  if (IsActive() && menu_ != nullptr && !menu_->IsOpen()) {
    if (hadFocus)
      Exit(true);
    else
      menu_->Open();
  }
  menuSeenOpen_ = menu_ != nullptr && menu_->IsOpen();
  if (IsExited() && GetExitFlag() && !closeRequested_) {
    closeRequested_ = true;
    CampaignHUD::RequestClose();
  }
}

}  // namespace sp
