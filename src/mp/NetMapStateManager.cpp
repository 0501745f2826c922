#include "mp/NetMapStateManager.h"

#include <new>

#include "app/MapList.h"
#include "app/ObjectListRecord.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "mp/MPGameData.h"
#include "net/ddl/GameDDL.h"
#include "render/device/RenderDevice.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "mp/MPGame.h"
#include "mp/NetObjectManager.h"
#include "mp/LocalPlayer.h"
#include "mp/Network.h"
#include "mp/PlayerSpawn.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"
#include "world/creatures/StateStream.h"

NetMapStateManager* NetMapStateManager::s_instance = nullptr;

void NetMapStateManager::Create() {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(NetMapStateManager), kCategory);
  if (p) s_instance = ::new (p) NetMapStateManager();
}

void NetMapStateManager::Destroy() {
  if (!s_instance) return;
  s_instance->~NetMapStateManager();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
}

void NetMapStateManager::CreatePlayerState() {
  if (!s_instance) return;
  s_instance->hasPlayerState_ = true;
  if (s_instance->playerState_ == nullptr) {
    s_instance->playerState_ = new PlayerState();
    s_instance->playerState_->Init();
  }
}

void NetMapStateManager::DestroyPlayerState() {
  if (!s_instance) return;
  UnloadMap();
  s_instance->hasPlayerState_ = false;
  if (PlayerState* state = s_instance->playerState_) {
    s_instance->playerState_ = nullptr;
    state->Release();
    delete state;
  }
}

void NetMapStateManager::LoadMap(const vrk::Symbol& name) {
  if (!s_instance) return;
  UnloadMap();
  s_instance->map_ = name;
  s_instance->state_ = kLoaded;
}

bool NetMapStateManager::LoadListedMap(const MPMapList* list, uint32_t mapId, uint32_t gameType) {
  const vrk::Symbol level = list != nullptr ? list->GetLevelName(mapId, gameType) : vrk::Symbol();
  if (level.IsEmpty()) {
    vrk::ReportError("NetMapStateManager: map %x is not in the map list: not loaded\n", mapId);
    return false;
  }
  LoadLevel(level);
  return s_instance != nullptr;
}

bool NetMapStateManager::LoadCycleMap(const MPMapList* list, const DDSessionDesc& desc, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= desc.m_mapCycle.Size()) {
    vrk::ReportError("NetMapStateManager: map %d of a cycle of %u: not loaded\n", static_cast<int>(index),
                     static_cast<unsigned>(desc.m_mapCycle.Size()));
    return false;
  }
  return LoadListedMap(list, static_cast<uint32_t>(desc.m_mapCycle[index]), static_cast<uint8_t>(desc.m_gameType));
}

void NetMapStateManager::CycleMapList(const vrk::Symbol& name) {
  // A map list names its maps in a "maplist" resource; each is loaded and
  // unloaded in turn, and none stays loaded afterwards.
  if (!s_instance) return;
  const vrk::RefPtr<MapListEntry> list = FindMapList(MapList::Get(), name);
  if (list.Get() == nullptr) {
    vrk::ReportError("NetMapStateManager: no map list \"%s\": nothing loaded\n", name.GetText());
    return;
  }
  for (const vrk::Symbol& map : list->GetMaps()) {
    vrk::GetDebugStream().Printf("NetMapStateManager: map list %s: map %s\n", name.GetText(), map.GetText());
    UnloadMap();
    auto* record = new ObjectListRecord(map);
    SetCurrentMapRecord(record);
    record->Load(vrk::StateReader::Empty());
    LoadMap(map);
    UnloadMap();
    if (GetCurrentMapRecord() == record) SetCurrentMapRecord(nullptr);
    delete record;  // unloads its regions
  }
}

namespace {

bool InSession() { return Network::Get() != nullptr && Network::Get()->InSession() && NetObjectManager::Exists(); }

const DOSession* MatchSession() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr;
}

}  // namespace

void NetMapStateManager::LoadLevel(const vrk::Symbol& level) {
  if (!s_instance) return;
  UnloadMap();
  s_instance->state_ = kLoading;
  if (InSession()) {
    ObjectListRecord* record = new ObjectListRecord(level);
    s_instance->record_ = record;
    SetCurrentMapRecord(record);
    record->Load(vrk::StateReader::Empty());
    RemovePlacedPlayers(*record);
  }
  s_instance->map_ = level;
  if (InSession()) NetObjectManager::OnMapLoaded();
  s_instance->state_ = kLoaded;
}

void NetMapStateManager::FollowSession() {
  NetMapStateManager& self = *s_instance;
  const DOSession* session = MatchSession();
  if (self.state_ == kUnloadRequested || session == nullptr) return;
  const int32_t counter = session->ds_map.m_loadNonce;
  if (counter <= self.loadedCounter_ || counter == self.refusedCounter_) return;
  // The local player's round may hold the map a while.
  if (const IGOLocalPlayer* local = IGOLocalPlayer::Get(); local != nullptr && !local->CanChangeMap()) return;
  const DDSessionDesc& desc = session->ds_desc;
  const size_t cycle = desc.m_mapCycle.Size();
  const int32_t index = cycle == 0 ? counter : static_cast<int32_t>(static_cast<uint32_t>(counter) % cycle);
  // A map the list lacks keeps the running one; it is said once per counter.
  if (!LoadCycleMap(MPGame::GetMapList(), desc, index)) {
    self.refusedCounter_ = counter;
    return;
  }
  self.loadedCounter_ = counter;
  vrk::GetDebugStream().Printf("NetMapStateManager: map %d of the session: \"%s\"\n", static_cast<int>(counter),
                               self.map_.GetText());
}

uint16_t NetMapStateManager::GetCreatureRUID(const vrk::Creature* creature) {
  if (creature == nullptr || creature->GetPlacementRegion() == nullptr) return 0;
  const vrk::Symbol& name = creature->GetName();
  if (name.IsEmpty() || creature->GetPlacementRegion()->FindEntityClass(name).IsEmpty()) return 0;
  // The name folded into 16 bits; never 0, which means none.
  uint32_t id = 0;
  for (const char* c = name.GetText(); *c != '\0'; ++c) id = (id * 131 + static_cast<uint8_t>(*c)) % 65521u;
  return static_cast<uint16_t>(id != 0 ? id : 1);
}

void NetMapStateManager::UnloadMap() {
  if (!s_instance) return;
  s_instance->state_ = kUnloading;
  // The map's objects and creatures go first, and frames on screen and in
  // the queue still point their chains at them: blank frames take their
  // place before anything goes.
  if (PS2RenderDevice* device = GetRenderDevice(); device && s_instance->record_ != nullptr && !device->InFrame())
    device->PresentBlankFrames();
  if (InSession()) NetObjectManager::OnMapUnloading();
  else NetObjectManager::ReleaseAfterMap();
  if (PlayerState* state = s_instance->playerState_) state->Despawn();
  if (ObjectListRecord* record = s_instance->record_) {
    s_instance->record_ = nullptr;
    if (GetCurrentMapRecord() == record) SetCurrentMapRecord(nullptr);
    delete record;  // unloads its regions
  }
  s_instance->loadedCounter_ = -1;
  s_instance->map_ = vrk::Symbol();
  s_instance->mapTime_ = 0.0f;
  s_instance->state_ = kNone;
}

int32_t NetMapStateManager::Update(float dt) {
  if (!s_instance) return kNoMap;
  // Leaving: once the screen has faded out the map goes.
  if (s_instance->state_ == kUnloadRequested) {
    ObjectListRecord* map = GetCurrentMapRecord();
    if (map != nullptr && map->GetState() == ObjectListRecord::kTransition && map->Update(dt) == 1) return kRunning;
    UnloadMap();
    return kFinished;
  }
  if (InSession()) FollowSession();
  // The session that brought its map is gone: the map ends.
  else if (s_instance->record_ != nullptr) return kFinished;
  if (s_instance->map_.IsEmpty()) return kNoMap;
  s_instance->mapTime_ += dt;
  // The map's own transitions (a respawn) run here.
  if (ObjectListRecord* map = GetCurrentMapRecord()) map->Update(dt);
  return kRunning;
}

bool NetMapStateManager::RequestLeave() {
  if (!s_instance || s_instance->state_ != kLoaded || s_instance->map_.IsEmpty()) return false;
  // A map without its record has no fade to wait for: it goes at the next
  // update.
  ObjectListRecord* map = GetCurrentMapRecord();
  if (map != nullptr && !map->RequestTransition(ObjectListRecord::kLeave)) return false;
  s_instance->state_ = kUnloadRequested;
  return true;
}

void NetMapStateManager::OnFrame(float) {}
