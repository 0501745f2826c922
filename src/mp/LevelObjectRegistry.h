// The level objects of the running map that the networked game knows by
// their level id (the 16-bit id every station gives the same placed
// object): flag homes, the hunter base, team bases, assault points, doors,
// bomb spawn points, demolition targets and vehicle generators. Their
// behaviours register them as the map's creatures come up and unregister
// them as they go; a registration that the match's game type does not use
// is refused (false) and changes nothing. Creatures are held weakly: a
// creature that dies reads as null.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>

#include "foundation/WeakRef.h"
#include "kit/ObjDup/DOHandle.h"

namespace vrk {
class Creature;
}

class LevelObjectRegistry {
 public:
  struct Door {
    vrk::WeakRef creature;
    uint32_t value = 0;
    Kit::DOHandle handle;  // its door object once known here
  };
  struct BombTarget {
    vrk::WeakRef creature;
    int32_t team = 0;
  };

  // The match's game type decides which registrations apply.
  void SetGameType(uint32_t gameType) { gameType_ = gameType; }
  uint32_t GetGameType() const { return gameType_; }

  // Flag homes of teams 0 and 1 ("ctf", "stf"); clearing only the creature
  // held.
  bool SetFlagHome(int32_t team, vrk::Creature* creature);
  bool ClearFlagHome(int32_t team, vrk::Creature* creature);
  vrk::Creature* GetFlagHome(int32_t team) const;
  // The hunter base ("hnt").
  bool SetHunterBase(vrk::Creature* creature);
  bool ClearHunterBase(vrk::Creature* creature);
  vrk::Creature* GetHunterBase() const;
  // Team bases ("at", "tat").
  bool SetBaseCreature(int32_t team, vrk::Creature* creature);
  bool ClearBaseCreature(int32_t team, vrk::Creature* creature);
  vrk::Creature* GetBaseCreature(int32_t team) const;
  // Assault points ("tat") by their index: the first creature of an id
  // stays.
  bool RegisterAssaultPoint(uint16_t id, vrk::Creature* creature);
  bool UnregisterAssaultPoint(uint16_t id);
  vrk::Creature* GetAssaultPoint(uint16_t id) const;
  // The live points: creature -> index.
  std::map<vrk::Creature*, uint16_t> GetAssaultPointIndexes() const;

  // Doors (every game type): a second registration replaces the creature.
  void RegisterDoor(uint16_t id, vrk::Creature* creature, uint32_t value);
  void UnregisterDoor(uint16_t id);
  void SetDoorHandle(uint16_t id, Kit::DOHandle handle);
  vrk::Creature* GetDoorCreature(uint16_t id) const;
  Kit::DOHandle GetDoorHandle(uint16_t id) const;
  const Door* FindDoor(uint16_t id) const;
  const std::map<uint16_t, Door>& GetDoors() const { return doors_; }

  // Bomb spawn points and demolition targets ("dem", "hot"): the first
  // entry of an id stays.
  bool RegisterBombSpawn(uint16_t id, vrk::Creature* creature);
  bool UnregisterBombSpawn(uint16_t id);
  vrk::Creature* GetBombSpawn(uint16_t id) const;
  // 0 without spawn points; else the id of the k-th spawn point in id
  // order, k = random mod count.
  uint16_t GetRandomBombSpawn(uint32_t random) const;
  size_t GetBombSpawnCount() const { return bombSpawns_.size(); }
  bool RegisterBombTarget(uint16_t id, vrk::Creature* creature, int32_t team);
  bool UnregisterBombTarget(uint16_t id);
  const BombTarget* GetBombTarget(uint16_t id) const;
  // The id of the first target holding creature; 0 when none.
  uint16_t FindBombTargetId(const vrk::Creature* creature) const;

  // Vehicle generators (every game type): the first creature of an id stays.
  void RegisterVehicleGenerator(uint16_t id, vrk::Creature* creature);
  void UnregisterVehicleGenerator(uint16_t id);
  vrk::Creature* GetVehicleGenerator(uint16_t id) const;

  // Everything goes (the session ends).
  void Clear();

 private:
  bool Uses(std::initializer_list<uint32_t> types) const;

  uint32_t gameType_ = 0;
  vrk::WeakRef flagHomes_[2];
  vrk::WeakRef hunterBase_;
  vrk::WeakRef baseCreatures_[2];
  std::map<uint16_t, vrk::WeakRef> assaultPoints_;
  std::map<uint16_t, Door> doors_;
  std::map<uint16_t, vrk::WeakRef> bombSpawns_;
  std::map<uint16_t, BombTarget> bombTargets_;
  std::map<uint16_t, vrk::WeakRef> vehicleGenerators_;
};
