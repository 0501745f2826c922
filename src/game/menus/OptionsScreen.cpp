#include "game/menus/OptionsScreen.h"

#include "foundation/DebugOutput.h"
#include "game/core/GameOptions.h"
#include "game/menus/ScreenSets.h"
#include "platform/RumbleManager.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"

namespace {

OptionsScreen::ProfileUpdate s_profileUpdate = nullptr;
bool s_allItemsEnabled = false;

const vrk::Symbol& TypeName() {
  static const vrk::Symbol name("optionsscreen");
  return name;
}

bool VibrationOn() {
  const RumbleManager* rumble = GetRumbleManager();
  return rumble && rumble->IsEnabled();
}

// Commits or reverts a data-store integer that may have no widget here.
void SettleValue(uint32_t id, bool keep) {
  UIDataStore* store = UIDataStore::Get();
  UIIntValue* v = store ? store->GetValue(id) : nullptr;
  if (!v) return;
  if (keep)
    v->Commit();
  else
    v->Revert();
}

}  // namespace

UIElement* OptionsScreen::Make(void*, void*, const UIRecord& record) { return new OptionsScreen(record); }
bool OptionsScreen::Register() { return HUDManager::AddHUDType(TypeName(), &OptionsScreen::Make); }
void OptionsScreen::SetProfileUpdate(ProfileUpdate update) { s_profileUpdate = update; }
void OptionsScreen::SetAllItemsEnabled(bool all) { s_allItemsEnabled = all; }

OptionsScreen::~OptionsScreen() = default;

const vrk::Symbol* OptionsScreen::GetTypeSymbol() const { return &TypeName(); }

const char* OptionsScreen::Name(uint32_t offset) const {
  const char* name = nullptr;
  return record_.String(offset, name) ? name : nullptr;
}

bool OptionsScreen::Load(UIPackage*) {
  if (!LoadSection()) return false;
  // Later reverts return to the values the screen found.
  CommitValue();
  return true;
}

bool OptionsScreen::LoadSection() {
  if (record_.GetRemaining() < SharedScreens::kOptionsSectionSize) {
    vrk::ReportError("optionsscreen: the options section does not fit its record\n");
    return false;
  }
  UIPackage* package = nullptr;
  UIMenu* menu = nullptr;
  if (!LoadScreenSectionMenu(record_, kMenuOffset, package, menu)) return false;
  SetPackage(package);
  menu_ = menu;
  AddChild(menu_, true);
  const int32_t count = menu_->GetItemCount();
  if (count >= 4 && !s_allItemsEnabled) {
    if (auto* item = dynamic_cast<UIMenuItem*>(menu_->GetItem(count - 4))) item->Disable();
  }
  UIElement* items =
      HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, record_.Element(kItemListOffset, 1));
  if (!items || !items->Load(package)) {
    delete items;
    return false;
  }
  AddChild(items, true);
  if (items->IsContainer()) helpText_ = static_cast<UIContainer*>(items)->FindChild("help_text", false);
  float weight = 0.0f;
  if (const char* effect = Name(4); effect && *effect && record_.Float(8, weight)) {
    effect_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    effectWeight_ = weight;
  }
  return true;
}

void OptionsScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && menu_ && !menu_->IsOpen()) menu_->Open();
}

void OptionsScreen::Deactivate(bool removed) {
  if (menu_ && menu_->IsOpen()) menu_->Close(false);
  if (removed && menu_) {
    menu_->RevertValue();
    GameOptions::Apply();
  }
  UIScreen::Deactivate(removed);
}

void OptionsScreen::Exit(bool flag) {
  if (!IsExiting() && menu_ && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Exit(flag);
}

void OptionsScreen::HandleCancel() {
  accept_ = false;
  Exit(true);
}

void OptionsScreen::HandleAccept() {
  accept_ = true;
  Exit(true);
}

void OptionsScreen::Update(float seconds) {
  const bool vibrationBefore = VibrationOn();
  // Open at the end of the last frame or now: a back action closing it
  // during this update or since the last one counts as cancel.
  const bool menuWasOpen = menuSeenOpen_ || (menu_ && menu_->IsOpen());
  UIScreen::Update(seconds);
  if (effect_) vrk::FullScreenEffectManager::AddActive(effect_.Get(), effectWeight_);
  if (IsActive()) {
    if (menuWasOpen && !menu_->IsOpen()) {
      // The menu's own back action closed it: that is a cancel.
      accept_ = false;
      Exit(true);
    } else {
      ApplyLive(vibrationBefore);
    }
  }
  menuSeenOpen_ = menu_ && menu_->IsOpen();
  if (IsExited() && GetExitFlag() && !left_) Leave();
}

void OptionsScreen::ApplyLive(bool vibrationBefore) {
  GameOptions::Apply();
  const bool vibrationNow = VibrationOn();
  RumbleManager* rumble = GetRumbleManager();
  const char* test = Name(kRumbleOffset);
  if (vibrationNow == vibrationBefore || !rumble || !test || !*test) return;
  if (vibrationNow)
    rumble->Play(test, 1);
  else
    rumble->Stop(test, 1);
}

void OptionsScreen::Leave() {
  left_ = true;
  if (accept_) {
    CommitValue();
  } else {
    RevertValue();
  }
  SettleValue(kOptionOnFootLayout, accept_);
  SettleValue(kOptionVehicleLayout, accept_);
  GameOptions::Apply();
  if (accept_ && s_profileUpdate) s_profileUpdate();
  vrk::GetDebugStream().Printf("options screen: %s\n", accept_ ? "accepted" : "cancelled");
  SharedScreens::PopScreen();
}
