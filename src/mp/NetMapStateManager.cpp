#include "mp/NetMapStateManager.h"

#include <new>

#include "app/ObjectListRecord.h"
#include "foundation/Alloc.h"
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
