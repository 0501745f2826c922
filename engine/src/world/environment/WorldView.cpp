#include "world/environment/WorldView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Math.h"
#include "render/device/CameraView.h"
#include "render/device/DrawCallbackHandle.h"
#include "render/models/Light.h"
#include "render/models/LodDistance.h"
#include "render/device/RenderDevice.h"
#include "render/decals/Shadow.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellModelInstance.h"
#include "world/creatures/CreatureDraw.h"
#include "world/regions/MarkerInstance.h"
#include "world/models/ModelTextureView.h"
#include "world/models/RenderAnimTrack.h"
#include "world/environment/LevelScreenEffect.h"
#include "world/environment/RenderRequest.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldEnvironment.h"

namespace vrk {

namespace {

// The render device while a frame is being built, else null.
PS2RenderDevice* FrameDevice() {
  PS2RenderDevice* device = GetRenderDevice();
  return device && device->InFrame() ? device : nullptr;
}

// The first view after start-up clears the whole target.
bool g_viewDrawn = false;

// Occupants drawn per collection pass.
constexpr int32_t kObjectBatch = 2048;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

// The signed distance of a clip-space point inside the plane (>= 0 inside).
float PlaneSide(const Vector4& p, int plane, float d) {
  switch (plane) {
    case 0: return d * p.w - p.x;
    case 1: return p.x - d * p.w;
    case 2: return p.y - d * p.w;
    case 3: return d * p.w - p.y;
    case 4: return p.z - d * p.w;
    default: return d * p.w - p.z;
  }
}

// The plane distances of the view volume's own planes.
constexpr float kViewPlane[6] = {1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f};

Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
  return Vector4(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
}

bool IsCulled(const CellOccupant& occupant) {
  PS2RenderDevice* device = FrameDevice();
  return device &&
         device->GetViewState().IsSphereOutside(Matrix::kIdentity, occupant.boundsCentre, occupant.boundsRadius);
}

// The lights every cell is drawn with.
void SetCellLights() {
  PS2RenderDevice* device = FrameDevice();
  if (!device) return;
  static constexpr float kLights[3][2][3] = {{{1.0f, 0.25f, 0.25f}, {1.0f, 0.0f, 0.0f}},
                                             {{0.25f, 1.0f, 0.25f}, {0.0f, 1.0f, 0.0f}},
                                             {{0.25f, 0.25f, 1.0f}, {0.0f, 0.0f, -1.0f}}};
  LightingState& lighting = device->GetLighting();
  lighting.SetAmbient(0.5f, 0.5f, 0.5f);
  for (int i = 0; i < 3; ++i) {
    DirectionalLight light;
    for (int c = 0; c < 3; ++c) {
      light.colour[c] = kLights[i][0][c];
      light.direction[c] = kLights[i][1][c];
    }
    lighting.SetLight(i, &light);
  }
}

void CollectCameraCells(const Vector3& position, const Scene* scene, float radius, Array<Cell*>& out) {
  if (CellGroupManager* manager = CellGroupManager::Get()) manager->ApplyToSceneGroups(position, scene, out, radius);
}

// A camera outside every cell: the cells the view drawn last drew, else
// those within 1000 units, else the cell whose box centre is nearest.
void FindFallbackCells(const Vector3& position, const Scene* scene, Array<Cell*>& out) {
  CellGroupManager* manager = CellGroupManager::Get();
  if (!manager) return;
  const int32_t lastKey = LastDrawKey();
  for (const auto& entry : manager->GetGroups()) {
    if (entry.second->GetScene() != scene) continue;
    for (const RefPtr<Cell>& cell : entry.second->GetCells())
      if (cell->GetLastDrawKey() == lastKey) out.Add(cell.Get());
  }
  if (!out.IsEmpty()) return;
  CollectCameraCells(position, scene, 1000.0f, out);
  if (!out.IsEmpty()) return;
  Cell* nearest = nullptr;
  float best = 0.0f;
  for (const auto& entry : manager->GetGroups()) {
    if (entry.second->GetScene() != scene) continue;
    for (const RefPtr<Cell>& cell : entry.second->GetCells()) {
      if (!cell->HasBox()) continue;
      const Vector3& lo = cell->GetBoxMin();
      const Vector3& hi = cell->GetBoxMax();
      const Vector3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
      const Vector3 d = Sub(centre, position);
      const float distance = Dot(d, d);
      if (!nearest || distance < best) {
        nearest = cell.Get();
        best = distance;
      }
    }
  }
  if (nearest) out.Add(nearest);
}

// The frame's fog from the camera cells that have fog (their average, as
// the environment's target; the environment's current state is what is
// drawn), and the far clip from the nearest clip of those that clip.
void SetFogAndClip(const Array<Cell*>& cells, float& farDistance) {
  WorldEnvironment* environment = WorldEnvironment::Get();
  EnvironmentRecord record;
  if (environment) environment->GetOverride(record);
  EnvironmentRecord average;
  int32_t fogCells = 0;
  for (Cell* cell : cells) {
    if ((cell->GetFlags() & Cell::kFogEnabled) == 0) continue;
    const Cell::Fog& fog = cell->GetFog();
    average.fogNear += fog.nearDistance;
    average.fogFar += fog.farDistance;
    average.red += fog.colour.x;
    average.green += fog.colour.y;
    average.blue += fog.colour.z;
    ++fogCells;
  }
  if (fogCells > 0) {
    const float n = static_cast<float>(fogCells);
    average.fogNear /= n;
    average.fogFar /= n;
    average.red /= n;
    average.green /= n;
    average.blue /= n;
    average.fogEnabled = 1;
    record = average;
    if (environment) {
      environment->SetTarget(average);
      environment->GetCurrent(record, false);
    }
  }
  if (PS2RenderDevice* device = FrameDevice()) {
    PS2RenderDevice::Fog fog;
    fog.start = record.fogNear;
    fog.end = record.fogFar;
    fog.red = record.red;
    fog.green = record.green;
    fog.blue = record.blue;
    fog.enabled = record.fogEnabled;
    device->SetFog(fog);
  }
  bool clips = false;
  float nearestClip = 0.0f;
  for (Cell* cell : cells) {
    if (!cell->IsClipEnabled()) continue;
    float clip;
    cell->GetClipFar(clip);
    if (!clips || clip < nearestClip) nearestClip = clip;
    clips = true;
  }
  if (clips && environment) {
    environment->SetTargetFarClip(nearestClip);
    float distance;
    environment->GetFarDistance(distance);
    if (distance > 0.0f) farDistance = distance;
  }
}

}  // namespace

// ---- Screen regions ----

void ScreenRegion::AddPoint(float x, float y) {
  if (full) return;
  if (empty) {
    minX = maxX = x;
    minY = maxY = y;
    empty = 0;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

void ScreenRegion::Union(const ScreenRegion& other) {
  if (full) return;
  if (other.full) {
    *this = Full();
    return;
  }
  if (other.empty) return;
  AddPoint(other.minX, other.minY);
  AddPoint(other.maxX, other.maxY);
}

void ScreenRegion::Intersect(const ScreenRegion& other) {
  if (other.full) return;
  if (full) {
    *this = other;
    return;
  }
  if (empty || other.empty) {
    *this = ScreenRegion();
    return;
  }
  minX = std::max(minX, other.minX);
  maxX = std::min(maxX, other.maxX);
  minY = std::max(minY, other.minY);
  maxY = std::min(maxY, other.maxY);
  if (minX > maxX || minY > maxY) *this = ScreenRegion();
}

void ScreenRegion::GetClipRect(float out[4]) const {
  if (full) {
    out[0] = 0.0f, out[1] = 1.0f, out[2] = 0.0f, out[3] = 1.0f;
  } else if (!empty) {
    out[0] = minX, out[1] = maxX, out[2] = minY, out[3] = maxY;
  } else {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
  }
}

// The device's rectangle runs with y down.
void ScreenRegion::Apply() const {
  PS2RenderDevice* device = FrameDevice();
  if (!device) return;
  float r[4];
  GetClipRect(r);
  device->GetViewState().SetViewportRect(r[0], 1.0f - r[3], r[1], 1.0f - r[2]);
}

// ---- Portals ----

namespace {

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Scaled(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }

// The point of triangle (a, b, c) nearest to p, found by the region of the
// triangle's plane that p projects into.
Vector3 NearestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
  const Vector3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const Vector3 bp = Sub(p, b);
  const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return Add(a, Scaled(ab, d1 / (d1 - d3)));
  const Vector3 cp = Sub(p, c);
  const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return Add(a, Scaled(ac, d2 / (d2 - d6)));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    return Add(b, Scaled(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const float denom = 1.0f / (va + vb + vc);
  return Add(a, Add(Scaled(ab, vb * denom), Scaled(ac, vc * denom)));
}

}  // namespace

float Portal::DistanceTo(const Vector3& point) const {
  float best = 1000000.0f;  // squared: 1000 units
  for (int32_t i = 0; i + 2 < points.GetCount(); ++i) {
    const Vector3 d = Sub(point, NearestOnTriangle(point, points[0], points[i + 1], points[i + 2]));
    best = std::min(best, Dot(d, d));
  }
  return std::sqrt(best);
}

// ---- Clipping ----

bool ClipPolygon(const ClipPoints& in, ClipPoints& out, int plane) {
  return ClipPolygon(in, out, plane, kViewPlane[plane < 0 || plane > 5 ? 5 : plane]);
}

bool ClipPolygon(const ClipPoints& in, ClipPoints& out, int plane, float d) {
  out.Clear();
  bool crossed = false;
  const int32_t n = in.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const Vector4& a = in[i];
    const Vector4& b = in[(i + 1) % n];
    const float sa = PlaneSide(a, plane, d);
    const float sb = PlaneSide(b, plane, d);
    if (sa >= 0.0f && sb >= 0.0f) {
      out.Add(b);
    } else if (sa >= 0.0f) {
      out.Add(Lerp(a, b, sa / (sa - sb)));
      crossed = true;
    } else if (sb >= 0.0f) {
      out.Add(Lerp(a, b, sa / (sa - sb)));
      out.Add(b);
      crossed = true;
    }
  }
  return crossed;
}

// ---- Cell occupants ----

CellOccupant::~CellOccupant() {
  LeaveCells();
  ClearScene();
}

namespace {

void RemoveOccupant(Cell& cell, const CellOccupant* occupant) {
  Array<CellOccupant*>& list = cell.GetOccupants();
  for (CellOccupant*& entry : list) {
    if (entry == occupant) {
      list.Erase(&entry, &entry + 1);
      return;
    }
  }
}

}  // namespace

void CellOccupant::LeaveCells() {
  for (const WeakRef& ref : cells_)
    if (Cell* cell = ref.Get<Cell>()) RemoveOccupant(*cell, this);
  cells_.Clear();
}

void CellOccupant::SetCells(const Array<Cell*>& cells) {
  for (int32_t i = cells_.GetCount() - 1; i >= 0; --i) {
    Cell* cell = cells_[i].Get<Cell>();
    if (cell && std::find(cells.begin(), cells.end(), cell) != cells.end()) continue;
    if (cell) RemoveOccupant(*cell, this);
    cells_.Erase(&cells_[i], &cells_[i] + 1);
  }
  for (Cell* cell : cells) {
    if (!cell) continue;
    bool registered = false;
    for (const WeakRef& ref : cells_) registered = registered || ref.Get<Cell>() == cell;
    if (registered) continue;
    const int32_t count = cells_.GetCount();
    if (cells_.Add(WeakRef(cell)) == count) continue;  // memory is short: not registered
    const int32_t listed = cell->GetOccupants().GetCount();
    if (cell->GetOccupants().Add(this) == listed) cells_.PopBack();
  }
}

Cell* CellOccupant::GetCell(int32_t i) const { return i >= 0 && i < cells_.GetCount() ? cells_[i].Get<Cell>() : nullptr; }

void CellOccupant::SetScene(Scene* scene) {
  if (scene == scene_) return;
  ClearScene();
  if (!scene) return;
  scene->AddMember(this);
  scene_ = scene;
}

void CellOccupant::ClearScene() {
  if (!scene_) return;
  scene_->RemoveMember(this);
  scene_ = nullptr;
}

void DrawCellObjects(const Array<CellOccupant*>& list, int32_t drawKey) {
  CellOccupant* batch[kObjectBatch];
  int32_t next = 0;
  while (next < list.GetCount()) {
    int32_t count = 0;
    for (; next < list.GetCount() && count < kObjectBatch; ++next) {
      CellOccupant* occupant = list[next];
      if ((occupant->flags & (CellOccupant::kHidden | CellOccupant::kHiddenToo)) != 0) continue;
      if (occupant->lastDrawKey == drawKey) continue;
      if ((occupant->flags & CellOccupant::kNoCull) == 0 && IsCulled(*occupant)) continue;
      batch[count++] = occupant;
    }
    for (int32_t i = 0; i < count; ++i) {
      batch[i]->lastDrawKey = drawKey;
      batch[i]->Draw(drawKey);
    }
  }
}

void DrawCell(Cell& cell, int32_t drawKey) {
  cell.SetLastDrawKey(drawKey);
  DrawCellObjects(cell.GetOccupants(), drawKey);
  DrawCellCreatures(&cell, static_cast<uint32_t>(drawKey));
  // The cell's placed models: their material tracks at the global
  // render-animation time, then drawn under the cell lights.
  const float animTime = GetRenderAnimTime();
  for (CellModelInstance* instance : cell.GetInstances()) instance->RunRenderAnimTracks(animTime);
  SetCellLights();
  cell.DrawRenderGroup();
}

// ---- The portal walk ----

WorldVisibility::WorldVisibility(int32_t drawKey, const Matrix& viewProjection, const Vector3& cameraPosition,
                                 bool recordCells)
    : drawKey_(drawKey), viewProjection_(viewProjection), cameraPosition_(cameraPosition), recordCells_(recordCells) {}

void WorldVisibility::Mark(const Cell* cell) {
  if (!IsMarked(cell)) marked_.Add(cell);
}

void WorldVisibility::Unmark(const Cell* cell) {
  for (const Cell*& entry : marked_) {
    if (entry == cell) {
      marked_.Erase(&entry, &entry + 1);
      return;
    }
  }
}

bool WorldVisibility::IsMarked(const Cell* cell) const {
  return std::find(marked_.begin(), marked_.end(), cell) != marked_.end();
}

WorldVisibility::VisibleCell* WorldVisibility::FindRecord(const Cell* cell) {
  for (VisibleCell& record : visible_)
    if (record.cell == cell) return &record;
  return nullptr;
}

void WorldVisibility::VisitCell(Cell* cell, Cell* enteredFrom) {
  VisibleCell* record = FindRecord(cell);
  if (!record) {
    VisibleCell fresh;
    fresh.cell = cell;
    const int32_t count = visible_.GetCount();
    if (visible_.Add(fresh) == count) return;  // memory is short: the cell stays unseen
    record = &visible_.Back();
  }
  record->region.Union(current_);
  if (!cell->GetChildCells().IsEmpty()) FollowPortals(*cell, true, false);
  // Then the cell's own portals; the occluders of the cells on the way
  // narrow them, except from a camera cell and from a child cell whose
  // portals open onto its parent.
  const bool fromOpenChild =
      enteredFrom && (enteredFrom->GetFlags() & Cell::kParentPortalsOpen) != 0 &&
      std::any_of(cell->GetChildCells().begin(), cell->GetChildCells().end(),
                  [&](const RefPtr<Cell>& child) { return child.Get() == enteredFrom; });
  FollowPortals(*cell, false, enteredFrom && !fromOpenChild);
}

// The open portals to unmarked cells, gathered 64 of each kind at a time.
// Portals without a polygon (list A) lead on without narrowing: their cells
// are marked for the whole of a gathering, so that the polygon portals
// (list B) do not enter them again.
void WorldVisibility::FollowPortals(Cell& cell, bool childPortals, bool useOccluders) {
  const int32_t count = childPortals ? cell.GetChildPortalCount() : cell.GetPortalCount();
  int32_t next = 0;
  while (next < count) {
    Portal* listA[kMaxPortalsPerList];
    Portal* listB[kMaxPortalsPerList];
    int32_t countA = 0, countB = 0;
    for (; next < count && countA < kMaxPortalsPerList && countB < kMaxPortalsPerList; ++next) {
      Portal* portal = childPortals ? cell.GetChildPortal(next) : cell.GetPortal(next);
      if (!portal || !portal->enabled) continue;
      Cell* far = portal->target.get();
      if (!far || IsMarked(far)) continue;
      if (portal->points.IsEmpty()) {
        listA[countA++] = portal;
      } else {
        listB[countB++] = portal;
      }
    }
    for (int32_t i = 0; i < countA; ++i) Mark(listA[i]->target.get());
    for (int32_t i = 0; i < countA; ++i) ThroughPortal(listA[i], useOccluders);
    for (int32_t i = 0; i < countB; ++i) {
      Cell* far = listB[i]->target.get();
      if (IsMarked(far)) continue;
      Mark(far);
      ThroughPortal(listB[i], useOccluders);
      Unmark(far);
    }
    for (int32_t i = 0; i < countA; ++i) Unmark(listA[i]->target.get());
  }
}

void WorldVisibility::ThroughPortal(Portal* portal, bool useOccluders) {
  const uint32_t savedMask = mask_;
  mask_ &= static_cast<uint32_t>(portal->mask);
  if (mask_ == 0) {
    mask_ = savedMask;
    return;
  }
  const ScreenRegion saved = current_;
  current_.Intersect(GetScreenRegion(portal));
  if (current_.IsVisible() && useOccluders && portal->owner) {
    for (const Occluder& occluder : portal->owner->GetOccluders())
      if (occluder.active) current_.Intersect(GetOccluderRegion(occluder));
  }
  if (current_.IsVisible()) VisitCell(portal->target.get(), portal->owner.get());
  current_ = saved;
  mask_ = savedMask;
}

ScreenRegion WorldVisibility::GetScreenRegion(const Portal* portal) {
  if (portal->points.IsEmpty()) return ScreenRegion::Full();
  for (const CachedRegion& cached : portalRegions_)
    if (cached.portal == portal) return cached.region;
  ScreenRegion region;
  // Seen only from the side its normal points to.
  if (Dot(Sub(portal->points[0], cameraPosition_), portal->normal) < 0.0f) {
    ClipPoints polygon{kMemVrkScene}, clipped{kMemVrkScene};
    for (const Vector3& p : portal->points) {
      Vector4 out;
      Matrix::TransformVector4(out, viewProjection_, Vector4(p.x, p.y, p.z, 1.0f));
      polygon.Add(out);
    }
    bool nearCut = false;
    for (int plane : {0, 1, 2, 3, 5, 4}) {
      const bool crossed = ClipPolygon(polygon, clipped, plane);
      std::swap(polygon, clipped);
      nearCut = plane == 4 && crossed;
    }
    if (nearCut) {
      region = ScreenRegion::Full();
    } else {
      for (const Vector4& p : polygon) region.AddPoint(p.x / p.w * 0.5f + 0.5f, p.y / p.w * 0.5f + 0.5f);
    }
  }
  portalRegions_.Add(CachedRegion{portal, region});
  return region;
}

namespace {

// The four sides of the current rectangle, each with the interval of it
// that the occluder's faces were seen to cover (empty while min > max).
// Sides 0 (x = x0) and 2 (x = x1) run along y; 1 (y = y1) and 3 (y = y0)
// along x.
struct CoveredSides {
  static constexpr float kEpsilon = 0.0001f;
  float x0, x1, y0, y1;
  float lo[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float hi[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  float Start(int side) const { return side % 2 == 0 ? y0 : x0; }
  float End(int side) const { return side % 2 == 0 ? y1 : x1; }
  bool OnSide(int side, float x, float y) const {
    switch (side) {
      case 0: return x <= x0 + kEpsilon;
      case 1: return y >= y1 - kEpsilon;
      case 2: return x >= x1 - kEpsilon;
      default: return y <= y0 + kEpsilon;
    }
  }
  // Widens the sides that the edge (a, b) lies on.
  void AddEdge(float ax, float ay, float bx, float by) {
    for (int side = 0; side < 4; ++side) {
      if (!OnSide(side, ax, ay) || !OnSide(side, bx, by)) continue;
      const float a = side % 2 == 0 ? ay : ax, b = side % 2 == 0 ? by : bx;
      lo[side] = std::min({lo[side], a, b});
      hi[side] = std::max({hi[side], a, b});
    }
  }
  bool ReachesStart(int side) const { return lo[side] <= hi[side] && lo[side] <= Start(side) + kEpsilon; }
  bool ReachesEnd(int side) const { return lo[side] <= hi[side] && hi[side] >= End(side) - kEpsilon; }
  bool Full(int side) const { return ReachesStart(side) && ReachesEnd(side); }
  bool Touched(int side) const { return !Full(side) && (ReachesStart(side) || ReachesEnd(side)); }
};

// The faces of an occluder's box by corner index.
constexpr int kOccluderFaces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6},
                                      {4, 0, 3, 7}, {6, 7, 3, 2}, {0, 4, 5, 1}};

// What the covered sides leave visible of the rectangle.
ScreenRegion RegionBesideCover(const CoveredSides& c) {
  bool full[4];
  int fullCount = 0, touchedCount = 0;
  for (int side = 0; side < 4; ++side) {
    full[side] = c.Full(side);
    fullCount += full[side];
    touchedCount += c.Touched(side);
  }
  if (fullCount >= 3 || (full[0] && full[2]) || (full[1] && full[3])) return ScreenRegion();
  if (fullCount == 0) {
    if (touchedCount <= 1) return ScreenRegion::Full();
    const bool adjacent = touchedCount == 2 && !(c.Touched(0) && c.Touched(2)) && !(c.Touched(1) && c.Touched(3));
    ScreenRegion rect;
    if (!adjacent) return rect;
    rect.AddPoint(c.x0, c.y0);
    rect.AddPoint(c.x1, c.y1);
    return rect;
  }
  ScreenRegion rect;
  // The corners on no fully covered side: corner (x, y) lies on sides
  // 0 or 2 by x and 1 or 3 by y.
  const float xs[2] = {c.x0, c.x1}, ys[2] = {c.y0, c.y1};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      const int sideX = i == 0 ? 0 : 2, sideY = j == 0 ? 3 : 1;
      if (!full[sideX] && !full[sideY]) rect.AddPoint(xs[i], ys[j]);
    }
  }
  // A side that meets a fully covered side adds the end of its cover
  // farthest from it.
  for (int side = 0; side < 4; ++side) {
    if (full[side]) continue;
    for (int other : {(side + 1) % 4, (side + 3) % 4}) {
      if (!full[other]) continue;
      // Sides 0 and 3 lie at the low end of the other axis.
      const bool otherAtLow = other == 0 || other == 3;
      const float along = otherAtLow ? c.hi[side] : c.lo[side];
      const float across = side == 0 ? c.x0 : side == 1 ? c.y1 : side == 2 ? c.x1 : c.y0;
      if (side % 2 == 0) {
        rect.AddPoint(across, along);
      } else {
        rect.AddPoint(along, across);
      }
    }
  }
  return rect;
}

}  // namespace

ScreenRegion WorldVisibility::GetOccluderRegion(const Occluder& occluder) {
  const bool whole = current_.full || current_.empty;
  if (whole) {
    for (const CachedOccluder& cached : occluderRegions_)
      if (cached.occluder == &occluder) return cached.region;
  }
  CoveredSides sides;
  sides.x0 = whole ? 0.0f : current_.minX;
  sides.x1 = whole ? 1.0f : current_.maxX;
  sides.y0 = whole ? 0.0f : current_.minY;
  sides.y1 = whole ? 1.0f : current_.maxY;
  Vector4 corners[8];
  for (int i = 0; i < 8; ++i) {
    const Vector3& p = occluder.corners[i];
    Matrix::TransformVector4(corners[i], viewProjection_, Vector4(p.x, p.y, p.z, 1.0f));
  }
  ScreenRegion result;
  bool decided = false;
  ClipPoints face{kMemVrkScene}, clipped{kMemVrkScene};
  for (const auto& indexes : kOccluderFaces) {
    face.Clear();
    for (int i : indexes) face.Add(corners[i]);
    const float bounds[4] = {2.0f * sides.x1 - 1.0f, 2.0f * sides.x0 - 1.0f, 2.0f * sides.y0 - 1.0f,
                             2.0f * sides.y1 - 1.0f};
    for (int plane = 0; plane < 4; ++plane) {
      ClipPolygon(face, clipped, plane, bounds[plane]);
      std::swap(face, clipped);
    }
    ClipPolygon(face, clipped, 5);
    std::swap(face, clipped);
    if (ClipPolygon(face, clipped, 4)) {
      result = ScreenRegion::Full();  // the box reaches the camera: it hides nothing
      decided = true;
      break;
    }
    std::swap(face, clipped);
    const int32_t n = face.GetCount();
    for (int32_t i = 0; i < n; ++i) {
      const Vector4& a = face[i];
      const Vector4& b = face[(i + 1) % n];
      sides.AddEdge(a.x / a.w * 0.5f + 0.5f, a.y / a.w * 0.5f + 0.5f, b.x / b.w * 0.5f + 0.5f,
                    b.y / b.w * 0.5f + 0.5f);
    }
    if (sides.Full(0) && sides.Full(1) && sides.Full(2) && sides.Full(3)) {
      result = ScreenRegion();
      decided = true;
      break;
    }
  }
  if (!decided) result = RegionBesideCover(sides);
  if (whole) occluderRegions_.Add(CachedOccluder{&occluder, result});
  return result;
}

void WorldVisibility::DrawVisibleCells() {
  Scene* world = Scene::Get();
  if (recordCells_ && world) world->GetVisibleCells().Clear();
  for (VisibleCell& record : visible_) {
    record.region.Apply();
    DrawCell(*record.cell, drawKey_);
    if (recordCells_ && world) world->GetVisibleCells().Add(CellRef(record.cell));
  }
}

// ---- Views ----

// A projection that takes camera space (looking along -z) to clip space
// with z = -w at the near plane and z = w at the far plane.
void ComputeViewProjection(const CameraView* camera, Matrix& out) {
  if (!camera || camera->GetFieldOfView() == 0.0f) {
    out = Matrix::kIdentity;
    return;
  }
  const float t = CTan(camera->GetFieldOfView() / 2.0f);
  const float n = camera->GetNear(), f = camera->GetFar();
  Matrix projection = Matrix::kZero;
  projection.m[0][0] = 1.0f / (t * camera->GetAspect());
  projection.m[1][1] = 1.0f / t;
  projection.m[2][2] = -(f + n) / (f - n);
  projection.m[2][3] = -1.0f;
  projection.m[3][2] = -2.0f * f * n / (f - n);
  Matrix toCamera;
  Matrix::InverseRigid(camera->GetFrame(), toCamera);
  Matrix::Multiply(out, projection, toCamera);
}

void DrawModelTextureViewPasses(const Array<Cell*>& drawnCells, int32_t viewPass) {
  ModelTextureViews* views = ModelTextureViews::Get();
  if (views == nullptr || FrameDevice() == nullptr) return;
  for (const ModelTextureView* view : views->list) {
    if (view == nullptr || !view->IsActive()) continue;
    NextDrawKey();
    // A pass number of its own: the receivers are the instances the view
    // drew, each drawn once more in this pass.
    if (PS2RenderDevice* device = GetRenderDevice()) device->IncrementFrameNumber();
    if (!DrawModelTextureView(*view)) continue;
    for (Cell* cell : drawnCells) cell->DrawRenderGroupPass(Cell::kFirstPass, viewPass);
    EndProjection();
  }
}

void RenderWorldView(const ViewRecord* view, const CameraView* camera, Scene* scene, LastGoodPosition* lastGood) {
  const Vector3 position =
      camera ? Vector3(camera->GetFrame().m[3][0], camera->GetFrame().m[3][1], camera->GetFrame().m[3][2]) : Vector3();
  Array<Cell*> cells{kMemVrkScene};
  CollectCameraCells(position, scene, 0.05f, cells);
  if (lastGood) {
    if (!cells.IsEmpty()) {
      lastGood->position = position;
      lastGood->valid = true;
    } else if (lastGood->valid) {
      CollectCameraCells(lastGood->position, scene, 0.05f, cells);
    }
  }
  const bool recordCells = scene && scene->IsWorldScene();
  if (recordCells) {
    scene->GetCameraCells().Clear();
    for (Cell* cell : cells) scene->GetCameraCells().Add(CellRef(cell));
  }
  const bool found = !cells.IsEmpty();
  if (!found) FindFallbackCells(position, scene, cells);

  // Models choose their detail by distance from this view's camera.
  SetLodCameraPosition(position);
  Matrix viewProjection;
  ComputeViewProjection(camera, viewProjection);
  WorldVisibility visibility(NextDrawKey(), viewProjection, position, recordCells);
  // A pass number of the view's own: the cells' render groups draw each
  // instance once in it, however many visible cells share the instance.
  PS2RenderDevice* passDevice = GetRenderDevice();
  const int32_t viewPass = passDevice != nullptr ? passDevice->IncrementFrameNumber() : 0;

  float farDistance = camera ? camera->GetFar() : 1000.0f;
  if (found) {
    SetFogAndClip(cells, farDistance);
    cells[0]->ApplyFullScreenEffects(position);
    RequestLevelScreenEffect();
  } else if (!camera || camera->GetFieldOfView() < 0.01f) {
    if (PS2RenderDevice* device = FrameDevice()) device->SetFog(PS2RenderDevice::Fog{0, 0, 0, 0, 0, 0});
  }

  for (Cell* cell : cells) visibility.Mark(cell);
  for (Cell* cell : cells) visibility.VisitCell(cell, nullptr);
  for (Cell* cell : cells) visibility.Unmark(cell);

  ViewRecord record;
  FillWorldViewRecord(record, view, camera, farDistance);
  // The first view clears everything; later ones clear what their caller's
  // view record asks (a pass over the world may clear depth only).
  record.clearKind = !g_viewDrawn ? kClearAll : (view != nullptr ? view->clearKind : kClearNone);
  if (PS2RenderDevice* device = FrameDevice()) {
    device->SetView(record);
    g_viewDrawn = true;
  }

  visibility.DrawVisibleCells();
  ScreenRegion::Full().Apply();
  if (scene) scene->Draw(visibility.GetDrawKey());
  // ---- Extra passes after the cells (model texture views, render requests) ----
  if (found) {
    Array<Cell*> drawn{kMemVrkScene};
    for (const WorldVisibility::VisibleCell& record : visibility.GetVisibleCells()) drawn.Add(record.cell);
    DrawModelTextureViewPasses(drawn, viewPass);
    RunRenderRequests(FrameDevice(), drawn, viewPass);
  }
  // ---- end of extra passes ----
}

void FillWorldViewRecord(ViewRecord& record, const ViewRecord* view, const CameraView* camera, float farDistance) {
  if (view) {
    record.viewportX = view->viewportX;
    record.viewportY = view->viewportY;
    record.viewportW = view->viewportW;
    record.viewportH = view->viewportH;
  }
  record.camera = camera ? camera->GetFrame() : Matrix::kIdentity;
  record.farClip = farDistance;
  record.nearClip = camera ? camera->GetNear() : 1.0f;
  record.fov = camera ? camera->GetFieldOfView() : 0.0f;
  record.aspect = camera ? camera->GetAspect() : 1.0f;
  record.orthoWidth = 640.0f;
  record.orthoHeight = 480.0f;
}

int32_t DrawWorldView(const ViewRecord* view, const CameraView* camera, Scene* scene, Scene* secondScene,
                      int32_t (*callback)(), LastGoodPosition* lastGood) {
  RenderWorldView(view, camera, scene, lastGood);
  if (secondScene) secondScene->Draw(NextDrawKey());
  return callback ? callback() : 0;
}

void ClearViewCellLists() {
  if (Scene* world = Scene::Get()) {
    world->GetCameraCells().Clear();
    world->GetVisibleCells().Clear();
  }
}

const Array<CellRef>* GetViewCellList() {
  Scene* world = Scene::Get();
  return world ? &world->GetCameraCells() : nullptr;
}

const Array<CellRef>* GetVisibleCellList() {
  Scene* world = Scene::Get();
  return world ? &world->GetVisibleCells() : nullptr;
}

}  // namespace vrk
