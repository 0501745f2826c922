// Menus ("uimenu") and menu items ("uimenuitem") walked with the pad. One
// item is current and a cursor moves to it; the pad's logical actions move
// (0 next, 1 previous, with repeat while held), select (2), accept (3), go
// back (4) and step a value (5 forward, 6 back). Menus nest: an item may own
// a submenu that opens with its focus or when it is selected. Each open
// menu's input map sits in a twelve-place focus stack ordered by priority;
// only the top map is unblocked, so only the topmost menu reacts.
//
// Menu record (256 bytes; pointers in 32-bit slots):
//     0 type (101)              4 type name (C string)
//     8 bindings pointer, count, shared (0: exclusive), pair pointer, pair
//       count: binding entries {action, control, 2 words} (16 bytes), pair
//       entries {action A, action B, control, 2 words} (20 bytes); a control
//       of -1 binds nothing
//    28 priority (0 or less: 162 + nesting depth)
//    32 repeat interval (seconds)   36 selected colour RGBA
//    52 disabled colour RGBA        68 open, accept, move sound (C strings)
//    80 cursor item-list pointer    84 has cursor
//    88 cursor step (three floats) 100 cursor locators pointer, count
//   108 items pointer, item count  116 decoration (an item-list record)
//   248 commit on accept           252 revert on back (exactly 1)
// Menu item record (296 bytes): type (102), type name, id, select sound,
// normal look (item list), focus look (item list), list type name, list
// description word, submenu pointer (a menu record), submenu on select.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "platform/InputMap.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIMenu;

class MenuInputMap : public InputMap {
 public:
  MenuInputMap(uint8_t priority, bool exclusive) : InputMap(priority), priority_(priority), exclusive_(exclusive) {}
  // Binds control to both actions (a pad control that serves two).
  void MapControlPair(int32_t actionA, int32_t actionB, int32_t control);
  // A controller is there to read.
  static bool IsAvailable();

  uint8_t GetPriority() const { return priority_; }
  bool IsBlocked() const { return blocked_; }
  void SetBlocked(bool blocked) { blocked_ = blocked; }
  bool IsExclusive() const { return exclusive_; }

 private:
  uint8_t priority_;
  bool blocked_ = true;
  bool exclusive_;
};

// The input focus stack: twelve places filled from 0, ascending priority;
// the highest filled place is the top and the only unblocked map.
constexpr int kInputFocusPlaces = 12;
void PushInputMap(MenuInputMap* map);
void RemoveInputMap(MenuInputMap* map);
void ClearInputFocusStack();
MenuInputMap* GetInputFocus(int place);

// The input map of the bindings at offset at of a record: bindings
// pointer, count, shared (0: exclusive), pair pointer, pair count (the
// menu's layout above); null, reported under owner's name, when they do not
// fit the block.
MenuInputMap* ReadMenuInputMap(const UIRecord& record, uint32_t at, int32_t priority, const char* owner);

class UIMenu : public UIContainer {
 public:
  static constexpr uint32_t kRecordType = 101;
  static constexpr uint32_t kRecordSize = 256;
  static constexpr uint32_t kDecorationOffset = 116;
  enum Action : int32_t { kNext = 0, kPrevious, kSelect, kAccept, kBack, kStepForward, kStepBack };

  UIMenu(UIMenu* parent, const UIRecord& record) : record_(record), parentMenu_(parent) {}
  ~UIMenu() override;

  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  virtual void MoveNext();
  virtual void MovePrevious();
  virtual void Open();
  virtual void Close(bool commit);
  virtual void Back();

  int32_t GetItemCount() const;
  UIElement* GetItem(int32_t index) const;
  UIElement* FindItemById(uint32_t itemId) const;
  int32_t IndexOfItem(const UIElement* element) const;
  int32_t IndexOfSubmenu(const UIMenu* menu) const;
  bool SetItemEnabled(uint32_t itemId, bool enabled);
  int32_t GetNestingDepth() const;
  void SetOpenSubmenu(UIMenu* menu) { openSubmenu_ = menu; }
  void ClearOpenSubmenu() { openSubmenu_ = nullptr; }
  UIMenu* GetOpenSubmenu() const { return openSubmenu_; }
  vrk::Vector4 GetSelectedColour() const;
  vrk::Vector4 GetDisabledColour() const;
  bool SelectFirstEnabled();
  void SetCurrentItem(UIElement* item);
  UIElement* GetCurrentItem() const { return currentItem_; }
  int32_t GetCurrentIndex() const { return IndexOfItem(currentItem_); }
  bool SelectIndex(int32_t index);
  void SetCursorIndex(int32_t index);
  bool WasAction20Pressed() const { return WasActionPressed(20); }
  bool WasAction21Pressed() const { return WasActionPressed(21); }

  bool IsOpen() const { return isOpen_; }
  UIMenu* GetParentMenu() const { return parentMenu_; }
  MenuInputMap* GetInputMap() const { return inputMap_; }
  UIElement* GetCursor() const { return cursor_; }

 private:
  struct Fields {
    uint32_t type = 0;
    int32_t priority = 0;
    float repeat = 0.0f;
    vrk::Vector4 selected{1.0f, 1.0f, 1.0f, 1.0f};
    vrk::Vector4 disabled{0.5f, 0.5f, 0.5f, 1.0f};
    const char* openSound = nullptr;
    const char* acceptSound = nullptr;
    const char* moveSound = nullptr;
    uint32_t hasCursor = 0;
    vrk::Vector3 cursorStep;
    uint32_t locatorCount = 0;
    uint32_t itemCount = 0;
    uint32_t commitOnAccept = 0, revertOnBack = 0;
  };
  bool ReadRecord();
  bool LoadCursor(UIPackage* package);
  bool CreateItems(UIPackage* package);
  bool CreateInputMap();
  void HandleInput(float seconds);
  void Step(int32_t direction);
  bool ItemHasActiveEvent() const;
  bool WasActionPressed(int32_t action) const;
  bool Selectable(int32_t index) const;

  UIRecord record_;
  bool recordRead_ = false;
  Fields fields_;
  MenuInputMap* inputMap_ = nullptr;
  bool cursorOwned_ = false;
  UIElement* cursor_ = nullptr;
  vrk::Array<vrk::Vector3> cursorOffsets_{kCategory};
  int32_t cursorIndex_ = 0;
  float repeatTimer_ = 0.0f;
  UIMenu* parentMenu_;
  UIElement* currentItem_ = nullptr;
  UIMenu* openSubmenu_ = nullptr;
  bool isOpen_ = false;
  // The items that were made and loaded (the first children).
  int32_t loadedItems_ = 0;
};

class UIMenuItem : public UIContainer {
 public:
  static constexpr uint32_t kRecordType = 102;
  static constexpr uint32_t kRecordSize = 296;

  UIMenuItem(UIMenu* menu, const UIRecord& record) : record_(record), menu_(menu) {}
  ~UIMenuItem() override;

  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;
  UIElement* GetTextChild(int n) const override;
  virtual void Focus();
  virtual void Unfocus();
  virtual bool Select();

  uint32_t GetItemId() const;
  UIMenu* GetSubmenu() const { return submenu_; }
  bool SelectSubmenuIndex(int32_t index) { return submenu_ != nullptr && submenu_->SelectIndex(index); }
  void Disable();
  void Enable();
  bool IsFocused() const { return isFocused_; }
  UIElement* GetFocusMarker() const { return focusMarker_; }
  UIElement* GetListElement() const { return listElement_; }

 private:
  bool SubmenuOnSelect() const;
  // The children colour changes reach: all but a submenu opened on select.
  int ColourChildren() const;
  UIElement* LoadChild(const char* type, void* a, const UIRecord& record, UIPackage* package);

  UIRecord record_;
  UIMenu* menu_;
  UIElement* focusMarker_ = nullptr;
  UIElement* listElement_ = nullptr;
  UIMenu* submenu_ = nullptr;
  bool isFocused_ = false;
};

// What the menu item asks of its list element (a list box): take and
// release the pad, its select hook, and whether it holds the pad now. The
// list element's type implements it; elements without it are left alone.
class UIMenuListElement {
 public:
  virtual ~UIMenuListElement() = default;
  virtual void TakeInput() = 0;
  virtual void ReleaseInput() = 0;
  virtual void OnSelect() = 0;
  virtual bool HoldsInput() const = 0;
};

// Registers "uimenu" and "uimenuitem"; how many were new.
int RegisterMenuTypes();
