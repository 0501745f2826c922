#include "mp/ui/MPScreens.h"

#include "game/hud/PlayerHUD.h"
#include "mp/ui/MPDeathPauseScreen.h"
#include "mp/ui/MPEndOfMatchScreen.h"
#include "mp/ui/MPHUDSegment.h"
#include "mp/ui/MPLoadoutGroup.h"
#include "mp/ui/MPPlayerLists.h"
#include "ui/HUDManager.h"

namespace skirmish {

void InstallMultiplayerScreens() {
  game::PlayerHUD::SetMultiplayerSegmentFactory(&MPHUDSegment::Make);
  HUDManager::AddHUDType(vrk::Symbol(MPEndOfMatchScreen::kTypeName), &MPEndOfMatchScreen::Make);
  HUDManager::AddHUDType(vrk::Symbol(MPDeathPauseScreen::kTypeName), &MPDeathPauseScreen::Make);
  RegisterMPLoadoutGroupType();
}

void UpdateMultiplayerScreens() {
  MPDepartedPlayers::Watch();
}

}  // namespace skirmish
