#include "mp/NetObjectManager.h"

#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "kit/Core/Log.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Product/KitGlue.h"
#include "kit/Session/Session.h"
#include "kit/Session/Station.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "app/ObjectListRecord.h"
#include "mp/AssaultBases.h"
#include "mp/AssaultPointNetwork.h"
#include "mp/CarriedObjectives.h"
#include "mp/Deployables.h"
#include "mp/Projectiles.h"
#include "mp/DataRates.h"
#include "mp/GameNetSession.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/MatchSettings.h"
#include "mp/NetVehicles.h"
#include "mp/Network.h"
#include "mp/PlayerEvents.h"
#include "mp/objects/GameObjectSweeps.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/DOPool.h"
#include "net/ddl/GameDDL.h"

namespace {

uint32_t s_frames = 0;
uint32_t s_endedFrames = 0;
float s_duplicaTime = 0.0f;
bool s_exists = false;
Kit::DOHandle s_localPersona;
Kit::DOHandle s_localPlayer;

// The local participant's stock of launchable DOs, filled once per session
// right after its persona and player.
struct Pools {
  ProjectilePool projectiles;
  AttackDronesPool drones;
  RiotWallPool riotWalls;
  HerfBarbPool herfBarbs;
  MinePool mines;
  bool filled = false;

  // The first master of a joined station has its serials as soon as its
  // block request is answered; a master gone meanwhile must not hold the
  // game for ever, so each serial is waited for a bounded time.
  static constexpr uint32_t kSerialWaitMs = 5000;

  void Fill(Kit::DOHandle owner) {
    projectiles.Fill(owner, kSerialWaitMs);
    drones.Fill(owner, kSerialWaitMs);
    riotWalls.Fill(owner, kSerialWaitMs);
    herfBarbs.Fill(owner, kSerialWaitMs);
    mines.Fill(owner, kSerialWaitMs);
    filled = true;
  }
  void Clear() { *this = Pools(); }
};
Pools s_pools;

// A pooled DO whose object ended is idle again (state 0, no sticky
// position); the change is sent only when there was one.
template <class DO>
void ResetToIdle(DO& object) {
  auto& state = object.ds_state;
  bool changed = state.m_state != 0;
  state.m_state = 0;
  if constexpr (requires { state.m_stickyPos; }) {
    const StickyPos before = state.m_stickyPos;
    state.m_stickyPos = StickyPos();
    changed = changed || !(before == state.m_stickyPos);
  }
  if (!changed) return;
  state.MarkChanged();
  object.RequestUpdate(&state);
}

// The end of a launched object: its DO back to idle, then its entry
// available again. A handle the pool does not hold changes nothing.
template <class DO, uint32_t N>
void GiveBack(DOPool<DO, N>& pool, Kit::DOHandle handle) {
  if (!pool.Holds(handle)) return;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  auto* object = store != nullptr ? dynamic_cast<DO*>(store->Find(handle)) : nullptr;
  if (object != nullptr && object->IsADuplicationMaster()) ResetToIdle(*object);
  pool.Return(handle);
}

LevelObjectRegistry s_level;
std::unique_ptr<AssaultPointNetwork> s_assaultNetwork;

// The running map's capture points' network; on the points' master, their
// first owners and shields.
void BuildAssaultNetwork() {
  ObjectListRecord* record = GetCurrentMapRecord();
  vrk::Region* region = record != nullptr ? record->Front() : nullptr;
  s_assaultNetwork = std::make_unique<AssaultPointNetwork>(s_level.GetBaseCreature(0), s_level.GetBaseCreature(1),
                                                           s_level.GetAssaultPointIndexes(), region);
  Kit::DORef ref(Kit::g_hAssaultPoints.GetHandle());
  DOAssaultPoints* points = ref.As<DOAssaultPoints>();
  if (points == nullptr || !points->IsADuplicationMaster()) return;
  uint8_t shields[2] = {1, 1};
  DOAssaultPoints::PointMap owners;
  if (!s_assaultNetwork->ComputeInitialState(shields, owners)) return;
  points->SetUp(shields, owners);
  vrk::GetDebugStream().Printf("NetObjectManager: %u capture points set up, shields %u and %u\n",
                               static_cast<unsigned>(owners.size()), static_cast<unsigned>(shields[0]),
                               static_cast<unsigned>(shields[1]));
}

// The (object, station) pairs already asked for: an addition waits while
// the station still connects, and is asked for once.
std::set<std::pair<uint32_t, uint32_t>> s_spread;

// Every game object this station masters goes to every station taking part
// in the session (a join brings only the well-known objects): each new
// master and each newly participating station gets its duplicas here.
void SpreadMastersToStations() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return;
  const Kit::DOHandle local = Kit::Station::GetLocalStation();
  std::vector<Kit::DOHandle> stations;
  std::vector<Kit::DOHandle> masters;
  {
    Kit::ScopedSchedulerLock hold;
    const Kit::Selection& all = store->GetAllDOs();
    for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
      Kit::DuplicatedObject* o = store->Find(h);
      if (o == nullptr) continue;
      if (auto* station = dynamic_cast<Kit::Station*>(o)) {
        if (h != local && station->GetState() == Kit::StationLink::kParticipating) stations.push_back(h);
      } else if (o->IsADuplicationMaster() && o->IsAGlobalDO() && !o->IsACoreDO() && o->HoldsSelfReference()) {
        masters.push_back(h);
      }
    }
  }
  for (Kit::DOHandle h : masters) {
    for (Kit::DOHandle station : stations) {
      if (!s_spread.emplace(h.GetValue(), station.GetValue()).second) continue;
      Kit::DORef ref(h);
      auto* object = dynamic_cast<Kit::RootDO*>(ref.GetObject());
      if (object != nullptr && !object->DuplicationSetContains(station))
        object->AddDuplicaLocation(local, station, false, local);
    }
  }
}

// Creates and publishes the local master of a well-known object; null when
// either fails.
template <class DO>
DO* PublishWellKnown(Kit::WKHandle& handle, void (*fill)(DO&) = nullptr) {
  DO* object = DO::CreateWellKnownDO(handle);
  if (object == nullptr) {
    Kit::EventLog::Log(Kit::EventLog::kWarning, "NetObjectManager: the well-known %08x could not be created",
                       handle.GetHandle().GetValue());
    return nullptr;
  }
  if (fill != nullptr) fill(*object);
  return object->Publish(0) ? object : nullptr;
}

bool PublishTeamObjects(const MatchSettings& settings) {
  Kit::WKHandle* bases[2] = {&Kit::g_hAssaultBaseTeam0, &Kit::g_hAssaultBaseTeam1};
  Kit::WKHandle* flags[2] = {&Kit::g_hFlagTeam0, &Kit::g_hFlagTeam1};
  for (int8_t team = 0; team < 2; ++team) {
    DOAssaultBase* base = Kit::_DO_DOAssaultBase::CreateWellKnownDO(*bases[team]);
    if (base == nullptr) return false;
    base->ds_team.m_type = team;
    if (!base->Publish(0)) return false;
  }
  DOAssaultPoints* points = Kit::_DO_DOAssaultPoints::CreateWellKnownDO(Kit::g_hAssaultPoints);
  if (points == nullptr) return false;
  points->ds_used.m_type = settings.gameType == kGameTAT ? 1 : 0;
  if (!points->Publish(0)) return false;
  for (int8_t team = 0; team < 2; ++team) {
    DOFlag* flag = Kit::_DO_DOFlag::CreateWellKnownDO(*flags[team]);
    if (flag == nullptr) return false;
    flag->ds_team.m_type = team;
    if (!flag->Publish(0)) return false;
  }
  return true;
}

bool PublishSession(const MatchSettings& settings) {
  DOSession* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
  if (session == nullptr) return false;
  settings.WriteSessionDesc(session->ds_desc);
  session->ds_map.m_loadNonce = 0;
  session->ds_map.m_roundState = 0;
  session->ds_map.m_roundWinnerTeam = -1;  // none (255 as a byte)
  session->ds_map.m_endTime = Kit::Time::GetTime().GetValue() + session->ds_desc.m_nTimeLimit;
  return session->Publish(0);
}

const DOSession* FindSession() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr;
}

bool IsSessionMaster() { return Kit::Session::GetRole() == 1; }

// The masters of T (and its derived classes) made for a map before nonce.
template <class T>
void CollectStale(int32_t nonce, std::vector<Kit::DOHandle>& out) {
  for (Kit::SelectionIterator<T> it(true, true); !it.EndReached(); it.Next()) {
    T* o = it.Current();
    if (o != nullptr && o->IsADuplicationMaster() && o->ds_type.m_nMapNonce < nonce) out.push_back(o->GetHandle());
  }
}

// Each door of the running map learns its door object: on the master as it
// is made, elsewhere as its duplica arrives (matched by id and map nonce).
void BindDoorHandles() {
  const int32_t nonce = NetObjectManager::GetLoadNonce();
  for (Kit::SelectionIterator<DODoor> it(true, true); !it.EndReached(); it.Next()) {
    const DODoor* door = it.Current();
    if (door == nullptr || door->ds_type.m_nMapNonce != nonce) continue;
    const LevelObjectRegistry::Door* entry = s_level.FindDoor(door->ds_type.m_nRUID);
    if (entry != nullptr && entry->handle != door->GetHandle()) s_level.SetDoorHandle(door->ds_type.m_nRUID, door->GetHandle());
  }
}

}  // namespace

// The session object's scoring asks the rules for the designer weights and
// runs the score-limit check after every scoring event.
namespace {
ddl::ScoreWeights SessionScoreWeights() { return MPGame::GetScoreWeights(); }
void SessionScoreUpkeep() { NetObjectManager::CheckScoreLimit(); }
}  // namespace

void NetObjectManager::Create() {
  if (s_exists) return;
  s_exists = true;
  DOSession::SetScoreHooks({&SessionScoreWeights, &SessionScoreUpkeep});
  s_localPersona = Kit::DOHandle();
  s_localPlayer = Kit::DOHandle();
  s_pools.Clear();
  s_spread.clear();
  s_level.Clear();
  PlayerEvents::Install();
  CarriedObjectives::Install();
  AssaultBases::Install();
  Deployables::Install();
  Projectiles::Install();
  NetVehicles::Install();
  GameNetSession::Install();
  Init();
}

void NetObjectManager::Destroy() {
  if (!s_exists) return;
  PlayerEvents::Remove();
  CarriedObjectives::Remove();
  AssaultBases::Remove();
  Deployables::Remove();
  Projectiles::Remove();
  NetVehicles::Remove();
  IGOLocalPlayer::Destroy();
  GameNetSession::Remove();
  IGameObject::RemoveAll();
  s_localPersona = Kit::DOHandle();
  s_localPlayer = Kit::DOHandle();
  s_pools.Clear();
  s_spread.clear();
  DOSession::SetScoreHooks({});
  s_level.Clear();
  s_assaultNetwork.reset();
  s_exists = false;
}

bool NetObjectManager::Exists() { return s_exists; }

void NetObjectManager::Init() { ApplyDataRateSettings(); }

bool NetObjectManager::CreateWellKnownObjects(const MatchSettings& settings) {
  if (!PublishTeamObjects(settings)) return false;
  if (PublishWellKnown<DOHunterToken>(Kit::g_hHunterToken) == nullptr) return false;
  if (PublishWellKnown<DOBomb>(Kit::g_hBomb) == nullptr) return false;
  if (!PublishSession(settings)) return false;
  // The voice channels are the voice controller's.
  // The round invite is made once per session.
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store != nullptr && store->Find(Kit::g_hRoundInvite.GetHandle()) != nullptr) return true;
  return PublishWellKnown<DORoundInvite>(Kit::g_hRoundInvite) != nullptr;
}

// A joined station asks the master for its object IDs as the join brings
// the ID generators: until the first answers come nothing can be created,
// and the caller tries again.
bool NetObjectManager::CreateLocalParticipant(const NetProfile& profile) {
  if (s_localPersona.IsNull()) {
    char name[32];
    if (profile.name != nullptr && profile.name[0] != '\0') {
      std::snprintf(name, sizeof name, "%s", profile.name);
    } else {
      std::snprintf(name, sizeof name, "Player%u", Kit::Station::GetLocalStation().GetValue() & 0x3FFFFFu);
    }
    DOPersona* persona = Kit::_DO_DOPersona::Create(0);
    if (persona == nullptr) return false;
    persona->ds_description.m_userName = Kit::String(name);
    persona->ds_description.m_clanTag.text = vrk::UTF8String(profile.clanTag != nullptr ? profile.clanTag : "");
    persona->ds_team.m_value = 0;
    persona->ds_voiceHardwareStatus.m_value = 0;
    if (!persona->Publish(0)) return false;
    s_localPersona = persona->GetHandle();
  }
  if (s_localPlayer.IsNull()) {
    DOPlayer* player = Kit::_DO_DOPlayer::Create(0);
    if (player == nullptr) return false;
    player->ds_persona.m_hPersona = s_localPersona;
    if (!player->Publish(0)) return false;
    s_localPlayer = player->GetHandle();
  }
  if (!s_pools.filled) s_pools.Fill(s_localPersona);
  IGOLocalPlayer::Create(s_localPlayer);
  return true;
}

bool NetObjectManager::HasLocalParticipant() { return !s_localPlayer.IsNull(); }

Kit::DOHandle NetObjectManager::TakePooled(PoolKind kind) {
  switch (kind) {
    case kPoolProjectile: return s_pools.projectiles.TakeNext();
    case kPoolDrones: return s_pools.drones.TakeNext();
    case kPoolRiotWall: return s_pools.riotWalls.TakeNext();
    case kPoolHerfBarb: return s_pools.herfBarbs.TakeNext();
    case kPoolMine: return s_pools.mines.TakeNext();
  }
  return Kit::DOHandle();
}

void NetObjectManager::ReturnPooled(PoolKind kind, Kit::DOHandle handle) {
  switch (kind) {
    case kPoolProjectile: GiveBack(s_pools.projectiles, handle); break;
    case kPoolDrones: GiveBack(s_pools.drones, handle); break;
    case kPoolRiotWall: GiveBack(s_pools.riotWalls, handle); break;
    case kPoolHerfBarb: GiveBack(s_pools.herfBarbs, handle); break;
    case kPoolMine: GiveBack(s_pools.mines, handle); break;
  }
}

Kit::DOHandle NetObjectManager::GetLocalPersona() { return s_localPersona; }
Kit::DOHandle NetObjectManager::GetLocalPlayer() { return s_localPlayer; }

void NetObjectManager::UpdateDataSets() {
  NetKitGlue::Service(0);
  sweeps::UpdateAllMasterDataSets();
}

void NetObjectManager::Update() {
  ++s_frames;
  UpdateDataSets();
  SpreadMastersToStations();
  sweeps::RefreshAllDuplicaDataSets();
}

void NetObjectManager::RefreshDuplicas(float dt) {
  s_duplicaTime += dt;
  PurgeStaleObjects();
  BindDoorHandles();
  PlayerEvents::Update();
  sweeps::CreateAllDuplicaGameObjects();
  NetVehicles::CreateGameObjects();
  sweeps::UpdateAllGameObjects(dt);
  if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->Update(dt);
}

void NetObjectManager::EndOfFrame() { ++s_endedFrames; }
void NetObjectManager::ReleaseAfterMap() { sweeps::ReleaseAfterMap(); }

Kit::DOHandle NetObjectManager::GetCreatureHandle(const vrk::Creature* creature) {
  return sweeps::FindHandleOfAvatar(creature);
}

vrk::Creature* NetObjectManager::GetPlayerCreature(Kit::DOHandle handle) {
  return sweeps::FindAvatarByHandle<IGOPlayer>(handle);
}

vrk::Creature* NetObjectManager::GetVehicleCreature(Kit::DOHandle handle) {
  return sweeps::FindAvatarByHandle<IGOVehicle>(handle);
}

LevelObjectRegistry& NetObjectManager::Level() {
  s_level.SetGameType(GetGameType());
  return s_level;
}

int32_t NetObjectManager::GetLoadNonce() {
  const DOSession* session = FindSession();
  return session != nullptr ? session->ds_map.m_loadNonce : -1;  // no map of any round
}

uint32_t NetObjectManager::GetGameType() {
  const DOSession* session = FindSession();
  return session != nullptr ? static_cast<uint8_t>(session->ds_desc.m_gameType) : 0;
}

void NetObjectManager::RegisterDoor(uint16_t id, vrk::Creature* creature, uint32_t team) {
  Level().RegisterDoor(id, creature, team);
  if (!s_exists || !IsSessionMaster()) return;
  DODoor* door = Kit::_DO_DODoor::Create(0);
  if (door == nullptr) {
    Kit::EventLog::Log(Kit::EventLog::kWarning, "NetObjectManager: no object for door %u", static_cast<unsigned>(id));
    return;
  }
  door->ds_type.m_nMapNonce = GetLoadNonce();
  door->ds_type.m_nRUID = id;
  door->ds_type.m_nTeam = static_cast<int8_t>(team);
  if (door->Publish(0)) s_level.SetDoorHandle(id, door->GetHandle());
}

void NetObjectManager::UnregisterDoor(uint16_t id) { s_level.UnregisterDoor(id); }

Kit::DOHandle NetObjectManager::SetBaseCreature(int32_t team, vrk::Creature* creature) {
  if (!Level().SetBaseCreature(team, creature)) return Kit::DOHandle();
  Kit::WKHandle& handle = team == 1 ? Kit::g_hAssaultBaseTeam1 : Kit::g_hAssaultBaseTeam0;
  Kit::DORef ref(handle.GetHandle());
  if (DOAssaultBase* base = ref.As<DOAssaultBase>(); base != nullptr && base->IsADuplicationMaster()) base->Activate();
  return handle.GetHandle();
}

bool NetObjectManager::ClearBaseCreature(int32_t team, vrk::Creature* creature) {
  return Level().ClearBaseCreature(team, creature);
}
void NetObjectManager::RegisterVehicleGenerator(uint16_t id, vrk::Creature* generator) {
  Level().RegisterVehicleGenerator(id, generator);
  if (s_exists) NetVehicles::CreateVehicleObjects(id, generator);
}

void NetObjectManager::UnregisterVehicleGenerator(uint16_t id) { s_level.UnregisterVehicleGenerator(id); }

bool NetObjectManager::RegisterAssaultPoint(uint16_t id, vrk::Creature* point) {
  return Level().RegisterAssaultPoint(id, point);
}

void NetObjectManager::UnregisterAssaultPoint(uint16_t id) { Level().UnregisterAssaultPoint(id); }

const AssaultPointNetwork* NetObjectManager::GetAssaultNetwork() { return s_assaultNetwork.get(); }

uint16_t NetObjectManager::GetRandomBombSpawn() {
  const LevelObjectRegistry& level = Level();
  return level.GetBombSpawnCount() == 0 ? 0 : level.GetRandomBombSpawn(vrk::GetRandom().Next());
}

Kit::DOHandle NetObjectManager::GetHunterTokenCarrier() {
  if (GetGameType() != kGameHNT) return Kit::DOHandle();
  Kit::DORef ref(Kit::g_hHunterToken.GetHandle());
  const DOHunterToken* token = ref.As<DOHunterToken>();
  return token != nullptr ? token->ds_state.m_hCarrier : Kit::DOHandle();
}

Kit::DOHandle NetObjectManager::GetHunterTokenCarrierPersona() {
  const Kit::DOHandle carrier = GetHunterTokenCarrier();
  if (carrier.IsNull()) return Kit::DOHandle();
  Kit::DORef ref(carrier);
  const DOPlayer* player = ref.As<DOPlayer>();
  return player != nullptr ? player->ds_persona.m_hPersona : Kit::DOHandle();
}

bool NetObjectManager::IsHunterTokenCarrier(Kit::DOHandle player) {
  return !player.IsNull() && GetHunterTokenCarrier() == player;
}

bool NetObjectManager::IsLocalPlayerHunterTokenCarrier() { return IsHunterTokenCarrier(s_localPlayer); }

// The doors learn their objects here, and the local player starts its
// round.
void NetObjectManager::OnMapLoaded() {
  Level();
  if (GetGameType() == kGameTAT) BuildAssaultNetwork();
  BindDoorHandles();
  if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->OnMapLoaded();
}

void NetObjectManager::OnMapUnloading() {
  if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->OnMapUnloading();
  sweeps::ReleaseAfterMap();
  PurgeStaleObjects();
}

// Seats before their vehicles, vehicles before doors.
void NetObjectManager::PurgeStaleObjects() {
  if (!s_exists) return;
  const int32_t nonce = GetLoadNonce();
  std::vector<Kit::DOHandle> stale;
  CollectStale<DOVehicleSeat>(nonce, stale);
  CollectStale<DOVehicle>(nonce, stale);
  CollectStale<DODoor>(nonce, stale);
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  for (Kit::DOHandle h : stale) {
    Kit::DuplicatedObject* o = store != nullptr ? store->Find(h) : nullptr;
    if (o != nullptr) o->Delete();
  }
}

int32_t NetObjectManager::GetPersonaTeam(Kit::DOHandle persona) {
  Kit::DORef ref(persona);
  const DOPersona* p = ref.As<DOPersona>();
  return p != nullptr ? static_cast<int8_t>(p->ds_team.m_value) : -1;
}

int32_t NetObjectManager::GetPlayerTeam(Kit::DOHandle player) {
  Kit::DORef ref(player);
  const DOPlayer* p = ref.As<DOPlayer>();
  return p != nullptr ? GetPersonaTeam(p->ds_persona.m_hPersona) : -1;
}

int32_t NetObjectManager::GetLocalTeam() { return GetPersonaTeam(s_localPersona); }

int32_t NetObjectManager::GetTeamGroupId() {
  constexpr int32_t kEveryPlayer = 18;
  constexpr int32_t kTeam0Avatars = 19;
  constexpr int32_t kTeam1Avatars = 20;
  const int32_t team = GetLocalTeam();
  if (GetGameType() == 0 || (team != 0 && team != 1)) return kEveryPlayer;
  return team == 0 ? kTeam1Avatars : kTeam0Avatars;
}

uint32_t NetObjectManager::GetFrameCount() { return s_frames; }
float NetObjectManager::GetDuplicaTime() { return s_duplicaTime; }
