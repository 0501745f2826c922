// The match search's clause: the text the back end appends to its query
// over its Gatherings and VX2Matches tables. It is made only from fixed
// fragments and unsigned numbers, never from text, so nothing a player or
// a peer typed can reach it; the match search call takes nothing else.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"

struct MatchSearchCriteria {
  bool filterType = false;
  uint32_t type = 0;  // a game type, 0 to 8
  bool filterMap = false;
  uint32_t mapID = 0;
  // Deathmatch passes whatever its friendly-fire bit.
  bool filterFriendlyFire = false;
  bool friendlyFire = false;
  // The six game modifier bits (0x7E) must equal those of mods.
  bool filterMods = false;
  uint32_t mods = 0;
  bool filterVoice = false;
  bool voice = false;
};

class MatchSearchClause {
 public:
  // The platform the console's matches register with.
  static constexpr uint32_t kPlatform = 1;
  static constexpr uint8_t kFriendlyFireBit = 0x01;
  static constexpr uint8_t kModifierBits = 0x7E;
  static constexpr uint8_t kVoiceBit = 0x80;

  explicit MatchSearchClause(const MatchSearchCriteria& criteria);
  const Kit::String& GetText() const { return text_; }

 private:
  Kit::String text_;
};
