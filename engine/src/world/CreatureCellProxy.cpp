#include "world/CreatureCellProxy.h"

#include "foundation/Alloc.h"
#include "world/Cell.h"
#include "world/Creature.h"

namespace vrk {

void* CreatureCellProxy::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemCreature);
}

void CreatureCellProxy::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

void CreatureCellProxy::Place(const Vector3& point) {
  const Cell* cell = CellManager::FindCellAtPoint(point);
  cell_ = WeakRef(const_cast<Cell*>(cell));
}

void Creature::CreateCellProxy() {
  if (HasCellProxy()) return;
  cellProxy_ = new CreatureCellProxy(this);
  if (HasCellProxy()) UpdateCellProxy();
}

void Creature::DeleteCellProxy() {
  CreatureCellProxy* proxy = cellProxy_.get();
  cellProxy_ = nullptr;
  delete proxy;
}

void Creature::UpdateCellProxy() {
  proxyAnchor_ = GetPosition();
  if (CreatureCellProxy* proxy = cellProxy_.get())
    proxy->Place(Vector3(proxyAnchor_.x, proxyAnchor_.y, proxyAnchor_.z));
}

}  // namespace vrk
