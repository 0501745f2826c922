// The region registry: the regions brought online, by their normalised name
// (backslashes made "/", lower case). A region stays registered until it is
// dumped; the registry holds a counted reference to it.
//
// LoadRegion, which drives a region load to its end, lives with the loader
// context (world/RegionLoad.h); it asks FindRegion with the normalised name
// before loading, and its online phase files the region with RegisterRegion.
#pragma once
#include <set>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {

class Region;

// Backslashes to "/", then lower case.
String NormaliseRegionName(const String& name);
Symbol NormaliseRegionName(const Symbol& name);

// Start-up: the empty region map. Running it again changes nothing.
void InitRegionStatics();
// The region system's start-up hook (nothing to do).
void InitRegions();
// Shutdown: forgets every registered region without the creature steps of
// DumpRegion (a region still held elsewhere lives on there).
void ShutdownRegions();

// Files region under name (taken as it is: pass the normalised name). An
// entry of that name stays: false, and the region is not filed.
bool RegisterRegion(const Symbol& name, Region* region);
// The region registered under exactly that name, or null.
Region* FindRegion(const Symbol& name);
int GetRegisteredRegionCount();
// The registered regions in name-symbol order.
void GetRegisteredRegions(Array<Region*>& out);

// Unloads the region of that (normalised here) name: unbirths its entities'
// creatures and deletes them, deletes what it owns, tells the chunk
// handlers, forgets it and collects garbage. An unknown name does nothing.
void DumpRegion(const Symbol& name);
// DumpRegion on every region of the current scene.
void DumpSceneRegions();
// DumpRegion on every registered region (game shutdown).
void DumpAllRegions();

// The registered regions whose scene is the current scene, in map order.
void GetSceneRegions(Array<Region*>& out);
// Appends region, then for each of the names of its companions (base name
// with the companion suffix stripped, then "_art", "_cin", "_snd") the first
// other region of the current scene whose name equals it exactly.
void GetRegionWithCompanions(Region* region, Array<Region*>& out);

// The scene reset's passes over the regions.
// Every entity name of every region of the current scene, by region.
using RegionEntityNames = Map<Region*, std::set<Symbol, SymbolIndexLess, StlAllocator<Symbol>>>;
void GetSceneRegionEntityNames(RegionEntityNames& out);
// Region::DeleteOwnedObjects and Region::ClearNamedGroups of every region.
void DeleteAllRegionOwnedObjects();
void ClearAllRegionNamedGroups();
// For every region of the current scene: the creatures of its spawnable
// entities are made again (Region::RespawnEntities), then initialised.
void RespawnSceneRegionCreatures();

// Called once per game tick: steps the background region operation, of
// which there is none in this system.
void TickRegions();
void UpdateRegionDump();

}  // namespace vrk
