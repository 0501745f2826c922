#include "mp/NetMapStateManager.h"

#include <new>

#include "app/ObjectListRecord.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "mp/MPGameData.h"
#include "net/ddl/GameDDL.h"
#include "mp/NetObjectManager.h"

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
  if (s_instance) s_instance->hasPlayerState_ = true;
}

void NetMapStateManager::DestroyPlayerState() {
  if (!s_instance) return;
  UnloadMap();
  s_instance->hasPlayerState_ = false;
}

void NetMapStateManager::LoadMap(const vrk::Symbol& name) {
  if (!s_instance) return;
  UnloadMap();
  s_instance->map_ = name;
}

bool NetMapStateManager::LoadListedMap(const MPMapList* list, uint32_t mapId, uint32_t gameType) {
  const vrk::Symbol level = list != nullptr ? list->GetLevelName(mapId, gameType) : vrk::Symbol();
  if (level.IsEmpty()) {
    vrk::ReportError("NetMapStateManager: map %x is not in the map list: not loaded\n", mapId);
    return false;
  }
  LoadMap(level);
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
  // A map list names its maps in a "maplist" record; each is loaded and
  // unloaded in turn, and none stays loaded afterwards.
  LoadMap(name);
  UnloadMap();
}

void NetMapStateManager::UnloadMap() {
  if (!s_instance) return;
  NetObjectManager::ReleaseAfterMap();
  s_instance->map_ = vrk::Symbol();
  s_instance->mapTime_ = 0.0f;
  s_instance->leaving_ = false;
}

int32_t NetMapStateManager::Update(float dt) {
  if (!s_instance || s_instance->map_.IsEmpty()) return kNoMap;
  if (s_instance->leaving_) return kFinished;
  s_instance->mapTime_ += dt;
  // Outside a session the map's own transitions (a respawn) run here.
  if (ObjectListRecord* map = GetCurrentMapRecord()) map->Update(dt);
  return kRunning;
}

bool NetMapStateManager::RequestLeave() {
  if (!s_instance || s_instance->map_.IsEmpty()) return false;
  s_instance->leaving_ = true;
  return true;
}

void NetMapStateManager::OnFrame(float) {}
