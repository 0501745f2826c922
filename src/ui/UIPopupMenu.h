// Popup menus: a list of text choices built by code, drawn as centred
// lines over the game and driven by the host's own input map. One popup
// is open at a time; the host owns the font, the input map and the sounds
// of every popup and draws the open one.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "platform/InputMap.h"
#include "ui/UIMenu.h"

namespace vrk {
class PixmapFont;
}

class UIPopupMenu;

class UIPopupMenuHost {
 public:
  enum Config { kFont, kOpenSound, kCloseSound, kMoveSound, kSelectSound, kConfigCount };
  // The popup's logical inputs.
  enum Input : int32_t { kPrevious = 0, kNext = 1, kSelect = 2, kClose = 3 };
  static constexpr uint8_t kPriority = 161;

  // config: the five names of the HUD tune (empty: none). Becomes the
  // global host; the controller manager must exist for the input map.
  explicit UIPopupMenuHost(const vrk::String (&config)[kConfigCount]);
  ~UIPopupMenuHost();
  UIPopupMenuHost(const UIPopupMenuHost&) = delete;
  UIPopupMenuHost& operator=(const UIPopupMenuHost&) = delete;
  static UIPopupMenuHost* Get() { return s_instance; }

  // True when the named font is loaded and now held.
  bool LoadFont();
  vrk::PixmapFont* GetFont() const;
  InputMap* GetInputMap() const { return inputMap_; }
  UIPopupMenu* GetCurrent() const { return current_; }
  void SetCurrent(UIPopupMenu* popup) { current_ = popup; }
  // The open popup's lines (every frame from the HUD's draw pass).
  void Draw() const;

  void PlayOpenSound() const { Play(kOpenSound); }
  void PlayCloseSound() const { Play(kCloseSound); }
  void PlayMoveSound() const { Play(kMoveSound); }
  void PlaySelectSound() const { Play(kSelectSound); }

 private:
  void Play(Config which) const;

  static UIPopupMenuHost* s_instance;
  vrk::String config_[kConfigCount];
  vrk::RefPtr<vrk::RefObject> font_;
  InputMap* inputMap_ = nullptr;  // owned
  UIPopupMenu* current_ = nullptr;
};

class UIPopupMenuItem : public UIMenuItem {
 public:
  UIPopupMenuItem(UIMenu* menu, const char* text) : UIMenuItem(menu, UIRecord()), text(text) {}
  vrk::String text;
  uint32_t value = 0;
};

class UIPopupMenu : public UIMenu {
 public:
  UIPopupMenu() : UIMenu(nullptr, UIRecord()) {}
  ~UIPopupMenu() override;

  void MoveNext() override;
  void MovePrevious() override;
  void Open() override;
  void Close(bool commit = false) override;
  virtual InputMap* GetPopupInputMap() const;

  // The new item's index; the first item becomes current.
  int32_t AddItem(const char* text);
  bool SetItemValue(int32_t index, uint32_t value);
  uint32_t GetItemValue(int32_t index) const;
  int32_t GetItemCount() const { return items_.GetCount(); }
  const UIPopupMenuItem* GetPopupItem(int32_t index) const;
  int32_t GetCursor() const { return cursor_; }
  // The index the player selected and the owner has not taken; -1 none.
  int32_t chosen = -1;
  // Drawn above the items when not empty.
  vrk::String title;

  // The owner's frame while the popup is open.
  void HandleInput();
  // The lines, centred on the screen, the current one in white.
  void Draw() override;

 private:
  void Move(int32_t step);

  vrk::Array<UIPopupMenuItem*> items_{vrk::kMemUI};
  int32_t cursor_ = -1;
};
