// The game's tables that live from start-up to shutdown: armour
// (game/core/ArmorDatabase.h), damage, maps and creature names (the surface
// database is game/objects/GameSurfaces.h).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "game/core/ArmorDatabase.h"
#include "game/core/MapManager.h"

namespace vrk {
class Collideable;
class TuneData;
}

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
