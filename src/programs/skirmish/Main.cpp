// skirmish, the multiplayer program: the console runs EeMain on the EE.
#include "app/GameApplication.h"
#include "app/ProgramOptions.h"
#include "console/machine/Entry.h"
#include "skirmish/SkirmishRoot.h"

int EeMain(int argc, char** argv) {
  skirmish::Install();
  return RunGameProgram(argc, argv);
}

bool IsProgramFlag(const char* arg) { return program::IsProgramOption(arg); }

const char* ProgramHelp() { return program::ProgramOptionsHelp(); }

std::string ProgramArgError(const char* arg) { return program::OptionValueError(arg); }
