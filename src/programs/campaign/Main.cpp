// campaign, the single-player program: the console runs EeMain on the EE.
#include <string>

#include "app/GameApplication.h"
#include "app/ProgramOptions.h"
#include "campaign/CampaignRoot.h"
#include "console/machine/Entry.h"

int EeMain(int argc, char** argv) {
  campaign::Install();
  return RunGameProgram(argc, argv);
}

bool IsProgramFlag(const char* arg) { return program::IsProgramOption(arg); }

// The options, then what campaign's level word means.
const char* ProgramHelp() {
  static const std::string text =
      std::string(program::ProgramOptionsHelp()) +
      "\nThe level (campaign's first word that is no option, or level=NAME):\n"
      "  (none)    the default game flow \"game\": on its title and main menu when it has one,\n"
      "            else at its \"Select Mission\" menu\n"
      "  NAME      a map, played in the game flow and mission of the same name (a map\n"
      "            without a game flow of its own name is refused: play the game flow that holds it)\n"
      "  NAME.msn  the mission of that name in the game flow of that name, at its \"Select Map\" menu\n"
      "  NAME.gfl  a game flow, on its title when it has one, else at its \"Select Mission\" menu\n"
      "  With b=1 every mission or map is loaded once in turn, and the program ends.\n";
  return text.c_str();
}

std::string ProgramArgError(const char* arg) { return program::OptionValueError(arg); }
