#include "world/Cell.h"

#include "world/Region.h"

namespace vrk {

namespace {
console::Ptr32<Cell> s_firstLoaded;
}  // namespace

void Cell::AddTerrainModel(TerrainModel* model) {
  if (model) terrain_.Add(RefPtr<TerrainModel>(model));
}

Portal& Cell::AddPortal(const Symbol& name, const Symbol& adjacentCell) {
  Portal p;
  p.name = name;
  p.adjacentCell = adjacentCell;
  return portals_[portals_.Add(p)];
}

Portal* Cell::FindPortal(const Symbol& name) {
  for (Portal& p : portals_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

Portal* Cell::FindPortalTo(const Symbol& adjacentCell) {
  for (Portal& p : portals_) {
    if (p.adjacentCell == adjacentCell) return &p;
  }
  return nullptr;
}

void CellManager::AddLoadedCell(Cell* cell) {
  if (cell == nullptr || cell->loaded_) return;
  cell->AddRef();
  cell->loaded_ = true;
  cell->nextLoaded_ = nullptr;
  console::Ptr32<Cell>* link = &s_firstLoaded;
  while (link->get()) link = &link->get()->nextLoaded_;
  *link = cell;
}

void CellManager::RemoveLoadedCell(Cell* cell) {
  if (cell == nullptr || !cell->loaded_) return;
  for (console::Ptr32<Cell>* link = &s_firstLoaded; link->get(); link = &link->get()->nextLoaded_) {
    if (link->get() != cell) continue;
    *link = cell->nextLoaded_;
    cell->nextLoaded_ = nullptr;
    cell->loaded_ = false;
    cell->Release();
    return;
  }
}

void CellManager::RemoveAllLoadedCells() {
  while (s_firstLoaded.get()) RemoveLoadedCell(s_firstLoaded.get());
}

int CellManager::GetLoadedCellCount() {
  int n = 0;
  for (Cell* c = s_firstLoaded.get(); c; c = c->nextLoaded_.get()) ++n;
  return n;
}

Cell* CellManager::GetLoadedCell(int i) {
  for (Cell* c = s_firstLoaded.get(); c; c = c->nextLoaded_.get()) {
    if (i-- == 0) return c;
  }
  return nullptr;
}

Cell* CellManager::FindCell(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  for (Cell* c = s_firstLoaded.get(); c; c = c->nextLoaded_.get()) {
    if (c->GetName() == name) return c;
  }
  return nullptr;
}

bool CellManager::SetPortalEnabled(const Symbol& cell, const Symbol& portal, bool enabled) {
  Cell* c = FindCell(cell);
  Portal* p = c && !portal.IsEmpty() ? c->FindPortal(portal) : nullptr;
  if (p == nullptr) return false;
  p->enabled = enabled;
  return true;
}

bool CellManager::SetPortalEnabledByAdjacentCell(const Symbol& cell, const Symbol& adjacent, bool enabled) {
  Cell* c = FindCell(cell);
  Portal* p = c && !adjacent.IsEmpty() ? c->FindPortalTo(adjacent) : nullptr;
  if (p == nullptr) return false;
  p->enabled = enabled;
  return true;
}

namespace {

// Calls f on every terrain model of the region's cells, or of the loaded
// cells without a region.
template <class F>
void ForEachTerrain(Region* region, F f) {
  auto visit = [&](const Cell* cell) {
    for (const RefPtr<TerrainModel>& m : cell->GetTerrainModels()) f(m.Get());
  };
  if (region) {
    for (const RefPtr<Cell>& c : region->GetCells()) visit(c.Get());
    return;
  }
  for (int i = 0; Cell* c = CellManager::GetLoadedCell(i); ++i) visit(c);
}

}  // namespace

void CollectTerrainByName(const Symbol& name, TerrainList& out, Region* region) {
  if (name.IsEmpty()) return;
  ForEachTerrain(region, [&](TerrainModel* m) {
    if (m->GetName() == name) out.push_back(m);
  });
}

void CollectTerrainByGroup(int32_t group, TerrainList& out, Region* region) {
  ForEachTerrain(region, [&](TerrainModel* m) {
    if (m->GetGroup() == group) out.push_back(m);
  });
}

}  // namespace vrk
