#include "ui/UIKeyboard.h"

#include <string>

#include "foundation/DebugOutput.h"
#include "platform/ControllerDevice.h"
#include "platform/PadInput.h"
#include "platform/TuneData.h"
#include "ui/HUDManager.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"
#include "world/cells/Cell.h"
#include "world/regions/NamedBigFile.h"
#include "world/services/WorldLookups.h"

namespace {

// The keyboard's module state, held through one pointer so that nothing is
// built before the allocators.
struct KeyboardState {
  vrk::RefPtr<vrk::TuneData> record;
  UIRecord block;
  UIPackageList packages{vrk::kMemUI};
  vrk::UTF8String text;
  vrk::UTF8String initial;
  vrk::UTF8String prompt;
  int32_t maxLength = UIKeyboard::kDefaultMaxLength;
  bool masked = false;
  bool noSpaces = false;
  UIKeyboard* screen = nullptr;
  uint8_t result = UIKeyboard::kAccepted;
};

KeyboardState* s_state = nullptr;

KeyboardState& Get() {
  if (!s_state) s_state = new KeyboardState();
  return *s_state;
}

// A copy that owns its bytes (UTF8String copies share them).
vrk::UTF8String Copy(const vrk::UTF8String& text) { return vrk::UTF8String(text.CStr()); }

}  // namespace

// The record's fixed size and its package name must be there before any
// screen is built from it.
bool UIKeyboard::CheckRecord(const UIRecord& block) {
  const char* package = nullptr;
  const char* effect = nullptr;
  float weight = 0.0f;
  if (block.GetRemaining() < UIKeyboard::kRecordSize || !block.String(0, package) || package == nullptr ||
      !block.String(4, effect) || !block.Float(8, weight)) {
    vrk::ReportError("UIKeyboard : the \"uikeyboard\" record is damaged\n");
    return false;
  }
  return true;
}

namespace {

template <typename Fn>
void ForEachKey(UIKeyRowMenu* rows, Fn fn) {
  if (!rows) return;
  for (int32_t r = 0; r < rows->GetRowCount(); ++r) {
    UIKeyRow* row = rows->GetRow(r);
    if (!row) continue;
    for (int32_t k = 0; k < row->GetItemCount(); ++k) {
      if (UIKeyItem* key = row->GetKey(k); key && fn(key)) return;
    }
  }
}

// Hand-overs from a row's end to the row menu do not hand over again from
// the row just reached, so a move always ends.
bool s_handingOver = false;

}  // namespace

// ---- static interface ----

void UIKeyboard::Init() {
  KeyboardState& s = Get();
  const int32_t loadFlag = vrk::GetResourceLoadFlag();
  vrk::SetResourceLoadFlag(1);
  vrk::LoadNamedBigFile(vrk::String("UIKeyboard"));
  vrk::TuneDataType* tuneType = vrk::GetTuneDataType();
  s.record = tuneType ? vrk::FindTuneData(tuneType, vrk::Symbol("uikeyboard")) : nullptr;
  s.block = UIRecord::Of(s.record.Get());
  if (s.record && !CheckRecord(s.block)) s.record = nullptr;
  const char* package = nullptr;
  if (s.record && s.block.String(0, package)) LoadUIPackage(package, &s.packages);
  vrk::UnloadNamedBigFile();
  vrk::SetResourceLoadFlag(loadFlag);
}

void UIKeyboard::Shutdown() {
  if (!s_state) return;
  Close(kAccepted);
  delete s_state;
  s_state = nullptr;
}

bool UIKeyboard::IsReady() { return s_state && s_state->record; }

void UIKeyboard::SetText(const vrk::UTF8String& text) {
  Get().text = Copy(text);
  Get().initial = Copy(text);
}
const vrk::UTF8String& UIKeyboard::GetInitialText() { return Get().initial; }
const vrk::UTF8String& UIKeyboard::GetText() { return Get().text; }
void UIKeyboard::SetCurrentText(const vrk::UTF8String& text) { Get().text = Copy(text); }
void UIKeyboard::SetPrompt(const vrk::UTF8String& text) { Get().prompt = Copy(text); }
const vrk::UTF8String& UIKeyboard::GetPrompt() { return Get().prompt; }
void UIKeyboard::SetMaxLength(int32_t n) { Get().maxLength = n; }
int32_t UIKeyboard::GetMaxLength() { return Get().maxLength; }
void UIKeyboard::SetMasked() { Get().masked = true; }
bool UIKeyboard::IsMasked() { return Get().masked; }
void UIKeyboard::SetNoSpaces() { Get().noSpaces = true; }
bool UIKeyboard::IsNoSpaces() { return Get().noSpaces; }
bool UIKeyboard::IsOpen() { return s_state && s_state->screen; }
UIKeyboard* UIKeyboard::GetScreen() { return s_state ? s_state->screen : nullptr; }
uint8_t UIKeyboard::GetResult() { return Get().result; }

bool UIKeyboard::Open() {
  KeyboardState& s = Get();
  HUDManager* hud = HUDManager::Get();
  if (!s.record || s.screen || !hud) return false;
  const int32_t pushed = hud->PushScreen(vrk::Symbol("uikeyboard"), nullptr, nullptr, s.block);
  if (pushed == 0) return false;
  s.screen = dynamic_cast<UIKeyboard*>(hud->PeekTopScreen());
  if (!s.screen) return false;
  s.result = kAccepted;
  UIEventRegistry::Register(kDoneEvent, &UIKeyboardDoneHandler::Make);
  return pushed != 0;
}

void UIKeyboard::Close(uint8_t result) {
  KeyboardState& s = Get();
  if (!s.screen) return;
  s.result = result;
  UIEventRegistry::Unregister(kDoneEvent);
  s.screen = nullptr;
  s.masked = false;
  s.noSpaces = false;
  s.prompt = vrk::UTF8String("");
  if (HUDManager* hud = HUDManager::Get()) hud->PopScreen();
}

void UIKeyboard::Type(const vrk::UTF8String& text) {
  KeyboardState& s = Get();
  vrk::UTF8String candidate = Copy(s.text);
  candidate += text;
  if (candidate.Count() > s.maxLength) return;
  s.text = candidate;
  if (s.screen) s.screen->RefreshDisplay();
}

void UIKeyboard::DeleteLast() {
  KeyboardState& s = Get();
  if (s.text.Count() == 0) return;
  vrk::UTF8String shorter = Copy(s.text);
  shorter.Erase(shorter.Count() - 1, 1);
  s.text = shorter;
  if (s.screen) s.screen->RefreshDisplay();
}

void UIKeyboard::Finish() {
  if (Get().text.Count() == 0) return;
  UIEventRegistry::Dispatch(kDoneEvent);
}

void UIKeyboard::SetShiftOnAll(bool shift) {
  if (UIKeyboard* screen = GetScreen()) {
    ForEachKey(screen->GetRowMenu(), [shift](UIKeyItem* key) {
      key->SetShift(shift);
      return false;
    });
  }
}

// ---- the keyboard screen ----

UIKeyboard::~UIKeyboard() {
  if (s_state && s_state->screen == this) s_state->screen = nullptr;
}

bool UIKeyboard::LoadPart(const char* type, uint32_t at, UIElement** out) {
  UIElement* element = HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, record_.Element(1, at));
  if (!element || !element->Load(GetPackage())) {
    delete element;
    return false;
  }
  AddChild(element, true);
  *out = element;
  return true;
}

bool UIKeyboard::LoadPrompt() {
  UIElement* area = nullptr;
  if (!LoadPart("uiitemlist", kPromptOffset, &area)) return false;
  if (auto* text = dynamic_cast<UIStaticTextItem*>(static_cast<UIContainer*>(area)->FindChild("prompt_text", false))) {
    text->SetTextFromName(GetPrompt());
  }
  return true;
}

bool UIKeyboard::Load(UIPackage*) {
  const char* packageName = nullptr;
  const char* rowType = nullptr;
  if (!CheckRecord(record_) || !record_.Element(1, kRowMenuOffset).String(4, rowType) || rowType == nullptr) {
    return false;
  }
  record_.String(0, packageName);
  UIPackage* package = LoadUIPackage(packageName, nullptr);
  if (!package) return false;
  SetPackage(package);
  UIElement* rows = nullptr;
  if (!LoadPart(rowType, kRowMenuOffset, &rows)) return false;
  rowMenu_ = dynamic_cast<UIKeyRowMenu*>(rows);
  ownsRowMenu_ = true;
  UIElement* display = nullptr;
  if (!rowMenu_ || !LoadPart("uistatictextitem", kTextDisplayOffset, &display)) return false;
  textDisplay_ = dynamic_cast<UIStaticTextItem*>(display);
  ownsTextDisplay_ = true;
  if (!textDisplay_ || !LoadPrompt()) return false;
  RefreshDisplay();
  const char* effect = nullptr;
  record_.Float(8, weight_);
  if (record_.String(4, effect) && effect) effect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect));
  return true;
}

void UIKeyboard::RefreshDisplay() {
  if (!textDisplay_) return;
  const vrk::UTF8String& text = GetText();
  if (IsMasked()) {
    shown_ = vrk::UTF8String("");
    for (int32_t i = 0; i < text.Count(); ++i) shown_.AppendCodePoint('*');
  } else {
    shown_ = Copy(text);
  }
  textDisplay_->SetTextFromName(shown_);
}

void UIKeyboard::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && rowMenu_ && !rowMenu_->IsOpen()) rowMenu_->Open();
}

void UIKeyboard::Deactivate(bool removed) {
  if (rowMenu_ && rowMenu_->IsOpen()) rowMenu_->Close(false);
  UIScreen::Deactivate(removed);
}

void UIKeyboard::ApplyEffect() const {
  if (effect_) {
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), weight_);
    vrk::SetFullScreenEffectWeight(1.0f - weight_);
  } else {
    HUDManager::SetOverlayFlag(false);
  }
}

void UIKeyboard::HandleKeys() {
  if (rowMenu_->WasAction20Pressed()) ForEachKey(rowMenu_, [](UIKeyItem* key) { return key->OnSpaceAction(); });
  if (rowMenu_->WasAction21Pressed()) ForEachKey(rowMenu_, [](UIKeyItem* key) { return key->OnDeleteAction(); });
  ControllerDevice* device = PadInput::Exists() ? PadInput::GetDevice() : nullptr;
  const bool caps = device && device->IsButtonDown(kCapsButton);
  ForEachKey(rowMenu_, [caps](UIKeyItem* key) {
    key->SetCaps(caps);
    return false;
  });
}

void UIKeyboard::Update(float seconds) {
  UIScreen::Update(seconds);
  ApplyEffect();
  if (GetState() != kActive || !rowMenu_ || GetScreen() != this) return;
  if (rowMenu_->IsOpen()) {
    HandleKeys();
    return;
  }
  // The player backed out of the rows: the caller's text comes back.
  SetCurrentText(GetInitialText());
  Close(kCancelled);
}

// ---- rows ----

UIKeyRow* UIKeyRowMenu::GetRow(int32_t index) const {
  auto* item = dynamic_cast<UIMenuItem*>(GetItem(index));
  return item ? dynamic_cast<UIKeyRow*>(item->GetSubmenu()) : nullptr;
}

UIKeyRow* UIKeyRowMenu::GetCurrentRow() const { return GetRow(GetCurrentIndex()); }

void UIKeyRowMenu::MoveNext() { MoveRows(true); }
void UIKeyRowMenu::MovePrevious() { MoveRows(false); }

// Up or down keeping the column; a row whose key in that column is disabled
// is passed over, at most once round all rows.
void UIKeyRowMenu::MoveRows(bool next) {
  UIKeyRow* row = GetCurrentRow();
  if (!row) return;
  const int32_t column = row->GetCurrentIndex();
  if (column < 0) return;
  for (int32_t pass = 0; pass < GetItemCount(); ++pass) {
    UIKeyItem* leaving = GetCurrentRow() ? GetCurrentRow()->GetKey(column) : nullptr;
    next ? UIMenu::MoveNext() : UIMenu::MovePrevious();
    if (leaving && leaving->IsSpecialKey()) next ? UIMenu::MoveNext() : UIMenu::MovePrevious();
    UIKeyRow* reached = GetCurrentRow();
    if (!reached || reached->GetItemCount() == 0) return;
    const int32_t index = column < reached->GetItemCount() ? column : reached->GetItemCount() - 1;
    static_cast<UIMenuItem*>(GetCurrentItem())->SelectSubmenuIndex(index);
    UIKeyItem* key = reached->GetKey(index);
    if (!key || !key->HasFlag(kDisabled)) return;
  }
}

UIKeyItem* UIKeyRow::GetKey(int32_t index) const { return dynamic_cast<UIKeyItem*>(GetItem(index)); }

// Odd rows (and a row the row menu does not know) hand over at their ends.
bool UIKeyRow::PassesRowTest() const {
  const UIMenu* owner = GetParentMenu();
  const int32_t index = owner ? owner->IndexOfSubmenu(this) : -1;
  return (index & 1) != 0;
}

void UIKeyRow::Activate(bool resumed) {
  UIContainer::Activate(resumed);
  if (PassesRowTest() && GetItem(0)) GetItem(0)->SetFlag(kHidden, true);
}

void UIKeyRow::MoveNext() {
  auto* rows = dynamic_cast<UIKeyRowMenu*>(GetParentMenu());
  if (s_handingOver || !rows || GetCurrentIndex() != GetItemCount() - 1 || !PassesRowTest()) {
    UIMenu::MoveNext();
    return;
  }
  s_handingOver = true;
  rows->MovePrevious();
  if (UIKeyRow* reached = rows->GetCurrentRow()) reached->MoveNext();
  s_handingOver = false;
}

void UIKeyRow::MovePrevious() {
  auto* rows = dynamic_cast<UIKeyRowMenu*>(GetParentMenu());
  if (s_handingOver || !rows || GetCurrentIndex() != 1 || !PassesRowTest()) {
    UIMenu::MovePrevious();
    return;
  }
  s_handingOver = true;
  rows->MovePrevious();
  if (UIKeyRow* reached = rows->GetCurrentRow()) reached->MovePrevious();
  s_handingOver = false;
}

// ---- keys ----

UIKeyItem::~UIKeyItem() = default;

namespace {

vrk::UTF8String LabelOf(const UIElement* child) {
  const auto* text = dynamic_cast<const UIStaticTextItem*>(child);
  return text ? vrk::UTF8String(text->GetText().CStr()) : vrk::UTF8String("");
}

void SetHidden(UIElement* element, bool hidden) {
  if (element) element->SetFlag(UIElement::kHidden, hidden);
}

}  // namespace

bool UIKeyItem::Load(UIPackage* package) {
  if (!UIMenuItem::Load(package) || !GetTextChild(1)) return false;
  lowerLabel_ = LabelOf(GetTextChild(1));
  if (UIElement* upper = GetTextChild(2)) {
    SetHidden(shift_ ? GetTextChild(1) : upper, true);
    upperLabel_ = LabelOf(upper);
  } else {
    upperLabel_ = Copy(lowerLabel_);
  }
  if (UIKeyboard::IsMasked() && !lowerLabel_.IsAscii()) Disable();
  return true;
}

// Labels that differ swap their children; shift and caps cancel each other.
void UIKeyItem::ShowUpper(bool upper) {
  if (!GetTextChild(2) || std::string(lowerLabel_.CStr()) == upperLabel_.CStr()) return;
  SetHidden(GetTextChild(2), !upper);
  SetHidden(GetTextChild(1), upper);
}

void UIKeyItem::SetShift(bool shift) {
  ShowUpper(shift != caps_);
  shift_ = shift;
}

void UIKeyItem::SetCaps(bool caps) {
  ShowUpper(caps != shift_);
  caps_ = caps;
}

bool UIKeyItem::Select() {
  if (HasFlag(kDisabled)) return false;
  UIMenuItem::Select();
  UIKeyboard::Type(GetLabel());
  return true;
}

bool UISpaceKeyItem::Load(UIPackage* package) {
  if (!UIKeyItem::Load(package)) return false;
  if (UIKeyboard::IsMasked() || UIKeyboard::IsNoSpaces()) Disable();
  return true;
}

bool UISpaceKeyItem::Select() {
  if (HasFlag(kDisabled)) return false;
  UIMenuItem::Select();
  UIKeyboard::Type(vrk::UTF8String(" "));
  return true;
}

bool UISpaceKeyItem::OnSpaceAction() {
  Select();
  return true;
}

bool UIDelKeyItem::Select() {
  UIMenuItem::Select();
  UIKeyboard::DeleteLast();
  return true;
}

bool UIDelKeyItem::OnDeleteAction() {
  Select();
  return true;
}

bool UIEndKeyItem::Select() {
  UIMenuItem::Select();
  UIKeyboard::Finish();
  return true;
}

bool UIShiftKeyItem::Select() {
  UIMenuItem::Select();
  UIKeyboard::SetShiftOnAll(!GetShift());
  return true;
}

bool UIKeyboardDoneHandler::Update() {
  UIKeyboard::Close(UIKeyboard::kAccepted);
  return true;
}

int RegisterKeyboardTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("uikeyboard"), &UIKeyboard::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uikeyrowmenu"), &UIKeyRowMenu::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uikeyrow"), &UIKeyRow::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uikeyitem"), &UIKeyItem::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uispacekeyitem"), &UISpaceKeyItem::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uidelkeyitem"), &UIDelKeyItem::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uiendkeyitem"), &UIEndKeyItem::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uishiftkeyitem"), &UIShiftKeyItem::Make) ? 1 : 0;
  return n;
}
