#include "game/planner/BlockingVolumeManager.h"

#include <cassert>
#include <cmath>

#include "collision/NarrowPhase.h"
#include "collision/Overlap.h"
#include "foundation/Math.h"
#include "collision/PresetShapes.h"
#include "collision/WorldSweep.h"
#include "foundation/Alloc.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanRegion.h"
#include "world/creatures/Creature.h"

namespace {

BlockingVolumeManager* s_manager = nullptr;

constexpr float kUpkeepMargin = 120.0f;

vrk::Vector3 Add(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }

bool OverlapZ(const vrk::AxisBox& a, const vrk::AxisBox& b) { return a.min.z <= b.max.z && b.min.z <= a.max.z; }

bool Overlap(const vrk::AxisBox& a, const vrk::AxisBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && OverlapZ(a, b);
}

vrk::AxisBox Widen(vrk::AxisBox b, float by) {
  b.min = vrk::Vector3(b.min.x - by, b.min.y - by, b.min.z - by);
  b.max = vrk::Vector3(b.max.x + by, b.max.y + by, b.max.z + by);
  return b;
}

// The queries move one shared probe: a nested query would move it under
// the one running.
class QueryGuard {
 public:
  explicit QueryGuard(bool& busy) : busy_(busy) {
    assert(!busy_ && "blocking-volume queries must not interleave");
    busy_ = true;
  }
  ~QueryGuard() { busy_ = false; }

 private:
  bool& busy_;
};

}  // namespace

BlockingVolumeManager* GetBlockingVolumeManager() { return s_manager; }
void SetBlockingVolumeManager(BlockingVolumeManager* manager) { s_manager = manager; }

uint32_t PresetKindBits(int32_t bodyKind) {
  if (bodyKind == 0) return 0x1F;
  if (bodyKind == 1) return 0x12;
  return 0;
}

bool BlockingVolume::ShouldPair(const vrk::BroadphaseOwner* a, const vrk::BroadphaseOwner* b) const {
  const auto* va = static_cast<const BlockingVolume*>(a);
  const auto* vb = static_cast<const BlockingVolume*>(b);
  return va->identity_ != vb->identity_ && ((va->kind_ == kCreatureVolume) != (vb->kind_ == kCreatureVolume));
}

vrk::Vector3 BlockingVolume::GetDebugColour() const {
  return kind_ == kProbeVolume ? vrk::Vector3(0, 0, 0) : vrk::Vector3(1, 1, 0);
}

void CreatureBlockingVolume::DebugDraw() const {
  const vrk::Vector3 c = GetDebugColour();
  const float colour[4] = {c.x, c.y, c.z, 1.0f};
  vrk::DrawCollisionModel(model_, world_, 2, colour);
}

void* CreatureBlockingVolume::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void CreatureBlockingVolume::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

CreatureBlockingVolume::CreatureBlockingVolume(BlockingVolumeManager* manager, vrk::Creature* creature,
                                               uint32_t kinds, const vrk::CollisionModel* model, bool providesCover)
    : BlockingVolume(manager, kCreatureVolume, creature),
      owner_(creature),
      model_(model != nullptr ? model : (creature != nullptr ? creature->GetCollisionModel() : nullptr)),
      kinds_(kinds),
      providesCover_(providesCover ? 1 : 0) {
  if (creature == nullptr) identity_ = this;
  Insert();
}

CreatureBlockingVolume::CreatureBlockingVolume(BlockingVolumeManager* manager, PlanNodeDatabase* database,
                                               const vrk::Matrix& world, uint32_t kinds,
                                               const vrk::CollisionModel* model, bool providesCover)
    : BlockingVolume(manager, kCreatureVolume, nullptr),
      fixedDatabase_(database),
      model_(model),
      world_(world),
      kinds_(kinds),
      providesCover_(providesCover ? 1 : 0) {
  identity_ = this;
  Insert();
}

CreatureBlockingVolume::~CreatureBlockingVolume() { Remove(); }

PlanNodeDatabase* CreatureBlockingVolume::CurrentDatabase() const {
  return owner_ != nullptr ? GetCreaturePlanRegion(owner_) : fixedDatabase_;
}

void CreatureBlockingVolume::Insert() {
  if (entry_ != nullptr || model_ == nullptr || manager_ == nullptr) return;
  if (owner_ != nullptr) world_ = owner_->GetMatrixOrDefault();
  vrk::Matrix::Inverse(world_, inverse_);
  vrk::AxisBox local;
  vrk::GetCollisionModelExtents(local.min, local.max, model_);
  entry_ = manager_->boxes_->Insert(this, local, world_);
  if (entry_ == nullptr) return;
  if (PlanNodeDatabase* database = CurrentDatabase()) {
    UpdateBlockingForModel(database, model_, world_, 1, kinds_, providesCover_ != 0);
  }
}

void CreatureBlockingVolume::Remove() {
  if (entry_ == nullptr) return;
  manager_->boxes_->Remove(entry_);
  entry_ = nullptr;
  if (PlanNodeDatabase* database = CurrentDatabase()) {
    UpdateBlockingForModel(database, model_, world_, 0, kinds_, providesCover_ != 0);
  }
}

BlockingVolumeManager::BlockingVolumeManager() : boxes_(new vrk::Broadphase()) {
  probe_ = new BlockingVolume(this, BlockingVolume::kProbeVolume, nullptr);
  probeBox_.min = vrk::Vector3(0, 0, 0);
  probeBox_.max = vrk::Vector3(1, 1, 1);
  if (boxes_ != nullptr) probeEntry_ = boxes_->Insert(probe_, probeBox_, vrk::Matrix::kIdentity);
}

BlockingVolumeManager::~BlockingVolumeManager() {
  if (boxes_ != nullptr) boxes_->Remove(probeEntry_);
  delete probe_;
  delete boxes_;
  if (s_manager == this) s_manager = nullptr;
}

CreatureBlockingVolume* BlockingVolumeManager::AddVolume(vrk::Creature* creature, uint32_t kinds,
                                                         const vrk::CollisionModel* model, bool providesCover) {
  return new CreatureBlockingVolume(this, creature, kinds, model, providesCover);
}

int32_t BlockingVolumeManager::CountEntries() const { return boxes_ != nullptr ? boxes_->EntryCount() - 2 : 0; }

void BlockingVolumeManager::PlaceProbe(const vrk::AxisBox& box) {
  if (probeEntry_ == nullptr || !vrk::IsOrderedBox(box)) return;
  probeBox_ = box;
  boxes_->SetBox(probeEntry_, box);
}

template <class Visit>
bool BlockingVolumeManager::ForEachNear(uint32_t mask, Visit visit) {
  if (probeEntry_ == nullptr) return false;
  for (vrk::BroadphasePair* pair = probeEntry_->FirstPair(); pair != nullptr; pair = pair->next.get()) {
    vrk::BroadphaseEntry* other = pair->other.get();
    auto* volume = static_cast<BlockingVolume*>(other->GetOwner());
    if (volume->GetKind() != BlockingVolume::kCreatureVolume) continue;
    auto* v = static_cast<CreatureBlockingVolume*>(volume);
    if ((v->GetKinds() & mask) == 0 || !OverlapZ(other->GetBox(), probeBox_)) continue;
    if (visit(*v)) return true;
  }
  return false;
}

bool BlockingVolumeManager::IsSphereBlocked(const vrk::Vector3& centre, uint32_t kinds, float radius) {
  QueryGuard guard(querying_);
  vrk::AxisBox box;
  box.min = vrk::Vector3(centre.x - radius, centre.y - radius, centre.z - radius);
  box.max = vrk::Vector3(centre.x + radius, centre.y + radius, centre.z + radius);
  PlaceProbe(box);
  return ForEachNear(kinds, [&](const CreatureBlockingVolume& v) {
    vrk::Vector3 local;
    vrk::Matrix::TransformPoint(local, v.GetInverse(), centre);
    // A body wholly inside a volume meets none of its faces yet is blocked.
    return vrk::SphereOverlapsModel(local, v.GetModel(), radius) || vrk::PointInsideModel(local, v.GetModel());
  });
}

bool BlockingVolumeManager::IsModelBlocked(const vrk::Vector3& position, const vrk::CollisionModel* model,
                                           uint32_t kinds) {
  if (model == nullptr) return false;
  for (int32_t i = 0; i < model->GetSphereCount(); ++i) {
    const vrk::CollisionContact& s = model->GetSpheres()[i];
    if (IsSphereBlocked(Add(position, s.centre), kinds, s.radius)) return true;
  }
  return false;
}

bool BlockingVolumeManager::IsShapeBlocked(const vrk::Vector3& position, int32_t bodyKind, uint32_t kinds) {
  return IsModelBlocked(position, vrk::GetPresetShape(bodyKind), kinds);
}

uint32_t BlockingVolumeManager::SweepSphere(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t kinds,
                                            uint32_t flags, float radius) {
  QueryGuard guard(querying_);
  if ((flags & kProbePlaced) == 0) PlaceProbe(vrk::SweepBox(from, to, radius));
  uint32_t hit = 0;
  ForEachNear(kinds, [&](const CreatureBlockingVolume& v) {
    if ((v.GetKinds() & kinds & ~hit) == 0) return false;
    vrk::Vector3 a, b;
    vrk::Matrix::TransformPoint(a, v.GetInverse(), from);
    vrk::Matrix::TransformPoint(b, v.GetInverse(), to);
    const vrk::Vector3 ab(b.x - a.x, b.y - a.y, b.z - a.z);
    const vrk::Vector3 ba(a.x - b.x, a.y - b.y, a.z - b.z);
    if (vrk::SweepSphereAgainstModel(v.GetModel(), a, ab, radius) ||
        ((flags & kBothWays) != 0 && vrk::SweepSphereAgainstModel(v.GetModel(), b, ba, radius))) {
      hit |= v.GetKinds();
    }
    return false;
  });
  return hit;
}

uint32_t BlockingVolumeManager::SweepModel(const vrk::Vector3& from, const vrk::Vector3& to,
                                           const vrk::CollisionModel* model, uint32_t kinds, uint32_t flags) {
  uint32_t hit = 0;
  if (model == nullptr) return 0;
  for (int32_t i = 0; i < model->GetSphereCount(); ++i) {
    const vrk::CollisionContact& s = model->GetSpheres()[i];
    hit |= SweepSphere(Add(from, s.centre), Add(to, s.centre), kinds & ~hit, flags, s.radius);
  }
  return hit;
}

uint32_t BlockingVolumeManager::SweepShape(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t kinds,
                                           int32_t bodyKind) {
  return SweepModel(from, to, vrk::GetPresetShape(bodyKind), kinds, 0);
}

uint32_t BlockingVolumeManager::SweepPolyline(const PathPointList& points, uint32_t kinds,
                                              const vrk::CollisionModel* model, uint32_t flags) {
  uint32_t hit = 0;
  if (points.size() < 2) return 0;
  for (auto p = points.begin(), q = std::next(p); q != points.end(); ++p, ++q) {
    hit |= SweepModel(p->position, q->position, model, kinds & ~hit, flags);
  }
  return hit;
}

uint32_t BlockingVolumeManager::SweepPolylineForKind(const PathPointList& points, int32_t bodyKind) {
  return SweepPolyline(points, PresetKindBits(bodyKind), vrk::GetPresetShape(bodyKind), 0);
}

namespace {

// The kinds to test again on a link for one body kind.
uint32_t KindsToTest(int32_t set, uint32_t available, uint32_t current) {
  if (set == 2) return 0x1F;
  if (set == 0) return available & current;
  if (set == 1) return available & ~current;
  return 0;
}

void UpdateLink(BlockingVolumeManager& manager, PlanNodeDatabase& db, int32_t n, int32_t l, const vrk::AxisBox& box,
                int32_t set, uint32_t volumeKinds) {
  PlanLink& link = db.Link(l);
  const int32_t t = link.target;
  const uint16_t reverse = db.FindReverseLink(n, l);
  if (reverse != PlanNodeDatabase::kNoLink) db.Link(reverse).word |= PlanLink::kScratch;
  PathPointList points(vrk::kMemPlanner);
  db.GetLinkPolyline(n, t, points);
  vrk::AxisBox bounds{vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 0)};
  if (!points.empty()) bounds = vrk::AxisBox{points.front().position, points.front().position};
  for (const PathPoint& p : points) {
    bounds.min = vrk::Vector3(std::fmin(bounds.min.x, p.position.x), std::fmin(bounds.min.y, p.position.y),
                              std::fmin(bounds.min.z, p.position.z));
    bounds.max = vrk::Vector3(std::fmax(bounds.max.x, p.position.x), std::fmax(bounds.max.y, p.position.y),
                              std::fmax(bounds.max.z, p.position.z));
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    const uint32_t current = link.KindsFor(kind);
    const uint32_t test = KindsToTest(set, PresetKindBits(kind) & volumeKinds, current);
    if (test == 0) continue;
    vrk::Vector3 centre;
    float s = 0.0f;
    vrk::GetPresetShapeSphere(centre, s, kind);
    vrk::AxisBox widened = bounds;
    widened.min = vrk::Vector3(bounds.min.x - s, bounds.min.y - s, bounds.min.z);
    widened.max = vrk::Vector3(bounds.max.x + s, bounds.max.y + s, bounds.max.z + centre.z + s);
    uint32_t hit = 0;
    if (Overlap(widened, box)) {
      manager.PlaceProbe(widened);
      hit = manager.SweepPolyline(points, test, vrk::GetPresetShape(kind), BlockingVolumeManager::kProbePlaced |
                                                                            BlockingVolumeManager::kBothWays);
    }
    const uint32_t kinds = (current & ~test) | (hit & test);
    link.SetKindsFor(kind, kinds);
    if (reverse != PlanNodeDatabase::kNoLink) db.Link(reverse).SetKindsFor(kind, kinds);
  }
}

void UpdateLinks(BlockingVolumeManager& manager, PlanNodeDatabase& db, const vrk::AxisBox& box, int32_t set,
                 uint32_t kinds) {
  const PlanRegion* owner = db.GetOwner();
  const PlanBlockMap* map = owner != nullptr ? owner->GetBlocks() : nullptr;
  if (map == nullptr) return;
  const vrk::AxisBox wide = Widen(box, kUpkeepMargin);
  for (BoxNodeIterator it(*map, wide); !it.AtEnd(); it.Next()) {
    for (int32_t l = db.Node(it.Current()).firstLink; l != -1; l = db.Link(l).next) {
      db.Link(l).word &= ~PlanLink::kScratch;
    }
  }
  for (BoxNodeIterator it(*map, wide); !it.AtEnd(); it.Next()) {
    const int32_t n = it.Current();
    for (int32_t l = db.Node(n).firstLink; l != -1; l = db.Link(l).next) {
      const PlanLink& link = db.Link(l);
      if ((link.word & PlanLink::kScratch) != 0 || link.SizeClass() != 0) continue;
      UpdateLink(manager, db, n, l, box, set, kinds);
    }
  }
}

// The cover value of one direction: how high a wall stands there.
uint32_t CoverValue(BlockingVolumeManager& manager, const vrk::Vector3& at, const vrk::Vector3& reach) {
  auto hitAt = [&](float h) {
    const vrk::Vector3 from(at.x, at.y, at.z + h);
    return manager.SweepSphere(from, Add(from, reach), 0x02, BlockingVolumeManager::kProbePlaced, 0.0f) != 0;
  };
  if (!hitAt(30.0f)) return 0;
  if (!hitAt(40.0f)) return 1;
  return hitAt(60.0f) ? 3 : 2;
}

void UpdateCover(BlockingVolumeManager& manager, PlanNodeDatabase& db, const vrk::AxisBox& box, int32_t set) {
  const PlanRegion* owner = db.GetOwner();
  const PlanBlockMap* map = owner != nullptr ? owner->GetBlocks() : nullptr;
  if (map == nullptr) return;
  for (BoxNodeIterator it(*map, Widen(box, kUpkeepMargin)); !it.AtEnd(); it.Next()) {
    const int32_t n = it.Current();
    const uint32_t old = db.GetCover(n);
    if (set == 0 && old == 0) continue;
    const vrk::Vector3 at = db.Node(n).Position();
    if (!manager.IsSphereBlocked(at, 0x1F, kUpkeepMargin)) {
      db.SetCover(n, 0);
      continue;
    }
    uint32_t cover = 0;
    for (uint32_t d = 0; d < 16; ++d) {
      if (set == 0 && ((old >> (2 * d)) & 3) == 0) continue;
      const float angle = static_cast<float>(d) * 0.39269908f;
      const vrk::Vector3 reach(kUpkeepMargin * vrk::CCos(angle), kUpkeepMargin * vrk::CSin(angle), 0.0f);
      cover |= CoverValue(manager, at, reach) << (2 * d);
    }
    db.SetCover(n, cover);
  }
}

}  // namespace

void UpdateBlockingInBox(PlanNodeDatabase* database, const vrk::AxisBox& box, int32_t set, uint32_t kinds,
                         bool providesCover) {
  BlockingVolumeManager* manager = GetBlockingVolumeManager();
  if (database == nullptr || manager == nullptr) return;
  UpdateLinks(*manager, *database, box, set, kinds);
  if (providesCover) UpdateCover(*manager, *database, box, set);
}

void UpdateBlockingForModel(PlanNodeDatabase* database, const vrk::CollisionModel* model, const vrk::Matrix& world,
                            int32_t set, uint32_t kinds, bool providesCover) {
  if (model == nullptr) return;
  vrk::AxisBox box;
  model->GetWorldBox(world, box.min, box.max);
  UpdateBlockingInBox(database, box, set, kinds, providesCover);
}
