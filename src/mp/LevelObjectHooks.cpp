#include "mp/LevelObjectHooks.h"

#include "game/objects/TeamGame.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "mp/AssaultBases.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/MatchSettings.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "net/ddl/GameDDL.h"

namespace {

bool Networked() { return Network::Get() != nullptr && Network::Get()->InSession() && NetObjectManager::Exists(); }

uint16_t DoorId(vrk::Creature* door) { return NetMapStateManager::GetCreatureRUID(door); }

// A door without an id (born at run time) is no shared door.
void RegisterDoor(uint16_t id, vrk::Creature* door, int32_t team) {
  if (id != 0 && Networked()) NetObjectManager::RegisterDoor(id, door, static_cast<uint32_t>(team));
}

void UnregisterDoor(uint16_t id) {
  if (Networked()) NetObjectManager::UnregisterDoor(id);
}

template <class T>
const T* FindDO(Kit::DOHandle handle) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr && !handle.IsNull() ? dynamic_cast<const T*>(store->Find(handle)) : nullptr;
}

// The door object's state; a door of the local team lets its team through.
bool DoorState(uint16_t id, bool& open, bool& passable) {
  if (!Networked()) return false;
  const DODoor* door = FindDO<DODoor>(NetObjectManager::Level().GetDoorHandle(id));
  if (door == nullptr) return false;
  const DOPersona* persona = FindDO<DOPersona>(NetObjectManager::GetLocalPersona());
  open = door->ds_state.m_bOpen;
  passable = persona != nullptr ? door->IsOpenFor(persona->ds_team.m_value) : open;
  return true;
}

// The local player reached a door that bars its team.
void RequestDoorOpen(uint16_t id) {
  if (!Networked()) return;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::DOHandle handle = NetObjectManager::Level().GetDoorHandle(id);
  auto* door = store != nullptr && !handle.IsNull() ? dynamic_cast<DODoor*>(store->Find(handle)) : nullptr;
  const DOPersona* persona = FindDO<DOPersona>(NetObjectManager::GetLocalPersona());
  if (door != nullptr && persona != nullptr) door->RequestOpen(persona->ds_team.m_value);
}

bool RegisterTeamBase(int32_t team, vrk::Creature* base) {
  return Networked() && NetObjectManager::Level().SetFlagHome(team, base);
}

void UnregisterTeamBase(int32_t team, vrk::Creature* base) {
  if (Networked()) NetObjectManager::Level().ClearFlagHome(team, base);
}

// The local participant's team in the team game types; none otherwise.
int32_t LocalTeam() {
  if (!Networked() || !ddl::IsTeamGame(static_cast<int32_t>(NetObjectManager::GetGameType()))) return -1;
  return MPGame::GetLocalTeam();
}

// The local player stands in its own base: the other team's flag, when
// the player carries it, is brought home.
void AttemptCapture(int32_t flagTeam) {
  if (!Networked() || (flagTeam != 0 && flagTeam != 1)) return;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::DOHandle handle = (flagTeam == 0 ? Kit::g_hFlagTeam0 : Kit::g_hFlagTeam1).GetHandle();
  auto* flag = store != nullptr ? dynamic_cast<DOFlag*>(store->Find(handle)) : nullptr;
  if (flag != nullptr)
    flag->AttemptCapture(NetObjectManager::GetLocalPlayer(), static_cast<int8_t>(MPGame::GetLocalTeam()));
}

bool RegisterBombSpawn(uint16_t id, vrk::Creature* spawn) {
  return Networked() && NetObjectManager::Level().RegisterBombSpawn(id, spawn);
}

void UnregisterBombSpawn(uint16_t id) {
  if (Networked()) NetObjectManager::Level().UnregisterBombSpawn(id);
}

bool RegisterBombTarget(uint16_t id, vrk::Creature* target, int32_t team) {
  return Networked() && NetObjectManager::Level().RegisterBombTarget(id, target, team);
}

void UnregisterBombTarget(uint16_t id) {
  if (Networked()) NetObjectManager::Level().UnregisterBombTarget(id);
}

DOBomb* TheBomb() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<DOBomb*>(store->Find(Kit::g_hBomb.GetHandle())) : nullptr;
}

int8_t LocalTeamByte() { return static_cast<int8_t>(MPGame::GetLocalTeam()); }

// The bomb is planted at this target and the local team may defuse it: the
// match data's time ("hot" has its own).
float BombDisarmSeconds(uint16_t id) {
  if (!Networked()) return 0.0f;
  const DOBomb* bomb = TheBomb();
  if (bomb == nullptr || bomb->ds_state.m_nTargetRUID != id ||
      !bomb->CanDisarm(NetObjectManager::GetLocalPlayer(), LocalTeamByte()))
    return 0.0f;
  const MPGameData* data = MPGame::GetGameData();
  if (data == nullptr) return 0.0f;
  return NetObjectManager::GetGameType() == kGameHOT ? data->bombDisarmSecondsHot : data->bombDisarmSeconds;
}

void AttemptBombDisarm(uint16_t id) {
  if (!Networked()) return;
  DOBomb* bomb = TheBomb();
  if (bomb != nullptr && bomb->ds_state.m_state == DOBomb::kPlanted && bomb->ds_state.m_nTargetRUID == id)
    bomb->AttemptDisarm(NetObjectManager::GetLocalPlayer(), LocalTeamByte());
}

int32_t BombStateAt(uint16_t id) {
  if (!Networked()) return -1;
  const DOBomb* bomb = TheBomb();
  if (bomb == nullptr || bomb->ds_state.m_nTargetRUID != id) return -1;
  const uint8_t state = bomb->ds_state.m_state;
  return state == DOBomb::kPlanted || state == DOBomb::kExploded ? state : -1;
}

int32_t BombState(int32_t& team) {
  team = -1;
  if (!Networked()) return -1;
  const DOBomb* bomb = TheBomb();
  if (bomb == nullptr) return -1;
  team = bomb->ds_state.m_nCarrierTeam;
  return bomb->ds_state.m_state;
}

bool MayPlantAt(uint16_t id) {
  const DOBomb* bomb = Networked() ? TheBomb() : nullptr;
  return bomb != nullptr && bomb->CanDeploy(NetObjectManager::GetLocalPlayer(), LocalTeamByte(), id);
}

// The session's clan of team 0 or 1; any other team, or a team while no
// session object is here, stands for itself.
int32_t TeamClan(int32_t team) {
  if ((team != 0 && team != 1) || FindDO<DOSession>(Kit::g_hSession.GetHandle()) == nullptr) return team;
  return MPGame::GetTeamClan(team);
}

vrk::Vector4 ToVector(const MPColour& c) { return vrk::Vector4(c.r, c.g, c.b, c.a); }

// The tint table of the match's record: entry clan + 1 (-1 the neutral).
vrk::Vector4 ClanColour(int32_t clan) { return ToVector(MPGame::GetClanTint(clan)); }

vrk::Vector4 TeamColour(int32_t team) { return ClanColour(TeamClan(team)); }

const game::TeamGame kLevelObjects = [] {
  game::TeamGame hooks;
  hooks.networked = &Networked;
  hooks.doorId = &DoorId;
  hooks.registerDoor = &RegisterDoor;
  hooks.unregisterDoor = &UnregisterDoor;
  hooks.doorState = &DoorState;
  hooks.requestDoorOpen = &RequestDoorOpen;
  hooks.registerTeamBase = &RegisterTeamBase;
  hooks.unregisterTeamBase = &UnregisterTeamBase;
  hooks.localTeam = &LocalTeam;
  hooks.teamClan = &TeamClan;
  hooks.teamColour = &TeamColour;
  hooks.clanColour = &ClanColour;
  hooks.attemptCapture = &AttemptCapture;
  hooks.registerBombSpawn = &RegisterBombSpawn;
  hooks.unregisterBombSpawn = &UnregisterBombSpawn;
  hooks.registerBombTarget = &RegisterBombTarget;
  hooks.unregisterBombTarget = &UnregisterBombTarget;
  hooks.disarmSeconds = &BombDisarmSeconds;
  hooks.attemptDisarm = &AttemptBombDisarm;
  hooks.bombStateAt = &BombStateAt;
  hooks.bombState = &BombState;
  hooks.mayPlantAt = &MayPlantAt;
  hooks.teamGroupId = &NetObjectManager::GetTeamGroupId;
  hooks.registerAssaultBase = &AssaultBases::Register;
  hooks.unregisterAssaultBase = &AssaultBases::Unregister;
  hooks.assaultBaseHealth = &AssaultBases::HealthPct;
  hooks.assaultBaseMastered = &AssaultBases::Mastered;
  hooks.setAssaultBaseHealth = &AssaultBases::SetHealthPct;
  hooks.assaultBaseHit = &AssaultBases::Hit;
  hooks.registerAssaultPoint = &AssaultBases::RegisterPoint;
  hooks.unregisterAssaultPoint = &AssaultBases::UnregisterPoint;
  hooks.assaultPointState = &AssaultBases::PointState;
  hooks.mayCaptureAssaultPoint = &AssaultBases::MayCapture;
  hooks.attemptAssaultPointCapture = &AssaultBases::AttemptCapture;
  hooks.assaultBaseShield = &AssaultBases::Shield;
  return hooks;
}();

}  // namespace

void InstallLevelObjectHooks() { game::SetTeamGame(&kLevelObjects); }
