#include "world/creatures/CreatureWantedNames.h"

#include "foundation/WeakRef.h"
#include "world/creatures/Creature.h"

namespace vrk {

namespace {

struct WantedEntry {
  Region* region;  // compared only
  Symbol name;
  WeakRef creature;
};

List<WantedEntry>& Table() {
  static List<WantedEntry>* table = new List<WantedEntry>(kMemCreature);  // lives for the whole program
  return *table;
}

// Drops the entries whose creature has died.
void Prune() {
  List<WantedEntry>& table = Table();
  for (auto i = table.begin(); i != table.end();) {
    if (i->creature.Get<Creature>() == nullptr) i = table.erase(i);
    else ++i;
  }
}

}  // namespace

void AddWantedName(Region* region, const Symbol& name, Creature* creature) {
  if (region == nullptr || creature == nullptr || name.IsEmpty()) return;
  Prune();
  for (const WantedEntry& e : Table()) {
    if (e.region == region && e.name == name && e.creature.Get<Creature>() == creature) return;
  }
  Table().push_back(WantedEntry{region, name, creature->GetWeakRef()});
}

void GetWantedBy(Region* region, const Symbol& name, List<Creature*>* out) {
  out->clear();
  if (region == nullptr) return;
  Prune();
  for (const WantedEntry& e : Table()) {
    if (e.region == region && e.name == name) out->push_back(e.creature.Get<Creature>());
  }
}

void ClearWantedNames() { Table().clear(); }

}  // namespace vrk
