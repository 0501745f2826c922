// The two families of menu screens the game pushes with a data block of
// their own: the multiplayer game's in-game menus ("ingamenetscreens", text
// "ui/mp_igscreens") and the screens the front end and the in-game menus
// share ("sharedscreens" with the options and controls screens, text
// "ui/shared"; "netsharedscreens" with the friends screen, text
// "ui/netshared"). Each service holds its records and tables, loads the UI
// packages they name and pushes its screens with the record's block as the
// creation argument. A missing record makes its family's pushes (and the
// in-game pops) do nothing.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"

class UIElement;
class UIMenu;
class UIPackage;
class UIRecord;

// What the options and controls screens load first from their section: the
// UI package named at 0 and the menu made from the element at menuOffset,
// loaded from it. False (nothing made) when either is missing or the menu
// fails to load; the caller owns the menu.
bool LoadScreenSectionMenu(const UIRecord& section, uint32_t menuOffset, UIPackage*& package, UIMenu*& menu);

// A program's in-game screen set: its tune record and the smallest block
// its screens read, its text tables (the first answers LookupText, the
// second LookupLevelText; null: none) and the offsets of the UI package
// names in the record's block.
struct InGameScreenSetDesc {
  const char* record;
  uint32_t minimumSize;
  const char* table;
  const char* levelTable;
  const uint32_t* packages;
  int32_t packageCount;
};

class InGameScreens {
 public:
  // Offsets of the package names in the record's block.
  static constexpr uint32_t kFirstPackage = 0;
  static constexpr uint32_t kSecondPackage = 2776;

  // The set Init takes (null: the multiplayer program's, "ingamenetscreens").
  static void SetDesc(const InGameScreenSetDesc* desc);
  static void Init();
  // Registers event 505 (close the top in-game screen).
  static void RegisterEvents();
  static void Shutdown();
  // Pushes the screen and remembers it; false when it was not pushed.
  static bool PushScreen(const vrk::Symbol& type);
  // Pops the top screen only when it is one this service pushed.
  static void PopScreen();
  static UIElement* GetTopScreen();
  static const void* GetData();
  static uint32_t GetDataSize();
  static vrk::UTF8String LookupText(const vrk::Symbol& key);
  // The text of the set's level table; empty without one.
  static vrk::UTF8String LookupLevelText(const vrk::Symbol& key);
  // How many pushed screens are still open (on the HUD's stack).
  static int32_t GetPushedCount();
};

class SharedScreens {
 public:
  // Offset of the controls section in the "sharedscreens" block.
  static constexpr uint32_t kControlsSection = 404;
  // What the options and controls screens need of the block.
  static constexpr uint32_t kOptionsSectionSize = 404;
  static constexpr uint32_t kControlsSectionSize = 416;

  // Loads the records, tables and packages and registers events 501, 503
  // and 510.
  static void Init();
  static void Shutdown();
  static int32_t PushScreen(const vrk::Symbol& type);
  static int32_t PushNetScreen(const vrk::Symbol& type);
  static void PopScreen();
  static UIElement* GetTopScreen();
  static vrk::UTF8String LookupText(const vrk::Symbol& key);
  static vrk::UTF8String LookupNetText(const vrk::Symbol& key);
  static bool HasRecord();
};
