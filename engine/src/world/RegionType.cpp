#include "world/RegionType.h"

#include "world/Creature.h"
#include "world/CreatureLists.h"
#include "world/Region.h"
#include "world/RegionLoad.h"
#include "world/StateStream.h"

namespace vrk {

RegionType::RegionType() : ::ResourceType("region") {}

RegionType::~RegionType() {
  filed_.Clear();
  online_.Clear();
}

RefObject* RegionType::Read(ResourceInput& input, const Symbol& name) {
  const String text(name);
  for (const RefPtr<Region>& region : filed_) {
    if (String(region->GetName()).Compare(text.CStr()) == 0) return nullptr;
  }
  RefPtr<Region> region(new Region(name));
  if (!region) return nullptr;
  region->ReadChunk(input);
  filed_.Add(region);
  return nullptr;
}

RefPtr<Region> RegionType::TakeRegion(const String& name) {
  for (int i = 0; i < filed_.GetCount(); ++i) {
    if (String(filed_[i]->GetName()).Compare(name.CStr()) != 0) continue;
    RefPtr<Region> region = filed_[i];
    filed_.Erase(&filed_[i]);
    return region;
  }
  return nullptr;
}

void RegionType::KeepOnline(Region* region) {
  if (region != nullptr) online_.Add(RefPtr<Region>(region));
}

Region* RegionType::FindOnline(const Symbol& name) const {
  for (const RefPtr<Region>& region : online_) {
    if (region->GetName() == name) return region.Get();
  }
  return nullptr;
}

void DumpRegionCreatures(Region* region) {
  if (region == nullptr) return;
  // The region's creatures go first: the kill list, then every unbirthed
  // creature, then the queued deletions.
  region->UnbirthCreatures();
  ProcessKillList();
  CreaturePtrList unbirthed{kMemStlList};
  unbirthed.swap(GetUnbirthedCreatures());
  for (Creature* creature : unbirthed) delete creature;
  DeletePendingCreatures();
  region->DeleteOwnedObjects();
}

void DumpRegion(const Symbol& name) {
  RegionType* type = RegionType::Get();
  if (type == nullptr) return;
  const Symbol normalised = NormaliseRegionName(name);
  for (int i = 0; i < type->online_.GetCount(); ++i) {
    if (type->online_[i]->GetName() != normalised) continue;
    RefPtr<Region> region = type->online_[i];
    type->online_.Erase(&type->online_[i]);
    DumpRegionCreatures(region.Get());
    return;
  }
}

void UpdateRegionDump() {
  RegionType* type = RegionType::Get();
  if (type && type->pendingDumps_ > 0) --type->pendingDumps_;
}

void DumpAllRegions() {
  RegionType* type = RegionType::Get();
  if (type == nullptr) return;
  type->pendingDumps_ = 0;
  while (!type->online_.IsEmpty()) {
    RefPtr<Region> region = type->online_.Back();
    type->online_.PopBack();
    DumpRegionCreatures(region.Get());
  }
}

int LoadNamedBigFileRegions() {
  RegionType* type = RegionType::Get();
  if (type == nullptr) return 0;
  int count = 0;
  StateReader fresh;
  while (!type->filed_.IsEmpty()) {
    const Symbol name = type->filed_[0]->GetName();
    RegionLoaderContext context(name, kRegionLoadBase, Symbol(), fresh, nullptr);
    context.UseFiledRegion();
    while (!context.Step()) {
    }
    if (context.GetRegion() != nullptr) ++count;
    // A region the load could not take (its name differs from the normalised
    // form) is dropped rather than tried for ever.
    if (!type->filed_.IsEmpty() && type->filed_[0]->GetName() == name) type->filed_.Erase(&type->filed_[0]);
  }
  return count;
}

}  // namespace vrk
