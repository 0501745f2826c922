#include "world/cells/CellGroup.h"

#include <algorithm>
#include <utility>

#include "collision/BoxTree.h"
#include "collision/CollisionSystem.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/CreatureLists.h"
#include "world/cells/SimVolume.h"
#include "world/cells/SoundPath.h"
#include "world/cells/VolumeShape.h"

namespace vrk {

namespace {

constexpr float kPointLift = 0.1f;  // points are looked up this far above themselves
constexpr int kTreeStackReserve = 100;


bool StrictlyInside(const Vector3& p, const Vector3& lo, const Vector3& hi) {
  return lo.x < p.x && p.x < hi.x && lo.y < p.y && p.y < hi.y && lo.z < p.z && p.z < hi.z;
}

template <class V>
V* FindByShapeName(const Array<V*>& volumes, const Symbol& name) {
  for (V* v : volumes) {
    if (v->GetShape() != nullptr && v->GetShape()->GetName() == name) return v;
  }
  return nullptr;
}

}  // namespace

void* CellGroup::operator new(size_t size) noexcept { return RefObject::operator new(size, kCategory); }
void CellGroup::operator delete(void* p) noexcept { RefObject::operator delete(p); }

CellGroup::CellGroup(const Symbol& name) : name_(name) {}

CellGroup::~CellGroup() {
  ReleaseCollisionTree();
  if (CellGroupManager* manager = CellGroupManager::Get()) manager->RemoveCellGroup(this);
  // Cells may outlive the group: they forget its markers first.
  for (const RefPtr<Cell>& cell : cells_) cell->ClearMarkers();
  for (MarkerInstance* marker : markers_) delete marker;
  markers_.Clear();
  origins_.Clear();
  mapPlanes_.Clear();
  byName_.clear();
  instances_.Clear();
  // Cells the group made loaded leave the loaded cells with it.
  for (const RefPtr<Cell>& cell : cells_) CellManager::RemoveLoadedCell(cell.Get());
  cells_.Clear();
  for (SimVolume* volume : simVolumes_) {
    // The camera's volume goes with its group: culling starts afresh.
    if (volume == GetCurrentSimulationVolume()) ResetSimulationVolume();
    delete volume;
  }
  simVolumes_.Clear();
  delete soundTree_;
  soundTree_ = nullptr;
  for (SoundVolume* volume : soundVolumes_) delete volume;
  soundVolumes_.Clear();
  for (VolumeShape* shape : volumes_) delete shape;
  volumes_.Clear();
}

// ---- Cells ----

void CellGroup::AddCell(Cell* cell) {
  if (cell == nullptr) return;
  const int count = cells_.GetCount();
  if (cells_.Add(RefPtr<Cell>(cell)) == count || !cell->HasBox()) return;
  box_.Extend(CellBox{false, cell->GetBoxMin(), cell->GetBoxMax()});
}

Cell* CellGroup::GetCell(int32_t index) const {
  return index >= 0 && index < cells_.GetCount() ? cells_[index].Get() : nullptr;
}

Cell* CellGroup::FindCell(const Symbol& name) const {
  for (const RefPtr<Cell>& cell : cells_)
    if (cell->GetName() == name) return cell.Get();
  return nullptr;
}

// ---- Spatial queries ----

// The trees a query passed through to reach the current one: a child tree
// already on the path gives its cell instead of being entered again.
struct CellGroup::TreePath {
  const CellBSP* tree;
  const TreePath* outer;
  bool Holds(const CellBSP* t) const {
    for (const TreePath* p = this; p != nullptr; p = p->outer)
      if (p->tree == t) return true;
    return false;
  }
};

void CellGroup::QueryTree(const CellBSP& tree, const Shape& shape, const TreePath* path, Array<Cell*>& out) const {
  CellBits bits;
  if (shape.sphere) {
    tree.QuerySphere(shape.centre, shape.radius, bits);
  } else {
    tree.QueryBox(shape.min, shape.max, bits);
  }
  const TreePath here{&tree, path};
  const int count = std::min(cells_.GetCount(), static_cast<int>(CellBits::kCells));
  for (int i = 0; i < count; ++i) {
    if (!bits.Test(static_cast<uint32_t>(i))) continue;
    Cell* cell = cells_[i].Get();
    const CellBSP* child = cell->GetChildTree();
    if (cell->GetChildCells().GetCount() > 0 && child != nullptr && !here.Holds(child)) {
      QueryTree(*child, shape, &here, out);
    } else {
      out.Add(cell);
    }
  }
}

void CellGroup::FindCells(const Shape& shape, Array<Cell*>& out) const {
  const CellBox bounds{false, shape.min, shape.max};
  if (!box_.Overlaps(bounds)) return;
  if (bsp_) {
    QueryTree(*bsp_, shape, nullptr, out);
    return;
  }
  for (const RefPtr<Cell>& cell : cells_) {
    if (cell->HasBox() && bounds.Overlaps(CellBox{false, cell->GetBoxMin(), cell->GetBoxMax()})) out.Add(cell.Get());
  }
}

void CellGroup::FindCellsInBox(const Vector3& min, const Vector3& max, Array<Cell*>& out) const {
  FindCells(Shape{false, Vector3(), 0.0f, min, max}, out);
}

void CellGroup::FindCellsInSphere(const Vector3& centre, float radius, Array<Cell*>& out) const {
  const Vector3 min(centre.x - radius, centre.y - radius, centre.z - radius);
  const Vector3 max(centre.x + radius, centre.y + radius, centre.z + radius);
  FindCells(Shape{true, centre, radius, min, max}, out);
}

void CellGroup::SetBSP(CellBSP* tree) { bsp_ = tree; }

// ---- Markers, origins and map planes ----

MarkerInstance* CellGroup::AddMarker() {
  auto* marker = new MarkerInstance;
  if (marker == nullptr) return nullptr;
  const int count = markers_.GetCount();
  if (markers_.Add(marker) == count) {
    delete marker;
    return nullptr;
  }
  return marker;
}

MarkerInstance* CellGroup::FindMarker(const Symbol& name) const {
  for (MarkerInstance* marker : markers_)
    if (marker->GetName() == name) return marker;
  return nullptr;
}

void CellGroup::AddOrigin(OriginPoint* origin) {
  if (origin != nullptr) origins_.Add(RefPtr<OriginPoint>(origin));
}

OriginPoint* CellGroup::FindOrigin(const char* name) const {
  for (const RefPtr<OriginPoint>& origin : origins_)
    if (origin->GetName().Compare(name) == 0) return origin.Get();
  return nullptr;
}

void CellGroup::AddMapPlane(MapPlane* plane) {
  if (plane != nullptr) mapPlanes_.Add(RefPtr<MapPlane>(plane));
}

MapPlane* CellGroup::FindMapPlane(const Symbol& name) const {
  for (const RefPtr<MapPlane>& plane : mapPlanes_)
    if (plane->GetName() == name) return plane.Get();
  return nullptr;
}

// ---- Terrain instances ----

void CellGroup::AddInstance(TerrainInstance* instance, const Symbol& recordName) {
  if (instance == nullptr) return;
  instances_.Add(RefPtr<TerrainInstance>(instance));
  auto it = byName_.find(recordName);
  if (it == byName_.end()) it = byName_.emplace(recordName, TerrainInstanceList(kCategory)).first;
  it->second.push_front(instance);
}

TerrainInstance* CellGroup::FindInstance(const Symbol& name) const {
  for (const RefPtr<TerrainInstance>& instance : instances_)
    if (instance->GetName() == name) return instance.Get();
  return nullptr;
}

bool CellGroup::AddCamera(const Symbol& name, CameraView* view) {
  RefPtr<CameraView> hold(view);
  if (view == nullptr || cameras_.find(name) != cameras_.end()) return false;
  cameras_.emplace(name, hold);
  return true;
}

CameraView* CellGroup::FindCamera(const Symbol& name) const {
  const auto it = cameras_.find(name);
  return it == cameras_.end() ? nullptr : it->second.Get();
}

const TerrainInstanceList* CellGroup::FindInstancesByName(const Symbol& name) const {
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &it->second;
}

// ---- Volumes ----

bool CellGroup::AddVolume(VolumeShape* shape, const Array<Symbol>& links) {
  if (shape == nullptr) return true;
  const int count = volumes_.GetCount();
  if (volumes_.Add(shape) == count) {
    delete shape;
    return false;
  }
  bool ok = true;
  if (shape->GetFlags() & kVolumeUsageSimulation) {
    auto* volume = new SimVolume(shape);
    const int n = simVolumes_.GetCount();
    if (volume != nullptr && simVolumes_.Add(volume) > n) {
      ok = simLinks_.Add(Array<Symbol>(links)) > n && ok;
    } else {
      delete volume;
      ok = false;
    }
  }
  if (shape->GetFlags() & kVolumeUsageSound) {
    auto* volume = new SoundVolume(shape);
    const int n = soundVolumes_.GetCount();
    if (volume != nullptr && soundVolumes_.Add(volume) > n) {
      ok = soundLinks_.Add(Array<Symbol>(links)) > n && ok;
    } else {
      delete volume;
      ok = false;
    }
  }
  return ok;
}

SimVolume* CellGroup::FindSimVolume(const Symbol& name) const { return FindByShapeName(simVolumes_, name); }

SoundVolume* CellGroup::FindSoundVolume(const Symbol& name) const { return FindByShapeName(soundVolumes_, name); }

SoundVolume* CellGroup::FindSoundVolumeAt(const Vector3& point) const {
  if (soundTree_ == nullptr || soundTree_->GetNodes().GetCount() == 0) return nullptr;
  Array<int32_t> stack(kTreeStackReserve, kMemVrkScene);
  stack.Add(0);
  while (stack.GetCount() > 0) {
    const BoxTreeNode& node = soundTree_->GetNode(stack.Back());
    stack.Resize(stack.GetCount() - 1);
    if (!StrictlyInside(point, node.min, node.max)) continue;
    // The second child is pushed last, so it is visited first.
    for (int32_t child : node.child)
      if (child != BoxTreeNode::kNone) stack.Add(child);
    auto* volume = static_cast<SoundVolume*>(const_cast<void*>(node.item));
    if (volume != nullptr && volume->Contains(point)) return volume;
  }
  return nullptr;
}

// ---- Finishing ----

void CellGroup::Finish() {
  if (!finished_) {
    LinkSimVolumes();
    LinkSoundVolumes();
    BuildSoundVolumeTree();
    finished_ = true;
  }
  CellGroupManager* manager = CellGroupManager::Get();
  if (manager == nullptr) return;
  manager->AddCellGroup(this);
  for (const RefPtr<Cell>& cell : cells_) manager->AddCell(cell.Get());
}

void CellGroup::LinkSimVolumes() {
  for (int i = 0; i < simVolumes_.GetCount(); ++i) {
    SimVolume* volume = simVolumes_[i];
    volume->ClearReached();
    volume->AddReached(volume);
    if (i >= simLinks_.GetCount()) continue;
    for (const Symbol& name : simLinks_[i]) volume->AddReached(FindSimVolume(name));
  }
  simLinks_.Clear();
}

void CellGroup::LinkSoundVolumes() {
  for (int i = 0; i < soundVolumes_.GetCount(); ++i) {
    SoundVolume* volume = soundVolumes_[i];
    volume->ClearLinks();
    volume->AddOpening(volume, nullptr);
    if (i >= soundLinks_.GetCount()) continue;
    volume->SetListedCount(soundLinks_[i].GetCount());
    for (const Symbol& name : soundLinks_[i]) {
      SoundVolume* far = FindSoundVolume(name);
      if (far == nullptr) continue;
      auto* link = new SoundLink;
      if (link == nullptr) continue;
      if (!BuildSoundLink(link, volume, far)) {
        delete link;
        continue;
      }
      volume->AddOpening(far, link);
    }
  }
  soundLinks_.Clear();
}

void CellGroup::BuildSoundVolumeTree() {
  delete soundTree_;
  soundTree_ = nullptr;
  const int n = soundVolumes_.GetCount();
  Array<const void*> items(n, kMemVrkScene);
  Array<Vector3> mins(n, kMemVrkScene);
  Array<Vector3> maxs(n, kMemVrkScene);
  for (SoundVolume* volume : soundVolumes_) {
    const VolumeShape* shape = volume->GetShape();
    items.Add(volume);
    mins.Add(shape->GetBoxMin());
    maxs.Add(shape->GetBoxMax());
  }
  if (items.GetCount() == n && mins.GetCount() == n && maxs.GetCount() == n && n > 0) {
    soundTree_ = BoxTree::Build(&items[0], &mins[0], &maxs[0], n);
  }
}

// ---- Owners ----

void CellGroup::SetCollisionTree(StaticTreeHandle tree) {
  if (tree == collisionTree_) return;
  ReleaseCollisionTree();
  CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr) return;
  collisionTree_ = tree;
  collisionGeneration_ = system->GetGeneration();
}

void CellGroup::ReleaseCollisionTree() {
  if (collisionTree_ == nullptr) return;
  CollisionSystem* system = CollisionSystem::Get();
  if (system != nullptr && system->GetGeneration() == collisionGeneration_) system->RemoveStaticTree(collisionTree_);
  collisionTree_ = nullptr;
}

SoundVolume* FindSoundVolumeAtPoint(const Vector3& point) {
  CellGroupManager* manager = CellGroupManager::Get();
  if (manager == nullptr) return nullptr;
  const Vector3 raised(point.x, point.y, point.z + kPointLift);
  for (CellGroup* group : manager->GetSoundGroups())
    if (SoundVolume* volume = group->FindSoundVolumeAt(raised)) return volume;
  return nullptr;
}

}  // namespace vrk
