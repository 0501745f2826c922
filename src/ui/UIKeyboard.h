// The on-screen keyboard: a static interface other screens call (initial
// text, prompt, length limit, masked and no-spaces modes, open, result), the
// "uikeyboard" screen the HUD's stack shows, and its rows and keys. Keys act
// by their type (character, space, delete, end, shift); their labels and
// layout come from the "UIKeyboard" package.
//
// Keyboard record "uikeyboard" (484 bytes; pointers in 32-bit slots):
//     0 package name (C string)   4 effect (C string, may be null)
//     8 effect weight            12 row menu (a menu record, 256 bytes;
//                                   its type name picks the row menu type)
//   268 text display ("uistatictextitem", 84 bytes)
//   352 prompt area ("uiitemlist", 132 bytes; holds "prompt_text")
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/UTF8String.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIMenu.h"
#include "ui/UIRecord.h"

class UIStaticTextItem;
class UIKeyRowMenu;

class UIKeyboard : public UIScreen {
 public:
  static constexpr uint32_t kRecordSize = 484;
  static constexpr uint32_t kRowMenuOffset = 12;
  static constexpr uint32_t kTextDisplayOffset = 268;
  static constexpr uint32_t kPromptOffset = 352;
  static constexpr int32_t kDoneEvent = 1200;
  static constexpr int32_t kDefaultMaxLength = 20;
  static constexpr int kCapsButton = 10;
  enum Result : uint8_t { kAccepted = 0, kCancelled = 1 };

  explicit UIKeyboard(const UIRecord& record) : record_(record) {}
  ~UIKeyboard() override;
  static UIElement* Make(void*, void*, const UIRecord& record) { return new UIKeyboard(record); }

  bool Load(UIPackage* package) override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;

  UIKeyRowMenu* GetRowMenu() const { return rowMenu_; }
  UIStaticTextItem* GetTextDisplay() const { return textDisplay_; }
  // Shows the current text (one "*" per code point in masked mode).
  void RefreshDisplay();
  // What the display was last given.
  const vrk::UTF8String& GetShownText() const { return shown_; }

  // The record's size, package name, effect and weight fit its block;
  // reported when not.
  static bool CheckRecord(const UIRecord& record);

  // The static interface.
  static void Init();
  static void Shutdown();
  static bool IsReady();
  static void SetText(const vrk::UTF8String& text);
  static const vrk::UTF8String& GetInitialText();
  static const vrk::UTF8String& GetText();
  static void SetCurrentText(const vrk::UTF8String& text);
  static void SetPrompt(const vrk::UTF8String& text);
  static const vrk::UTF8String& GetPrompt();
  static void SetMaxLength(int32_t n);
  static int32_t GetMaxLength();
  static void SetMasked();
  static bool IsMasked();
  static void SetNoSpaces();
  static bool IsNoSpaces();
  static bool Open();
  static bool IsOpen();
  static UIKeyboard* GetScreen();
  static uint8_t GetResult();
  static void Close(uint8_t result);

  // Typing: appends text when the result stays within the maximum length;
  // removes the last code point; raises the done event on a non-empty text.
  static void Type(const vrk::UTF8String& text);
  static void DeleteLast();
  static void Finish();
  // Sets shift on every key of every row of the open keyboard.
  static void SetShiftOnAll(bool shift);

 private:
  bool LoadPart(const char* type, uint32_t at, UIElement** out);
  bool LoadPrompt();
  void ApplyEffect() const;
  void HandleKeys();

  UIRecord record_;
  bool ownsRowMenu_ = false;
  UIKeyRowMenu* rowMenu_ = nullptr;
  bool ownsTextDisplay_ = false;
  UIStaticTextItem* textDisplay_ = nullptr;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float weight_ = 0.0f;
  vrk::UTF8String shown_;
};

// The rows of keys: up and down between rows keeping the column.
class UIKeyRowMenu : public UIMenu {
 public:
  using UIMenu::UIMenu;
  static UIElement* Make(void* parent, void*, const UIRecord& record) {
    return new UIKeyRowMenu(static_cast<UIMenu*>(parent), record);
  }
  void MoveNext() override;
  void MovePrevious() override;

  // The key rows in order (the items' submenus).
  int32_t GetRowCount() const { return GetItemCount(); }
  class UIKeyRow* GetRow(int32_t index) const;
  class UIKeyRow* GetCurrentRow() const;

 private:
  void MoveRows(bool next);
};

// One row of keys: a horizontal menu whose ends may hand the move over to
// the row menu.
class UIKeyRow : public UIMenu {
 public:
  using UIMenu::UIMenu;
  static UIElement* Make(void* owner, void*, const UIRecord& record) {
    return new UIKeyRow(static_cast<UIMenu*>(owner), record);
  }
  void Activate(bool resumed) override;
  void MoveNext() override;
  void MovePrevious() override;

  class UIKeyItem* GetKey(int32_t index) const;

 private:
  bool PassesRowTest() const;
};

// A character key: types its lower label, or its upper one when shift XOR
// caps. Text children 1 and 2 show the lower and upper label.
class UIKeyItem : public UIMenuItem {
 public:
  using UIMenuItem::UIMenuItem;
  ~UIKeyItem() override;
  static UIElement* Make(void* menu, void*, const UIRecord& record) {
    return new UIKeyItem(static_cast<UIMenu*>(menu), record);
  }
  bool Load(UIPackage* package) override;
  bool Select() override;
  virtual bool OnSpaceAction() { return false; }
  virtual bool OnDeleteAction() { return false; }
  virtual bool IsSpecialKey() const { return false; }

  void SetShift(bool shift);
  void SetCaps(bool caps);
  bool GetShift() const { return shift_; }
  bool GetCaps() const { return caps_; }
  const vrk::UTF8String& GetLowerLabel() const { return lowerLabel_; }
  const vrk::UTF8String& GetUpperLabel() const { return upperLabel_; }
  // The label the key types now.
  const vrk::UTF8String& GetLabel() const { return (shift_ != caps_) ? upperLabel_ : lowerLabel_; }

 private:
  void ShowUpper(bool upper);

  vrk::UTF8String lowerLabel_;
  vrk::UTF8String upperLabel_;
  bool shift_ = false;
  bool caps_ = false;
};

class UISpaceKeyItem : public UIKeyItem {
 public:
  using UIKeyItem::UIKeyItem;
  static UIElement* Make(void* menu, void*, const UIRecord& record) {
    return new UISpaceKeyItem(static_cast<UIMenu*>(menu), record);
  }
  bool Load(UIPackage* package) override;
  bool Select() override;
  bool OnSpaceAction() override;
  bool IsSpecialKey() const override { return true; }
};

class UIDelKeyItem : public UIKeyItem {
 public:
  using UIKeyItem::UIKeyItem;
  static UIElement* Make(void* menu, void*, const UIRecord& record) {
    return new UIDelKeyItem(static_cast<UIMenu*>(menu), record);
  }
  bool Select() override;
  bool OnDeleteAction() override;
  bool IsSpecialKey() const override { return true; }
};

class UIEndKeyItem : public UIKeyItem {
 public:
  using UIKeyItem::UIKeyItem;
  static UIElement* Make(void* menu, void*, const UIRecord& record) {
    return new UIEndKeyItem(static_cast<UIMenu*>(menu), record);
  }
  bool Select() override;
  bool IsSpecialKey() const override { return true; }
};

class UIShiftKeyItem : public UIKeyItem {
 public:
  using UIKeyItem::UIKeyItem;
  static UIElement* Make(void* menu, void*, const UIRecord& record) {
    return new UIShiftKeyItem(static_cast<UIMenu*>(menu), record);
  }
  bool Select() override;
  bool IsSpecialKey() const override { return true; }
};

// Handler of the done event: stays on the handler stack and closes the
// keyboard with result 0 on its next update.
class UIKeyboardDoneHandler : public UICallback {
 public:
  UIKeyboardDoneHandler() : UICallback(UIKeyboard::kDoneEvent) {}
  static UICallback* Make() { return new UIKeyboardDoneHandler(); }
  bool Begin() override { return false; }
  bool Update() override;
};

// Registers the keyboard's screen, row, and key types; how many were new.
int RegisterKeyboardTypes();
