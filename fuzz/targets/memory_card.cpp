// Memory-card listings: the input is the entry count the card reported (the
// first byte, signed) and the listing table the card filled (the rest, up
// to 16 entries of 64 bytes); the names are read as a listing reads them,
// and each listed entry's creation and modification stamps are converted to
// local dates.
#include <algorithm>
#include <cstring>

#include "foundation/Array.h"
#include "foundation/String.h"
#include "fuzz/FuzzTarget.h"
#include "platform/FileDevice.h"
#include "platform/File.h"
#include "platform/MemoryCardDevice.h"
#include "platform/MemoryCardFile.h"

VX_FUZZ_TARGET(memory_card) {
  if (size == 0) return;
  const auto count = static_cast<int32_t>(static_cast<int8_t>(data[0]));
  uint8_t table[MemoryCardDevice::kListEntries * MemoryCardDevice::kEntryBytes] = {};
  std::memcpy(table, data + 1, std::min(size - 1, sizeof table));
  {
    vrk::Array<vrk::String> names(kFileCategory);
    MemoryCardDevice::ReadListingEntries(table, count, names);
  }
  const int32_t entries = std::clamp(count, 0, MemoryCardDevice::kListEntries);
  for (int32_t i = 0; i < entries; ++i) {
    FileDate date;
    MemoryCardFileDevice::ConvertCardTime(table + i * MemoryCardDevice::kEntryBytes, date);
    MemoryCardFileDevice::ConvertCardTime(table + i * MemoryCardDevice::kEntryBytes + 8, date);
  }
}
