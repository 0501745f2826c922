#include "campaign/CampaignRoot.h"

#include "app/ProgramParts.h"
#include "sp/CampaignParts.h"

namespace campaign {

void Install() {
  static NoSessionSystems session;
  static CampaignMapState mapState;
  program::Install({"campaign", "Code", {}, &session, &mapState});
}

}  // namespace campaign
