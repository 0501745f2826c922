#include "world/cells/Cell.h"

#include <algorithm>
#include <limits>

#include "platform/ChunkFileLoader.h"
#include "platform/SoundPathQuery.h"
#include "render/screen/FullScreenEffect.h"
#include "render/models/RenderGroup.h"
#include "render/models/RenderInstance.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellModelInstance.h"
#include "world/regions/Region.h"

namespace vrk {

namespace {

console::Ptr32<Cell> s_firstLoaded;

constexpr float kPointLift = 0.1f;  // points are tested this far above themselves
constexpr float kFar = std::numeric_limits<float>::max();

}  // namespace

Cell::Cell(const Symbol& name)
    : name_(name), min_(kFar, kFar, kFar), max_(-kFar, -kFar, -kFar) {}

Cell::~Cell() {
  if (CellGroupManager* manager = CellGroupManager::Get()) manager->UnregisterCell(this);
  DestroyRenderGroup();
  CloseLoader();
  // A resident cell stops using its instances before it lets them go.
  for (CellModelInstance* instance : instances_) {
    if (loadState_ == kResident) instance->RemoveCellUser();
    instance->Release();
  }
}

namespace {

uint32_t g_drawnCellInstances = 0;

}  // namespace

uint32_t GetDrawnCellInstanceCount() { return g_drawnCellInstances; }

void Cell::BuildRenderGroup() {
  DestroyRenderGroup();
  renderGroup_ = CreateRenderGroup();
  if (renderGroup_ == nullptr) return;
  renderGroup_->Reserve(instances_.GetCount());
  for (CellModelInstance* instance : instances_) {
    Model* model = instance->GetModel();
    RenderInstance* handle = instance->GetRenderInstance();
    if (model == nullptr || model->GetRenderModel() == nullptr || handle == nullptr) continue;
    renderGroup_->Add(handle, instance->GetTransform());
  }
  renderGroup_->Close();
}

void Cell::DestroyRenderGroup() {
  if (renderGroup_ != nullptr) renderGroup_->Release();
  renderGroup_ = nullptr;
}

void Cell::DrawRenderGroup() {
  if (renderGroup_ == nullptr) return;
  renderGroup_->Draw();
  int32_t drawn = 0, second = 0;
  renderGroup_->Report(drawn, second);
  g_drawnCellInstances += static_cast<uint32_t>(drawn);
}

int32_t Cell::DrawRenderGroupPass(int32_t pass, int32_t viewPass) {
  if (hasBox_ && CullBox(Matrix::kIdentity, min_, max_) == kCulled) return kCulled;
  if (renderGroup_ == nullptr) return 0;
  return pass == kFirstPass ? renderGroup_->FirstPass(viewPass) : renderGroup_->SecondPass(viewPass);
}

void Cell::AddInstance(CellModelInstance* instance) {
  if (instance == nullptr) return;
  const int count = instances_.GetCount();
  if (instances_.Add(instance) > count) instance->AddRef();
}

void Cell::ApplyRecord(uint32_t recordFlags, float value, const Vector4& colour, const KeywordSet& attributes,
                       const Vector4& groupAmbient) {
  flags_ = (flags_ & ~(kAlwaysResident | kParentPortalsOpen | kFogEnabled | kClipEnabled)) |
           (static_cast<uint64_t>(recordFlags & 3u) << 2);
  recordValue_ = value;
  colour_ = colour;
  const bool fog = attributes.GetBool(Symbol("FogEnable"));
  fog_ = Fog();
  if (fog) {
    fog_.enabled = true;
    flags_ |= kFogEnabled;
    // Without "FogColor" the fog is black.
    float rgba[4];
    if (attributes.GetColor(Symbol("FogColor"), rgba)) fog_.colour = Vector3(rgba[0], rgba[1], rgba[2]);
    attributes.GetFloat(Symbol("FogNear"), fog_.nearDistance);
    attributes.GetFloat(Symbol("FogFar"), fog_.farDistance);
  }
  if (attributes.GetBool(Symbol("ClipEnable"))) {
    flags_ |= kClipEnabled;
    clipFar_ = kDefaultClipFar;
    attributes.GetFloat(Symbol("ClipFar"), clipFar_);
  } else if (fog) {
    flags_ |= kClipEnabled;
    clipFar_ = fog_.farDistance;
  }
  float ambient[4];
  if (attributes.GetBool(Symbol("AmbientEnable")) && attributes.GetColor(Symbol("AmbientColor"), ambient)) {
    lights_.SetColour(Vector4(ambient[0], ambient[1], ambient[2], 1.0f));
  } else {
    lights_.SetColour(Vector4(groupAmbient.x, groupAmbient.y, groupAmbient.z, 1.0f));
  }
}

void Cell::SetFogEnabled(uint32_t on) {
  if ((on & 1u) != 0) {
    flags_ |= kFogEnabled;
  } else {
    flags_ &= ~kFogEnabled;
  }
}

void Cell::SetClipEnabled(bool on) {
  if (on) {
    flags_ |= kClipEnabled;
  } else {
    flags_ &= ~kClipEnabled;
  }
}

void Cell::AddPredictedCell(const Symbol& name) {
  PredictedCell entry;
  entry.cell = CellRef(name);
  predicted_.Add(entry);
}

Cell::PredictedCell* Cell::FindPredictedCell(const Symbol& name) {
  for (PredictedCell& entry : predicted_) {
    if (entry.cell.GetName() == name) return &entry;
  }
  return nullptr;
}

bool Cell::Contains(const Vector3& p) const {
  return p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z && p.z <= max_.z;
}

void Cell::AddTerrainModel(TerrainModel* model) {
  if (model) terrain_.Add(RefPtr<TerrainModel>(model));
}

void Cell::AddMarker(MarkerInstance* marker) {
  if (marker != nullptr) markers_.Add(marker);
}

void Cell::SetChildTree(CellBSP* tree) { childTree_ = tree; }

void Cell::AddChildCell(Cell* child) {
  if (child != nullptr && child != this) childCells_.Add(RefPtr<Cell>(child));
}

namespace {

// A new portal of owner, appended to portals; null when memory is short.
Portal* Append(Array<RefPtr<Portal>>& portals, Cell* owner, const Symbol& name, const Symbol& adjacentCell,
               const Array<Vector3>* points, const Vector3& normal, int32_t mask) {
  RefPtr<Portal> p(new Portal(name, adjacentCell, owner));
  if (p.Get() == nullptr) return nullptr;
  p->mask = mask;
  if (points != nullptr && !p->SetPolygon(points->begin(), points->GetCount(), normal)) return nullptr;
  const int count = portals.GetCount();
  return portals.Add(p) > count ? p.Get() : nullptr;
}

// Calls f on every portal and child portal of the loaded cells.
template <class F>
void ForEachLoadedPortal(F f) {
  for (int i = 0; Cell* c = CellManager::GetLoadedCell(i); ++i) {
    for (int k = 0; Portal* p = c->GetPortal(k); ++k) f(*p);
    for (int k = 0; Portal* p = c->GetChildPortal(k); ++k) f(*p);
  }
}

}  // namespace

void* Portal::operator new(size_t size) noexcept { return RefObject::operator new(size, kCategory); }
void Portal::operator delete(void* p) noexcept { RefObject::operator delete(p); }

void* Cell::operator new(size_t size) noexcept { return RefObject::operator new(size, kCategory); }
void Cell::operator delete(void* p) noexcept { RefObject::operator delete(p); }

bool Portal::SetPolygon(const Vector3* pts, int32_t count, const Vector3& n) {
  points.Clear();
  normal = n;
  if (pts == nullptr || count <= 0) return true;
  if (!points.Reserve(count)) return false;
  Vector3 lo = pts[0], hi = pts[0];
  for (int32_t i = 0; i < count; ++i) {
    const Vector3& q = pts[i];
    points.Add(q);
    lo = Vector3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
    hi = Vector3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
  }
  centre = Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  radius = 0.0f;
  for (const Vector3& q : points) radius = std::max(radius, SoundPathDistance(centre, q));
  return true;
}

Portal* Cell::AddPortal(const Symbol& name, const Symbol& adjacentCell, const Vector3& centre) {
  Portal* p = Append(portals_, this, name, adjacentCell, nullptr, Vector3(), -1);
  if (p != nullptr) p->centre = centre;
  return p;
}

Portal* Cell::AddPortal(const Symbol& name, const Symbol& adjacentCell, const Array<Vector3>& points,
                        const Vector3& normal, int32_t mask) {
  return Append(portals_, this, name, adjacentCell, &points, normal, mask);
}

Portal* Cell::AddChildPortal(const Symbol& name, const Symbol& adjacentCell, const Array<Vector3>& points,
                             const Vector3& normal, int32_t mask) {
  return Append(childPortals_, this, name, adjacentCell, &points, normal, mask);
}

Portal* Cell::FindPortal(const Symbol& name) {
  if (portals_.GetCount() == 0 || portals_[0]->name.IsEmpty()) return nullptr;
  for (const RefPtr<Portal>& p : portals_) {
    if (p->name == name) return p.Get();
  }
  return nullptr;
}

Portal* Cell::FindPortalTo(const Symbol& adjacentCell) {
  for (const RefPtr<Portal>& p : portals_) {
    if (p->adjacentCell == adjacentCell) return p.Get();
  }
  return nullptr;
}

void CellManager::Create() {
  SoundPathWorld world{};
  world.findCellAtPoint = &CellManager::FindCellAtPoint;
  world.findPortalPath = &CellManager::FindPortalPath;
  InstallSoundPathWorld(world);
}

void CellManager::Destroy() {
  InstallSoundPathWorld(SoundPathWorld{});
  RemoveAllLoadedCells();
}

void CellManager::AddLoadedCell(Cell* cell) {
  if (cell == nullptr || cell->loaded_) return;
  cell->AddRef();
  cell->loaded_ = true;
  cell->nextLoaded_ = nullptr;
  console::Ptr32<Cell>* link = &s_firstLoaded;
  while (link->get()) link = &link->get()->nextLoaded_;
  *link = cell;
  // Connect the portals that lead to the new cell, then the new cell's own.
  ForEachLoadedPortal([cell](Portal& p) {
    if (p.target.get() == nullptr && p.adjacentCell == cell->GetName()) p.target = cell;
  });
  for (int k = 0; Portal* p = cell->GetPortal(k); ++k) p->target = FindCell(p->adjacentCell);
  for (int k = 0; Portal* p = cell->GetChildPortal(k); ++k) p->target = FindCell(p->adjacentCell);
}

void CellManager::RemoveLoadedCell(Cell* cell) {
  if (cell == nullptr || !cell->loaded_) return;
  for (console::Ptr32<Cell>* link = &s_firstLoaded; link->get(); link = &link->get()->nextLoaded_) {
    if (link->get() != cell) continue;
    *link = cell->nextLoaded_;
    cell->nextLoaded_ = nullptr;
    cell->loaded_ = false;
    // Targets are only kept between loaded cells.
    ForEachLoadedPortal([cell](Portal& p) {
      if (p.target.get() == cell) p.target = nullptr;
    });
    for (int k = 0; Portal* p = cell->GetPortal(k); ++k) p->target = nullptr;
    for (int k = 0; Portal* p = cell->GetChildPortal(k); ++k) p->target = nullptr;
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

namespace {

// The sound paths walk the cells the cell group manager holds: all of them,
// or with cell streaming the resident ones.
bool Walkable(const CellGroupManager& manager, const Cell& cell) {
  return !manager.StreamsCells() || cell.GetLoadState() == Cell::kResident;
}

// Calls f on each walkable cell, in the manager's order, until f returns
// true; the cell it stopped at, or null.
template <class F>
const Cell* FindWorldCell(F f) {
  const CellGroupManager* manager = CellGroupManager::Get();
  if (manager == nullptr) return nullptr;
  for (const auto& entry : manager->GetCellMap())
    if (Walkable(*manager, *entry.second) && f(entry.second)) return entry.second;
  return nullptr;
}

const Cell* WorldCellNamed(const Symbol& name) {
  const CellGroupManager* manager = CellGroupManager::Get();
  const Cell* cell = manager != nullptr ? manager->FindCell(name) : nullptr;
  return cell != nullptr && Walkable(*manager, *cell) ? cell : nullptr;
}

}  // namespace

bool CellManager::SetPortalEnabled(const Symbol& cell, const Symbol& portal, bool enabled) {
  const CellGroupManager* manager = CellGroupManager::Get();
  Portal* p = manager != nullptr && !portal.IsEmpty() ? manager->FindPortalByName(cell, portal) : nullptr;
  if (p == nullptr) return false;
  p->enabled = enabled;
  return true;
}

bool CellManager::SetPortalEnabledByAdjacentCell(const Symbol& cell, const Symbol& adjacent, bool enabled) {
  const CellGroupManager* manager = CellGroupManager::Get();
  Portal* p = manager != nullptr && !adjacent.IsEmpty() ? manager->FindPortalByTarget(cell, adjacent) : nullptr;
  if (p == nullptr) return false;
  p->enabled = enabled;
  return true;
}

const Cell* CellManager::FindCellAtPoint(const Vector3& point) {
  const Vector3 lifted(point.x, point.y, point.z + kPointLift);
  return FindWorldCell([&lifted](const Cell* c) { return c->Contains(lifted); });
}

namespace {

// An enabled portal between two loaded cells, as the way-finding sees it.
struct PortalStep {
  const Cell* from;
  const Cell* to;
  const Vector3* centre;
};

}  // namespace

float CellManager::FindPortalPath(const Vector3& from, const Cell* fromCell, const Vector3& to, const Cell* toCell,
                                  Vector3* outPoint, void* /*pointList*/, float limit) {
  if (fromCell == nullptr || toCell == nullptr || fromCell == toCell) {
    return StraightSoundPath(from, to, outPoint, limit);
  }
  Array<PortalStep> steps(kMemCell);
  FindWorldCell([&steps](const Cell* c) {
    for (const RefPtr<Portal>& p : c->portals_) {
      const Cell* next = p->enabled ? WorldCellNamed(p->adjacentCell) : nullptr;
      if (next != nullptr && next != c) steps.Add(PortalStep{c, next, &p->centre});
    }
    return false;
  });
  // Shortest way over the portals (Dijkstra): each portal's distance from
  // `from` and the first portal of its way.
  const int n = steps.GetCount();
  Array<float> dist(kMemCell);
  Array<int> first(kMemCell);
  Array<uint8_t> done(kMemCell);
  if (!dist.Resize(n, kFar) || !first.Resize(n, -1) || !done.Resize(n, 0)) {
    return StraightSoundPath(from, to, outPoint, limit);
  }
  for (int i = 0; i < n; ++i) {
    if (steps[i].from == fromCell) {
      dist[i] = SoundPathDistance(from, *steps[i].centre);
      first[i] = i;
    }
  }
  float best = kFar;
  int bestFirst = -1;
  for (;;) {
    int i = -1;
    for (int k = 0; k < n; ++k) {
      if (!done[k] && dist[k] < best && (i < 0 || dist[k] < dist[i])) i = k;
    }
    if (i < 0) break;
    done[i] = 1;
    if (steps[i].to == toCell) {
      const float total = dist[i] + SoundPathDistance(*steps[i].centre, to);
      if (total < best) {
        best = total;
        bestFirst = first[i];
      }
    }
    for (int j = 0; j < n; ++j) {
      if (done[j] || steps[j].from != steps[i].to) continue;
      const float d = dist[i] + SoundPathDistance(*steps[i].centre, *steps[j].centre);
      if (d < dist[j]) {
        dist[j] = d;
        first[j] = first[i];
      }
    }
  }
  Vector3::Copy(*outPoint, to);
  if (bestFirst < 0) return ClampSoundPath(kFar, limit);  // no way joins the cells
  const float d = ClampSoundPath(best, limit);
  // The sound seems to come through the first portal, from d away.
  const Vector3& portal = *steps[bestFirst].centre;
  const float towards = SoundPathDistance(from, portal);
  if (towards > 0.0f) {
    const float s = d / towards;
    *outPoint = Vector3(from.x + (portal.x - from.x) * s, from.y + (portal.y - from.y) * s,
                        from.z + (portal.z - from.z) * s, outPoint->w);
  }
  return d;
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

// ---- Full-screen effects ----

namespace {

RefPtr<FullScreenEffect> g_defaultEffect;
float g_defaultEffectWeight = 0.0f;
float g_effectWeight = 1.0f;
uint32_t g_cellEffectFlags = 0;

// A portal weighs in within 128 units of the viewpoint.
constexpr float kPortalReach = 256.0f;
constexpr int32_t kMaxWeightedPortals = 32;

}  // namespace

void SetDefaultFullScreenEffect(FullScreenEffect* effect, float weight) {
  g_defaultEffect = effect;
  g_defaultEffectWeight = weight;
}

// ---- cell helper ----
FullScreenEffect* GetDefaultFullScreenEffect(float* weight) {
  if (weight != nullptr) *weight = g_defaultEffectWeight;
  return g_defaultEffect.Get();
}
// ---- end of cell helper ----

void SetFullScreenEffectWeight(float weight) { g_effectWeight = weight; }

float GetFullScreenEffectWeight() { return g_effectWeight; }

void SetCellFullScreenEffectsEnabled(bool enabled) { SetCellFullScreenEffectFlags(kCellEffectsCinematic, !enabled); }

void SetCellFullScreenEffectFlags(uint32_t bits, bool on) {
  g_cellEffectFlags = on ? (g_cellEffectFlags | bits) : (g_cellEffectFlags & ~bits);
}

uint32_t GetCellFullScreenEffectFlags() { return g_cellEffectFlags; }

void Cell::AddFullScreenEffect(FullScreenEffect* effect, float weight) {
  if (effect == nullptr) return;
  WeightedEffect entry;
  entry.effect = effect;
  entry.weight = weight;
  effects_.Add(entry);
}

namespace {

void RequestCellEffects(const Array<Cell::WeightedEffect>& effects, float weight) {
  const float scale = weight * g_effectWeight;
  if (effects.IsEmpty()) {
    if (g_defaultEffect) FullScreenEffectManager::AddActive(g_defaultEffect.Get(), g_defaultEffectWeight * scale);
    return;
  }
  for (const Cell::WeightedEffect& entry : effects) FullScreenEffectManager::AddActive(entry.effect.Get(), entry.weight * scale);
}

}  // namespace

void Cell::ApplyFullScreenEffects(const Vector3& viewpoint) const {
  if (g_cellEffectFlags == 0) {
    // Portals beyond the table still count towards nothing; the table holds
    // the first 32, as many as a cell is built with.
    float weights[kMaxWeightedPortals] = {};
    const int32_t count = std::min(portals_.GetCount(), kMaxWeightedPortals);
    float largest = 0.0f, sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
      weights[i] = std::max(0.0f, 0.5f - portals_[i]->DistanceTo(viewpoint) / kPortalReach);
      largest = std::max(largest, weights[i]);
      sum += weights[i];
    }
    RequestCellEffects(effects_, 1.0f - largest);
    if (sum > 0.0f) {
      for (int32_t i = 0; i < count; ++i) {
        const float w = largest / sum * weights[i];
        const Cell* behind = portals_[i]->target.get();
        if (w > 0.0f && behind != nullptr) RequestCellEffects(behind->effects_, w);
      }
    }
  }
  g_effectWeight = 1.0f;
}

}  // namespace vrk
