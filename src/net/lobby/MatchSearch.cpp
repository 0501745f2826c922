#include "net/lobby/MatchSearch.h"

namespace {

// Appends one fixed fragment with its one number.
void Append(Kit::String& text, const char* fragment, uint32_t value) {
  Kit::String piece;
  piece.Format(fragment, value);
  text.Concatenate(piece.CStr());
}

}  // namespace

MatchSearchClause::MatchSearchClause(const MatchSearchCriteria& c) : text_("") {
  Append(text_,
         "INNER JOIN VX2Matches ON Gatherings.id = VX2Matches.gid WHERE Gatherings.type='VX2Match' AND "
         "VX2Matches.platform=%u AND VX2Matches.numPlayers > 0 AND VX2Matches.numPlayers < "
         "Gatherings.maxParticipants",
         kPlatform);
  if (c.filterType) Append(text_, " AND VX2Matches.type=%u", c.type);
  if (c.filterMap) Append(text_, " AND VX2Matches.mapID=%u", c.mapID);
  if (c.filterFriendlyFire) {
    Append(text_, " AND (VX2Matches.type = %u OR", 0);
    text_.Concatenate(c.friendlyFire ? " " : " !");
    Append(text_, "(VX2Matches.mods & %u))", kFriendlyFireBit);
  }
  if (c.filterMods) {
    Kit::String piece;
    piece.Format(" AND (VX2Matches.mods & ~(%u | %u))=%u", static_cast<uint32_t>(kFriendlyFireBit),
                 static_cast<uint32_t>(kVoiceBit), c.mods & kModifierBits);
    text_.Concatenate(piece.CStr());
  }
  if (c.filterVoice) {
    text_.Concatenate(c.voice ? " AND " : " AND !");
    Append(text_, "(VX2Matches.mods & %u)", kVoiceBit);
  }
}
