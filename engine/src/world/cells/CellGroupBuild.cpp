#include "world/cells/CellGroupBuild.h"

#include <cstdio>
#include <new>
#include <utility>

#include "anim/AnimClass.h"
#include "anim/AnimReel.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "platform/StreamManager.h"
#include "render/device/CameraView.h"
#include "render/models/SceneLight.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupFile.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellModelInstance.h"
#include "world/cells/CellSpline.h"
#include "world/regions/MarkerInstance.h"
#include "world/models/ModelRenderSource.h"
#include "world/cells/VolumeShape.h"
#include "world/services/WorldLookups.h"

namespace vrk {

namespace {
bool s_holdActivation = false;

bool InRange(int32_t index, int count) { return index >= 0 && index < count; }
}  // namespace

bool GetHoldActivation() { return s_holdActivation; }
void SetHoldActivation(bool hold) { s_holdActivation = hold; }

CookedModel::CookedModel(CookedModelRecord* record) : Model(Symbol()), record_(record) {
  SetFlags(CookedFlags(*record));
  SetCollisionModel(record->TakeCollision());
}

CookedModel::~CookedModel() { delete record_; }

namespace {

bool StreamsCells() {
  const CellGroupManager* manager = CellGroupManager::Get();
  return manager != nullptr && manager->StreamsCells();
}

// A model the world's model type knows by name, or null.
Model* FindNamedModel(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  StreamManager* streams = GetStreamManager();
  ResourceType* type = streams != nullptr ? streams->FindType("model") : nullptr;
  return dynamic_cast<Model*>(ModelManager::GetModel(type, name));
}

Matrix PlacementMatrix(const float rotation[3], const Vector3& position) {
  Matrix m;
  Matrix::FromEuler(m, Vector3(rotation[0], rotation[1], rotation[2]));
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace

CellGroupBuilder::CellGroupBuilder(const Symbol& name) : group_(new (kMemCell) CellGroup(name)) {}

CellGroupBuilder::~CellGroupBuilder() = default;

void CellGroupBuilder::ReserveModels(uint32_t n) { models_.Reserve(models_.GetCount() + static_cast<int>(n)); }

void CellGroupBuilder::ReserveAnimations(uint32_t n) {
  animations_.Reserve(animations_.GetCount() + static_cast<int>(n));
}

void CellGroupBuilder::AddAnimation(AnimReelData* record) {
  RefPtr<AnimationRef> animation;
  if (record != nullptr) {
    // The reel stays the group's own: it is not registered by name.
    RefPtr<AnimReel> reel(new (AnimReel::kCategory) AnimReel(record, Symbol("default"), nullptr));
    if (reel && reel->IsValid())
      animation = RefPtr<AnimationRef>(new (kMemAnimReel) AnimationRef(nullptr, nullptr, nullptr, reel.Get(), nullptr));
  }
  animations_.Add(animation);
}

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
  Model* model = nullptr;
  if (record.modelName.IsEmpty()) {
    // A cooked model of this group, by its place in the list.
    if (!InRange(record.modelIndex, models_.GetCount()) || !models_[record.modelIndex]) {
      terrains_.Add(nullptr);
      return;
    }
    index = record.modelIndex;
    model = models_[index].Get();
    // An unnamed model takes the name of the first instance that uses it.
    if (model->GetName().IsEmpty() && !model->IsRegistered()) model->SetName(record.name);
  } else {
    // A model of the world's, by name; the instance has data of its own.
    model = FindNamedModel(record.modelName);
    if (model == nullptr) {
      terrains_.Add(nullptr);
      return;
    }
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
  const bool named = index < 0;
  auto* instance = new (kMemTerrain)
      CellModelInstance(name, PlacementMatrix(record.rotation, record.position), group_->GetName(),
                        named && record.extra.GetSize() > 0, named && record.extraFlag, index, model,
                        record.instanceByte);
  if (instance == nullptr) {
    terrains_.Add(nullptr);
    return;
  }
  // Without streaming no cell load will link the instance: it is linked now.
  if (model->IsRenderable() && !StreamsCells()) instance->AddCellUser();
  terrains_.Add(instance);
  group_->AddInstance(instance, record.name);
}

void CellGroupBuilder::ReserveMarkers(uint32_t n) { group_->ReserveMarkers(static_cast<int>(n)); }

void CellGroupBuilder::AddMarker(MarkerRecord& record) {
  MarkerInstance* marker = group_->AddMarker();
  if (marker == nullptr) return;
  // One slot per model index (empty when the index names no model), or,
  // without indexes, one per model name.
  const bool byIndex = record.modelIndices.GetCount() > 0;
  const int n = byIndex ? record.modelIndices.GetCount() : record.modelNames.GetCount();
  Array<MarkerInstance::ModelSlot> slots(n, kCategory);
  for (int i = 0; i < n; ++i) {
    MarkerInstance::ModelSlot slot(kCategory);
    Model* model = nullptr;
    if (byIndex) {
      const int32_t index = record.modelIndices[i];
      if (InRange(index, models_.GetCount())) model = models_[index].Get();
    } else {
      model = FindNamedModel(record.modelNames[i]);
    }
    if (model != nullptr) slot.Add(RefPtr<Model>(model));
    slots.Add(std::move(slot));
  }
  marker->Init(record.position, record.rotation, group_.Get(), record.modelIndices, slots, record.name,
               record.secondName, record.modelNames, (record.flags & 1) != 0, record.dataBlocks);
  // Without streaming a renderable marker is shown as soon as it is read,
  // unless the game holds activation.
  if (!GetHoldActivation() && !StreamsCells() && marker->IsRenderable()) marker->AddUser();
}

void CellGroupBuilder::ReserveOrigins(uint32_t n) { group_->ReserveOrigins(static_cast<int>(n)); }

void CellGroupBuilder::AddOrigin(const OriginRecord& record) {
  group_->AddOrigin(new (kMemCell) OriginPoint(PlacementMatrix(record.rotation, record.position), String(record.name),
                                    record.second));
}

void CellGroupBuilder::ReserveMapPlanes(uint32_t n) { group_->ReserveMapPlanes(static_cast<int>(n)); }

void CellGroupBuilder::AddMapPlane(const MapPlaneRecord& record) { group_->AddMapPlane(new (kMemCell) MapPlane(record)); }

void CellGroupBuilder::AddSpline(const SplineRecord& record) {
  SplineList* list = SplineList::Get();
  if (list == nullptr || record.points.GetCount() == 0) return;
  const Spline spline(record);
  list->Add(spline);
}

void CellGroupBuilder::AddCamera(const CameraRecord& record) {
  // Views nearer than 1.0 lose depth precision.
  const float nearDistance = record.nearDistance < 1.0f ? 1.0f : record.nearDistance;
  auto* view = new (kMemVrkRender)
      CameraView(record.fieldOfView, CameraView::kCellAspect, nearDistance, record.farDistance);
  if (view == nullptr) return;
  view->SetFrame(PlacementMatrix(record.rotation, record.position));
  group_->AddCamera(record.name, view);
}

Array<RefPtr<AnimationRef>> CellGroupBuilder::CollectAnimations(int32_t first, int names) const {
  Array<RefPtr<AnimationRef>> out(kCategory);
  if (first < 0) return out;
  // Without names the one animation at first; with names one for each.
  const int count = names > 0 ? names : 1;
  for (int i = 0; i < count; ++i) {
    const int64_t at = static_cast<int64_t>(first) + i;
    if (at >= animations_.GetCount()) break;
    if (animations_[static_cast<int>(at)]) out.Add(animations_[static_cast<int>(at)]);
  }
  return out;
}

void CellGroupBuilder::ReserveLights(uint32_t n) {
  LightSet& set = group_->GetLightSet();
  set.Reserve(set.GetLights().GetCount() + static_cast<int>(n));
}

namespace {

// The point settings of a point or spot light: the position, then the far
// ramp (flag 1, parameters 1 and 2) and the near ramp (flag 2, parameters 3
// and 4).
void SetPointValues(ScenePositionalLight& light, const LightRecord& record) {
  light.SetPosition(record.position);
  light.SetFarFade(record.flags[0]);
  light.SetFarFadeStart(record.parameters[0]);
  light.SetFarFadeEnd(record.parameters[1]);
  light.SetNearFade(record.flags[1]);
  light.SetNearFadeStart(record.parameters[2]);
  light.SetNearFadeEnd(record.parameters[3]);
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
      // The record's cone values are full cone angles in degrees.
      light->SetDirection(angles);
      light->SetInnerAngle(record.typeValues[0]);
      light->SetOuterAngle(record.typeValues[1]);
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
  light->SetAnimations(CollectAnimations(static_cast<int32_t>(record.valueB), record.names.GetCount()));
  const bool overrides = (record.valueA & 4) != 0 || record.names.GetCount() > 0;
  (overrides ? group_->GetOverrideLightSet() : group_->GetLightSet()).Add(light);
}

void CellGroupBuilder::SetBSP(CellBSP* tree) { group_->SetBSP(tree); }

void CellGroupBuilder::SetAmbient(const Vector4& colour) {
  group_->GetLightSet().SetColour(Vector4(colour.x, colour.y, colour.z, 1.0f));
}

bool CellGroupBuilder::CheckCell(const CellRecord& record, int cellIndex) const {
  for (int32_t i : record.terrains)
    if (!InRange(i, terrains_.GetCount())) return false;
  for (int32_t i : record.markers)
    if (!InRange(i, group_->GetMarkerCount())) return false;
  // A child is built before its parent; this also keeps cells from holding
  // each other.
  for (int32_t i : record.childCells)
    if (!InRange(i, cellIndex)) return false;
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
    CellModelInstance* instance = terrains_[i];
    if (instance == nullptr) continue;
    cell->AddTerrainModel(new (kMemTerrain) TerrainModel(instance->GetName(), instance->GetKind(), nullptr));
    cell->AddInstance(instance);
  }
  // Render simulations of the cell's instances: the first word is the
  // instance's place in the record's list.
  for (const TerrainSimEntry& entry : record.terrainSims) {
    if (entry.a >= static_cast<uint32_t>(record.terrains.GetCount())) continue;
    const int32_t t = record.terrains[static_cast<int>(entry.a)];
    if (InRange(t, terrains_.GetCount()) && terrains_[t] != nullptr) terrains_[t]->BindRenderSim(entry);
  }
  for (int32_t i : record.markers) {
    MarkerInstance* marker = group_->GetMarker(i);
    if (marker == nullptr) continue;
    cell->AddMarker(marker);
    marker->AddFlags(MarkerInstance::kInCell);
  }
  for (const OccluderRecord& o : record.occluders) {
    Occluder occluder;
    occluder.name = o.name;
    for (int k = 0; k < 8; ++k) occluder.corners[k] = o.corners[k];
    cell->AddOccluder(occluder);
  }
  for (int32_t i : record.childCells) cell->AddChildCell(group_->GetCell(i));
  cell->SetChildTree(record.childTree.Get());
  for (const Symbol& name : record.predictedCells) cell->AddPredictedCell(name);
  cell->ApplyRecord(record.flags, record.recordValue, record.colour, record.attributes,
                    group_->GetLightSet().GetColour());
  cell->SetGroup(group_->GetName(), static_cast<int16_t>(group_->GetCells().GetCount()));
  // Without streaming the instances were linked as they were read: the
  // cell draws them through its group from now on.
  if (!record.terrains.IsEmpty() && !StreamsCells()) cell->BuildRenderGroup();
  group_->AddCell(cell);
}

void CellGroupBuilder::AddVolume(const Volume& record) {
  if (VolumeShape* shape = CreateVolumeShape(record)) group_->AddVolume(shape, record.names);
}

void CellGroupBuilder::DistributeLights() {
  if (!group_->HasBox()) return;
  Array<Cell*> cells(kCategory);
  for (const RefPtr<SceneLight>& light : group_->GetLightSet().GetLights()) {
    if (!light->AffectsAnything()) continue;
    Vector3 min = group_->GetBoxMin(), max = group_->GetBoxMax();
    // A point-limited light reaches only the cells that hold its position.
    if (light->IsPositional() && (light->GetFlags() & SceneLight::kPointLimited) != 0) {
      min = max = static_cast<const ScenePositionalLight*>(light.Get())->GetPosition();
    }
    cells.Clear();
    group_->FindCellsInBox(min, max, cells);
    for (Cell* cell : cells) cell->GetLightSet().Add(light.Get());
  }
  cells.Clear();
  group_->FindCellsInBox(group_->GetBoxMin(), group_->GetBoxMax(), cells);
  for (const RefPtr<SceneLight>& light : group_->GetOverrideLightSet().GetLights()) {
    if (!light->AffectsAnything()) continue;
    for (Cell* cell : cells) cell->GetOverrideLightSet().Add(light.Get());
  }
}

void CellGroupBuilder::AttachUnlistedMarkers() {
  ModelRenderSource* source = ModelRenderSource::GetWorld();
  if (source == nullptr) return;
  for (int i = 0; MarkerInstance* marker = group_->GetMarker(i); ++i) {
    if ((marker->GetFlags() & MarkerInstance::kInCell) != 0 || !marker->IsRenderable()) continue;
    Model* model = marker->GetModel(0, 0);
    if (model->GetRenderModel() != nullptr) continue;
    const Array<int32_t>& indices = marker->GetModelIndices();
    source->AttachIndexedModel(*model, group_->GetName(), indices.GetCount() > 0 ? indices[0] : -1);
  }
}

RefPtr<CellGroup> CellGroupBuilder::Finish() {
  DistributeLights();
  group_->Finish();
  // Without streaming, the cells are loaded with their group; with it, the
  // markers no cell lists get their render data now.
  if (!StreamsCells()) {
    for (const RefPtr<Cell>& cell : group_->GetCells()) CellManager::AddLoadedCell(cell.Get());
  } else {
    AttachUnlistedMarkers();
  }
  RefPtr<CellGroup> group = group_;
  group_ = nullptr;
  return group;
}

}  // namespace vrk
