// The level the program starts with, worked out once from the command line.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"

struct LevelDescription {
  // 0 a map (region file), 1 a mission, 2 a game flow, 3 a map list.
  enum Kind : int32_t { kMap = 0, kMission = 1, kGameFlow = 2, kMapList = 3 };
  int32_t kind = kMap;
  vrk::Symbol name;  // the bare level name; empty when no level was named
};

namespace LevelInfo {
// Longest level text taken from the command line, and longest bare name.
inline constexpr uint32_t kMaxTextLength = 255;
inline constexpr uint32_t kMaxNameLength = 31;
// The text of option "level": its digits when the option store took it for
// a number ("level=42"), "" when it is not set.
vrk::String LevelOption();
// Fills info from the first plain command-line word, else option "level".
void Init(LevelDescription& info);
// The same from a level text ("maps\\Dam.bfl" -> kind 3, name "dam"). A
// text or name over the bounds, or a name with other characters than
// letters, digits, '_' and '-', is reported and names no level (kind 0).
void Parse(const char* text, LevelDescription& info);
}  // namespace LevelInfo
