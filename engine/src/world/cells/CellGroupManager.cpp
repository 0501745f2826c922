#include "world/cells/CellGroupManager.h"

#include <cmath>

#include "render/device/RenderDevice.h"
#include "render/models/SceneLight.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupFile.h"
#include "world/environment/Scene.h"

namespace vrk {

CellGroupManager::CellGroupManager(bool streamCells) : ::ResourceType("cellgrup"), streamCells_(streamCells) {}

CellGroupManager::~CellGroupManager() {
  for (int i = 0; i < kLightSlots; ++i) FreeSlot(i);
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

void CellGroupManager::UnregisterCell(Cell* cell) {
  if (cell == nullptr || FindCell(cell->GetName()) != cell) return;
  DisconnectPortalsTo(cell);
  RemoveCell(cell);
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

namespace {

// Hands a slot's light to the renderer, or takes it away (null).
void ShowPointLight(int slot, const PointLight* data) {
  if (PS2RenderDevice* device = GetRenderDevice()) device->GetLighting().SetPointLight(slot, data);
}

}  // namespace

bool CellGroupManager::PlaceLight(const PointLight& data, SceneLight* owner, int16_t id, int16_t priority) {
  const int16_t stored = priority > 0 ? priority : 0;
  int chosen = -1;
  int16_t lowest = 32000;
  for (int i = 0; i < kLightSlots; ++i) {
    if (!slots_[i].used) {
      chosen = i;
      break;
    }
    if (slots_[i].priority < stored && slots_[i].priority < lowest) {
      lowest = slots_[i].priority;
      chosen = i;
    }
  }
  if (chosen < 0) return false;
  // A replaced light is no longer shown: it loses its mark.
  if (SceneLight* replaced = slots_[chosen].owner.Get<SceneLight>()) replaced->RemoveFlags(SceneLight::kInLightSlot);
  LightSlot& slot = slots_[chosen];
  slot.used = true;
  slot.owner = WeakRef(owner);
  slot.id = id;
  slot.priority = stored;
  if (owner != nullptr) owner->AddFlags(SceneLight::kInLightSlot);
  ShowPointLight(chosen, &data);
  return true;
}

bool CellGroupManager::ReleaseLight(SceneLight* owner, int16_t id) {
  for (int i = 0; i < kLightSlots; ++i) {
    const LightSlot& slot = slots_[i];
    if (!slot.used) continue;
    const bool matches = owner != nullptr ? slot.owner.Get<SceneLight>() == owner : slot.owner.IsNull() && slot.id == id;
    if (!matches) continue;
    FreeSlot(i);
    return true;
  }
  return false;
}

void CellGroupManager::FreeSlot(int i) {
  LightSlot& slot = slots_[i];
  if (!slot.used) return;
  if (SceneLight* owner = slot.owner.Get<SceneLight>()) owner->RemoveFlags(SceneLight::kInLightSlot);
  slot = LightSlot();
  ShowPointLight(i, nullptr);
}

bool CellGroupManager::SetPointLight(const Vector3* position, const float colour[3], int16_t id, int16_t priority,
                                     float range) {
  ReleaseLight(nullptr, id);
  if (position == nullptr) return false;
  PointLight data;
  data.position[0] = position->x;
  data.position[1] = position->y;
  data.position[2] = position->z;
  for (int k = 0; k < 3; ++k) data.colour[k] = colour[k];
  data.radius = range;
  return PlaceLight(data, nullptr, id, priority);
}

template <class F>
void CellGroupManager::ForEachCellOfLight(SceneLight* light, F f) {
  Vector3 min, max;
  light->GetBounds(min, max);
  Array<Cell*> cells(kCategory);
  CollectCellsInBox(min, max, Scene::Get(), cells);
  for (Cell* cell : cells) f(*cell);
}

void CellGroupManager::AddDynamicLight(SceneLight* light) {
  if (light == nullptr) return;
  if (light->GetKind() == SceneLight::kPoint) {
    const auto* point = static_cast<const ScenePositionalLight*>(light);
    PointLight data;
    data.position[0] = point->GetPosition().x;
    data.position[1] = point->GetPosition().y;
    data.position[2] = point->GetPosition().z;
    data.colour[0] = light->GetColour().x;
    data.colour[1] = light->GetColour().y;
    data.colour[2] = light->GetColour().z;
    data.radius = point->GetRange();
    PlaceLight(data, light, -1, -1);
  }
  ForEachCellOfLight(light, [light](Cell& cell) { cell.GetLightSet().Add(light); });
}

void CellGroupManager::RemoveDynamicLight(SceneLight* light) {
  if (light == nullptr) return;
  ReleaseLight(light, -1);
  ForEachCellOfLight(light, [light](Cell& cell) { cell.GetLightSet().Remove(light); });
}

}  // namespace vrk
