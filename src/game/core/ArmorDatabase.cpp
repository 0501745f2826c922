#include "game/core/ArmorDatabase.h"

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"

namespace {

// Entry positions of the armour classes 0-14; classes 15-23 sit at their
// own position.
constexpr int32_t kPositionOfClass[15] = {6, 10, 1, 0, 2, 3, 4, 5, 7, 8, 9, 11, 12, 14, 13};

// The multiplier word of each damage type 1-10: ElectroMagnetic (7) has none.
constexpr int kWordOfType[10] = {0, 1, 2, 3, 4, 6, -1, 7, 5, 8};

}  // namespace

ArmorDatabase::ArmorDatabase() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  record_ = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kTuneName)) : nullptr;
  data_ = CheckedBlock(record_.Get());
}

ArmorDatabase::~ArmorDatabase() = default;

const uint8_t* ArmorDatabase::CheckedBlock(const vrk::TuneData* record) {
  if (record == nullptr || record->GetData() == nullptr) return nullptr;
  if (record->GetSize() < kBlockBytes) {
    vrk::ReportError("armour database: its record holds %u bytes, not the %u of %d entries\n", record->GetSize(),
                     kBlockBytes, kEntryCount);
    return nullptr;
  }
  return record->GetData();
}

int32_t ArmorDatabase::EntryPosition(int32_t armourClass) {
  if (armourClass < 0 || armourClass >= kEntryCount) return -1;
  return armourClass < 15 ? kPositionOfClass[armourClass] : armourClass;
}

const uint8_t* ArmorDatabase::GetEntry(int32_t armourClass) const {
  const int32_t position = EntryPosition(armourClass);
  if (data_ == nullptr || position < 0) return nullptr;
  return data_ + static_cast<uint32_t>(position) * kEntryBytes;
}

float ArmorDatabase::GetDamageMultiplier(int32_t armourClass, int32_t damageType) const {
  if (damageType < 1 || damageType > 10) return 1.0f;
  const int word = kWordOfType[damageType - 1];
  const uint8_t* entry = GetEntry(armourClass);
  if (word < 0 || entry == nullptr) return 1.0f;
  return console::wire::GetF32(entry + 4 * word);
}
