// The level named on the command line: its kind from the extension, its
// bare lower-case name, and names that cannot name a level refused.
#include <gtest/gtest.h>

#include <string>

#include "foundation/SymbolManager.h"
#include "game/core/LevelInfo.h"

namespace {

TEST(LevelStart, TheNameTableGivesKindAndBareName) {
  vrk::SymbolManager::Create();
  struct Case {
    std::string text;
    int32_t kind;
    const char* name;
  };
  const std::string longest(LevelInfo::kMaxNameLength, 'a');
  const Case cases[] = {
      {"missions/One.msn", LevelDescription::kMission, "one"},
      {"Flows\\Main\\Start.GFL", LevelDescription::kGameFlow, "start"},
      {"lists/all.bfl", LevelDescription::kMapList, "all"},
      {"maps/dam.rgn", LevelDescription::kMap, "dam"},
      {"cdrom0:\\MAPS\\Dam", LevelDescription::kMap, "dam"},
      {"outpost", LevelDescription::kMap, "outpost"},
      {"maps/" + longest + ".rgn", LevelDescription::kMap, longest.c_str()},
      // Refused: the kind falls back to 0 and no level is named.
      {"maps/" + longest + "a", LevelDescription::kMap, ""},
      {std::string(LevelInfo::kMaxTextLength + 1, 'b'), LevelDescription::kMap, ""},
      {"maps/dam.old.msn", LevelDescription::kMap, ""},
      {"maps/da m", LevelDescription::kMap, ""},
      {"maps/..", LevelDescription::kMap, ""},
      {"maps/%s%n", LevelDescription::kMap, ""},
      {"", LevelDescription::kMap, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LevelDescription info;
    info.kind = LevelDescription::kGameFlow;
    info.name = vrk::Symbol("previous");
    testing::internal::CaptureStderr();
    LevelInfo::Parse(c.text.c_str(), info);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_STREQ(info.name.GetText(), c.name);
    // A refused name says why; an accepted one says nothing.
    EXPECT_EQ(errors.empty(), *c.name != '\0' || c.text.empty()) << errors;
  }
  vrk::SymbolManager::Release();
}

}  // namespace
