#include "world/cells/CellRef.h"

#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"

namespace vrk {

CellRef::CellRef(Cell* cell) { *this = cell; }

CellRef& CellRef::operator=(Cell* cell) {
  name_ = cell != nullptr ? cell->GetName() : Symbol();
  handle_ = WeakRef(cell);
  return *this;
}

Cell* CellRef::Resolve() {
  if (Cell* held = handle_.Get<Cell>()) return held;
  if (name_.IsEmpty()) return nullptr;
  CellGroupManager* manager = CellGroupManager::Get();
  Cell* found = manager != nullptr ? manager->FindCell(name_) : nullptr;
  if (found != nullptr) handle_ = WeakRef(found);
  return found;
}

void CellRef::Release() {
  handle_.Reset();
  name_ = Symbol();
}

}  // namespace vrk
