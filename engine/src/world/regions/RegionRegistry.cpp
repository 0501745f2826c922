#include "world/regions/RegionRegistry.h"

#include "foundation/Containers.h"
#include "foundation/GarbageCollector.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"
#include "world/creatures/StateStream.h"

namespace vrk {
namespace {

using RegionMap = Map<Symbol, RefPtr<Region>, SymbolIndexLess>;

RegionMap*& RegionMapSlot() {
  static RegionMap* map = nullptr;
  return map;
}

RegionMap& Regions() {
  RegionMap*& map = RegionMapSlot();
  if (map == nullptr) map = new RegionMap(kMemRegion);
  return *map;
}

bool InCurrentScene(const Region* region) { return region->GetScene() == Scene::Get(); }

}  // namespace

String NormaliseRegionName(const String& name) {
  String text(name);
  text.ReplaceChar('\\', '/');
  ToLower(text);
  return text;
}

Symbol NormaliseRegionName(const Symbol& name) { return Symbol(NormaliseRegionName(String(name))); }

void InitRegionStatics() { Regions(); }

void InitRegions() {}

void ShutdownRegions() {
  // Taken out first: a region's destructor may ask the registry.
  RegionMap regions(kMemRegion);
  regions.swap(Regions());
  regions.clear();
}

bool RegisterRegion(const Symbol& name, Region* region) {
  if (region == nullptr || name.IsEmpty()) return false;
  return Regions().emplace(name, RefPtr<Region>(region)).second;
}

Region* FindRegion(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  auto found = Regions().find(name);
  return found == Regions().end() ? nullptr : found->second.Get();
}

int GetRegisteredRegionCount() { return static_cast<int>(Regions().size()); }

void GetRegisteredRegions(Array<Region*>& out) {
  for (const auto& [name, region] : Regions()) out.Add(region.Get());
}

void DumpRegion(const Symbol& name) {
  const Symbol key = NormaliseRegionName(name);
  auto found = Regions().find(key);
  if (found == Regions().end()) return;
  RefPtr<Region> region = found->second;

  // Its entities' creatures go first, with nothing born in their place; the
  // kill list runs and every unbirthed creature is deleted.
  UnbirthCreatureList(region->GetLiveEntityCreatures());
  ProcessKillList();
  CreaturePtrList unbirthed{kMemStlList};
  unbirthed.swap(GetUnbirthedCreatures());
  for (Creature* creature : unbirthed) delete creature;
  DeletePendingCreatures();

  region->DeleteOwnedObjects();
  // No cinematic of the region plays on once it is gone.
  region->StopCinematics();
  region->NotifyRegionRemoved();
  // The entry may have moved while creatures were deleted: look it up again.
  Regions().erase(key);
  region = nullptr;
  if (GarbageCollector* gc = GarbageCollector::Get()) gc->Collect();
}

void DumpSceneRegions() {
  Array<Symbol> names(kMemRegion);
  for (const auto& [name, region] : Regions()) {
    if (InCurrentScene(region.Get())) names.Add(name);
  }
  for (const Symbol& name : names) DumpRegion(name);
}

void DumpAllRegions() {
  Array<Symbol> names(GetRegisteredRegionCount(), kMemRegion);
  for (const auto& [name, region] : Regions()) names.Add(name);
  for (const Symbol& name : names) DumpRegion(name);
}

void GetSceneRegions(Array<Region*>& out) {
  for (const auto& [name, region] : Regions()) {
    if (InCurrentScene(region.Get())) out.Add(region.Get());
  }
}

void GetRegionWithCompanions(Region* region, Array<Region*>& out) {
  if (region == nullptr) return;
  out.Add(region);
  Array<RegionSuffixName> names(4, kMemRegion);
  GetRegionSuffixName(StripRegionSuffix(String(region->GetName())), names);
  Array<Region*> scene(kMemRegion);
  GetSceneRegions(scene);
  for (const RegionSuffixName& wanted : names) {
    for (Region* other : scene) {
      if (other != region && String(other->GetName()).Compare(wanted.name.CStr()) == 0) {
        out.Add(other);
        break;
      }
    }
  }
}

void GetSceneRegionEntityNames(RegionEntityNames& out) {
  for (const auto& [name, region] : Regions()) {
    if (!InCurrentScene(region.Get())) continue;
    auto inserted = out.emplace(region.Get(), Region::EntityNameSet(StlAllocator<Symbol>(kMemStlMap)));
    region->GetEntityNameSet(inserted.first->second);
  }
}

void DeleteAllRegionOwnedObjects() {
  for (const auto& [name, region] : Regions()) region->DeleteOwnedObjects();
}

void ClearAllRegionNamedGroups() {
  for (const auto& [name, region] : Regions()) region->ClearNamedGroups();
}

void RespawnSceneRegionCreatures() {
  for (const auto& [name, region] : Regions()) {
    if (!InCurrentScene(region.Get())) continue;
    Region::EntityNameSet names{StlAllocator<Symbol>(kMemStlMap)};
    region->GetSpawnableEntityNames(names);
    CreaturePtrList created{kMemStlList};
    region->RespawnEntities(names, created);
    for (Creature* creature : created) creature->Initialise(StateReader::Empty());
  }
}

void TickRegions() { UpdateRegionDump(); }

void UpdateRegionDump() {}

}  // namespace vrk
