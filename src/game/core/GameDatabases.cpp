#include "game/core/GameDatabases.h"

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "console/core/Address.h"

namespace {

// Factor columns of the damage types 1-10: ElectroMagnetic (7) has none.
constexpr int kColumnOfType[10] = {0, 1, 2, 3, 4, 6, -1, 7, 5, 8};

// A cap far above any armour table, so that a wild count is refused before
// anything is reserved.
constexpr int32_t kMaxEntries = 4096;

}  // namespace

ArmorDatabase::ArmorDatabase() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kTuneName)) : nullptr;
  if (record != nullptr) ReadEntries(*record, entries_);
}

bool ArmorDatabase::ReadEntries(const vrk::TuneData& record, vrk::Array<Entry>& out) {
  out.Clear();
  const uint8_t* block = record.GetData();
  const uint32_t size = record.GetSize();
  if (block == nullptr || size < 8) {
    vrk::ReportError("armour database: its record of %u bytes has no header\n", size);
    return false;
  }
  const uint32_t at = console::wire::GetU32(block);
  const int32_t count = static_cast<int32_t>(console::wire::GetU32(block + 4));
  if (count == 0) return true;
  const uint32_t base = record.GetDataAddress();
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(Entry);
  if (count < 0 || count > kMaxEntries || at < base || at % 4 != 0 || at - base > size || bytes > size - (at - base)) {
    vrk::ReportError("armour database: %d entries at 0x%08x do not lie in its record\n", count, at);
    return false;
  }
  if (!out.Resize(count)) return false;
  const uint8_t* p = block + (at - base);
  for (int32_t i = 0; i < count; ++i) {
    for (int f = 0; f < kFactorCount; ++f) out[i].factors[f] = console::wire::GetF32(p + (i * kFactorCount + f) * 4);
  }
  return true;
}

float ArmorDatabase::GetDamageMultiplier(int32_t armourClass, int32_t damageType) const {
  if (damageType < 1 || damageType > 10 || armourClass < 0 || armourClass >= entries_.GetCount()) return 1.0f;
  const int column = kColumnOfType[damageType - 1];
  return column < 0 ? 1.0f : entries_[armourClass].factors[column];
}
