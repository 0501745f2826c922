// Writers of campaign's screen records (layouts: src/sp/ui/CampaignHUD.h,
// src/sp/ui/PauseScreen.h, src/sp/ui/FrontEnd.h, src/sp/ui/CreditScreen.h):
//   "ingamescreens" (2696 bytes): the pause menu's block at 0, the
//     objectives panel's at 400, the save and load screens' blocks at 568
//     and 1632 (src/sp/ui/SaveLoadScreens.h);
//   "festartscreens" (888 bytes): the front end's settings;
//   a credits block at 744 and a memorial wall block at 0 of the record a
//     credit or memorial wall screen is made with.
// Names left empty are null pointers.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/HUDElementWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIMenuWriter.h"

namespace tools {

struct PauseMenuDesc {
  std::string package;
  UIMenuDesc menu;
  UIItemListDesc frame;
  std::string effect;
  float effectWeight = 0.0f;
};

struct ObjectivesPanelDesc {
  std::string package;
  UIColour completed{0.5f, 1.0f, 0.5f, 1.0f};
  std::vector<UIItemListDesc> firstRows, secondRows;
  UIItemListDesc frame;
};

// The save or load screen: a profile menu whose first item shows the
// profile selector (bound to data-store value 301), the slot list whose
// row has the slot's name and, second, its contents, and the frame.
struct SlotScreenDesc {
  std::string package;
  std::string effect;
  float effectWeight = 0.0f;
  UIMenuDesc profileMenu;
  UITextSelectorDesc profileSelector;
  UIListBoxDesc list;
  UIStaticTextDesc status;
  UIItemListDesc frame;
};

struct InGameScreensDesc {
  PauseMenuDesc pause;
  ObjectivesPanelDesc objectives;
  SlotScreenDesc save, load;  // a screen without a package is left out
};

constexpr uint32_t kSlotScreenBlockSize = 1064;
constexpr uint32_t kInGameScreensSize = 1632 + kSlotScreenBlockSize;
TuneRecord InGameScreensRecord(const InGameScreensDesc& desc);

struct FrontEndSettingsDesc {
  std::string fadeGraph;  // text of the HUD alpha graph; empty: none
  // Marketing pages.
  std::string marketingPackage;
  std::vector<UIItemListDesc> pages;
  float pageSeconds = 3.0f, marketingLeaveSeconds = 0.5f;
  UIColour marketingLeaveColour{0.0f, 0.0f, 0.0f, 1.0f};
  UIItemListDesc marketingFrame;
  // Start screen.
  std::string startCinematic, startPackage;
  float startFadeIn = 0.5f, startLeaveSeconds = 0.5f;
  UIColour startLeaveColour{0.0f, 0.0f, 0.0f, 1.0f};
  UIItemListDesc startFrame;
  // Main menu.
  std::string menuCinematic, menuBackdrop, menuPackage;
  float idleSeconds = 60.0f, menuFadeIn = 0.5f, backSeconds = 0.5f, idleFadeSeconds = 1.0f;
  UIColour backColour{0.0f, 0.0f, 0.0f, 1.0f}, idleColour{0.0f, 0.0f, 0.0f, 1.0f};
  std::array<std::pair<std::string, std::string>, 5> missions;  // events 2000 to 2004
  UIMenuDesc menu;
  UIItemListDesc menuFrame;
  float controlsFadeIn = 0.5f;
  std::vector<std::string> attractMovies;
};

constexpr uint32_t kFrontEndSettingsSize = 888;
TuneRecord FrontEndSettingsRecord(const FrontEndSettingsDesc& desc);

struct CreditsDesc {
  std::string package;
  float fadeIn = 0.5f, show = 2.0f, fadeOut = 0.5f;
  std::vector<std::string> sections;  // string table names
  UIItemListDesc frame;  // "header_text" and "name01" ... "name16"
};

constexpr uint32_t kCreditsBlock = 744;
// A record of the credits block alone (the rest of the 744 bytes zero).
TuneRecord CreditsRecord(const CreditsDesc& desc);

// The memorial wall's block at offset 0 of the same record: the package,
// the left and the right text panel, and the frame.
struct MemorialWallDesc {
  std::string package;
  HUDTextPanelDesc left, right;
  UIItemListDesc frame;
};
TuneRecord MemorialWallRecord(const MemorialWallDesc& desc);

// The sample's in-game screens on the UI package `package`, their texts in
// the set's table "ui/level" (with the maps' names): "ingamescreens" with a pause menu of resume (event
// 505), save (507), options (503) and quit (200) over a dimmed panel, three objective rows of the
// first kind and one of the second, and the save and load screens; and
// the table "ui/level" (also the slots' and profiles' texts).
// ("ui/savegame", the set's other table, comes with the dialogs' sample.)
std::vector<ChunkFileResource> SampleInGameScreens(const std::string& package);
// The sample's front end on the UI package `package` (also its text
// table): "festartscreens" with two one-second marketing pages, the start
// screen and a main menu of new game (event 2000: firstMission and
// firstMap), load game (508), options (503) and controls (603).
std::vector<ChunkFileResource> SampleFrontEnd(const std::string& package, const std::string& firstMission,
                                              const std::string& firstMap);

}  // namespace tools
