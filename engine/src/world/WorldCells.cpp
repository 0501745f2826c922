#include "world/WorldCells.h"

#include <limits>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/Array.h"

namespace vrk {
namespace {

CellManager* g_manager = nullptr;

constexpr float kPointLift = 0.1f;  // points are tested this far above themselves
constexpr float kFar = std::numeric_limits<float>::max();

bool Touches(const CellPortal& p, const WorldCell* cell) { return p.a == cell || p.b == cell; }

bool ShareACell(const CellPortal& p, const CellPortal& q) { return Touches(q, p.a) || Touches(q, p.b); }

}  // namespace

bool WorldCell::Contains(const Vector3& p) const {
  return p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z && p.z <= max_.z;
}

void CellManager::Create() {
  if (g_manager) return;
  Alloc::EnsureInit();
  void* p = Alloc::s_defAllocator->Alloc(sizeof(CellManager), kCategory);
  if (!p) return;
  g_manager = ::new (p) CellManager();
  SoundPathWorld world{};
  world.findCellAtPoint = &vrk::FindCellAtPoint;
  world.findPortalPath = &vrk::FindPortalPath;
  InstallSoundPathWorld(world);
}

void CellManager::Destroy() {
  if (!g_manager) return;
  InstallSoundPathWorld(SoundPathWorld{});
  g_manager->~CellManager();
  Alloc::s_defAllocator->Free(g_manager);
  g_manager = nullptr;
}

CellManager* CellManager::Get() { return g_manager; }

WorldCell* CellManager::AddCell(const Vector3& min, const Vector3& max) {
  cells_.emplace_back(min, max);
  return &cells_.back();
}

CellPortal* CellManager::AddPortal(const WorldCell* a, const WorldCell* b, const Vector3& centre) {
  if (a == nullptr || b == nullptr || a == b) return nullptr;
  portals_.push_back(CellPortal{a, b, centre, true});
  return &portals_.back();
}

const WorldCell* CellManager::FindCellAtPoint(const Vector3& point) const {
  const Vector3 lifted(point.x, point.y, point.z + kPointLift);
  for (const WorldCell& cell : cells_) {
    if (cell.Contains(lifted)) return &cell;
  }
  return nullptr;
}

float CellManager::FindPortalPath(const Vector3& from, const WorldCell* fromCell, const Vector3& to,
                                  const WorldCell* toCell, Vector3* outPoint, float limit) const {
  if (fromCell == nullptr || toCell == nullptr || fromCell == toCell) {
    return StraightSoundPath(from, to, outPoint, limit);
  }
  // Shortest way over the enabled portals (Dijkstra): each portal's distance
  // from `from` and the first portal of its way.
  Array<const CellPortal*> nodes(kCategory);
  for (const CellPortal& p : portals_) {
    if (p.enabled) nodes.Add(&p);
  }
  const int n = nodes.GetCount();
  Array<float> dist(kCategory);
  Array<int> first(kCategory);
  Array<uint8_t> done(kCategory);
  if (!dist.Resize(n, kFar) || !first.Resize(n, -1) || !done.Resize(n, 0)) {
    return StraightSoundPath(from, to, outPoint, limit);
  }
  for (int i = 0; i < n; ++i) {
    if (Touches(*nodes[i], fromCell)) {
      dist[i] = SoundPathDistance(from, nodes[i]->centre);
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
    if (Touches(*nodes[i], toCell)) {
      const float total = dist[i] + SoundPathDistance(nodes[i]->centre, to);
      if (total < best) {
        best = total;
        bestFirst = first[i];
      }
    }
    for (int j = 0; j < n; ++j) {
      if (done[j] || !ShareACell(*nodes[i], *nodes[j])) continue;
      const float d = dist[i] + SoundPathDistance(nodes[i]->centre, nodes[j]->centre);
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
  const Vector3& portal = nodes[bestFirst]->centre;
  const float towards = SoundPathDistance(from, portal);
  if (towards > 0.0f) {
    const float s = d / towards;
    *outPoint = Vector3(from.x + (portal.x - from.x) * s, from.y + (portal.y - from.y) * s,
                        from.z + (portal.z - from.z) * s, outPoint->w);
  }
  return d;
}

const WorldCell* FindCellAtPoint(const Vector3& point) {
  return g_manager != nullptr ? g_manager->FindCellAtPoint(point) : nullptr;
}

float FindPortalPath(const Vector3& from, const WorldCell* fromCell, const Vector3& to,
                     const WorldCell* toCell, Vector3* outPoint, void* /*pointList*/, float limit) {
  if (g_manager == nullptr) return StraightSoundPath(from, to, outPoint, limit);
  return g_manager->FindPortalPath(from, fromCell, to, toCell, outPoint, limit);
}

}  // namespace vrk
