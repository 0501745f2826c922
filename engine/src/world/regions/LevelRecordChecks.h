// Records that behaviours read from level data hold 32-bit pointers to
// tables and names. A table or name that does not lie where the record may
// reach is refused with a report naming the reader, instead of being read.
//
// Where a record may reach is its extent: a record loaded as tune data (a
// placement's properties, a class's data record) reaches the bytes of its
// own data block and of the blocks it links to, and nothing past them. A
// record made by code has no known extent; what it points to need only lie
// in EE memory.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "platform/TuneData.h"

namespace vrk {

class RecordExtent {
 public:
  // No known extent (a record made by code).
  RecordExtent() = default;
  // The extent of a tune record's block and of the blocks it links to; no
  // known extent for null.
  explicit RecordExtent(TuneData* record) : record_(record) {}

  bool IsKnown() const { return record_.Get() != nullptr; }
  TuneData* GetRecord() const { return record_.Get(); }

  // Whether the bytes [address, address + bytes) lie in one block of the
  // extent (without a known extent: in EE memory, clear of stack guards).
  bool Holds(uint32_t address, uint64_t bytes) const;
  // How many bytes from address up to the end of the block of the extent
  // that holds it; 0 when none does. Without a known extent: 0.
  uint32_t RoomFrom(uint32_t address) const;

 private:
  RefPtr<TuneData> record_;
};

// The record of type T at p, or null (reported) when the extent is known
// and the record does not fit in it. A record without a known extent is
// taken as given.
template <class T>
const T* CheckedRecord(const void* p, const RecordExtent& extent, const char* reader) {
  if (p == nullptr || !extent.IsKnown()) return static_cast<const T*>(p);
  if (extent.Holds(console::ToAddr(p), sizeof(T))) return static_cast<const T*>(p);
  ReportError("%s: its record of %u bytes runs past the end of its data\n", reader, static_cast<unsigned>(sizeof(T)));
  return nullptr;
}

// The count records at `at`, or null (reported) when they do not all lie in
// the extent or do not start on their type's alignment; null without a
// report for no table or a count that is not positive.
template <class T>
const T* CheckedRecords(const console::Ptr32<const T>& at, int32_t count, const RecordExtent& extent,
                        const char* reader, const char* what) {
  if (at.raw() == 0 || count <= 0) return nullptr;
  if (at.raw() % alignof(T) != 0) {
    ReportError("%s: %d %s at 0x%08x are not aligned to %zu bytes\n", reader, count, what, at.raw(), alignof(T));
    return nullptr;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
  if (bytes <= UINT32_MAX && extent.Holds(at.raw(), bytes)) return console::FromAddr<const T>(at.raw());
  ReportError("%s: %d %s at 0x%08x lie outside %s\n", reader, count, what, at.raw(),
              extent.IsKnown() ? "its data" : "memory");
  return nullptr;
}

// The same for a record without a known extent: the table must lie in EE
// memory.
template <class T>
const T* CheckedRecords(const console::Ptr32<const T>& at, int32_t count, const char* reader, const char* what) {
  return CheckedRecords(at, count, RecordExtent(), reader, what);
}

// The text at `at`, or null (reported when set but outside the extent, or,
// with a known extent, not ended within it).
const char* CheckedText(const console::Ptr32<const char>& at, const RecordExtent& extent, const char* reader);

// The same for a record without a known extent: the text must begin in EE
// memory.
inline const char* CheckedText(const console::Ptr32<const char>& at, const char* reader) {
  return CheckedText(at, RecordExtent(), reader);
}

// Whether an optional table may be read: no entries, or all count records
// in the extent; a negative count is reported.
template <class T>
bool ListFits(const console::Ptr32<const T>& at, int32_t count, const RecordExtent& extent, const char* reader,
              const char* what) {
  if (count < 0) {
    ReportError("%s: %s count %d is negative\n", reader, what, count);
    return false;
  }
  return count == 0 || CheckedRecords(at, count, extent, reader, what) != nullptr;
}

// Whether an optional name may be read: unset, or a text ended in the extent.
inline bool NameFits(const console::Ptr32<const char>& name, const RecordExtent& extent, const char* reader) {
  return name.raw() == 0 || CheckedText(name, extent, reader) != nullptr;
}

}  // namespace vrk
