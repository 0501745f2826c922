#include "world/regions/LevelRecordChecks.h"

#include <cstring>

namespace vrk {

namespace {

// Bytes from address to the end of the block [base, base + size), or 0 when
// the block does not hold address.
uint32_t RoomInBlock(uint32_t base, uint32_t size, uint32_t address) {
  if (base == 0 || address < base) return 0;
  const uint64_t offset = uint64_t{address} - base;
  return offset < size ? static_cast<uint32_t>(size - offset) : 0;
}

}  // namespace

uint32_t RecordExtent::RoomFrom(uint32_t address) const {
  const TuneData* record = record_.Get();
  if (record == nullptr) return 0;
  if (const uint32_t room = RoomInBlock(record->GetDataAddress(), record->GetSize(), address)) return room;
  for (int i = 0; i < record->GetLinkCount(); ++i) {
    const TuneData* link = record->GetLink(i);
    if (link == nullptr) continue;
    if (const uint32_t room = RoomInBlock(link->GetDataAddress(), link->GetSize(), address)) return room;
  }
  return 0;
}

bool RecordExtent::Holds(uint32_t address, uint64_t bytes) const {
  if (!IsKnown()) {
    return bytes <= UINT32_MAX && console::CheckedAddr<const void>(address, static_cast<uint32_t>(bytes)) != nullptr;
  }
  return bytes <= RoomFrom(address);
}

const char* CheckedText(const console::Ptr32<const char>& at, const RecordExtent& extent, const char* reader) {
  if (at.raw() == 0) return nullptr;
  if (!extent.IsKnown()) {
    const char* text = console::CheckedAddr<const char>(at.raw());
    if (text == nullptr) ReportError("%s: a name at 0x%08x lies outside memory\n", reader, at.raw());
    return text;
  }
  const uint32_t room = extent.RoomFrom(at.raw());
  const char* text = console::FromAddr<const char>(at.raw());
  if (room == 0) {
    ReportError("%s: a name at 0x%08x lies outside its data\n", reader, at.raw());
    return nullptr;
  }
  if (std::memchr(text, 0, room) == nullptr) {
    ReportError("%s: a name at 0x%08x runs past the end of its data\n", reader, at.raw());
    return nullptr;
  }
  return text;
}

}  // namespace vrk
