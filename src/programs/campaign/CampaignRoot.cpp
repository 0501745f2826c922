#include "campaign/CampaignRoot.h"

#include "app/ProgramParts.h"
#include "sp/CampaignParts.h"

namespace campaign {

void Install() {
  static NoSessionSystems session;
  static CampaignMapState mapState;
  static NoMultiplayerRules rules;
  static CampaignCinematicMission cinematicMission(mapState);
  program::Install({"campaign", "Code", "HUD", {}, &session, &mapState, &rules, &cinematicMission,
                   &RegisterCampaignBehaviors});
}

}  // namespace campaign
