#include "world/Region.h"

namespace vrk {

namespace {
console::Ptr32<Region> s_firstLoaded;
}  // namespace

Region::Region(const Symbol& name) : name_(name) {
  nextLoaded_ = s_firstLoaded.get();
  s_firstLoaded = this;
}

Region::~Region() {
  for (console::Ptr32<Region>* link = &s_firstLoaded; link->get(); link = &link->get()->nextLoaded_) {
    if (link->get() == this) {
      *link = nextLoaded_;
      break;
    }
  }
}

void Region::AddCell(Cell* cell) {
  if (cell) cells_.Add(RefPtr<Cell>(cell));
}

void Region::AddCellGroup(const Symbol& name, CellGroup* group) {
  cellGroups_.Add(CellGroupEntry{name, RefPtr<CellGroup>(group)});
}

void Region::CollectCellGroupObjects(TerrainInstanceList& list) const {
  for (const CellGroupEntry& entry : cellGroups_) {
    if (!entry.group) continue;
    for (const RefPtr<TerrainInstance>& instance : entry.group->GetInstances()) list.push_back(instance.Get());
  }
}

void Region::AddDelayedBirth(const Symbol& name, const CreatureSetup& setup, bool allowed) {
  DelayedBirth b;
  b.name = name;
  b.setup = setup;
  b.setup.name = name;
  b.setup.region = this;
  b.allowed = allowed;
  births_.Add(b);
}

Creature* Region::BirthCreature(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  for (DelayedBirth& b : births_) {
    if (b.name != name) continue;
    if (!b.allowed || FindCreatureByName(name, this) != nullptr) return nullptr;
    b.allowed = false;
    return new Creature(b.setup);
  }
  return nullptr;
}

void Region::TriggerCreature(const Symbol& name) {
  if (name.IsEmpty()) return;
  if (Creature* c = FindCreatureByName(name, this)) {
    c->SetFlagWordBits(Creature::kFlagScriptTrigger);
    return;
  }
  if (!WasTriggered(name)) triggered_.Add(name);
}

bool Region::WasTriggered(const Symbol& name) const {
  for (const Symbol& s : triggered_) {
    if (s == name) return true;
  }
  return false;
}

void Region::AddItem(RegionItem* item) {
  if (item) items_.Add(RefPtr<RegionItem>(item));
}

RegionItem* Region::FindItem(const String& name) const {
  if (name.IsEmpty()) return nullptr;
  for (const RefPtr<RegionItem>& item : items_) {
    if (item->GetName().Compare(name.CStr()) == 0) return item.Get();
  }
  return nullptr;
}

void Region::AddObject(Creature* creature) {
  if (creature == nullptr || HasObject(creature)) return;
  for (int i = objects_.GetCount() - 1; i >= 0; --i) {
    if (objects_[i].Get<Creature>() == nullptr) objects_.Erase(&objects_[i]);
  }
  objects_.Add(creature->GetWeakRef());
}

bool Region::HasObject(const Creature* creature) const {
  for (const WeakRef& ref : objects_) {
    if (creature != nullptr && ref.Get<Creature>() == creature) return true;
  }
  return false;
}

int Region::GetObjectCount() const {
  int count = 0;
  for (const WeakRef& ref : objects_) count += ref.Get<Creature>() != nullptr ? 1 : 0;
  return count;
}

int Region::GetLoadedCount() {
  int n = 0;
  for (Region* r = s_firstLoaded.get(); r; r = r->nextLoaded_.get()) ++n;
  return n;
}

Region* Region::GetLoaded(int i) {
  for (Region* r = s_firstLoaded.get(); r; r = r->nextLoaded_.get()) {
    if (i-- == 0) return r;
  }
  return nullptr;
}

Region* FindRegion(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  for (int i = 0; Region* r = Region::GetLoaded(i); ++i) {
    if (r->GetName() == name) return r;
  }
  return nullptr;
}

RegionItem* FindItemInAllRegions(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  const String text(name);
  for (int i = 0; Region* r = Region::GetLoaded(i); ++i) {
    if (RegionItem* item = r->FindItem(text)) return item;
  }
  return nullptr;
}

}  // namespace vrk
