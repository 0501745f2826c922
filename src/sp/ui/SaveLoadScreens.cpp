#include "sp/ui/SaveLoadScreens.h"

#include <cstdio>

#include "foundation/DebugOutput.h"
#include "game/menus/ScreenSets.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "render/screen/FullScreenEffect.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SaveTasks.h"
#include "sp/ui/CampaignHUD.h"
#include "sp/ui/ScreenParts.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIStaticText.h"
#include "world/cells/Cell.h"
#include "world/services/WorldState.h"

namespace sp {

namespace {

constexpr int32_t kLoadRequestEvent = CampaignPlayStates::kLoadRequestEvent;
constexpr uint32_t kMenuAt = 12;
constexpr uint32_t kListAt = 268;
constexpr uint32_t kStatusTextAt = kListAt + UIListBox::kRecordSize;
constexpr uint32_t kFrameAt = 932;
constexpr uint32_t kStaticTextSize = 84;

const vrk::Symbol& SaveType() {
  static const vrk::Symbol name("igsavescreen");
  return name;
}
const vrk::Symbol& LoadType() {
  static const vrk::Symbol name("igloadscreen");
  return name;
}

// The save or load screen on top of the in-game screens, or null.
SlotMenuScreen* TopSlotScreen() {
  UIElement* top = InGameScreens::GetTopScreen();
  const vrk::Symbol* type = top != nullptr ? top->GetTypeSymbol() : nullptr;
  if (type == nullptr || (*type != SaveType() && *type != LoadType())) return nullptr;
  return static_cast<SlotMenuScreen*>(top);
}

bool TopIs(const vrk::Symbol& type) {
  UIElement* top = InGameScreens::GetTopScreen();
  return top != nullptr && top->GetTypeSymbol() != nullptr && *top->GetTypeSymbol() == type;
}

// The slots' texts are in the in-game set's held table (the HUD's bigfile,
// and its other tables, are gone by the time a screen opens).
vrk::UTF8String SlotText(const char* id) { return InGameScreens::LookupLevelText(vrk::Symbol(id)); }

UIIntValue* ProfileValue() {
  UIDataStore* store = UIDataStore::Get();
  return store != nullptr ? store->GetValue(kSelectedProfileValue) : nullptr;
}

void WriteProfileValue(int32_t number) {
  UIDataStore* store = UIDataStore::Get();
  if (store == nullptr) return;
  UIIntValue* value = store->GetValue(kSelectedProfileValue);
  if (value == nullptr) {
    value = new UIIntValue(number);
    store->SetValue(kSelectedProfileValue, value);
  }
  value->current = number;
  value->saved = number;
}

// The state of the card in the save port; -1 without a file system to ask.
int32_t CardState() {
  FileSystem* fs = GetFileSystem();
  if (fs == nullptr) return -1;
  const UIEventRegistry* registry = UIEventRegistry::Get();
  MemoryUnitDevice* card = fs != nullptr ? fs->GetCardDevice(registry != nullptr ? registry->savePort : 0) : nullptr;
  return card != nullptr ? card->GetState() : MemoryUnitDevice::kNoCard;
}

class LoadRequestMarker : public UICallback {
 public:
  LoadRequestMarker() : UICallback(kLoadRequestEvent) {}
  static UICallback* Make() { return new LoadRequestMarker(); }
  bool Begin() override { return false; }
  bool Update() override { return false; }
};

template <class T>
UIElement* MakeScreen(void*, void*, const UIRecord& record) {
  return new T(record);
}
UIElement* MakeProfileMenu(void*, void*, const UIRecord& record) { return new ProfileMenu(record); }
UIElement* MakeProfileSelector(void*, void*, const UIRecord& record) { return new ProfileSelector(record); }

}  // namespace

int RegisterSaveLoadScreenTypes() {
  int n = HUDManager::AddHUDType(SaveType(), &MakeScreen<SaveGameScreen>) ? 1 : 0;
  n += HUDManager::AddHUDType(LoadType(), &MakeScreen<LoadGameScreen>) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uispprofilemenu"), &MakeProfileMenu) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uispprofileselector"), &MakeProfileSelector) ? 1 : 0;
  return n;
}

void RegisterLoadRequestMarker() {
  if (UIEventRegistry::Get() != nullptr) UIEventRegistry::Register(kLoadRequestEvent, &LoadRequestMarker::Make);
}

// ---- the rows ----

bool SaveSlotItem::Load(UIPackage* package) {
  if (!status_.IsValid()) {
    vrk::ReportError("save slot list: the row has no second text\n");
    return false;
  }
  UIElement* status = HUDManager::CreateHUDType(vrk::Symbol("uistatictextitem"), nullptr, nullptr, status_);
  if (status == nullptr) return false;
  if (!UIListItem::Load(package)) {
    delete status;
    return false;
  }
  auto* title = dynamic_cast<UIStaticTextItem*>(GetChildCount() > 0 ? GetChild(0) : nullptr);
  if (title == nullptr) {
    delete status;
    vrk::ReportError("save slot list: the row has no first text\n");
    return false;
  }
  AddChild(status, true);
  if (!status->Load(package)) return false;
  char name[64];
  if (slot_ == 0) {
    title->SetText(SlotText("menu_autosave"));
  } else {
    std::snprintf(name, sizeof name, "%s %d", SlotText("menu_game").CStr(), static_cast<int>(slot_));
    title->SetText(vrk::UTF8String(name));
  }
  SaveManager* saves = SaveManager::Get();
  const SaveSlot* slot = saves != nullptr ? saves->GetSlot(slot_) : nullptr;
  auto* text = static_cast<UIStaticTextItem*>(status);
  if (slot == nullptr || slot->IsEmpty()) {
    text->SetText(SlotText("status_empty"));
  } else if (slot->IsInvalid()) {
    text->SetText(SlotText("status_corrupt"));
  } else {
    char id[32];
    std::snprintf(id, sizeof id, "m%02d_%02d_uiname", static_cast<int>(slot->descriptor.mission),
                  static_cast<int>(slot->descriptor.map) + 1);
    vrk::String time;
    saves->FormatTime(time, slot->date);
    const vrk::String shown =
        vrk::String(InGameScreens::LookupLevelText(vrk::Symbol(id)).CStr()) + " @ " + time;
    text->SetText(vrk::UTF8String(shown));
  }
  return true;
}

void SaveSlotItem::SetMode(int32_t mode) {
  mode_ = mode;
  SaveManager* saves = SaveManager::Get();
  const SaveSlot* slot = saves != nullptr ? saves->GetSlot(slot_) : nullptr;
  const SPProfile* profile = saves != nullptr ? saves->GetCurrentProfile() : nullptr;
  bool enabled = false;
  switch (mode) {
    case kNewGame:
      enabled = slot_ != 0 && (slot == nullptr || slot->IsEmpty());
      break;
    case kLoadMode:
      enabled = slot != nullptr && !slot->IsEmpty() && !slot->IsInvalid() && profile != nullptr && !profile->NeedsSave();
      break;
    case kUsedMode:
      enabled = slot != nullptr && (!slot->IsEmpty() || slot->IsInvalid());
      break;
    default:
      enabled = slot_ != 0;
      break;
  }
  if (enabled)
    Unhighlight();
  else
    Highlight();
}

void SaveSlotItem::Choose() {
  UIListItem::Choose();
  if (SaveManager* saves = SaveManager::Get()) saves->SetCurrentSlot(slot_);
  static constexpr int32_t kEvents[] = {1103, kLoadRequestEvent, 1105, kSaveGameEvent};
  const int32_t event = kEvents[mode_ >= 0 && mode_ <= 3 ? mode_ : 0];
  vrk::GetDebugStream().Printf("slot %d chosen (event %d)\n", static_cast<int>(slot_), static_cast<int>(event));
  UIEventRegistry::Dispatch(event);
}

// ---- the list ----

bool SaveSlotList::Load(UIPackage* package) {
  UIRecord row;
  UIRecord status;
  const uint32_t statusAt = UIListBox::kRecordSize;
  if (!record_.Array(4, 1, UIListItem::kRecordSize, row) || !row.IsValid() ||
      !record_.Array(statusAt, 1, kStaticTextSize, status) || !status.IsValid()) {
    vrk::ReportError("save slot list: its row records are missing\n");
    return false;
  }
  if (!UIListBox::Load(package)) return false;
  for (int32_t slot = 1; slot <= SaveManager::kSlotCount; ++slot) {
    auto* item = new SaveSlotItem(this, row, status, slot);
    if (!item->Load(package)) {
      delete item;
      return false;
    }
    AddRow(item, true);
  }
  return true;
}

void SaveSlotList::SetMode(int32_t mode) {
  for (int32_t i = 0; i < GetRowCount(); ++i) static_cast<SaveSlotItem*>(GetRow(i))->SetMode(mode);
  SaveManager* saves = SaveManager::Get();
  int32_t slot = -1;
  if (mode == SaveSlotItem::kLoadMode) {
    slot = saves != nullptr ? saves->FindLatestSlot() : -1;
  } else if (mode == SaveSlotItem::kUsedMode) {
    slot = saves != nullptr ? saves->FindUsedSlot(true) : -1;
  } else {
    slot = saves != nullptr ? saves->FindFirstEmptySlot() : 1;
    if (slot < 1) slot = 1;
  }
  if (slot >= 1) SelectRow(slot - 1);
}

bool SaveSlotList::AllDisabled() const {
  for (int32_t i = 0; i < GetRowCount(); ++i)
    if (!GetRow(i)->HasFlag(kDisabled)) return false;
  return true;
}

void SaveSlotList::Back() {
  UIListBox::Back();
  if (SlotMenuScreen* screen = TopSlotScreen()) screen->HandleAccept();
}

void SaveSlotList::MovePrevious() {
  const int32_t before = GetSelected();
  UIListBox::MovePrevious();
  if (GetSelected() == before && TopSlotScreen() != nullptr) ReleaseFocus();
}

// ---- the profile widgets ----

void ProfileSelector::ShowOption(const char* key) {
  const UIIntValue* value = ProfileValue();
  const int32_t n = value != nullptr ? value->current : 1;
  SaveManager* saves = SaveManager::Get();
  const SPProfile* profile = saves != nullptr ? saves->GetProfile(n) : nullptr;
  if (profile == nullptr) {
    UITextSelector::ShowOption(key);
    return;
  }
  char id[32];
  if (profile->NeedsSave()) {
    std::snprintf(id, sizeof id, "profile%d_corrupt", static_cast<int>(n));
  } else if (const vrk::String name = profile->GetName(); !name.IsEmpty()) {
    SetText(vrk::UTF8String(name));
    return;
  } else {
    std::snprintf(id, sizeof id, "profile%d", static_cast<int>(n));
  }
  SetTextByKey(vrk::Symbol(id));
}

void ProfileMenu::Update(float seconds) {
  const MenuInputMap* map = GetInputMap();
  const bool chosen = IsOpen() && map != nullptr && !map->IsBlocked() && MenuInputMap::IsAvailable() &&
                      map->WasPressed(kSelect);
  UIMenu::Update(seconds);
  if (!chosen) return;
  SlotMenuScreen* screen = TopSlotScreen();
  if (screen == nullptr) return;
  SaveManager* saves = SaveManager::Get();
  if (TopIs(LoadType()) && (saves == nullptr || saves->FindUsedSlot(false) == -1)) return;
  screen->OnProfileChosen();
}

// ---- the screens ----

SlotMenuScreen::SlotMenuScreen(const UIRecord& data, uint32_t block, bool save)
    : block_(data.Element(block, 1)), save_(save) {}

SaveGameScreen::SaveGameScreen(const UIRecord& data) : SlotMenuScreen(data, 568, true) {}
LoadGameScreen::LoadGameScreen(const UIRecord& data) : SlotMenuScreen(data, 1632, false) {}
const vrk::Symbol* SaveGameScreen::GetTypeSymbol() const { return &SaveType(); }
const vrk::Symbol* LoadGameScreen::GetTypeSymbol() const { return &LoadType(); }

SlotMenuScreen::~SlotMenuScreen() {
  DropList();
  if (!save_) UIEventRegistry::Unregister(kLoadRequestEvent);
  if (UIDataStore* store = UIDataStore::Get()) store->RemoveValue(kSelectedProfileValue);
  if (save_) vrk::ClearWorldStateFlags(kWorldHeldForSaveScreen);
}

bool SlotMenuScreen::Load(UIPackage*) {
  const char* owner = save_ ? "igsavescreen" : "igloadscreen";
  if (block_.GetRemaining() < kSlotScreenBlockSize) {
    vrk::ReportError("%s: its block does not fit the record\n", owner);
    return false;
  }
  SaveManager* saves = SaveManager::Get();
  const int32_t current = saves != nullptr ? saves->GetCurrentProfileIndex() : -1;
  profileNumber_ = current >= 0 && current < SaveManager::kProfileCount ? current + 1 : 1;
  WriteProfileValue(profileNumber_);
  package_ = ScreenPackage(block_, 0, owner);
  if (package_ == nullptr) return false;
  SetPackage(package_);
  UIElement* menu = MakeWidget("uispprofilemenu", block_.Element(kMenuAt, 1), package_, owner);
  if (menu == nullptr) return false;
  menu_ = static_cast<ProfileMenu*>(menu);
  AddChild(menu_, true);
  UIElement* frame = MakeWidget("uiitemlist", block_.Element(kFrameAt, 1), package_, owner);
  if (frame == nullptr) return false;
  AddChild(frame, true);
  if (!save_) RegisterLoadRequestMarker();
  if (const char* effect = RecordText(block_, 4); *effect != '\0') {
    effect_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    weight_ = RecordFloat(block_, 8);
  }
  return true;
}

void SlotMenuScreen::DropList() {
  if (list_ == nullptr) return;
  if (list_->HasFocus()) list_->ReleaseFocus();
  delete list_;
  list_ = nullptr;
}

void SlotMenuScreen::Rebuild() {
  int32_t row = 0;
  SaveManager* saves = SaveManager::Get();
  if (list_ != nullptr) {
    if (list_->HasFocus()) list_->ReleaseFocus();
    row = list_->GetSelected();
  } else if (saves != nullptr) {
    row = saves->GetCurrentSlot() - 1;
  }
  if (row < 0) row = 0;
  DropList();
  if (saves != nullptr) saves->SetCurrentProfileIndex(profileNumber_ - 1);
  auto* list = new SaveSlotList(block_.Element(kListAt, 1));
  if (!list->Load(package_)) {
    delete list;
    return;
  }
  list_ = list;
  if (save_) {
    list_->SetMode(SaveSlotItem::kSaveMode);
  } else {
    list_->SelectRow(row);
    list_->SetMode(SaveSlotItem::kLoadMode);
  }
  list_->Activate(false);
  if (menu_ != nullptr) menu_->LoadValue();  // the selector shows the profile as it is now
}

void SlotMenuScreen::OnProfileChosen() {
  if (list_ == nullptr || list_->HasFocus()) return;
  if (!save_) {
    list_->SetMode(SaveSlotItem::kLoadMode);
    if (list_->AllDisabled()) return;
  }
  list_->TakeFocus();
}

void SlotMenuScreen::Activate(bool resumed) {
  if (!save_ || UIEventRegistry::GetActiveEvent() != kSaveGameEvent) UIScreen::Activate(resumed);
  if (IsActive() && menu_ != nullptr && !menu_->IsOpen()) menu_->Open();
}

void SlotMenuScreen::Deactivate(bool removed) {
  if (list_ != nullptr) list_->Deactivate(removed);
  DropList();
  if (menu_ != nullptr && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Deactivate(removed);
}

void SlotMenuScreen::HandleAccept() {
  exitNotice_ = false;
  if (menu_ != nullptr && menu_->IsOpen()) menu_->Close(false);
  Exit(true);
}

// A card taken out (or unformatted) unloads the profiles; a formatted card
// that has not been read closes the screen, which opens again after a scan.
void SlotMenuScreen::FollowCard() {
  SaveManager* saves = SaveManager::Get();
  if (saves == nullptr) return;
  const int32_t state = CardState();
  if (state == MemoryUnitDevice::kNoCard || state == MemoryUnitDevice::kUnformatted) {
    cardLost_ = save_;
    if (saves->HasAnyProfile()) {
      saves->ReleaseProfiles();
      if (state == MemoryUnitDevice::kUnformatted) saves->SetProfilesCurrent(true);
      if (menu_ != nullptr && menu_->IsOpen()) {
        menu_->Close(false);
        menu_->Open();
      }
      Rebuild();
    }
  } else if (state == MemoryUnitDevice::kReady && !saves->AreProfilesCurrent()) {
    exitNotice_ = true;
    Exit(true);
  }
}

void SlotMenuScreen::Update(float seconds) {
  if (popped_) return;
  const int32_t busy = UIEventRegistry::GetActiveEvent();
  if (save_ && (busy == kSaveGameEvent || busy == kProfileScanEvent)) return;
  const uint32_t state = GetState();
  const bool settled = state == kIdle || state == kEntering || state == kActive;
  if (save_ && list_ != nullptr && settled) list_->Update(seconds);
  UIScreen::Update(seconds);
  if (effect_) {
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), weight_);
    vrk::SetFullScreenEffectWeight(1.0f - weight_);
  }
  SaveManager* saves = SaveManager::Get();
  if (save_ && saves != nullptr && saves->GetCurrentProfileIndex() + 1 != profileNumber_ &&
      saves->GetCurrentProfileIndex() >= 0) {
    profileNumber_ = saves->GetCurrentProfileIndex() + 1;
    WriteProfileValue(profileNumber_);
  }
  if (list_ != nullptr) {
    if (IsActive()) {
      if (menu_ != nullptr && !menu_->IsOpen()) {
        // The player backed out of the profile menu.
        exitNotice_ = false;
        Exit(true);
      } else {
        if (!save_) {
          list_->Update(seconds);
          if (GetState() != state) return;
        }
        if (list_ != nullptr) FollowCard();
        const UIIntValue* value = ProfileValue();
        if (list_ != nullptr && IsActive() && value != nullptr && value->current != profileNumber_) {
          profileNumber_ = value->current == 0 ? 1 : value->current;
          Rebuild();
        }
      }
    } else if (!settled) {
      list_->Update(seconds);
    }
  } else if (IsActive() || (!save_ && !IsExited())) {
    if (cardLost_ && CardState() == MemoryUnitDevice::kReady) {
      cardLost_ = false;
      UIEventRegistry::Dispatch(kProfileScanEvent);
    } else {
      Rebuild();
    }
  }
  if (IsExited()) {
    const bool notice = exitNotice_;
    const int32_t entry = save_ ? kSaveScreenEntryEvent : kLoadScreenEntryEvent;
    popped_ = true;
    InGameScreens::PopScreen();  // deletes this screen once its update is over
    if (notice) UIEventRegistry::Dispatch(entry);
  }
}

void SlotMenuScreen::Draw() {
  if (save_ && UIEventRegistry::GetActiveEvent() == kSaveGameEvent) return;
  UIScreen::Draw();
  if (list_ != nullptr) list_->Draw();
}

void SlotMenuScreen::DrawOverlay() {
  if (save_ && UIEventRegistry::GetActiveEvent() == kSaveGameEvent) return;
  UIScreen::DrawOverlay();
  if (list_ != nullptr) list_->DrawOverlay();
}

}  // namespace sp
