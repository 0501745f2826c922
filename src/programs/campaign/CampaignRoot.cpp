#include "campaign/CampaignRoot.h"

#include "app/GameServices.h"
#include "app/ProgramParts.h"
#include "sp/CampaignParts.h"
#include "sp/ai/ReactToVehicle.h"
#include "sp/ui/CampaignHUD.h"
#include "sp/variants/AITurnQueue.h"

namespace campaign {

namespace {

// The services only campaign's library gives (rows of app/GameServices.cpp).
constexpr program::ProgramService kOwnServices[] = {
    {"okDialog::SetPausesWorld", &sp::InstallDialogWorldPause},
    {"SetVehicleWarning", &sp::InstallVehicleWarning},
};

}  // namespace

void Install() {
  static NoSessionSystems session;
  static sp::CampaignPlayStates playStates;
  static CampaignMapState mapState(playStates);
  static CampaignRules rules;
  static CampaignCinematicMission cinematicMission;
  sp::SetCampaignPlayStates(&playStates);
  program::Parts parts{"campaign", "Code", "HUD", {}, &session, &mapState, &rules, &cinematicMission,
                       &RegisterCampaignBehaviors};
  parts.playStates = &playStates;
  parts.memoryCardPorts = 1;
  parts.gameplayUpdate = &sp::UpdateCampaignGameplay;
  parts.registerUIEvents = &RegisterCampaignUIEvents;
  parts.inGameScreens = sp::CampaignInGameScreens();
  parts.registerProgramHUDTypes = &sp::RegisterCampaignHUDTypes;
  parts.hudModeStep = &sp::CampaignHUD::Step;
  program::Install(parts);
  program::InstallServices(program::kCampaign, kOwnServices);
}

}  // namespace campaign
