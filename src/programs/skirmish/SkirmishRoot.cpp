#include "skirmish/SkirmishRoot.h"

#include "app/ProgramParts.h"
#include "mp/SkirmishParts.h"

namespace skirmish {

void Install() {
  static NetSessionSystems session;
  static NetMapState mapState;
  static MultiplayerRules rules;
  static NoCinematicMission cinematicMission;
  static constexpr vrk::MemCategoryOwner kCategories[] = {vrk::MemCategoryOwner::Multiplayer};
  program::Install({"skirmish", "MPCode", "MPHUD", kCategories, &session, &mapState, &rules, &cinematicMission,
                   nullptr, "hudsegment_mp"});
}

}  // namespace skirmish
