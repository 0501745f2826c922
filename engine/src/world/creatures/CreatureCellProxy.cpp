#include "world/creatures/CreatureCellProxy.h"

#include "foundation/Alloc.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"

namespace vrk {

console::Ptr32<CreatureCellProxy> CreatureCellProxy::s_first;
CreatureCellProxy::Walk* CreatureCellProxy::s_walks = nullptr;

namespace {

bool SphereTouchesBox(const Vector3& c, float r, const Vector3& min, const Vector3& max) {
  auto gap = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
  const float dx = gap(c.x, min.x, max.x), dy = gap(c.y, min.y, max.y), dz = gap(c.z, min.z, max.z);
  return dx * dx + dy * dy + dz * dz <= r * r;
}

}  // namespace

void* CreatureCellProxy::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemCreature);
}

void CreatureCellProxy::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

CreatureCellProxy::CreatureCellProxy(Creature* owner) : owner_(owner), next_(s_first) {
  if (CreatureCellProxy* first = s_first.get()) first->prev_ = this;
  s_first = this;
}

CreatureCellProxy::~CreatureCellProxy() {
  for (Walk* walk = s_walks; walk != nullptr; walk = walk->outer) {
    if (walk->next == this) walk->next = next_.get();
  }
  if (CreatureCellProxy* prev = prev_.get()) prev->next_ = next_;
  else s_first = next_;
  if (CreatureCellProxy* next = next_.get()) next->prev_ = prev_;
}

bool CreatureCellProxy::Link(const Matrix& world) {
  Vector3 centre;
  Matrix::TransformPoint(centre, world, centre_);
  const Cell* found[kMaxCells];
  int32_t count = 0;
  for (int i = 0; const Cell* cell = CellManager::GetLoadedCell(i); ++i) {
    if (count == kMaxCells) break;
    if (cell->HasBox() && SphereTouchesBox(centre, radius_, cell->GetBoxMin(), cell->GetBoxMax()))
      found[count++] = cell;
  }
  bool changed = count != cellCount_;
  for (int32_t i = 0; i < count && !changed; ++i) changed = cells_[i].Get<Cell>() != found[i];
  if (!changed) return false;
  for (int32_t i = 0; i < kMaxCells; ++i) {
    if (i < count) cells_[i] = WeakRef(const_cast<Cell*>(found[i]));
    else cells_[i].Reset();
  }
  cellCount_ = count;
  return true;
}

Cell* CreatureCellProxy::GetCell() const {
  for (int32_t i = 0; i < cellCount_; ++i) {
    if (Cell* cell = cells_[i].Get<Cell>()) return cell;
  }
  return nullptr;
}

int32_t CreatureCellProxy::CollectCells(const Cell** out, int32_t max) const {
  int32_t n = 0;
  for (int32_t i = 0; i < cellCount_ && n < max; ++i) {
    if (const Cell* cell = cells_[i].Get<Cell>()) out[n++] = cell;
  }
  return n;
}

bool CreatureCellProxy::IsLinkedTo(const Cell* cell) const {
  if (cell == nullptr) return false;
  for (int32_t i = 0; i < cellCount_; ++i) {
    if (cells_[i].Get<Cell>() == cell) return true;
  }
  return false;
}

namespace {
CreatureDrawFilter g_cellDrawFilter = nullptr;
}  // namespace

void SetCellDrawFilter(CreatureDrawFilter filter) { g_cellDrawFilter = filter; }
CreatureDrawFilter GetCellDrawFilter() { return g_cellDrawFilter; }

bool CreatureCellProxy::Draw(uint32_t pass) {
  if (drawnPass_ == pass) return false;
  drawnPass_ = pass;
  if (owner_ == nullptr) return false;
  // A creature the filter refuses is drawn by a pass of its own.
  if (g_cellDrawFilter != nullptr && !g_cellDrawFilter(*owner_)) return false;
  return owner_->Draw();
}

void Creature::CreateCellProxy() {
  if (HasCellProxy()) return;
  cellProxy_ = new CreatureCellProxy(this);
  if (!HasCellProxy()) return;
  UpdateBounds();
  UpdateCellProxy();
}

void Creature::DeleteCellProxy() {
  CreatureCellProxy* proxy = cellProxy_.get();
  cellProxy_ = nullptr;
  delete proxy;
}

void Creature::UpdateCellProxy() {
  proxyAnchor_ = GetPosition();
  if (CreatureCellProxy* proxy = cellProxy_.get()) proxy->Link(GetMatrixOrDefault());
}

}  // namespace vrk
