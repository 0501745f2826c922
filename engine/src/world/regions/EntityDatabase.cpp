// The entity database of a region: queries on its records, the creatures
// made from them outside the load, and the groups the load creates them in.
#include <algorithm>
#include <cstring>

#include "platform/TuneData.h"
#include "script/ScriptVM.h"
#include "world/creatures/CreatureFactory.h"
#include "world/regions/Region.h"
#include "world/regions/RegionType.h"
#include "world/creatures/StateStream.h"
#include "world/services/WorldLookups.h"

namespace vrk {

Vector3 Region::GetEntityPosition(const Symbol& name, const Symbol& className) const {
  const EntityPlacement* record = FindEntity(name, className);
  return record != nullptr ? record->first : Vector3();
}

Vector3 Region::GetEntityRotation(const Symbol& name, const Symbol& className) const {
  const EntityPlacement* record = FindEntity(name, className);
  return record != nullptr ? record->second : Vector3();
}

bool Region::IsMarkerPlaced(const Symbol& name) const {
  const EntityPlacement* record = FindEntityByName(name);
  return record != nullptr && record->flagA;
}

uint16_t Region::GetEntityTaggedValue(const Symbol& name, uint16_t tag) const {
  const EntityPlacement* record = FindEntityByName(name);
  return record != nullptr && record->valueA == tag ? record->valueB : 0;
}

void Region::GetEntityNameSet(EntityNameSet& out) const {
  for (const auto& [cls, names] : entities_) {
    for (const auto& [name, record] : names) out.insert(name);
  }
}

void Region::GetSpawnableEntityNames(EntityNameSet& out) const {
  for (const auto& [cls, names] : entities_) {
    for (const auto& [name, record] : names) {
      if (!record->flagB) out.insert(name);
    }
  }
}

CreaturePtrList Region::GetLiveEntityCreatures() const {
  CreaturePtrList live{kMemStlList};
  for (Creature* creature : SnapshotAllCreatures()) {
    if (creature->GetRegion() == this && HasEntity(creature->GetName())) live.push_back(creature);
  }
  return live;
}

Creature* Region::BirthEntity(const Symbol& name) {
  const Symbol cls = FindEntityClass(name);
  const EntityPlacement* record = FindEntity(name, cls);
  if (record == nullptr) return nullptr;
  auto* factory = static_cast<CreatureFactory*>(FindCreatureFactoryBySymbol(cls));
  if (factory != nullptr) {
    bool kept = false;
    for (const RefPtr<RefObject>& held : factories_) kept = kept || held.Get() == factory;
    if (!kept) factories_.Add(RefPtr<RefObject>(factory));
  }
  return CreateCreatureFromEntity(name, cls, record, factory, StateReader::Empty());
}

Creature* Region::BirthConditionalEntity(const Symbol& name) {
  const Symbol cls = FindEntityClass(name);
  const EntityPlacement* record = FindEntity(name, cls);
  if (record == nullptr || !record->flagB || FindCreatureByName(name, this) != nullptr) return nullptr;
  return CreateCreatureFromEntity(name, cls, record, FindExistingCreatureFactory(cls), StateReader::Empty());
}

void Region::RequestConditionalEntity(const Symbol& name) {
  if (Creature* live = FindCreatureByName(name, this)) {
    live->SetFlagWordBits(uint64_t{Creature::kRespawn} << 32);
    return;
  }
  BirthConditionalEntity(name);
}

void Region::BuildCreatureGroups(Array<CreatureGroup>& out) const {
  const int first = out.GetCount();
  for (const auto& [cls, names] : entities_) {
    CreatureFactory* factory = FindExistingCreatureFactory(cls);
    const EtpData* classTemplate = factory != nullptr ? factory->GetClassTemplate() : nullptr;
    const float priority = classTemplate != nullptr ? classTemplate->GetFloat(ClassTemplate::kGroupPriority) : 0.0f;
    out.Add(CreatureGroup{priority, cls, factory, &names});
  }
  std::stable_sort(out.begin() + first, out.end(), [](const CreatureGroup& a, const CreatureGroup& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    return std::strcmp(a.className.GetText(), b.className.GetText()) < 0;
  });
}

void Region::RespawnEntities(const EntityNameSet& names, CreaturePtrList& out) {
  Array<CreatureGroup> groups(kMemStlMap);
  BuildCreatureGroups(groups);
  const bool deferInitialisation = Creature::s_deferInitialisation;
  Creature::s_deferInitialisation = true;
  for (const CreatureGroup& group : groups) {
    Array<Symbol> sorted(static_cast<int>(group.names->size()), kMemStlMap);
    for (const auto& [name, record] : *group.names) sorted.Add(name);
    std::sort(sorted.begin(), sorted.end(),
              [](const Symbol& a, const Symbol& b) { return std::strcmp(a.GetText(), b.GetText()) < 0; });
    for (const Symbol& name : sorted) {
      if (names.count(name) == 0) continue;
      const EntityPlacement* record = group.names->find(name)->second;
      if (Creature* creature =
              CreateCreatureFromEntity(name, group.className, record, group.factory, StateReader::Empty())) {
        out.push_back(creature);
      }
    }
  }
  Creature::s_deferInitialisation = deferInitialisation;
}

Array<WeakRef>& Region::GetNamedGroup(const Symbol& name) {
  auto found = namedGroups_.find(name);
  if (found == namedGroups_.end()) found = namedGroups_.emplace(name, Array<WeakRef>(kMemStlMap)).first;
  return found->second;
}

void Region::AddToNamedGroup(const Symbol& name, Creature* creature) {
  if (creature == nullptr) return;
  Array<WeakRef>& group = GetNamedGroup(name);
  for (const WeakRef& held : group) {
    if (held.Get<Creature>() == creature) return;
  }
  group.Add(creature->GetWeakRef());
}

void Region::CollectClassNames(Array<Symbol>& out) const {
  for (const auto& [cls, names] : entities_) out.Add(cls);
}

bool Region::ResolveCellGroups(::ResourceType* type) {
  bool all = true;
  for (CellGroupEntry& entry : cellGroups_) {
    if (entry.group) continue;
    RefPtr<RefObject> found;
    if (type != nullptr && LookupResourceRef(found, type, entry.name, 0) != nullptr) {
      entry.group = RefPtr<CellGroup>(static_cast<CellGroup*>(found.Get()));
      entry.group->SetScene(scene_);
    } else {
      all = false;
    }
  }
  if (!all) {
    cellGroups_.Clear();
    markers_.clear();  // it pointed into the groups
  }
  return all;
}

void Region::FixupMarkers() {
  markers_.clear();
  for (const CellGroupEntry& entry : cellGroups_) {
    const CellGroup* group = entry.group.Get();
    if (group == nullptr) continue;
    for (int i = 0; i < group->GetMarkerCount(); ++i) {
      if (MarkerInstance* marker = group->GetMarker(i)) markers_[marker->GetName()] = marker;
    }
  }
  markers_.erase(Symbol());
  // A marker named like a creature script class stands for that class, not
  // for an entity's model.
  const Symbol creatures("creatures");
  for (auto it = markers_.begin(); it != markers_.end();) {
    if (ScriptVM::FindClass(creatures, it->first) != nullptr) {
      it = markers_.erase(it);
    } else {
      ++it;
    }
  }
}

MarkerInstance* Region::FindMarker(const Symbol& name) const {
  const auto found = markers_.find(name);
  return found != markers_.end() ? found->second : nullptr;
}

void Region::NotifyRegionRemoved() {
  if (RegionType* type = RegionType::Get()) type->NotifyRegionRemoved(this);
}

}  // namespace vrk
