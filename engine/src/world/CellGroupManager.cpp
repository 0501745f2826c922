#include "world/CellGroupManager.h"

#include "world/CellGroup.h"
#include "world/CellGroupFile.h"

namespace vrk {

CellGroupManager::CellGroupManager(bool streamCells) : ::ResourceType("cellgrup"), streamCells_(streamCells) {}

CellGroupManager::~CellGroupManager() {
  groups_.clear();
  soundGroups_.Clear();
}

LoadRequest* CellGroupManager::BeginLoad(ResourceInput& input, const Symbol& name) {
  if (RefObject* loaded = Find(name)) return new (kMemVrkSys) LoadedResource(loaded);
  return CellGroupChunkReader::Create(input, name);
}

RefObject* CellGroupManager::Find(const Symbol& name) {
  const auto it = groups_.find(name);
  return it != groups_.end() ? it->second : nullptr;
}

void CellGroupManager::Register(CellGroup* group) {
  CellGroup*& held = groups_[group->GetName()];
  if (held != nullptr && held != group) DropSoundGroup(held);
  held = group;
  if (group->GetSoundVolumes().GetCount() == 0) return;
  for (CellGroup* g : soundGroups_)
    if (g == group) return;
  soundGroups_.Add(group);
}

void CellGroupManager::CollectVolumes(Array<SimVolume*>& out) const {
  for (const auto& entry : groups_)
    for (SimVolume* volume : entry.second->GetSimVolumes()) out.Add(volume);
}

void CellGroupManager::Unregister(CellGroup* group) {
  const auto it = groups_.find(group->GetName());
  if (it != groups_.end() && it->second == group) groups_.erase(it);
  DropSoundGroup(group);
}

void CellGroupManager::DropSoundGroup(CellGroup* group) {
  for (int i = 0; i < soundGroups_.GetCount(); ++i) {
    if (soundGroups_[i] != group) continue;
    soundGroups_.Erase(soundGroups_.begin() + i);
    return;
  }
}

}  // namespace vrk
