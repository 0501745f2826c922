#include "kit/Core/SystemError.h"

#include <mutex>

namespace Kit {
namespace {

// Each thread's record, whoever created the thread (console threads and host
// helpers alike).
struct ErrorRecord {
  uint32_t lastError = 0;
  uint32_t sendStatus = 0;
};
thread_local ErrorRecord t_record;

const char* const kFacility0Texts[] = {
    nullptr,
    nullptr,
    nullptr,
    "Index out of bound",                                       // 0x03
    "Duplicated key within the collection",                     // 0x04
    nullptr,
    "The item was not found",                                   // 0x06
    "An access beyond the end of the collection has occured",   // 0x07
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Timeout occured",                                          // 0x0C
    nullptr,
    "Invalid operation",                                        // 0x0E
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Invalid parameter",                                        // 0x16
    nullptr,
    nullptr,
    nullptr,
    "Invalid wait",                                             // 0x1A
    "Access denied",                                            // 0x1B
};

struct Facility {
  uint32_t number;
  const char* const* texts;
  uint32_t count;
};
constexpr uint32_t kMaxFacilities = 16;

struct Registry {
  std::mutex lock;
  Facility entries[kMaxFacilities] = {{0, kFacility0Texts, sizeof(kFacility0Texts) / sizeof(kFacility0Texts[0])}};
  uint32_t count = 1;

  Facility* Find(uint32_t number) {
    for (uint32_t i = 0; i < count; ++i) {
      if (entries[i].number == number) return &entries[i];
    }
    return nullptr;
  }
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void SystemError::SignalError(uint32_t code, const char*, int) { t_record.lastError = code; }
uint32_t SystemError::GetLastError() { return t_record.lastError; }
void SystemError::ClearLastError() { t_record.lastError = 0; }
void SystemError::SetLastSendStatus(uint32_t status) { t_record.sendStatus = status; }
uint32_t SystemError::GetLastSendStatus() { return t_record.sendStatus; }

bool SystemError::RegisterFacility(uint32_t facility, const char* const* texts, uint32_t count) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (Facility* f = r.Find(facility)) {
    *f = {facility, texts, count};
    return true;
  }
  if (r.count == kMaxFacilities) return false;
  r.entries[r.count++] = {facility, texts, count};
  return true;
}

bool SystemError::UnregisterFacility(uint32_t facility) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  Facility* f = r.Find(facility);
  if (!f) return false;
  *f = r.entries[--r.count];
  return true;
}

const char* SystemError::GetErrorText(uint32_t code) {
  if ((code & 0x20000000u) == 0) return nullptr;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  const Facility* f = r.Find((code >> 16) & 0xFFFu);
  const uint32_t entry = code & 0xFFFFu;
  if (!f || entry >= f->count) return nullptr;
  return f->texts[entry];
}

}  // namespace Kit
