// Records that behaviours read from level data hold 32-bit pointers to
// tables and names. A table or name that does not lie in EE memory is
// refused with a report naming the reader, instead of being read.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"

namespace vrk {

// The count records at `at`, or null (reported) when they do not all lie in
// EE memory or do not start on their type's alignment; null without a
// report for no table or a count that is not positive.
template <class T>
const T* CheckedRecords(const console::Ptr32<const T>& at, int32_t count, const char* reader, const char* what) {
  if (at.raw() == 0 || count <= 0) return nullptr;
  if (at.raw() % alignof(T) != 0) {
    ReportError("%s: %d %s at 0x%08x are not aligned to %zu bytes\n", reader, count, what, at.raw(), alignof(T));
    return nullptr;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
  const T* items =
      bytes <= UINT32_MAX ? console::CheckedAddr<const T>(at.raw(), static_cast<uint32_t>(bytes)) : nullptr;
  if (items == nullptr) ReportError("%s: %d %s at 0x%08x lie outside memory\n", reader, count, what, at.raw());
  return items;
}

// The text at `at`, or null (reported when set but outside EE memory).
inline const char* CheckedText(const console::Ptr32<const char>& at, const char* reader) {
  if (at.raw() == 0) return nullptr;
  const char* text = console::CheckedAddr<const char>(at.raw());
  if (text == nullptr) ReportError("%s: a name at 0x%08x lies outside memory\n", reader, at.raw());
  return text;
}

}  // namespace vrk
