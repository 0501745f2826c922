#include "mp/LevelObjectHooks.h"

#include "game/objects/TeamGame.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "mp/MPGame.h"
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
  hooks.teamGroupId = &NetObjectManager::GetTeamGroupId;
  return hooks;
}();

}  // namespace

void InstallLevelObjectHooks() { game::SetTeamGame(&kLevelObjects); }
