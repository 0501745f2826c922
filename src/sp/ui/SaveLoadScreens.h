// The in-game save screen ("igsavescreen") and load screen ("igloadscreen"):
// a profile menu to pick one of the card's three profiles, then a list of
// its three slots. They never touch the card: choosing a slot stores it in
// the save manager and raises the event the save machines handle (103 to
// save into it, 1104 to load it); they only follow card changes and
// rebuild their lists.
//
// Save and load blocks of "ingamescreens" (at 568 and 1632, 1064 bytes):
//     0 UI package name       4 full-screen effect name (may be empty)
//     8 its weight (float)   12 profile menu ("uispprofilemenu", a menu
//       record whose item shows a "uispprofileselector")
//   268 slot list (a list-box record; its row record makes every row and
//       the row's first text, the slot's name), 364 the record of the row's
//       second text (the slot's contents)
//   932 frame ("uiitemlist")
// A profile selector is a text selector bound to data-store value 301 (the
// profile shown, 1 to 3); its options' keys are the texts of profiles that
// are not on the card. The texts ("menu_game", "status_empty", "profile1",
// ...) come from the set's level table "ui/level".
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "ui/UIListBox.h"
#include "ui/UIMenu.h"
#include "ui/UISelectors.h"

namespace vrk {
class FullScreenEffect;
}

namespace sp {

inline constexpr uint32_t kSelectedProfileValue = 301;
inline constexpr uint32_t kSlotScreenBlockSize = 1064;

class SaveSlotItem : public UIListItem {
 public:
  // What choosing a row does, by the list's mode.
  enum Mode : int32_t { kNewGame = 0, kLoadMode = 1, kUsedMode = 2, kSaveMode = 3 };
  SaveSlotItem(UIListBox* list, const UIRecord& row, const UIRecord& status, int32_t slot)
      : UIListItem(list, row), status_(status), slot_(slot) {}
  // The slot's name, then its contents ("status_empty", "status_corrupt"
  // or the level and the save's time).
  bool Load(UIPackage* package) override;
  // Enables or disables the row for the mode.
  void SetMode(int32_t mode);
  // Stores the slot as the save manager's and raises the mode's event.
  void Choose() override;
  int32_t GetSlot() const { return slot_; }

 private:
  UIRecord status_;
  int32_t slot_;
  int32_t mode_ = kNewGame;
};

class SaveSlotList : public UIListBox {
 public:
  explicit SaveSlotList(const UIRecord& record) : UIListBox(record), record_(record) {}
  // The rows of slots 1, 2 and 3.
  bool Load(UIPackage* package) override;
  // The mode on every row, then the row to start on.
  void SetMode(int32_t mode);
  // Back on the list closes the screen.
  void Back() override;
  // Up from the first row gives the pad back to the profile menu.
  void MovePrevious() override;
  bool AllDisabled() const;

 private:
  UIRecord record_;
};

// The profile shown by number: its name, "profileN" for a profile without
// one, "profileN_corrupt" for a damaged one, and the option's own key for
// a profile that is not on the card.
class ProfileSelector : public UITextSelector {
 public:
  explicit ProfileSelector(const UIRecord& record) : UITextSelector(record) {}
  void ShowOption(const char* key) override;
};

// Choosing its item hands the pad to the slot list of the screen on top.
class ProfileMenu : public UIMenu {
 public:
  explicit ProfileMenu(const UIRecord& record) : UIMenu(nullptr, record) {}
  void Update(float seconds) override;
};

class SlotMenuScreen : public UIScreen {
 public:
  SlotMenuScreen(const UIRecord& data, uint32_t block, bool save);
  ~SlotMenuScreen() override;
  bool Load(UIPackage* package) override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  // UI event 4: the screen closes.
  void HandleAccept() override;
  // The profile menu's item was chosen: the pad goes to the slot list.
  void OnProfileChosen();

  ProfileMenu* GetProfileMenu() const { return menu_; }
  SaveSlotList* GetSlotList() const { return list_; }
  int32_t GetProfileNumber() const { return profileNumber_; }

 private:
  void Rebuild();
  void DropList();
  // The card in the save port was taken out, or replaced by one not read.
  void FollowCard();

  UIRecord block_;
  bool save_;
  UIPackage* package_ = nullptr;
  ProfileMenu* menu_ = nullptr;  // a child
  SaveSlotList* list_ = nullptr;  // owned, drawn after the children
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float weight_ = 0.0f;
  int32_t profileNumber_ = 1;
  bool exitNotice_ = false;
  bool cardLost_ = false;
  bool popped_ = false;
};

class SaveGameScreen : public SlotMenuScreen {
 public:
  explicit SaveGameScreen(const UIRecord& data);
  const vrk::Symbol* GetTypeSymbol() const override;
};

class LoadGameScreen : public SlotMenuScreen {
 public:
  explicit LoadGameScreen(const UIRecord& data);
  const vrk::Symbol* GetTypeSymbol() const override;
};

// 1104: stays on the registry's stack; its presence tells the play states
// that the chosen saved game is to be loaded.
void RegisterLoadRequestMarker();

}  // namespace sp
