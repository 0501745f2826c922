#include "collision/SweepAndPrune.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

constexpr uint32_t kPoolInitialBlocks = 200;
constexpr uint32_t kPoolBlocksPerChunk = 100;
constexpr float kLowest = -3.4028235e38f;
constexpr float kLow = -1.7014117e38f;
constexpr float kHigh = 1.7014117e38f;
constexpr float kHighest = 3.4028235e38f;

FixedBlock* s_pairPool = nullptr;
FixedBlock* s_entryPool = nullptr;

FixedBlock* CreatePool(uint32_t blockSize, const char* name) {
  Alloc::EnsureInit();
  void* place = Alloc::s_defAllocator->Alloc(sizeof(FixedBlock), kMemVrkSys);
  if (place == nullptr) return nullptr;
  auto* pool = new (place) FixedBlock(blockSize, kPoolInitialBlocks, kPoolBlocksPerChunk, 0);
  pool->SetName(name);
  return pool;
}

void DestroyPool(FixedBlock*& pool) {
  if (pool == nullptr) return;
  pool->~FixedBlock();
  Alloc::s_defAllocator->Free(pool);
  pool = nullptr;
}

void SetCorners(BroadphaseEntry* entry, const AxisBox& box) {
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int i = 0; i < 3; ++i) {
    entry->min.coord[i] = lo[i];
    entry->max.coord[i] = hi[i];
  }
}

void InitSentinel(BroadphaseEntry& entry, float lo, float hi) {
  entry.owner = nullptr;
  entry.min.kind = BroadphaseEndpoint::kMin;
  entry.max.kind = BroadphaseEndpoint::kMax;
  entry.min.entry = &entry;
  entry.max.entry = &entry;
  for (int i = 0; i < 3; ++i) {
    entry.min.coord[i] = lo;
    entry.max.coord[i] = hi;
  }
}

bool OverlapXY(const BroadphaseEntry* a, const BroadphaseEntry* b) {
  for (int axis = 0; axis < Broadphase::kAxes; ++axis) {
    if (a->max.coord[axis] < b->min.coord[axis] || a->min.coord[axis] > b->max.coord[axis]) return false;
  }
  return true;
}

void PushPair(BroadphaseEntry* entry, BroadphasePair* record) {
  record->prev = nullptr;
  record->next = entry->pairs;
  if (entry->pairs) entry->pairs->prev = record;
  entry->pairs = record;
}

void UnlinkPair(BroadphaseEntry* entry, BroadphasePair* record) {
  if (record->prev) record->prev->next = record->next;
  else entry->pairs = record->next;
  if (record->next) record->next->prev = record->prev;
}

BroadphasePair* FindPair(const BroadphaseEntry* entry, const BroadphaseEntry* other) {
  for (BroadphasePair* p = entry->pairs.get(); p != nullptr; p = p->next.get()) {
    if (p->other.get() == other) return p;
  }
  return nullptr;
}

void FreePair(BroadphasePair* record) {
  record->~BroadphasePair();
  s_pairPool->Free(record);
}

Vector3 Transformed(const Matrix& m, const Vector3& p) {
  Vector3 out;
  Matrix::TransformPoint(out, m, p);
  return out;
}

AxisBox Union(const AxisBox& a, const AxisBox& b) {
  return {Vector3(std::fmin(a.min.x, b.min.x), std::fmin(a.min.y, b.min.y), std::fmin(a.min.z, b.min.z)),
          Vector3(std::fmax(a.max.x, b.max.x), std::fmax(a.max.y, b.max.y), std::fmax(a.max.z, b.max.z))};
}

}  // namespace

bool IsOrderedBox(const AxisBox& box) {
  return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

AxisBox TransformBox(const AxisBox& local, const Matrix& matrix) {
  const Vector3 centre((local.min.x + local.max.x) * 0.5f, (local.min.y + local.max.y) * 0.5f,
                       (local.min.z + local.max.z) * 0.5f);
  const float half[3] = {(local.max.x - local.min.x) * 0.5f, (local.max.y - local.min.y) * 0.5f,
                         (local.max.z - local.min.z) * 0.5f};
  const Vector3 c = Transformed(matrix, centre);
  float extent[3];
  for (int j = 0; j < 3; ++j) {
    extent[j] = half[0] * std::fabs(matrix.m[0][j]) + half[1] * std::fabs(matrix.m[1][j]) +
                half[2] * std::fabs(matrix.m[2][j]);
  }
  return {Vector3(c.x - extent[0], c.y - extent[1], c.z - extent[2]),
          Vector3(c.x + extent[0], c.y + extent[1], c.z + extent[2])};
}

AxisBox SweptBox(const AxisBox& local, const Matrix& matrix, const Vector3& linear, const Vector3& angular, float dt) {
  Matrix moved = matrix;
  moved.m[3][0] += linear.x * dt;
  moved.m[3][1] += linear.y * dt;
  moved.m[3][2] += linear.z * dt;
  const float speed = std::sqrt(angular.x * angular.x + angular.y * angular.y + angular.z * angular.z);
  if (speed != 0.0f) {
    Matrix turn;
    Matrix::FromAxisAngle(turn, angular, speed * dt);
    Matrix::MultiplyRotation(moved, turn);
  }
  return Union(TransformBox(local, matrix), TransformBox(local, moved));
}

AxisBox BroadphaseEntry::GetBox() const {
  return {Vector3(min.coord[0], min.coord[1], min.coord[2]), Vector3(max.coord[0], max.coord[1], max.coord[2])};
}

void CreateBroadphasePools() {
  if (s_pairPool == nullptr) s_pairPool = CreatePool(sizeof(BroadphasePair), "PairRecords");
  if (s_entryPool == nullptr) s_entryPool = CreatePool(sizeof(BroadphaseEntry), "AABBs");
}

void DestroyBroadphasePools() {
  DestroyPool(s_pairPool);
  DestroyPool(s_entryPool);
}

FixedBlock* GetBroadphasePairPool() { return s_pairPool; }
FixedBlock* GetBroadphaseEntryPool() { return s_entryPool; }

void* Broadphase::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void Broadphase::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

Broadphase::Broadphase() {
  InitSentinel(low_, kLowest, kLow);
  InitSentinel(high_, kHigh, kHighest);
  BroadphaseEndpoint* order[4] = {&low_.min, &low_.max, &high_.min, &high_.max};
  for (int axis = 0; axis < kAxes; ++axis) {
    for (int i = 0; i < 4; ++i) {
      order[i]->prev[axis] = i > 0 ? order[i - 1] : nullptr;
      order[i]->next[axis] = i < 3 ? order[i + 1] : nullptr;
    }
  }
}

// The entries still inside belong to their owners, who must have removed
// them; the sentinels go with the object.
Broadphase::~Broadphase() = default;

BroadphaseEntry* Broadphase::Insert(BroadphaseOwner* owner, const AxisBox& local, const Matrix& matrix) {
  const AxisBox world = TransformBox(local, matrix);
  if (!IsOrderedBox(world)) {
    ReportError("Broadphase: a box that is not ordered (or not a number) is refused\n");
    return nullptr;
  }
  void* place = s_entryPool != nullptr ? s_entryPool->Alloc(sizeof(BroadphaseEntry), kCategory) : nullptr;
  if (place == nullptr) {
    ReportError("Broadphase: no entry can be had (pools %s)\n", s_entryPool != nullptr ? "full" : "not made");
    return nullptr;
  }
  auto* entry = new (place) BroadphaseEntry;
  entry->owner = owner;
  entry->min.kind = BroadphaseEndpoint::kMin;
  entry->max.kind = BroadphaseEndpoint::kMax;
  entry->min.entry = entry;
  entry->max.entry = entry;
  SetCorners(entry, world);
  LinkAtLow(entry);
  Resort(entry);
  return entry;
}

BroadphaseEntry* Broadphase::InsertInstance(CollisionInstance* instance, const Matrix& matrix) {
  AxisBox local;
  GetCollisionModelExtents(local.min, local.max, instance->GetModelPart());
  return Insert(instance, local, matrix);
}

void Broadphase::Remove(BroadphaseEntry* entry) {
  if (entry == nullptr) return;
  for (int axis = 0; axis < kAxes; ++axis) {
    Unlink(&entry->min, axis);
    Unlink(&entry->max, axis);
  }
  RemoveAllPairs(entry);
  entry->~BroadphaseEntry();
  s_entryPool->Free(entry);
}

void Broadphase::SetBox(BroadphaseEntry* entry, const AxisBox& world) {
  if (!IsOrderedBox(world)) {
    ReportError("Broadphase: a box that is not ordered (or not a number) is refused; the entry stays\n");
    return;
  }
  SetCorners(entry, world);
  Resort(entry);
}

void Broadphase::UpdateBox(BroadphaseEntry* entry, const AxisBox& world) {
  if (entry != nullptr) SetBox(entry, world);
}

void Broadphase::UpdateSwept(BroadphaseEntry* entry, const Matrix& matrix, const AxisBox& local,
                             const Vector3& linear, const Vector3& angular, float dt) {
  if (entry != nullptr) SetBox(entry, SweptBox(local, matrix, linear, angular, dt));
}

void Broadphase::UpdateMovingInstance(MovingCollisionInstance* instance, float dt) {
  AxisBox local;
  GetCollisionModelExtents(local.min, local.max, instance->GetModelPart());
  UpdateSwept(instance->GetBroadphaseEntry(), instance->GetMatrix(), local, instance->GetLinearVelocity(),
              instance->GetAngularVelocity(), dt);
}

void Broadphase::UpdateInstance(CollisionInstance* instance) {
  AxisBox local;
  GetCollisionModelExtents(local.min, local.max, instance->GetModelPart());
  UpdateBox(instance->GetBroadphaseEntry(), TransformBox(local, instance->GetMatrix()));
}

int32_t Broadphase::EntryCount() const {
  int32_t endpoints = 0;
  for (const BroadphaseEndpoint* e = &low_.min; e != nullptr; e = e->next[0].get()) ++endpoints;
  return endpoints / 2;
}

// Max first, then min, right after the low sentinel's max: the entry starts
// below everything and Resort carries it up.
void Broadphase::LinkAtLow(BroadphaseEntry* entry) {
  for (int axis = 0; axis < kAxes; ++axis) {
    for (BroadphaseEndpoint* e : {&entry->max, &entry->min}) {
      BroadphaseEndpoint* after = &low_.max;
      e->prev[axis] = after;
      e->next[axis] = after->next[axis];
      after->next[axis]->prev[axis] = e;
      after->next[axis] = e;
    }
  }
}

void Broadphase::Unlink(BroadphaseEndpoint* e, int axis) {
  e->prev[axis]->next[axis] = e->next[axis];
  e->next[axis]->prev[axis] = e->prev[axis];
}

void Broadphase::Resort(BroadphaseEntry* entry) {
  for (int axis = 0; axis < kAxes; ++axis) ResortAxis(entry, axis);
}

void Broadphase::ResortAxis(BroadphaseEntry* entry, int axis) {
  BroadphaseEndpoint* min = &entry->min;
  BroadphaseEndpoint* max = &entry->max;
  BroadphaseEndpoint* afterMin = min->next[axis].get() == max ? max->next[axis].get() : min->next[axis].get();
  BroadphaseEndpoint* beforeMax = max->prev[axis].get() == min ? min->prev[axis].get() : max->prev[axis].get();
  const bool minUp = afterMin != nullptr && afterMin->coord[axis] < min->coord[axis];
  const bool minDown = min->prev[axis]->coord[axis] > min->coord[axis];
  const bool maxUp = max->next[axis] && max->next[axis]->coord[axis] < max->coord[axis];
  const bool maxDown = beforeMax->coord[axis] > max->coord[axis];
  if (minUp && maxUp) {
    MoveUp(max, axis);
    MoveUp(min, axis);
  } else if (minUp && maxDown) {
    MoveUp(min, axis);
    MoveDown(max, axis);
  } else if (minDown && maxUp) {
    MoveDown(min, axis);
    MoveUp(max, axis);
  } else if (minDown && maxDown) {
    MoveDown(min, axis);
    MoveDown(max, axis);
  } else if (minUp) {
    MoveUp(min, axis);
  } else if (minDown) {
    MoveDown(min, axis);
  } else if (maxUp) {
    MoveUp(max, axis);
  } else if (maxDown) {
    MoveDown(max, axis);
  }
}

void Broadphase::MoveUp(BroadphaseEndpoint* e, int axis) { Move(e, axis, true); }

void Broadphase::MoveDown(BroadphaseEndpoint* e, int axis) { Move(e, axis, false); }

// Strict comparisons: equal coordinates never pass each other. Going up, a
// max passing a min begins a pair and a min passing a max ends one; going
// down, the other way round. A coordinate beyond the sentinels stops at the
// list's end.
void Broadphase::Move(BroadphaseEndpoint* e, int axis, bool up) {
  auto step = [axis, up](BroadphaseEndpoint* p) { return up ? p->next[axis].get() : p->prev[axis].get(); };
  auto passes = [e, axis, up](const BroadphaseEndpoint* p) {
    return up ? p->coord[axis] < e->coord[axis] : p->coord[axis] > e->coord[axis];
  };
  const uint32_t begins = up ? BroadphaseEndpoint::kMax : BroadphaseEndpoint::kMin;
  BroadphaseEndpoint* last = nullptr;
  for (BroadphaseEndpoint* cur = step(e); cur != nullptr && passes(cur); cur = step(cur)) {
    if (cur->kind != e->kind) {
      if (e->kind == begins) BeginOverlap(e->entry, cur->entry);
      else RemovePair(e->entry, cur->entry);
    }
    last = cur;
  }
  if (last == nullptr || step(last) == nullptr) {
    if (last != nullptr) ReportError("Broadphase: a box beyond the world's end was left where it was\n");
    return;
  }
  Unlink(e, axis);
  BroadphaseEndpoint* below = up ? last : last->prev[axis].get();
  BroadphaseEndpoint* above = up ? last->next[axis].get() : last;
  e->prev[axis] = below;
  e->next[axis] = above;
  below->next[axis] = e;
  above->prev[axis] = e;
}

void Broadphase::BeginOverlap(BroadphaseEntry* a, BroadphaseEntry* b) {
  if (a == b || !a->owner || !b->owner || !OverlapXY(a, b)) return;
  if (a->owner->ShouldPair(a->owner, b->owner)) AddPair(a, b);
}

void Broadphase::AddPair(BroadphaseEntry* a, BroadphaseEntry* b) {
  if (FindPair(a, b) != nullptr) return;
  void* first = s_pairPool->Alloc(sizeof(BroadphasePair), kCategory);
  void* second = first != nullptr ? s_pairPool->Alloc(sizeof(BroadphasePair), kCategory) : nullptr;
  if (second == nullptr) {
    if (first != nullptr) s_pairPool->Free(first);
    ReportError("Broadphase: no pair record can be had; the pair is left out\n");
    return;
  }
  auto* ra = new (first) BroadphasePair;
  auto* rb = new (second) BroadphasePair;
  ra->other = b;
  rb->other = a;
  ra->twin = rb;
  rb->twin = ra;
  PushPair(a, ra);
  PushPair(b, rb);
  a->owner->PairAdded(b->owner);
  b->owner->PairAdded(a->owner);
}

void Broadphase::RemovePair(BroadphaseEntry* a, BroadphaseEntry* b) {
  BroadphasePair* record = FindPair(a, b);
  if (record == nullptr) return;
  BroadphasePair* twin = record->twin;
  UnlinkPair(a, record);
  UnlinkPair(b, twin);
  FreePair(record);
  FreePair(twin);
}

void Broadphase::RemoveAllPairs(BroadphaseEntry* entry) {
  while (entry->pairs) RemovePair(entry, entry->pairs->other);
}

}  // namespace vrk
