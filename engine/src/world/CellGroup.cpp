#include "world/CellGroup.h"

#include "world/Cell.h"
#include "world/CellGroupManager.h"
#include "world/CreatureLists.h"
#include "world/SimVolume.h"

namespace vrk {

CellGroup::CellGroup(const Symbol& name) : name_(name) {
  if (CellGroupManager* manager = CellGroupManager::Get()) manager->Register(this);
}

CellGroup::~CellGroup() {
  if (CellGroupManager* manager = CellGroupManager::Get()) manager->Unregister(this);
  for (SimVolume* volume : simVolumes_) {
    // The camera's volume goes with its group: culling starts afresh.
    if (volume == GetCurrentSimulationVolume()) ResetSimulationVolume();
    delete volume;
  }
  for (const RefPtr<Cell>& cell : cells_) CellManager::RemoveLoadedCell(cell.Get());
}

void CellGroup::AddCell(Cell* cell) {
  if (cell != nullptr) cells_.Add(RefPtr<Cell>(cell));
}

Cell* CellGroup::FindCell(const Symbol& name) const {
  for (const RefPtr<Cell>& cell : cells_)
    if (cell->GetName() == name) return cell.Get();
  return nullptr;
}

void CellGroup::AddSimVolume(SimVolume* volume) {
  if (volume != nullptr) simVolumes_.Add(volume);
}

void CellGroup::AddInstance(TerrainInstance* instance, const Symbol& recordName) {
  if (instance == nullptr) return;
  instances_.Add(RefPtr<TerrainInstance>(instance));
  auto it = byName_.find(recordName);
  if (it == byName_.end()) it = byName_.emplace(recordName, TerrainInstanceList(kCategory)).first;
  it->second.push_front(instance);
}

TerrainInstance* CellGroup::FindInstance(const Symbol& name) const {
  for (const RefPtr<TerrainInstance>& instance : instances_)
    if (instance->GetName() == name) return instance.Get();
  return nullptr;
}

const TerrainInstanceList* CellGroup::FindInstancesByName(const Symbol& name) const {
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &it->second;
}

}  // namespace vrk

namespace vrk {

void CellGroupManager::Register(CellGroup* group) { groups_[group->GetName()] = group; }

void CellGroupManager::CollectVolumes(Array<SimVolume*>& out) const {
  for (const auto& entry : groups_)
    for (SimVolume* volume : entry.second->GetSimVolumes()) out.Add(volume);
}

void CellGroupManager::Unregister(CellGroup* group) {
  const auto it = groups_.find(group->GetName());
  if (it != groups_.end() && it->second == group) groups_.erase(it);
}

}  // namespace vrk
