// The screen-set records "sharedscreens", "netsharedscreens" and
// "ingamenetscreens" (the first byte picks which): read as tune records,
// taken by the two screen services (sizes and package names checked), and
// the options and controls screens pushed on their block.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/menus/ControlsScreen.h"
#include "game/menus/OptionsScreen.h"
#include "game/menus/ScreenSets.h"
#include "ui/HUDManager.h"

VX_FUZZ_TARGET(screen_sets) {
  if (size < 1) return;
  static const char* const kNames[] = {"sharedscreens", "netsharedscreens", "ingamenetscreens"};
  const char* name = kNames[data[0] % 3];
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, name, [&](vrk::TuneData&) {
    HUDManager::Create();
    OptionsScreen::Register();
    ControlsScreen::Register();
    InGameScreens::Init();
    SharedScreens::Init();
    SharedScreens::PushScreen(vrk::Symbol("optionsscreen"));
    SharedScreens::PushScreen(vrk::Symbol("controlsscreen"));
    SharedScreens::PushNetScreen(vrk::Symbol("netfriendsscreen"));
    InGameScreens::PushScreen(vrk::Symbol("optionsscreen"));
    InGameScreens::PopScreen();
    HUDManager::Get()->ClearScreens();
    SharedScreens::Shutdown();
    InGameScreens::Shutdown();
    HUDManager::Destroy();
  });
}
