// campaign, the single-player program: the console runs EeMain on the EE.
#include "app/GameApplication.h"
#include "app/ProgramOptions.h"
#include "campaign/CampaignRoot.h"
#include "console/machine/Entry.h"

int EeMain(int argc, char** argv) {
  campaign::Install();
  return RunGameProgram(argc, argv);
}

bool IsProgramFlag(const char* arg) { return program::IsProgramOption(arg); }

const char* ProgramHelp() { return program::ProgramOptionsHelp(); }

std::string ProgramArgError(const char* arg) { return program::OptionValueError(arg); }
