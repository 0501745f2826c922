#include "world/CellGroupBuild.h"

#include <cstdio>
#include <new>

#include "foundation/String.h"
#include "world/Cell.h"
#include "world/CellGroup.h"
#include "world/CellGroupFile.h"
#include "world/CellGroupManager.h"
#include "world/VolumeShape.h"

namespace vrk {

namespace {
bool s_holdActivation = false;

bool InRange(int32_t index, int count) { return index >= 0 && index < count; }
}  // namespace

bool GetHoldActivation() { return s_holdActivation; }
void SetHoldActivation(bool hold) { s_holdActivation = hold; }

CookedModel::~CookedModel() { delete record_; }

CellGroupBuilder::CellGroupBuilder(const Symbol& name) : group_(new (kMemCell) CellGroup(name)) {}

CellGroupBuilder::~CellGroupBuilder() = default;

void CellGroupBuilder::ReserveModels(uint32_t n) { models_.Reserve(models_.GetCount() + static_cast<int>(n)); }

void CellGroupBuilder::AddModel(CookedModelRecord* record) {
  if (record == nullptr) {
    models_.Add(RefPtr<CookedModel>());
    return;
  }
  if (!record->valid) {
    delete record;
    models_.Add(RefPtr<CookedModel>());
    return;
  }
  auto* model = new (kMemModel) CookedModel(record);
  if (model == nullptr) delete record;
  models_.Add(RefPtr<CookedModel>(model));
}

void CellGroupBuilder::ReserveTerrains(uint32_t n) {
  terrains_.Reserve(terrains_.GetCount() + static_cast<int>(n));
}

void CellGroupBuilder::AddTerrain(TerrainRecord& record) {
  int32_t index = -1;
  if (record.modelName.IsEmpty()) {
    // A cooked model of this group, by its place in the list.
    if (!InRange(record.modelIndex, models_.GetCount()) || !models_[record.modelIndex]) {
      terrains_.Add(nullptr);
      return;
    }
    index = record.modelIndex;
    CookedModel* model = models_[index].Get();
    // An unnamed model takes the name of the first instance that uses it.
    if (model->GetName().IsEmpty()) model->SetName(record.name);
  } else {
    // No model is registered by name with the world yet: a named model is
    // not found and its entry stays empty.
    terrains_.Add(nullptr);
    return;
  }
  Symbol name = record.name;
  if (group_->FindInstancesByName(record.name) != nullptr) {
    // Repeats of one record name are told apart by their model index.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "|%d", static_cast<int>(index));
    String text(record.name);
    text += suffix;
    name = Symbol(text);
  }
  auto* instance = new (kMemTerrain) TerrainInstance(name, record.instanceByte);
  terrains_.Add(instance);
  group_->AddInstance(instance, record.name);
}

bool CellGroupBuilder::CheckCell(const CellRecord& record, int cellCount, int markerCount) const {
  for (int32_t i : record.terrains)
    if (!InRange(i, terrains_.GetCount())) return false;
  for (int32_t i : record.markers)
    if (!InRange(i, markerCount)) return false;
  for (int32_t i : record.childCells) {
    if (!InRange(i, cellCount)) return false;
  }
  return true;
}

void CellGroupBuilder::AddCell(const CellRecord& record) {
  Cell* cell = record.hasBounds ? new (kMemCell) Cell(record.name, record.boundsMin, record.boundsMax)
                                : new (kMemCell) Cell(record.name);
  if (cell == nullptr) return;
  RefPtr<Cell> hold(cell);
  for (const PortalRecord& p : record.portals)
    cell->AddPortal(p.name, p.targetCell, p.points, p.normal, p.mask);
  for (const PortalRecord& p : record.childPortals)
    cell->AddChildPortal(p.name, p.targetCell, p.points, p.normal, p.mask);
  for (int32_t i : record.terrains) {
    TerrainInstance* instance = terrains_[i];
    if (instance != nullptr) cell->AddTerrainModel(new (kMemTerrain) TerrainModel(instance->GetName(), instance->GetKind(), nullptr));
  }
  group_->AddCell(cell);
}

void CellGroupBuilder::AddVolume(const Volume& record) {
  if (VolumeShape* shape = CreateVolumeShape(record)) group_->AddVolume(shape, record.names);
}

RefPtr<CellGroup> CellGroupBuilder::Finish() {
  group_->Finish();
  // Without streaming, the cells are loaded with their group.
  const CellGroupManager* manager = CellGroupManager::Get();
  if (manager == nullptr || !manager->StreamsCells()) {
    for (const RefPtr<Cell>& cell : group_->GetCells()) CellManager::AddLoadedCell(cell.Get());
  }
  RefPtr<CellGroup> group = group_;
  group_ = nullptr;
  return group;
}

}  // namespace vrk
