#include "ui/UIListBox.h"

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"
#include "world/creatures/CreatureSound.h"

namespace {

constexpr uint32_t kTextRecordSize = 84;

vrk::Vector3 Times(const vrk::Vector3& v, float k) { return vrk::Vector3(v.x * k, v.y * k, v.z * k); }

// The record a pointer slot names, or an empty view for a null slot; false
// when it does not fit the block.
bool OptionalRecord(const UIRecord& r, uint32_t slot, uint32_t size, UIRecord& out) {
  uint32_t address = 0;
  if (!r.Word(slot, address)) return false;
  out = UIRecord();
  return address == 0 || r.Array(slot, 1, size, out);
}

}  // namespace

// ---- UIListItem ----

UIListItem::UIListItem(UIListBox* list, const UIRecord& record) : list_(list), record_(record) { ReadRecord(); }

bool UIListItem::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  uint32_t kind = 0;
  UIRecord text;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(0, kind) && OptionalRecord(r, 4, kTextRecordSize, text) &&
                  r.Colour(8, normal_) && r.Colour(24, highlight_) && r.Colour(40, disabled_) &&
                  r.String(56, chooseSound_) && r.Int(60, colourIndex_);
  if (!ok || kind != kRecordKind) {
    vrk::ReportError("uilistitem: not a list row record\n");
    return false;
  }
  if (text.IsValid()) {
    if (UIElement* child = HUDManager::CreateHUDType(vrk::Symbol("uistatictextitem"), nullptr, nullptr, text))
      AddChild(child, true);
  }
  recordRead_ = true;
  return true;
}

bool UIListItem::Load(UIPackage* package) {
  if (!ReadRecord() || !UIContainer::Load(package)) return false;
  Refresh();
  return true;
}

void UIListItem::Choose() {
  if (chooseSound_ != nullptr) vrk::PlaySound(chooseSound_, nullptr);
}

void UIListItem::SetHighlighted(bool on) {
  highlighted_ = on;
  Refresh();
}

void UIListItem::Highlight() {
  SetFlag(kDisabled, true);
  Refresh();
}

void UIListItem::Unhighlight() {
  SetFlag(kDisabled, false);
  Refresh();
}

void UIListItem::SetColourIndex(int32_t index) {
  colourIndex_ = index;
  Refresh();
}

// The row's own colours, or the list's set of its colour index (a bad index
// is reported and the row keeps its own).
void UIListItem::Refresh() {
  vrk::Vector4 normal = normal_, highlight = highlight_;
  if (colourIndex_ >= 0 && list_ != nullptr) {
    vrk::Vector4 n, h;
    if (list_->GetColourSet(colourIndex_, n, h)) normal = n, highlight = h;
  }
  Show(HasFlag(kDisabled) ? disabled_ : (highlighted_ ? highlight : normal));
}

void UIListItem::Show(const vrk::Vector4& c) {
  shown_ = c;
  SetColour(c);
}

// ---- UIListBox ----

UIListBox::UIListBox(const UIRecord& record) : record_(record) { ReadRecord(); }

UIListBox::~UIListBox() {
  if (focused_ && inputMap_ != nullptr) RemoveInputMap(inputMap_);
  delete inputMap_;
}

bool UIListBox::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  uint32_t kind = 0;
  bool ok = r.GetRemaining() >= kRecordSize && r.Word(0, kind) && OptionalRecord(r, 4, UIListItem::kRecordSize, rowRecord_) &&
            r.Float(8, step_.x) && r.Float(12, step_.y) && r.Float(16, step_.z) && r.Int(40, priority_) &&
            r.Float(44, repeat_) && r.Word(48, visible_) && r.Word(52, noWrap_) && r.Word(56, keepMarked_) &&
            r.String(60, moveSound_) && r.String(64, actionSound_) && r.Word(72, colourCount_);
  if (ok && colourCount_ > kMaxColours) {
    vrk::ReportError("uilistbox: %u colour sets, %u taken\n", colourCount_, kMaxColours);
    colourCount_ = kMaxColours;
  }
  if (!ok || kind != kRecordKind || !r.Array(68, colourCount_, 32, colours_)) {
    vrk::ReportError("uilistbox: not a list-box record\n");
    return false;
  }
  recordRead_ = true;
  return true;
}

bool UIListBox::Load(UIPackage* package) {
  if (!ReadRecord()) return false;
  if (inputMap_ == nullptr) {
    inputMap_ = ReadMenuInputMap(record_, 20, priority_ > 0 ? priority_ % 256 : 170, "uilistbox");
    if (inputMap_ == nullptr) return false;
  }
  if (!UIContainer::Load(package)) return false;
  PlaceRows();
  return true;
}

bool UIListBox::AddRows(int32_t count, UIPackage* package) {
  if (!recordRead_ || !rowRecord_.IsValid()) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* row = new UIListItem(this, rowRecord_);
    if (!row->Load(package)) {
      delete row;
      return false;
    }
    if (!AddRow(row, true)) return false;
  }
  return true;
}

bool UIListBox::AddRow(UIListItem* row, bool owned) {
  if (row == nullptr) return false;
  const int32_t n = rows_.GetCount();
  if (n >= kMaxRows) {
    vrk::ReportError("uilistbox: more than %d rows\n", kMaxRows);
    if (owned) delete row;
    return false;
  }
  row->SetIndex(n);
  rows_.Add(Row{owned, row});
  AddChild(row, owned);
  row->MoveBy(Times(step_, static_cast<float>(n - placedFirst_)));
  PlaceRows();
  return true;
}

UIListItem* UIListBox::GetRow(int32_t index) const {
  return index >= 0 && index < rows_.GetCount() ? rows_[index].row : nullptr;
}

bool UIListBox::GetColourSet(int32_t n, vrk::Vector4& normal, vrk::Vector4& highlight) const {
  if (n < 0 || static_cast<uint32_t>(n) >= colourCount_) {
    vrk::ReportError("uilistbox: colour index %d past its table of %u\n", n, colourCount_);
    return false;
  }
  const UIRecord entry = colours_.Element(static_cast<uint32_t>(n), 32);
  return entry.Colour(0, normal) && entry.Colour(16, highlight);
}

bool UIListBox::Enabled(int32_t index) const {
  const UIListItem* row = GetRow(index);
  return row != nullptr && !row->HasFlag(kDisabled);
}

void UIListBox::Mark(int32_t index, bool on) {
  if (UIListItem* row = GetRow(index)) {
    row->SetMarked(on);
    row->SetHighlighted(on);
  }
}

// The rows move by whole steps as the window scrolls; rows outside it hide.
void UIListBox::PlaceRows() {
  const int32_t delta = placedFirst_ - first_;
  for (int32_t i = 0; i < rows_.GetCount(); ++i) {
    UIListItem* row = rows_[i].row;
    if (delta != 0) row->MoveBy(Times(step_, static_cast<float>(delta)));
    const bool shown = i >= first_ && (visible_ == 0 || static_cast<uint32_t>(i - first_) < visible_);
    row->SetFlag(kHidden, !shown);
  }
  placedFirst_ = first_;
}

void UIListBox::ScrollTo(int32_t index) {
  if (visible_ == 0) {
    first_ = 0;
  } else if (index < first_) {
    first_ = index;
  } else if (static_cast<uint32_t>(index - first_) >= visible_) {
    first_ = index - static_cast<int32_t>(visible_) + 1;
  }
  PlaceRows();
}

bool UIListBox::SelectRow(int32_t index) {
  if (GetRow(index) == nullptr) return false;
  Mark(selected_, false);
  selected_ = index;
  ScrollTo(index);
  if (focused_ || keepMarked_ != 0) Mark(index, true);
  return true;
}

bool UIListBox::SelectFirstEnabled() {
  Mark(selected_, false);
  for (int32_t i = 0; i < rows_.GetCount(); ++i) {
    if (!Enabled(i)) continue;
    selected_ = i;
    ScrollTo(i);
    Mark(i, true);
    return true;
  }
  selected_ = -1;
  return false;
}

// At most one lap: a list whose rows are all disabled selects nothing.
void UIListBox::Step(int32_t direction) {
  const int32_t count = rows_.GetCount();
  if (selected_ < 0) {
    SelectFirstEnabled();
    return;
  }
  for (int32_t k = 1; k < count; ++k) {
    int32_t i = selected_ + direction * k;
    if (noWrap_ != 0 && (i < 0 || i >= count)) return;
    i = ((i % count) + count) % count;
    if (!Enabled(i)) continue;
    SelectRow(i);
    Play(moveSound_);
    return;
  }
}

void UIListBox::Play(const char* sound) {
  if (sound != nullptr) vrk::PlaySound(sound, nullptr);
}

void UIListBox::MoveNext() { Step(1); }
void UIListBox::MovePrevious() { Step(-1); }
void UIListBox::OnExtra20() { Play(actionSound_); }
void UIListBox::OnExtra21() { Play(actionSound_); }
void UIListBox::Back() { ReleaseFocus(); }

void UIListBox::OnSelect() {
  if (UIListItem* row = GetRow(selected_)) row->Choose();
}

void UIListBox::TakeFocus() {
  if (focused_) return;
  // The map reads the pad only while it is active, as a menu's does.
  if (inputMap_ != nullptr) {
    inputMap_->Activate(inputMap_->IsExclusive() ? 1 : 0);
    PushInputMap(inputMap_);
  }
  focused_ = true;
  repeatTimer_ = 0.0f;
  if (!Enabled(selected_)) {
    SelectFirstEnabled();
  } else {
    Mark(selected_, true);
  }
}

void UIListBox::ReleaseFocus() {
  if (!focused_) return;
  if (inputMap_ != nullptr) {
    RemoveInputMap(inputMap_);
    inputMap_->Deactivate();
  }
  focused_ = false;
  if (keepMarked_ == 0) Mark(selected_, false);
}

// The first input that applies acts; a held direction moves again only
// once the key-repeat timer has run down.
void UIListBox::HandleInput(const Pad& pad, float seconds) {
  repeatTimer_ -= seconds;
  if (pad.nextPressed || pad.nextDown) {
    if (pad.nextPressed || repeatTimer_ <= 0.0f) {
      MoveNext();
      repeatTimer_ = repeat_;
    }
  } else if (pad.previousPressed || pad.previousDown) {
    if (pad.previousPressed || repeatTimer_ <= 0.0f) {
      MovePrevious();
      repeatTimer_ = repeat_;
    }
  } else if (pad.choose) {
    OnSelect();
  } else if (pad.back) {
    Back();
  } else if (pad.extra20) {
    OnExtra20();
  } else if (pad.extra21) {
    OnExtra21();
  }
}

void UIListBox::Update(float seconds) {
  if (focused_ && inputMap_ != nullptr && !inputMap_->IsBlocked() && MenuInputMap::IsAvailable()) {
    const MenuInputMap& m = *inputMap_;
    Pad pad;
    pad.nextPressed = m.WasPressed(kNext), pad.nextDown = m.IsDown(kNext);
    pad.previousPressed = m.WasPressed(kPrevious), pad.previousDown = m.IsDown(kPrevious);
    pad.choose = m.WasPressed(kChoose), pad.back = m.WasPressed(kBack) || m.WasPressed(kBack2);
    pad.extra20 = m.WasPressed(kExtra20), pad.extra21 = m.WasPressed(kExtra21);
    HandleInput(pad, seconds);
  }
  UIContainer::Update(seconds);
}
