#include "world/CellGroupManager.h"

#include <cmath>

#include "world/Cell.h"
#include "world/CellGroup.h"
#include "world/CellGroupFile.h"

namespace vrk {

CellGroupManager::CellGroupManager(bool streamCells) : ::ResourceType("cellgrup"), streamCells_(streamCells) {}

CellGroupManager::~CellGroupManager() {
  groups_.clear();
  cells_.clear();
  soundGroups_.Clear();
}

LoadRequest* CellGroupManager::BeginLoad(ResourceInput& input, const Symbol& name) {
  if (RefObject* loaded = Find(name)) return new (kMemVrkSys) LoadedResource(loaded);
  return CellGroupChunkReader::Create(input, name);
}

RefObject* CellGroupManager::Find(const Symbol& name) {
  const auto it = groups_.find(name);
  return it != groups_.end() ? it->second : nullptr;
}

void CellGroupManager::AddCellGroup(CellGroup* group) {
  CellGroup*& held = groups_[group->GetName()];
  if (held != nullptr && held != group) DropSoundGroup(held);
  held = group;
  UpdateWorldExtent();
  if (group->GetSoundVolumes().GetCount() == 0) return;
  for (CellGroup* g : soundGroups_)
    if (g == group) return;
  soundGroups_.Add(group);
}

void CellGroupManager::CollectVolumes(Array<SimVolume*>& out) const {
  for (const auto& entry : groups_)
    for (SimVolume* volume : entry.second->GetSimVolumes()) out.Add(volume);
}

void CellGroupManager::RemoveCellGroup(CellGroup* group) {
  const auto it = groups_.find(group->GetName());
  if (it != groups_.end() && it->second == group) groups_.erase(it);
  UpdateWorldExtent();
  DropSoundGroup(group);
}

void CellGroupManager::UpdateWorldExtent() {
  CellBox all;
  for (const auto& entry : groups_) {
    const CellGroup* group = entry.second;
    if (!group->HasBox()) continue;
    CellBox box;
    box.empty = false;
    box.min = group->GetBoxMin();
    box.max = group->GetBoxMax();
    all.Extend(box);
  }
  if (all.empty) {
    worldExtent_ = 0.0f;
    return;
  }
  const float dx = all.max.x - all.min.x, dy = all.max.y - all.min.y, dz = all.max.z - all.min.z;
  worldExtent_ = std::sqrt(dx * dx + dy * dy + dz * dz);
}

namespace {

// Calls f on every portal and child portal of the cell.
template <class F>
void ForEachPortal(Cell& cell, F f) {
  for (int k = 0; Portal* p = cell.GetPortal(k); ++k) f(*p);
  for (int k = 0; Portal* p = cell.GetChildPortal(k); ++k) f(*p);
}

}  // namespace

void CellGroupManager::AddCell(Cell* cell) {
  if (cell == nullptr || cell->GetName().IsEmpty()) return;
  const auto placed = cells_.emplace(cell->GetName(), cell);
  if (!placed.second) return;
  for (const auto& entry : cells_) {
    if (entry.second == cell) continue;
    ForEachPortal(*entry.second, [cell](Portal& p) {
      if (p.adjacentCell == cell->GetName()) p.target = cell;
    });
  }
  ForEachPortal(*cell, [this](Portal& p) { p.target = FindCell(p.adjacentCell); });
}

void CellGroupManager::RemoveCell(Cell* cell) {
  for (auto it = cells_.begin(); it != cells_.end(); ++it) {
    if (it->second != cell) continue;
    cells_.erase(it);
    return;
  }
}

void CellGroupManager::DisconnectPortalsTo(Cell* cell) {
  if (cell == nullptr) return;
  for (const auto& entry : cells_) {
    ForEachPortal(*entry.second, [cell](Portal& p) {
      if (p.adjacentCell == cell->GetName()) p.target = nullptr;
    });
  }
}

Cell* CellGroupManager::FindCell(const Symbol& name) const {
  const auto it = cells_.find(name);
  return it != cells_.end() ? it->second : nullptr;
}

Portal* CellGroupManager::FindPortalByName(const Symbol& cell, const Symbol& portal) const {
  Cell* c = FindCell(cell);
  return c != nullptr ? c->FindPortal(portal) : nullptr;
}

Portal* CellGroupManager::FindPortalByTarget(const Symbol& cell, const Symbol& target) const {
  Cell* c = FindCell(cell);
  return c != nullptr ? c->FindPortalTo(target) : nullptr;
}

void CellGroupManager::ApplyToSceneGroups(const Vector3& centre, const Scene* scene, Array<Cell*>& out,
                                          float radius) const {
  for (const auto& entry : groups_) {
    if (entry.second->GetScene() == scene) entry.second->FindCellsInSphere(centre, radius, out);
  }
}

void CellGroupManager::CollectCellsInBox(const Vector3& min, const Vector3& max, const Scene* scene,
                                         Array<Cell*>& out) const {
  for (const auto& entry : groups_) {
    if (entry.second->GetScene() == scene) entry.second->FindCellsInBox(min, max, out);
  }
}

void CellGroupManager::DropSoundGroup(CellGroup* group) {
  for (int i = 0; i < soundGroups_.GetCount(); ++i) {
    if (soundGroups_[i] != group) continue;
    soundGroups_.Erase(soundGroups_.begin() + i);
    return;
  }
}

}  // namespace vrk
