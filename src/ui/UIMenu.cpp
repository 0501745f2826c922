#include "ui/UIMenu.h"

#include "foundation/DebugOutput.h"
#include "platform/ControllerManager.h"
#include "platform/PadInput.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "world/creatures/CreatureSound.h"

namespace {

constexpr uint32_t kBindingSize = 16;
constexpr uint32_t kPairSize = 20;
constexpr int32_t kNoControl = -1;

MenuInputMap* s_focus[kInputFocusPlaces] = {};

void Play(const char* sound) {
  if (sound != nullptr) vrk::PlaySound(sound, nullptr);
}

bool SameColour(const vrk::Vector4& a, const vrk::Vector4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

// ---- the input map and the focus stack ----

void MenuInputMap::MapControlPair(int32_t actionA, int32_t actionB, int32_t control) {
  MapControl(actionA, control, kPlain, -1);
  MapControl(actionB, control, kPlain, -1);
}

bool MenuInputMap::IsAvailable() {
  if (GetControllerManager() == nullptr || !PadInput::Exists()) return false;
  ControllerDevice* device = PadInput::GetDevice();
  return device != nullptr && device->IsConnected();
}

MenuInputMap* GetInputFocus(int place) { return place >= 0 && place < kInputFocusPlaces ? s_focus[place] : nullptr; }

void ClearInputFocusStack() {
  for (MenuInputMap*& map : s_focus) map = nullptr;
}

// A map of at least the top's priority goes on top; a lower one goes,
// blocked, below every map of higher priority.
void PushInputMap(MenuInputMap* map) {
  int n = 0;
  int highest = -1;
  while (n < kInputFocusPlaces && s_focus[n] != nullptr) {
    if (s_focus[n]->GetPriority() > highest) highest = s_focus[n]->GetPriority();
    ++n;
  }
  if (n == kInputFocusPlaces || map == nullptr) return;
  if (map->GetPriority() >= highest) {
    if (n > 0) s_focus[n - 1]->SetBlocked(true);
    map->SetBlocked(false);
    s_focus[n] = map;
    return;
  }
  map->SetBlocked(true);
  int at = n;
  while (at > 0 && s_focus[at - 1]->GetPriority() > map->GetPriority()) {
    s_focus[at] = s_focus[at - 1];
    --at;
  }
  s_focus[at] = map;
}

void RemoveInputMap(MenuInputMap* map) {
  for (int place = kInputFocusPlaces - 1; place >= 0; --place) {
    if (s_focus[place] != map || map == nullptr) continue;
    const bool top = place == kInputFocusPlaces - 1 || s_focus[place + 1] == nullptr;
    s_focus[place] = nullptr;
    if (top) {
      if (place > 0) s_focus[place - 1]->SetBlocked(false);
      return;
    }
    for (int i = place; i + 1 < kInputFocusPlaces; ++i) s_focus[i] = s_focus[i + 1];
    s_focus[kInputFocusPlaces - 1] = nullptr;
    return;
  }
}

// ---- the menu ----

UIMenu::~UIMenu() {
  // The submenus go with the children after this body: they must not
  // reach back into this menu while they close.
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (auto* item = dynamic_cast<UIMenuItem*>(GetItem(i)))
      if (item->GetSubmenu() != nullptr) item->GetSubmenu()->parentMenu_ = nullptr;
  if (isOpen_ && inputMap_ != nullptr) RemoveInputMap(inputMap_);
  delete inputMap_;
  if (cursorOwned_) delete cursor_;
}

bool UIMenu::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  Fields& f = fields_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(0, f.type) && r.Int(28, f.priority) &&
                  r.Float(32, f.repeat) && r.Colour(36, f.selected) && r.Colour(52, f.disabled) &&
                  r.String(68, f.openSound) && r.String(72, f.acceptSound) && r.String(76, f.moveSound) &&
                  r.Word(84, f.hasCursor) && r.Float(88, f.cursorStep.x) && r.Float(92, f.cursorStep.y) &&
                  r.Float(96, f.cursorStep.z) && r.Word(104, f.locatorCount) && r.Word(112, f.itemCount) &&
                  r.Word(248, f.commitOnAccept) && r.Word(252, f.revertOnBack);
  if (!ok) {
    vrk::ReportError("uimenu: record outside its block\n");
    return false;
  }
  recordRead_ = true;
  return true;
}

// Menus and items load their submenus and list elements while they load; a
// record that leads back to itself would never end, so the nesting of the
// two loads together is capped.
namespace {

constexpr int kMaxLoadNesting = 16;
int s_loadNesting = 0;

struct LoadNesting {
  LoadNesting() { ++s_loadNesting; }
  ~LoadNesting() { --s_loadNesting; }
  LoadNesting(const LoadNesting&) = delete;
  LoadNesting& operator=(const LoadNesting&) = delete;
};

}  // namespace

bool UIMenu::Load(UIPackage* package) {
  const LoadNesting nesting;
  if (s_loadNesting > kMaxLoadNesting) {
    vrk::ReportError("uimenu: menus nested deeper than %d\n", kMaxLoadNesting);
    return false;
  }
  SetPackage(package);
  if (!ReadRecord() || fields_.type != kRecordType) {
    vrk::ReportError("uimenu: not a menu record\n");
    return false;
  }
  if (fields_.hasCursor != 0 && !LoadCursor(package)) return false;
  if (!CreateItems(package)) return false;
  if (cursor_ != nullptr) {
    cursor_->SetColour(fields_.selected);
    AddChild(cursor_, true);
    cursorOwned_ = false;
  }
  UIElement* decoration =
      HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, record_.Element(kDecorationOffset, 1));
  if (decoration == nullptr) return false;
  if (!decoration->Load(package)) {
    delete decoration;
    return false;
  }
  AddChild(decoration, true);
  if (!CreateInputMap()) return false;
  LoadValue();
  return inputMap_ != nullptr;
}

// The cursor item list and the offset of each item's place from the first.
bool UIMenu::LoadCursor(UIPackage* package) {
  UIRecord list;
  if (!record_.Array(80, 1, 4, list)) {
    vrk::ReportError("uimenu: cursor list outside its block\n");
    return false;
  }
  cursor_ = HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, list);
  cursorOwned_ = cursor_ != nullptr;
  if (cursor_ == nullptr || !cursor_->Load(package)) return false;
  cursor_->SetFlag(kHidden, true);
  const uint32_t count = fields_.itemCount;
  if (fields_.locatorCount == 0) {
    const vrk::Vector3& step = fields_.cursorStep;
    for (uint32_t i = 0; i < count && i < 0x10000; ++i)
      cursorOffsets_.Add(
          vrk::Vector3(step.x * static_cast<float>(i), step.y * static_cast<float>(i), step.z * static_cast<float>(i)));
    return true;
  }
  UIRecord names;
  if (fields_.locatorCount != count || !record_.Array(100, count, 4, names)) {
    vrk::ReportError("uimenu: cursor locators do not match the items\n");
    return false;
  }
  vrk::Vector3 first;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    vrk::Vector3 at;
    if (!names.Element(i, 4).String(0, name) || name == nullptr ||
        !UIPackage::FindLocatorPoint(package, vrk::Symbol(name), &at, nullptr)) {
      vrk::ReportError("uimenu: cursor locator %u missing\n", static_cast<unsigned>(i));
      return false;
    }
    if (i == 0) first = at;
    cursorOffsets_.Add(vrk::Vector3(at.x - first.x, at.y - first.y, at.z - first.z));
  }
  return true;
}

// Items that cannot be made or loaded are left out.
bool UIMenu::CreateItems(UIPackage* package) {
  UIRecord items;
  if (!record_.Array(108, fields_.itemCount, UIMenuItem::kRecordSize, items)) {
    vrk::ReportError("uimenu: items outside their block\n");
    return false;
  }
  for (uint32_t i = 0; i < fields_.itemCount; ++i) {
    const UIRecord item = items.Element(i, UIMenuItem::kRecordSize);
    const char* type = nullptr;
    if (!item.String(4, type) || type == nullptr) continue;
    UIElement* element = HUDManager::CreateHUDType(vrk::Symbol(type), this, nullptr, item);
    if (element == nullptr) continue;
    if (!element->Load(package)) {
      delete element;
      continue;
    }
    AddChild(element, true);
    ++loadedItems_;
  }
  return true;
}

MenuInputMap* ReadMenuInputMap(const UIRecord& record, uint32_t at, int32_t priority, const char* owner) {
  uint32_t shared = 0, bindingCount = 0, pairCount = 0;
  UIRecord bindings, pairs;
  if (!record.Word(at + 4, bindingCount) || !record.Word(at + 8, shared) || !record.Word(at + 16, pairCount) ||
      !record.Array(at, bindingCount, kBindingSize, bindings) ||
      !record.Array(at + 12, pairCount, kPairSize, pairs)) {
    vrk::ReportError("%s: input bindings outside their block\n", owner);
    return nullptr;
  }
  auto* map = new (MenuInputMap::kCategory) MenuInputMap(static_cast<uint8_t>(priority), shared == 0);
  if (map == nullptr) return nullptr;
  for (uint32_t i = 0; i < bindingCount; ++i) {
    int32_t action = 0, control = 0;
    const UIRecord e = bindings.Element(i, kBindingSize);
    if (e.Int(0, action) && e.Int(4, control) && control != kNoControl)
      map->MapControl(action, control, InputMap::kPlain, -1);
  }
  for (uint32_t i = 0; i < pairCount; ++i) {
    int32_t a = 0, b = 0, control = 0;
    const UIRecord e = pairs.Element(i, kPairSize);
    if (e.Int(0, a) && e.Int(4, b) && e.Int(8, control) && control != kNoControl) map->MapControlPair(a, b, control);
  }
  return map;
}

bool UIMenu::CreateInputMap() {
  const int32_t priority = fields_.priority > 0 ? fields_.priority : (162 + GetNestingDepth()) % 256;
  MenuInputMap* map = ReadMenuInputMap(record_, 8, priority, "uimenu");
  if (map == nullptr) return false;
  delete inputMap_;
  inputMap_ = map;
  return true;
}

bool UIMenu::WasActionPressed(int32_t action) const {
  return inputMap_ != nullptr && MenuInputMap::IsAvailable() && isOpen_ && inputMap_->WasPressed(action);
}

bool UIMenu::ItemHasActiveEvent() const {
  const int32_t active = UIEventRegistry::GetActiveEvent();
  if (active == 0) return false;
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    const auto* item = dynamic_cast<const UIMenuItem*>(GetItem(i));
    if (item != nullptr && static_cast<int32_t>(item->GetItemId()) == active) return true;
  }
  return false;
}

void UIMenu::Update(float seconds) {
  if (inputMap_ != nullptr && MenuInputMap::IsAvailable() && isOpen_) {
    if (cursor_ != nullptr) cursor_->SetFlag(kHidden, inputMap_->IsBlocked());
    if (!HasFlag(kInputBlocked) && !ItemHasActiveEvent()) HandleInput(seconds);
  } else if (cursor_ != nullptr) {
    cursor_->SetFlag(kHidden, true);
  }
  UIContainer::Update(seconds);
}

// The first action that applies acts; a held next or previous repeats
// every repeat interval and keeps the others out meanwhile.
void UIMenu::HandleInput(float seconds) {
  MenuInputMap& map = *inputMap_;
  repeatTimer_ -= seconds;
  if (map.WasPressed(kNext)) {
    MoveNext();
    repeatTimer_ = fields_.repeat;
  } else if (map.IsDown(kNext)) {
    if (repeatTimer_ <= 0.0f) {
      MoveNext();
      repeatTimer_ = fields_.repeat;
    }
  } else if (map.WasPressed(kPrevious) || map.IsDown(kPrevious)) {
    if (map.WasPressed(kPrevious) || repeatTimer_ <= 0.0f) {
      MovePrevious();
      repeatTimer_ = fields_.repeat;
    }
  } else if (map.WasPressed(kSelect)) {
    if (auto* item = dynamic_cast<UIMenuItem*>(currentItem_)) item->Select();
  } else if (map.WasPressed(kStepForward)) {
    if (currentItem_ != nullptr) currentItem_->StepForward();
  } else if (map.WasPressed(kStepBack)) {
    if (currentItem_ != nullptr) currentItem_->StepBack();
  } else if (map.WasPressed(kAccept)) {
    if (fields_.commitOnAccept != 0) CommitValue();
    Close(true);
  } else if (map.WasPressed(kBack)) {
    Back();
  }
}

bool UIMenu::Selectable(int32_t index) const {
  const UIElement* item = GetItem(index);
  return item != nullptr && !item->HasFlag(kHidden) && !item->HasFlag(kDisabled);
}

void UIMenu::Step(int32_t direction) {
  if (currentItem_ == nullptr) {
    SelectFirstEnabled();
    return;
  }
  const int32_t count = GetItemCount();
  const int32_t start = IndexOfItem(currentItem_);
  if (start < 0 || count <= 0) return;
  int32_t i = start;
  do {
    i = (i + direction + count) % count;
  } while (i != start && !Selectable(i));
  Play(fields_.moveSound);
  SetCursorIndex(i);
  SetCurrentItem(GetItem(i));
}

void UIMenu::MoveNext() { Step(1); }
void UIMenu::MovePrevious() { Step(-1); }

// Only the items that loaded: with one left out, the record's count would
// reach the cursor or the decoration behind them.
int32_t UIMenu::GetItemCount() const { return loadedItems_ < GetChildCount() ? loadedItems_ : GetChildCount(); }

UIElement* UIMenu::GetItem(int32_t index) const {
  return index >= 0 && index < GetItemCount() ? GetChild(index) : nullptr;
}

UIElement* UIMenu::FindItemById(uint32_t itemId) const {
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    auto* item = dynamic_cast<UIMenuItem*>(GetItem(i));
    if (item != nullptr && item->GetItemId() == itemId) return item;
  }
  return nullptr;
}

int32_t UIMenu::IndexOfItem(const UIElement* element) const {
  if (element == nullptr) return -1;
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (GetItem(i) == element) return i;
  return -1;
}

int32_t UIMenu::IndexOfSubmenu(const UIMenu* menu) const {
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    auto* item = dynamic_cast<UIMenuItem*>(GetItem(i));
    if (item != nullptr && menu != nullptr && item->GetSubmenu() == menu) return i;
  }
  return -1;
}

bool UIMenu::SetItemEnabled(uint32_t itemId, bool enabled) {
  auto* item = dynamic_cast<UIMenuItem*>(FindItemById(itemId));
  if (item == nullptr) return false;
  if (enabled)
    item->Enable();
  else
    item->Disable();
  if (currentItem_ == nullptr || !currentItem_->HasFlag(kDisabled)) return false;
  const UIElement* before = currentItem_;
  MoveNext();
  return currentItem_ != before;
}

int32_t UIMenu::GetNestingDepth() const {
  int32_t depth = 0;
  for (const UIMenu* m = parentMenu_; m != nullptr && depth < 256; m = m->parentMenu_) ++depth;
  return depth;
}

vrk::Vector4 UIMenu::GetSelectedColour() const {
  return recordRead_ ? fields_.selected : vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
}

vrk::Vector4 UIMenu::GetDisabledColour() const {
  return recordRead_ ? fields_.disabled : vrk::Vector4(0.5f, 0.5f, 0.5f, 1.0f);
}

bool UIMenu::SelectFirstEnabled() {
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    if (!Selectable(i)) continue;
    SetCursorIndex(i);
    SetCurrentItem(GetItem(i));
    return true;
  }
  return false;
}

void UIMenu::SetCurrentItem(UIElement* item) {
  if (auto* previous = dynamic_cast<UIMenuItem*>(currentItem_)) previous->Unfocus();
  currentItem_ = item;
  if (isOpen_ && item != nullptr)
    if (auto* next = dynamic_cast<UIMenuItem*>(item)) next->Focus();
}

bool UIMenu::SelectIndex(int32_t index) {
  const int32_t count = GetItemCount();
  if (count <= 0) return false;
  if (index >= count) index = count - 1;
  if (index < 0) index = 0;
  SetCurrentItem(GetItem(index));
  SetCursorIndex(index);
  return true;
}

void UIMenu::SetCursorIndex(int32_t index) {
  if (cursor_ != nullptr && index >= 0 && index < cursorOffsets_.GetCount()) {
    cursor_->ResetPosition();
    cursor_->MoveBy(cursorOffsets_[index]);
  }
  cursorIndex_ = index;
}

void UIMenu::Open() {
  if (isOpen_) return;
  isOpen_ = true;
  if (currentItem_ == nullptr)
    SelectFirstEnabled();
  else if (auto* item = dynamic_cast<UIMenuItem*>(currentItem_))
    item->Focus();
  SetCursorIndex(cursorIndex_);
  Play(fields_.openSound);
  LoadValue();
  if (parentMenu_ != nullptr && parentMenu_->IsOpen()) parentMenu_->SetOpenSubmenu(this);
  if (inputMap_ != nullptr) {
    inputMap_->Activate(inputMap_->IsExclusive() ? 1 : 0);
    PushInputMap(inputMap_);
  }
}

void UIMenu::Close(bool commit) {
  if (!isOpen_) return;
  StopAnimation(false);
  if (auto* item = dynamic_cast<UIMenuItem*>(currentItem_)) item->Unfocus();
  if (cursor_ != nullptr) cursor_->SetFlag(kHidden, true);
  if (commit) Play(fields_.acceptSound);
  if (openSubmenu_ != nullptr) openSubmenu_->Close(false);
  isOpen_ = false;
  if (parentMenu_ != nullptr) parentMenu_->ClearOpenSubmenu();
  if (inputMap_ != nullptr) {
    RemoveInputMap(inputMap_);
    inputMap_->Deactivate();
  }
  if (commit) CommitValue();
}

void UIMenu::Back() {
  if (fields_.revertOnBack == 1) RevertValue();
  Close(false);
}

// ---- the menu item ----

UIMenuItem::~UIMenuItem() {
  if (auto* list = dynamic_cast<UIMenuListElement*>(listElement_))
    if (list->HoldsInput()) list->ReleaseInput();
  if (submenu_ != nullptr) submenu_->Close(false);
}

uint32_t UIMenuItem::GetItemId() const {
  uint32_t value = 0;
  return record_.Word(8, value) ? value : 0;
}

bool UIMenuItem::SubmenuOnSelect() const {
  uint32_t value = 0;
  return record_.Word(292, value) && value != 0;
}

UIElement* UIMenuItem::LoadChild(const char* type, void* a, const UIRecord& record, UIPackage* package) {
  if (type == nullptr) return nullptr;
  UIElement* child = HUDManager::CreateHUDType(vrk::Symbol(type), a, nullptr, record);
  if (child == nullptr) return nullptr;
  if (!child->Load(package)) {
    delete child;
    return nullptr;
  }
  AddChild(child, true);
  return child;
}

bool UIMenuItem::Load(UIPackage* package) {
  const LoadNesting nesting;
  if (s_loadNesting > kMaxLoadNesting) {
    vrk::ReportError("uimenuitem: menus nested deeper than %d\n", kMaxLoadNesting);
    return false;
  }
  uint32_t type = 0, listWord = 0, submenuWord = 0;
  const char* listType = nullptr;
  if (record_.GetRemaining() < kRecordSize || !record_.Word(0, type) || !record_.String(280, listType) ||
      !record_.Word(284, listWord) || !record_.Word(288, submenuWord)) {
    vrk::ReportError("uimenuitem: record outside its block\n");
    return false;
  }
  if (type != kRecordType) return false;
  if (LoadChild("uiitemlist", nullptr, record_.Element(16, 1), package) == nullptr) return false;
  focusMarker_ = LoadChild("uiitemlist", nullptr, record_.Element(148, 1), package);
  if (focusMarker_ == nullptr) return false;
  focusMarker_->SetFlag(kHidden, true);
  if (listWord != 0) {
    listElement_ = LoadChild(listType, nullptr, record_.Element(284, 1), package);
    if (listElement_ == nullptr) return false;
  }
  if (submenuWord != 0) {
    UIRecord sub;
    const char* subType = nullptr;
    if (!record_.Array(288, 1, UIMenu::kRecordSize, sub) || !sub.String(4, subType)) {
      vrk::ReportError("uimenuitem: submenu outside its block\n");
      return false;
    }
    submenu_ = dynamic_cast<UIMenu*>(LoadChild(subType, menu_, sub, package));
    if (submenu_ == nullptr) return false;
  }
  return true;
}

void UIMenuItem::Focus() {
  if (focusMarker_ != nullptr) focusMarker_->SetFlag(kHidden, false);
  if (menu_ != nullptr) {
    SetColour(menu_->GetSelectedColour());
    StopAnimation(false);
    PlayAnimation(UIAnimationNameSymbol(kUIAnimDefault));
  }
  if (auto* list = dynamic_cast<UIMenuListElement*>(listElement_)) list->TakeInput();
  if (submenu_ != nullptr && !SubmenuOnSelect()) submenu_->Open();
  isFocused_ = true;
}

void UIMenuItem::Unfocus() {
  if (!HasFlag(kDisabled)) RestoreColour();
  StopAnimation(false);
  if (focusMarker_ != nullptr) focusMarker_->SetFlag(kHidden, true);
  PlayAnimation(UIAnimationNameSymbol(kUIAnimDefault));
  if (auto* list = dynamic_cast<UIMenuListElement*>(listElement_)) list->ReleaseInput();
  if (submenu_ != nullptr && !SubmenuOnSelect()) submenu_->Close(true);
  isFocused_ = false;
}

bool UIMenuItem::Select() {
  if (HasFlag(kHidden)) return false;
  if (HasFlag(kDisabled)) return true;
  const char* sound = nullptr;
  record_.String(12, sound);
  Play(sound);
  if (auto* list = dynamic_cast<UIMenuListElement*>(listElement_)) {
    list->OnSelect();
  } else if (submenu_ != nullptr && SubmenuOnSelect()) {
    submenu_->Open();
  } else if (GetItemId() != 0 && UIEventRegistry::Get() != nullptr) {
    UIEventRegistry::Dispatch(static_cast<int32_t>(GetItemId()));
  }
  return true;
}

void UIMenuItem::Update(float seconds) {
  UIContainer::Update(seconds);
  if (!isFocused_ || menu_ == nullptr || focusMarker_ == nullptr) return;
  const MenuInputMap* map = menu_->GetInputMap();
  focusMarker_->SetFlag(kHidden, map != nullptr && map->IsBlocked());
}

int UIMenuItem::ColourChildren() const {
  const int n = GetChildCount();
  return submenu_ != nullptr && SubmenuOnSelect() ? n - 1 : n;
}

void UIMenuItem::SetColour(const vrk::Vector4& c) {
  if (HasFlag(kDisabled) && (menu_ == nullptr || !SameColour(c, menu_->GetDisabledColour()))) return;
  for (int i = 0; i < ColourChildren(); ++i) GetChild(i)->SetColour(c);
}

void UIMenuItem::RestoreColour() {
  if (HasFlag(kDisabled)) return;
  for (int i = 0; i < ColourChildren(); ++i) GetChild(i)->RestoreColour();
}

void UIMenuItem::ModulateColour(const vrk::Vector4& c) {
  for (int i = 0; i < ColourChildren(); ++i) GetChild(i)->ModulateColour(c);
}

UIElement* UIMenuItem::GetTextChild(int n) const {
  auto* normal = dynamic_cast<UIContainer*>(GetChild(0));
  return normal != nullptr ? normal->GetTextChild(n) : nullptr;
}

void UIMenuItem::Disable() {
  SetFlag(kDisabled, true);
  if (menu_ != nullptr) SetColour(menu_->GetDisabledColour());
}

void UIMenuItem::Enable() {
  SetFlag(kDisabled, false);
  if (!isFocused_)
    RestoreColour();
  else if (menu_ != nullptr)
    SetColour(menu_->GetSelectedColour());
}

namespace {

UIElement* MakeMenu(void* parent, void*, const UIRecord& record) {
  return new UIMenu(static_cast<UIMenu*>(parent), record);
}

UIElement* MakeMenuItem(void* menu, void*, const UIRecord& record) {
  return new UIMenuItem(static_cast<UIMenu*>(menu), record);
}

}  // namespace

int RegisterMenuTypes() {
  ClearInputFocusStack();
  int n = HUDManager::AddHUDType(vrk::Symbol("uimenu"), &MakeMenu) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uimenuitem"), &MakeMenuItem) ? 1 : 0;
  return n;
}
