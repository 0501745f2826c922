// Queries for the placed world objects (terrain instances) of the loaded
// cell groups, by name and by kind. Creature lookups by name and the player
// list are in world/Creature.h and world/CreatureLists.h.
#pragma once
#include <cstdint>

#include "world/cells/CellGroup.h"

namespace vrk {

class Region;
class String;

// The first terrain instance of the region's resolved cell groups whose name
// reads as name; null when there is none or no region is given.
TerrainInstance* FindRegionTerrainInstance(const String& name, Region* region);
// The first hit of CellGroup::FindInstance over the cell-group manager's
// groups in map order; null without a manager.
TerrainInstance* FindTerrainInstance(const Symbol& name);
// Both first empty out. With a region they visit its cell groups in entry
// order, otherwise every group of the cell-group manager in map order. By
// name: every instance held under the name; by kind: every instance of a
// group's array whose kind is kind, in array order.
void CollectTerrainInstancesByName(const Symbol& name, TerrainInstanceList& out, Region* region);
void CollectTerrainInstancesByKind(uint8_t kind, TerrainInstanceList& out, Region* region);

}  // namespace vrk
