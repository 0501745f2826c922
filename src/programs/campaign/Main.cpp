// campaign, the single-player program: the console runs EeMain on the EE.
#include "app/GameApplication.h"
#include "campaign/CampaignRoot.h"
#include "console/machine/Entry.h"

int EeMain(int argc, char** argv) {
  campaign::Install();
  return RunGameProgram(argc, argv);
}
