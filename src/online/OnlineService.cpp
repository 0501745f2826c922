#include "online/OnlineService.h"

namespace OnlineService {

const char* GetResultText(Result result) {
  return result == kOk ? "done" : "the online service is not available";
}

Result RegisterMatch(const VX2Match&, const char*) { return kNotAvailable; }
Result FindMatches(const MatchSearchClause&, std::vector<MatchQueryResult>*) { return kNotAvailable; }

}  // namespace OnlineService
