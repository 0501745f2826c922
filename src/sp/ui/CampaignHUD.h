// campaign's HUD around the shared HUD manager: its in-game screen set
// ("ingamescreens": the pause menu at 0, the objectives panel at 400, the
// save screen at 568 and the load screen at 1632, each block starting with
// its UI package's name; texts "ui/savegame" and "ui/level"), its screen
// types, and the pause-menu mode.
//
// Modes: 0 game HUD, 1 the pause menu (the world frozen by world-state flag
// 64 exactly while it is open). The pause button (logical 0 of the pause
// map, built from the stick layout) or a pause request opens it while the
// player's control maps are active, no front end runs and the world is not
// paused; the button again (unless an in-game screen other than the pause
// menu is on top) or a close request shuts it. The loading screen keeps the
// shared manager's loading mode.
#pragma once
#include <cstdint>

#include "game/menus/ScreenSets.h"

class PauseInputMap;

namespace sp {

inline constexpr uint32_t kPauseBlock = 0;
inline constexpr uint32_t kObjectivesBlock = 400;
inline constexpr uint32_t kSaveScreenBlock = 568;
inline constexpr uint32_t kLoadScreenBlock = 1632;
inline constexpr uint32_t kInGameScreensSize = kLoadScreenBlock + 1064;  // the load block's end
const InGameScreenSetDesc* CampaignInGameScreens();

// Registers the single-player screen types; how many were registered.
int RegisterCampaignHUDTypes();
// The save and load screens and their widgets (sp/ui/SaveLoadScreens.h).
int RegisterSaveLoadScreenTypes();

// The in-game set's UI events: 500 opens the pause menu, 504 pushes the
// objectives panel, 506 closes the pause menu when it is open.
enum InGameScreenEvent : int32_t {
  kPauseRequestEvent = 500,
  kObjectivesRequestEvent = 504,
  kHUDCloseRequestEvent = 506,
};
void RegisterInGameScreenEvents();
// campaign's dialogs pause the world while they are open (start-up).
void InstallDialogWorldPause();

class CampaignHUD {
 public:
  enum Mode : int32_t { kGameMode = 0, kMenuMode = 1 };
  enum Request : int32_t { kNoRequest = 0, kCloseRequest = 1, kPauseRequest = 2 };
  static constexpr uint32_t kWorldFrozen = 64;

  // The HUD manager's mode step: the front end, then the mode change.
  static void Step(float dt);
  // "hudpause" through the HUD: opens the menu at the next step.
  static void RequestPause();
  // The pause menu closes at the next step.
  static void RequestClose();
  static int32_t GetMode();
  // Back to the game mode (world unfrozen) and the pause map dropped.
  static void Shutdown();
};

}  // namespace sp
