// The console hands each EE program over to the engine's main function, with
// the program's own application factory installed.
#include "app/GameApplication.h"
#include "console/machine/Entry.h"
#include "platform/EngineMain.h"

int EeMain(int argc, char** argv) {
  SetApplicationFactory(&CreateGameApplication);
  return EngineMain(argc, argv);
}
