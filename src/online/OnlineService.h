// The online back end as the front end reaches it: registering a hosted
// match and searching for matches to join. No back end is reachable yet:
// every call answers "not available" and changes nothing, and the callers
// tell the player so.
#pragma once
#include <cstdint>
#include <vector>

class MatchSearchClause;
class VX2Match;
struct MatchQueryResult;

namespace OnlineService {

enum Result : int32_t { kOk = 0, kNotAvailable = 1 };

// What the player is told about a result.
const char* GetResultText(Result result);

// Advertises a hosted match (its record, the host reached at hostUrl).
Result RegisterMatch(const VX2Match& match, const char* hostUrl);
// Searches the advertised matches with clause; on kOk, results holds the
// matches found.
Result FindMatches(const MatchSearchClause& clause, std::vector<MatchQueryResult>* results);

}  // namespace OnlineService
