#include "world/CellGroupBuild.h"

#include <cstdio>
#include <new>

#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "render/CameraView.h"
#include "render/SceneLight.h"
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

void CellGroupBuilder::AddCamera(const CameraRecord& record) {
  // Views nearer than 1.0 lose depth precision.
  const float nearDistance = record.nearDistance < 1.0f ? 1.0f : record.nearDistance;
  auto* view = new (kMemVrkRender)
      CameraView(record.fieldOfView, CameraView::kCellAspect, nearDistance, record.farDistance);
  if (view == nullptr) return;
  Matrix frame;
  Matrix::FromEuler(frame, Vector3(record.rotation[0], record.rotation[1], record.rotation[2]));
  frame.m[3][0] = record.position.x;
  frame.m[3][1] = record.position.y;
  frame.m[3][2] = record.position.z;
  frame.m[3][3] = 1.0f;
  view->SetFrame(frame);
  group_->AddCamera(record.name, view);
}

void CellGroupBuilder::ReserveLights(uint32_t n) {
  LightSet& set = group_->GetLightSet();
  set.Reserve(set.GetLights().GetCount() + static_cast<int>(n));
}

namespace {

// The point settings of a point or spot light.
void SetPointValues(ScenePositionalLight& light, const LightRecord& record) {
  light.SetPosition(record.position);
  for (int i = 0; i < 4; ++i) light.SetParameter(i, record.parameters[i]);
  light.SetSwitch(0, record.flags[0]);
  light.SetSwitch(1, record.flags[1]);
}

SceneLight* CreateLight(const LightRecord& record) {
  const Vector3 angles(record.typeVector.x, record.typeVector.y, record.typeVector.z);
  switch (record.type) {
    case 0: {
      auto* light = new (kMemVrkRender) ScenePointLight;
      if (light != nullptr) SetPointValues(*light, record);
      return light;
    }
    case 1: {
      auto* light = new (kMemVrkRender) SceneSpotLight;
      if (light == nullptr) return nullptr;
      SetPointValues(*light, record);
      light->SetAngles(angles);
      light->SetCones(record.typeValues[0], record.typeValues[1]);
      return light;
    }
    case 2: {
      auto* light = new (kMemVrkRender) SceneDirectionalLight;
      if (light == nullptr) return nullptr;
      Matrix rotation;
      Matrix::FromEuler(rotation, angles);
      light->SetDirection(Vector3(-rotation.m[2][0], -rotation.m[2][1], -rotation.m[2][2]));
      return light;
    }
    default: return nullptr;
  }
}

}  // namespace

void CellGroupBuilder::AddLight(const LightRecord& record) {
  SceneLight* light = CreateLight(record);
  if (light == nullptr) return;
  light->SetName(Symbol(record.name));
  light->SetIntensity(record.intensity);
  light->SetColour(record.colour);
  if (record.flags[3]) light->AddFlags(SceneLight::kPointLimited);
  const bool overrides = (record.valueA & 4) != 0 || record.names.GetCount() > 0;
  (overrides ? group_->GetOverrideLightSet() : group_->GetLightSet()).Add(light);
}

void CellGroupBuilder::SetAmbient(const Vector4& colour) {
  group_->GetLightSet().SetColour(Vector4(colour.x, colour.y, colour.z, 1.0f));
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
