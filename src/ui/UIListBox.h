// The HUD's scrolling list box and its rows. The list's owner adds rows
// (made from the list's row record and placed one row step apart); the
// list shows a window of them, keeps a selected row and the first visible
// row, and while it holds the input (select mode) moves the selection with
// the pad: next and previous skip disabled rows and wrap unless the record
// forbids it, and a held direction moves again each key-repeat interval.
//
// List-box record (96 bytes, kind 110; pointers in 32-bit slots):
//     0 kind (110)                4 row record pointer
//     8 row step (three floats)  20 input bindings: pointer, count, shared,
//       pair pointer, pair count (the menu's entries, src/ui/UIMenu.h)
//    40 priority (0 or less: 170)  44 key-repeat interval (seconds)
//    48 visible rows (0: all)   52 no wrap   56 keep cursor marked
//    60 move sound, 64 action sound (C strings)
//    68 colour table pointer, 72 colour count: entries {normal RGBA,
//       highlight RGBA} (32 bytes)   76 reserved to the end
// Row record (64 bytes, kind 111): kind, text record pointer (a static
// text item's record; null: none), normal, highlight and disabled colours
// (RGBA), choose sound (C string), colour index (-1: its own colours).
//
// At most kMaxRows rows and kMaxColours table entries are taken.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIMenu.h"
#include "ui/UIRecord.h"

class UIListBox;

class UIListItem : public UIContainer {
 public:
  static constexpr uint32_t kRecordKind = 111;
  static constexpr uint32_t kRecordSize = 64;

  UIListItem(UIListBox* list, const UIRecord& record);
  bool Load(UIPackage* package) override;
  // The row keeps the mark itself (the list asks it) and passes it on.
  void SetMarked(bool marked) override {
    SetFlag(kMarked, marked);
    UIContainer::SetMarked(marked);
  }
  // The select action of the row (its choose sound).
  virtual void Choose();
  // The selection look: the highlight colours of the row's colour set.
  void SetHighlighted(bool on);
  // Disables the row (flag 8) and shows its disabled colour; Unhighlight
  // undoes it.
  void Highlight();
  void Unhighlight();

  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }
  int32_t GetColourIndex() const { return colourIndex_; }
  void SetColourIndex(int32_t index);
  const vrk::Vector4& GetShownColour() const { return shown_; }

 private:
  bool ReadRecord();
  void Show(const vrk::Vector4& c);
  void Refresh();

  UIListBox* list_;
  UIRecord record_;
  bool recordRead_ = false;
  vrk::Vector4 normal_{1.0f, 1.0f, 1.0f, 1.0f}, highlight_{1.0f, 1.0f, 1.0f, 1.0f}, disabled_{0.5f, 0.5f, 0.5f, 1.0f};
  const char* chooseSound_ = nullptr;
  int32_t colourIndex_ = -1;
  int32_t index_ = -1;
  bool highlighted_ = false;
  vrk::Vector4 shown_{1.0f, 1.0f, 1.0f, 1.0f};
};

class UIListBox : public UIContainer, public UIMenuListElement {
 public:
  static constexpr uint32_t kRecordKind = 110;
  static constexpr uint32_t kRecordSize = 96;
  static constexpr int32_t kMaxRows = 256;
  static constexpr uint32_t kMaxColours = 16;
  enum Action : int32_t { kNext = 0, kPrevious = 1, kChoose = 2, kBack = 3, kBack2 = 4, kExtra20 = 20, kExtra21 = 21 };
  // The pad's state as the list reads it each update.
  struct Pad {
    bool nextPressed = false, nextDown = false, previousPressed = false, previousDown = false;
    bool choose = false, back = false, extra20 = false, extra21 = false;
  };

  explicit UIListBox(const UIRecord& record);
  ~UIListBox() override;
  bool Load(UIPackage* package) override;
  // Rows made from the row record, appended (owned) and placed; false when
  // the record has no valid row record or the list is full.
  bool AddRows(int32_t count, UIPackage* package);
  // Appends a row the caller made (owned: the list deletes it).
  bool AddRow(UIListItem* row, bool owned);

  // In slot order after the element's Update: the back handler, take and
  // release the input (select mode on and off), next, previous, and the
  // handlers of inputs 20 and 21.
  void Update(float seconds) override;
  virtual void Back();
  virtual void TakeFocus();
  virtual void ReleaseFocus();
  virtual void MoveNext();
  virtual void MovePrevious();
  virtual void OnExtra20();
  virtual void OnExtra21();

  // The menu item's view of the same operations.
  void TakeInput() override { TakeFocus(); }
  void ReleaseInput() override { ReleaseFocus(); }
  void OnSelect() override;
  bool HoldsInput() const override { return HasFocus(); }

  void HandleInput(const Pad& pad, float seconds);
  bool HasFocus() const { return focused_; }
  int32_t GetSelectorValue() const { return HasFocus() ? 1 : 0; }
  bool SelectFirstEnabled();
  bool SelectRow(int32_t index);
  int32_t GetSelected() const { return selected_; }
  int32_t GetFirstVisible() const { return first_; }
  int32_t GetRowCount() const { return rows_.GetCount(); }
  UIListItem* GetRow(int32_t index) const;
  // The colour set n of the record's table; false (reported) past it.
  bool GetColourSet(int32_t n, vrk::Vector4& normal, vrk::Vector4& highlight) const;
  MenuInputMap* GetInputMap() const { return inputMap_; }
  // The list's record; after Load, keeps the selected row marked even
  // outside select mode (as the record's flag does).
  const UIRecord& GetRecordView() const { return record_; }
  void SetKeepCursorMarked(bool on) { keepMarked_ = on ? 1 : 0; }

 private:
  struct Row {
    bool owned = false;
    UIListItem* row = nullptr;
  };
  bool ReadRecord();
  bool Enabled(int32_t index) const;
  void Step(int32_t direction);
  void Mark(int32_t index, bool on);
  void ScrollTo(int32_t index);
  void PlaceRows();
  static void Play(const char* sound);

  UIRecord record_;
  bool recordRead_ = false;
  UIRecord rowRecord_;
  vrk::Vector3 step_;
  int32_t priority_ = 0;
  float repeat_ = 0.0f;
  uint32_t visible_ = 0, noWrap_ = 0, keepMarked_ = 0;
  const char* moveSound_ = nullptr;
  const char* actionSound_ = nullptr;
  UIRecord colours_;
  uint32_t colourCount_ = 0;
  vrk::Array<Row> rows_{kCategory};
  MenuInputMap* inputMap_ = nullptr;
  bool focused_ = false;
  int32_t selected_ = -1;
  int32_t first_ = 0;
  int32_t placedFirst_ = 0;
  float repeatTimer_ = 0.0f;
};
