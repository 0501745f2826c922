#include "mp/LevelObjectRegistry.h"

#include <algorithm>
#include <iterator>

#include "mp/MatchSettings.h"
#include "world/creatures/Creature.h"

namespace {

vrk::WeakRef RefTo(vrk::Creature* creature) { return creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef(); }
vrk::Creature* Held(const vrk::WeakRef& ref) { return ref.Get<vrk::Creature>(); }
bool ValidTeam(int32_t team) { return team == 0 || team == 1; }

}  // namespace

bool LevelObjectRegistry::Uses(std::initializer_list<uint32_t> types) const {
  return std::find(types.begin(), types.end(), gameType_) != types.end();
}

bool LevelObjectRegistry::SetFlagHome(int32_t team, vrk::Creature* creature) {
  if (!Uses({kGameCTF, kGameSTF}) || !ValidTeam(team)) return false;
  flagHomes_[team] = RefTo(creature);
  return true;
}

bool LevelObjectRegistry::ClearFlagHome(int32_t team, vrk::Creature* creature) {
  if (!Uses({kGameCTF, kGameSTF}) || !ValidTeam(team) || Held(flagHomes_[team]) != creature) return false;
  flagHomes_[team].Reset();
  return true;
}

vrk::Creature* LevelObjectRegistry::GetFlagHome(int32_t team) const {
  return ValidTeam(team) ? Held(flagHomes_[team]) : nullptr;
}

bool LevelObjectRegistry::SetHunterBase(vrk::Creature* creature) {
  if (!Uses({kGameHNT})) return false;
  hunterBase_ = RefTo(creature);
  return true;
}

bool LevelObjectRegistry::ClearHunterBase(vrk::Creature* creature) {
  if (!Uses({kGameHNT}) || Held(hunterBase_) != creature) return false;
  hunterBase_.Reset();
  return true;
}

vrk::Creature* LevelObjectRegistry::GetHunterBase() const { return Held(hunterBase_); }

bool LevelObjectRegistry::SetBaseCreature(int32_t team, vrk::Creature* creature) {
  if (!Uses({kGameAT, kGameTAT}) || !ValidTeam(team)) return false;
  baseCreatures_[team] = RefTo(creature);
  return true;
}

bool LevelObjectRegistry::ClearBaseCreature(int32_t team, vrk::Creature* creature) {
  if (!Uses({kGameAT, kGameTAT}) || !ValidTeam(team) || Held(baseCreatures_[team]) != creature) return false;
  baseCreatures_[team].Reset();
  return true;
}

vrk::Creature* LevelObjectRegistry::GetBaseCreature(int32_t team) const {
  return ValidTeam(team) ? Held(baseCreatures_[team]) : nullptr;
}

bool LevelObjectRegistry::RegisterAssaultPoint(uint16_t id, vrk::Creature* creature) {
  if (!Uses({kGameTAT})) return false;
  assaultPoints_.emplace(id, RefTo(creature));
  return true;
}

vrk::Creature* LevelObjectRegistry::GetAssaultPoint(uint16_t id) const {
  auto it = assaultPoints_.find(id);
  return it != assaultPoints_.end() ? Held(it->second) : nullptr;
}

std::map<vrk::Creature*, uint16_t> LevelObjectRegistry::GetAssaultPointIndexes() const {
  std::map<vrk::Creature*, uint16_t> out;
  for (const auto& [id, ref] : assaultPoints_) {
    if (vrk::Creature* creature = Held(ref)) out.emplace(creature, id);
  }
  return out;
}

bool LevelObjectRegistry::UnregisterAssaultPoint(uint16_t id) {
  if (!Uses({kGameTAT})) return false;
  assaultPoints_.erase(id);
  return true;
}

void LevelObjectRegistry::RegisterDoor(uint16_t id, vrk::Creature* creature, uint32_t value) {
  Door& door = doors_[id];
  door.creature = RefTo(creature);
  door.value = value;
}

void LevelObjectRegistry::UnregisterDoor(uint16_t id) { doors_.erase(id); }

void LevelObjectRegistry::SetDoorHandle(uint16_t id, Kit::DOHandle handle) {
  if (auto it = doors_.find(id); it != doors_.end()) it->second.handle = handle;
}

const LevelObjectRegistry::Door* LevelObjectRegistry::FindDoor(uint16_t id) const {
  auto it = doors_.find(id);
  return it != doors_.end() ? &it->second : nullptr;
}

vrk::Creature* LevelObjectRegistry::GetDoorCreature(uint16_t id) const {
  const Door* door = FindDoor(id);
  return door != nullptr ? Held(door->creature) : nullptr;
}

Kit::DOHandle LevelObjectRegistry::GetDoorHandle(uint16_t id) const {
  const Door* door = FindDoor(id);
  return door != nullptr ? door->handle : Kit::DOHandle();
}

bool LevelObjectRegistry::RegisterBombSpawn(uint16_t id, vrk::Creature* creature) {
  if (!Uses({kGameDEM, kGameHOT})) return false;
  bombSpawns_.emplace(id, RefTo(creature));
  return true;
}

bool LevelObjectRegistry::UnregisterBombSpawn(uint16_t id) {
  if (!Uses({kGameDEM, kGameHOT})) return false;
  bombSpawns_.erase(id);
  return true;
}

vrk::Creature* LevelObjectRegistry::GetBombSpawn(uint16_t id) const {
  auto it = bombSpawns_.find(id);
  return it != bombSpawns_.end() ? Held(it->second) : nullptr;
}

uint16_t LevelObjectRegistry::GetRandomBombSpawn(uint32_t random) const {
  if (bombSpawns_.empty()) return 0;
  auto it = bombSpawns_.begin();
  std::advance(it, random % static_cast<uint32_t>(bombSpawns_.size()));
  return it->first;
}

bool LevelObjectRegistry::RegisterBombTarget(uint16_t id, vrk::Creature* creature, int32_t team) {
  if (!Uses({kGameDEM, kGameHOT})) return false;
  bombTargets_.emplace(id, BombTarget{RefTo(creature), team});
  return true;
}

bool LevelObjectRegistry::UnregisterBombTarget(uint16_t id) {
  if (!Uses({kGameDEM, kGameHOT})) return false;
  bombTargets_.erase(id);
  return true;
}

const LevelObjectRegistry::BombTarget* LevelObjectRegistry::GetBombTarget(uint16_t id) const {
  auto it = bombTargets_.find(id);
  return it != bombTargets_.end() ? &it->second : nullptr;
}

uint16_t LevelObjectRegistry::FindBombTargetId(const vrk::Creature* creature) const {
  if (creature == nullptr) return 0;
  for (const auto& [id, target] : bombTargets_) {
    if (Held(target.creature) == creature) return id;
  }
  return 0;
}

void LevelObjectRegistry::RegisterVehicleGenerator(uint16_t id, vrk::Creature* creature) {
  vehicleGenerators_.emplace(id, RefTo(creature));
}

void LevelObjectRegistry::UnregisterVehicleGenerator(uint16_t id) { vehicleGenerators_.erase(id); }

vrk::Creature* LevelObjectRegistry::GetVehicleGenerator(uint16_t id) const {
  auto it = vehicleGenerators_.find(id);
  return it != vehicleGenerators_.end() ? Held(it->second) : nullptr;
}

void LevelObjectRegistry::Clear() {
  const uint32_t gameType = gameType_;
  *this = LevelObjectRegistry();
  gameType_ = gameType;
}
