// Kit errors: every thread keeps its own last error code. A code with bit 29
// set has a text: entry (code & 0xFFFF) of the table registered for its
// facility ((code >> 16) & 0xFFF). Facility 0 is the kit's own.
#pragma once
#include <cstdint>

namespace Kit {

// Codes of facility 0 used across the kit.
inline constexpr uint32_t kErrIndexOutOfBound = 0xE0000003u;
inline constexpr uint32_t kErrDuplicatedKey = 0xE0000004u;
inline constexpr uint32_t kErrItemNotFound = 0xE0000006u;
inline constexpr uint32_t kErrBeyondEnd = 0xE0000007u;
inline constexpr uint32_t kErrTimeout = 0xE000000Cu;
inline constexpr uint32_t kErrInvalidOperation = 0xE000000Eu;
inline constexpr uint32_t kErrValueOutOfRange = 0xE0000012u;
inline constexpr uint32_t kErrInvalidParameter = 0xE0000016u;
// A read past the end of a message (or a malformed string, refused alike).
inline constexpr uint32_t kErrMessageOverrun = 0xE0000019u;
inline constexpr uint32_t kErrInvalidWait = 0xE000001Au;
inline constexpr uint32_t kErrAccessDenied = 0xE000001Bu;

// Result codes of facility 1 (no text; they travel in results).
// A string read into a fixed buffer that was cut to fit.
inline constexpr uint32_t kResultStringTruncated = 0x8001000Fu;

class SystemError {
 public:
  // Records code as the calling thread's last error; file and line are tags.
  static void SignalError(uint32_t code, const char* file = nullptr, int line = 0);
  static uint32_t GetLastError();
  static void ClearLastError();

  // The per-thread record's send status (the station's direct send stores
  // kSendStatusFailed there after a failed send).
  static constexpr uint32_t kSendStatusFailed = 32;
  static void SetLastSendStatus(uint32_t status);
  static uint32_t GetLastSendStatus();

  // Text tables by facility: texts[i] is the text of entry i (null: none).
  static bool RegisterFacility(uint32_t facility, const char* const* texts, uint32_t count);
  static bool UnregisterFacility(uint32_t facility);
  // The text of a code, or null when it has none.
  static const char* GetErrorText(uint32_t code);
};

}  // namespace Kit
