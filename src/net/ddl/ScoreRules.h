// How the score counters of a participant or a team count in each game
// type. The counters travel unsigned but are signed 16-bit counts; every
// sum here is cut to 16 bits as the score boards show it.
#pragma once
#include <cstdint>

#include "net/ddl/DDLSupport.h"

namespace ddl {

// The game types as the session object holds them.
enum : int32_t {
  kTypeDM = 0,
  kTypeTDM = 1,
  kTypeCTF = 2,
  kTypeAT = 3,
  kTypeTAT = 4,
  kTypeHNT = 5,
  kTypeDEM = 6,
  kTypeSTF = 7,
  kTypeHOT = 8,
};

// The designer weights of objective points.
struct ScoreWeights {
  int32_t flag = 0;         // "ctf", "stf"
  int32_t hunterToken = 0;  // "hnt": a point is worth this less one
  int32_t bomb = 0;         // "dem", "hot"
};

inline int16_t Deaths(const ScoreCounters& r) { return static_cast<int16_t>(r.deaths); }
inline int16_t Kills(const ScoreCounters& r) { return static_cast<int16_t>(r.kills); }
inline int16_t Penalties(const ScoreCounters& r) { return static_cast<int16_t>(r.suicides); }
inline int16_t Objectives(const ScoreCounters& r) { return static_cast<int16_t>(r.objectives); }

// kills - penalties + objectives x the game type's weight; 0 for a type
// that is none of the nine.
int16_t PlayerScore(const ScoreCounters& record, int32_t gameType, const ScoreWeights& weights);
inline int32_t PlayerTieBreak(const ScoreCounters& record) { return -Deaths(record); }
// "tdm": kills - penalties; the flag and bomb types: objectives; else 0.
int16_t TeamScore(const ScoreCounters& record, int32_t gameType);
// "tdm": -deaths; the flag and bomb types: kills - penalties; else 0.
int32_t TeamTieBreak(const ScoreCounters& record, int32_t gameType);
// 1 when team 1 scores more, 0 when team 0 does, -1 when level.
int32_t LeadingTeam(int32_t gameType, const ScoreCounters& team0, const ScoreCounters& team1);
// Every type but "dm" and "hnt" keeps team records.
inline bool IsTeamGame(int32_t gameType) { return gameType != kTypeDM && gameType != kTypeHNT; }

}  // namespace ddl
