#include "skirmish/SkirmishRoot.h"

#include "app/GameServices.h"
#include "app/ProgramParts.h"
#include "mp/LevelObjectHooks.h"
#include "mp/NetPowerOff.h"
#include "mp/PlayerSpawn.h"
#include "mp/SkirmishParts.h"
#include "mp/ui/MPScreens.h"

namespace skirmish {

namespace {

// The services only skirmish's library gives (rows of app/GameServices.cpp).
constexpr program::ProgramService kOwnServices[] = {
    {"SetPowerOffNetworkStop", &InstallNetworkPowerOffStep},
    {"SetTeamGame", &InstallLevelObjectHooks},
    {"PlayerHUD::SetMultiplayerSegmentFactory", &InstallMultiplayerScreens},
};

}  // namespace

void Install() {
  static NetSessionSystems session;
  static NetMapState mapState;
  static MultiplayerRules rules;
  static NoCinematicMission cinematicMission;
  static constexpr vrk::MemCategoryOwner kCategories[] = {vrk::MemCategoryOwner::Multiplayer};
  program::Install({"skirmish", "MPCode", "MPHUD", kCategories, &session, &mapState, &rules, &cinematicMission,
                   &RegisterSkirmishBehaviors, "hudsegment_mp"});
  program::InstallServices(program::kSkirmish, kOwnServices);
}

}  // namespace skirmish
