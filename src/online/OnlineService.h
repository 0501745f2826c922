// The online back end as the front end reaches it: registering a hosted
// match and finding matches to join. No back end is reachable yet: every
// call answers "not available" and changes nothing, and the callers tell
// the player so.
#pragma once
#include <cstdint>

namespace OnlineService {

enum Result : int32_t { kOk = 0, kNotAvailable = 1 };

// What the player is told about a result.
const char* GetResultText(Result result);

// Advertises a hosted session (by name, reached at the host's URL).
Result RegisterMatch(const char* sessionName, const char* hostUrl);
// Looks for the advertised session of that name.
Result FindMatch(const char* sessionName);

}  // namespace OnlineService
