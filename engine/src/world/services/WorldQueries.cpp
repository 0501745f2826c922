#include "world/services/WorldQueries.h"

#include "foundation/String.h"
#include "world/cells/CellGroupManager.h"
#include "world/regions/Region.h"

namespace vrk {

namespace {

// Calls visit for the region's resolved cell groups, or for every group of
// the manager when region is null.
template <class Visit>
void ForEachCellGroup(Region* region, Visit visit) {
  if (region != nullptr) {
    for (const Region::CellGroupEntry& entry : region->GetCellGroups())
      if (entry.group) visit(*entry.group);
    return;
  }
  if (CellGroupManager* manager = CellGroupManager::Get()) {
    for (const auto& [name, group] : manager->GetGroups()) visit(*group);
  }
}

}  // namespace

TerrainInstance* FindRegionTerrainInstance(const String& name, Region* region) {
  if (region == nullptr) return nullptr;
  TerrainInstanceList objects{kMemStlList};
  region->CollectCellGroupObjects(objects);
  for (TerrainInstance* instance : objects)
    if (String(instance->GetName()).Compare(name.CStr()) == 0) return instance;
  return nullptr;
}

TerrainInstance* FindTerrainInstance(const Symbol& name) {
  CellGroupManager* manager = CellGroupManager::Get();
  if (manager == nullptr) return nullptr;
  for (const auto& [groupName, group] : manager->GetGroups())
    if (TerrainInstance* instance = group->FindInstance(name)) return instance;
  return nullptr;
}

void CollectTerrainInstancesByName(const Symbol& name, TerrainInstanceList& out, Region* region) {
  out.clear();
  ForEachCellGroup(region, [&](const CellGroup& group) {
    if (const TerrainInstanceList* held = group.FindInstancesByName(name))
      out.insert(out.end(), held->begin(), held->end());
  });
}

void CollectTerrainInstancesByKind(uint8_t kind, TerrainInstanceList& out, Region* region) {
  out.clear();
  ForEachCellGroup(region, [&](const CellGroup& group) {
    for (const RefPtr<TerrainInstance>& instance : group.GetInstances())
      if (instance->GetKind() == kind) out.push_back(instance.Get());
  });
}

}  // namespace vrk
