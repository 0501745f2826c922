#include "net/ddl/ScoreRules.h"

namespace ddl {

int16_t PlayerScore(const ScoreCounters& record, int32_t gameType, const ScoreWeights& weights) {
  int32_t weight = 0;
  switch (gameType) {
    case kTypeCTF:
    case kTypeSTF:
      weight = weights.flag;
      break;
    case kTypeHNT:
      weight = weights.hunterToken - 1;
      break;
    case kTypeDEM:
    case kTypeHOT:
      weight = weights.bomb;
      break;
    case kTypeDM:
    case kTypeTDM:
    case kTypeAT:
    case kTypeTAT:
      break;
    default:
      return 0;
  }
  const int32_t sum = Kills(record) - Penalties(record) + Objectives(record) * weight;
  return static_cast<int16_t>(static_cast<uint16_t>(sum));
}

int16_t TeamScore(const ScoreCounters& record, int32_t gameType) {
  switch (gameType) {
    case kTypeTDM:
      return static_cast<int16_t>(static_cast<uint16_t>(Kills(record) - Penalties(record)));
    case kTypeCTF:
    case kTypeDEM:
    case kTypeSTF:
    case kTypeHOT:
      return Objectives(record);
    default:
      return 0;
  }
}

int32_t TeamTieBreak(const ScoreCounters& record, int32_t gameType) {
  switch (gameType) {
    case kTypeTDM:
      return -Deaths(record);
    case kTypeCTF:
    case kTypeDEM:
    case kTypeSTF:
    case kTypeHOT:
      return Kills(record) - Penalties(record);
    default:
      return 0;
  }
}

int32_t LeadingTeam(int32_t gameType, const ScoreCounters& team0, const ScoreCounters& team1) {
  const int16_t s0 = TeamScore(team0, gameType);
  const int16_t s1 = TeamScore(team1, gameType);
  if (s1 > s0) return 1;
  if (s0 > s1) return 0;
  return -1;
}

}  // namespace ddl
