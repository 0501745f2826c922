#include "game/core/WeaponRecord.h"

#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kReader = "gunammolist_net";

}  // namespace

WeaponRecordView::WeaponRecordView(const uint8_t* bytes, uint32_t size, vrk::TuneData* list)
    : bytes_(bytes), size_(bytes != nullptr ? size : 0), list_(list) {}

int32_t WeaponRecordView::I(uint32_t offset) const {
  if (bytes_ == nullptr || offset > size_ || size_ - offset < 4) return 0;
  return static_cast<int32_t>(console::wire::GetU32(bytes_ + offset));
}

float WeaponRecordView::F(uint32_t offset) const {
  if (bytes_ == nullptr || offset > size_ || size_ - offset < 4) return 0.0f;
  return console::wire::GetF32(bytes_ + offset);
}

const char* WeaponRecordView::Name(uint32_t offset) const {
  const uint32_t word = static_cast<uint32_t>(I(offset));
  if (word == 0) return nullptr;
  return vrk::CheckedText(console::Ptr32<const char>::FromRaw(word), vrk::RecordExtent(list_), kReader);
}

WeaponRecordView WeaponRecordView::Sub(uint32_t offset, uint32_t entrySize, int32_t count) const {
  const uint32_t word = static_cast<uint32_t>(I(offset));
  if (word == 0 || count < 1) return WeaponRecordView();
  const uint64_t bytes = uint64_t{entrySize} * static_cast<uint32_t>(count);
  if (bytes > UINT32_MAX || !vrk::RecordExtent(list_).Holds(word, bytes)) {
    vrk::ReportError("%s: the sub-record at offset %u (0x%08x, %llu bytes) lies outside the list\n", kReader,
                     offset, word, static_cast<unsigned long long>(bytes));
    return WeaponRecordView();
  }
  if (word % 4 != 0) {
    vrk::ReportError("%s: the sub-record at offset %u (0x%08x) is not aligned to 4 bytes\n", kReader, offset, word);
    return WeaponRecordView();
  }
  return WeaponRecordView(console::FromAddr<const uint8_t>(word), static_cast<uint32_t>(bytes), list_);
}

WeaponRecordView WeaponRecord::ZoomLevels() const {
  return Sub(WeaponRecordOffset::kZoomLevels, WeaponSubRecordSize::kZoomLevel, I(WeaponRecordOffset::kZoomLevelCount));
}

WeaponTable WeaponTable::Read(vrk::TuneData* record) {
  WeaponTable table;
  if (record == nullptr || record->GetData() == nullptr) return table;
  if (record->GetSize() < 8) {
    vrk::ReportError("%s: its record of %u bytes holds no table\n", kReader, record->GetSize());
    return table;
  }
  const uint32_t at = console::wire::GetU32(record->GetData());
  const int32_t count = static_cast<int32_t>(console::wire::GetU32(record->GetData() + 4));
  if (at == 0 || count <= 0) return table;
  const uint64_t bytes = uint64_t{WeaponRecord::kSize} * static_cast<uint32_t>(count);
  if (bytes > UINT32_MAX || !vrk::RecordExtent(record).Holds(at, bytes)) {
    vrk::ReportError("%s: %d weapon records at 0x%08x lie outside the list\n", kReader, count, at);
    return table;
  }
  if (at % 4 != 0) {
    vrk::ReportError("%s: %d weapon records at 0x%08x are not aligned to 4 bytes\n", kReader, count, at);
    return table;
  }
  table.record_ = record;
  table.records_ = console::FromAddr<const uint8_t>(at);
  table.count_ = count;
  return table;
}

WeaponRecord WeaponTable::Get(int32_t index) const {
  if (index < 0 || index >= count_) return WeaponRecord();
  return WeaponRecord(records_ + static_cast<size_t>(index) * WeaponRecord::kSize, record_.Get());
}

WeaponRecord WeaponTable::Find(int32_t id) const {
  if (id == 0) return WeaponRecord();
  for (int32_t i = 0; i < count_; ++i) {
    WeaponRecord r = Get(i);
    if (r.Id() == id) return r;
  }
  return WeaponRecord();
}

WeaponRecord WeaponTable::FindByAmmoType(int32_t type) const {
  for (int32_t i = 0; i < count_; ++i) {
    WeaponRecord r = Get(i);
    if (r.AmmoType() == type) return r;
  }
  return WeaponRecord();
}

}  // namespace game
