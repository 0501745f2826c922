#include "skirmish/SkirmishRoot.h"

#include "app/ProgramParts.h"
#include "mp/SkirmishParts.h"

namespace skirmish {

void Install() {
  static NetSessionSystems session;
  static NetMapState mapState;
  static constexpr vrk::MemCategoryOwner kCategories[] = {vrk::MemCategoryOwner::Multiplayer};
  program::Install({"skirmish", "MPCode", kCategories, &session, &mapState});
}

}  // namespace skirmish
