// The game's tables that live from start-up to shutdown: armour, damage,
// maps and creature names (the surface database is game/objects/GameSurfaces.h).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "game/core/MapManager.h"

namespace vrk {
class Collideable;
class TuneData;
}

// The armour classes' damage factors, from the tune record
// "armordatabase_mp": {pointer to the entries, int32 count}, each entry nine
// floats in the order Bash, Pierce, Frag, Impact, Hazard, GasHazard, Laser,
// Magic, kicker; an armour class is an entry's index.
class ArmorDatabase : public vrk::Singleton<ArmorDatabase> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr const char* kTuneName = "armordatabase_mp";
  static constexpr int kFactorCount = 9;
  struct Entry {
    float factors[kFactorCount];
  };
  static_assert(sizeof(Entry) == 36);

  // Reads the loaded record of kTuneName (no record: no entries).
  ArmorDatabase();
  // Copies the entries of a record; false, with a report and no entries,
  // when the header, the pointer or the count does not fit the record.
  static bool ReadEntries(const vrk::TuneData& record, vrk::Array<Entry>& out);
  // The factor of the type for the armour class: 1.0 for ElectroMagnetic,
  // types outside 1-10 and a class without an entry.
  float GetDamageMultiplier(int32_t armourClass, int32_t damageType) const;
  static float GetDamageMultiplier(const ArmorDatabase* database, int32_t armourClass, int32_t damageType) {
    return database != nullptr ? database->GetDamageMultiplier(armourClass, damageType) : 1.0f;
  }
  int GetEntryCount() const { return entries_.GetCount(); }

 private:
  vrk::Array<Entry> entries_{kCategory};
};

class DamageTable : public vrk::Singleton<DamageTable> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};
inline void CreateDamageTable() { DamageTable::Create(); }
inline void DestroyDamageTable() { DamageTable::Destroy(); }

class CreatureNameMap : public vrk::Singleton<CreatureNameMap> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCreature;
};

// The game's one-byte stub object, kept in a global.
class GameStubObject : public vrk::Singleton<GameStubObject> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  uint8_t value = 0;
};
inline void CreateGameStubObject() { GameStubObject::Create(); }
inline void DestroyGameStubObject() { GameStubObject::Destroy(); }
