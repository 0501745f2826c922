// The armour classes' damage multipliers, from the tune record
// "armordatabase_mp": its data block is 24 entries of 29 words (116 bytes),
// 2784 bytes in all. An entry's first nine words are float multipliers in
// the order Bash, Pierce, Frag, Impact, Hazard, GasHazard, Laser, Magic,
// kicker; the other twenty words are not read. An armour class (0-23) finds
// its entry through a fixed permutation, not by position.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"

namespace vrk {
class TuneData;
}

class ArmorDatabase : public vrk::Singleton<ArmorDatabase> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr const char* kTuneName = "armordatabase_mp";
  static constexpr int32_t kEntryCount = 24;
  static constexpr uint32_t kEntryBytes = 116;
  static constexpr uint32_t kBlockBytes = kEntryCount * kEntryBytes;
  static_assert(kBlockBytes == 2784);

  // Holds the loaded record of kTuneName (none: every multiplier is 1.0).
  ArmorDatabase();
  ~ArmorDatabase();
  // The record's block when it holds all 24 entries; null for a record
  // without data, and null with a report for one too short to hold them.
  static const uint8_t* CheckedBlock(const vrk::TuneData* record);

  // The entry position of an armour class, -1 for a class outside 0-23.
  static int32_t EntryPosition(int32_t armourClass);
  // The entry of an armour class (its first byte), or null.
  const uint8_t* GetEntry(int32_t armourClass) const;
  // The entry's multiplier of the damage type; 1.0 for ElectroMagnetic (7),
  // types outside 1-10 and a class without an entry.
  float GetDamageMultiplier(int32_t armourClass, int32_t damageType) const;
  static float GetDamageMultiplier(const ArmorDatabase* database, int32_t armourClass, int32_t damageType) {
    return database != nullptr ? database->GetDamageMultiplier(armourClass, damageType) : 1.0f;
  }
  bool HasData() const { return data_ != nullptr; }

 private:
  vrk::RefPtr<vrk::TuneData> record_;
  const uint8_t* data_ = nullptr;
};
