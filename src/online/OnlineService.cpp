#include "online/OnlineService.h"

namespace OnlineService {

const char* GetResultText(Result result) {
  return result == kOk ? "done" : "the online service is not available";
}

Result RegisterMatch(const char*, const char*) { return kNotAvailable; }
Result FindMatch(const char*) { return kNotAvailable; }

}  // namespace OnlineService
