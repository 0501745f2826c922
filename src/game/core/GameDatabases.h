// The game's tables that live from start-up to shutdown: surfaces, armour,
// damage, maps and creature names.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class GameSurfaceDatabase : public vrk::Singleton<GameSurfaceDatabase> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};

class ArmorDatabase : public vrk::Singleton<ArmorDatabase> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};

class DamageTable : public vrk::Singleton<DamageTable> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};
inline void CreateDamageTable() { DamageTable::Create(); }
inline void DestroyDamageTable() { DamageTable::Destroy(); }

class MapManager : public vrk::Singleton<MapManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemLevelMap;
};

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
