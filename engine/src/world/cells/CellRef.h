// A weak reference to a cell by name. It holds the cell's handle entry, so
// it never keeps the cell alive; once that cell is gone, Resolve finds the
// cell of the same name again through the cell-group manager (a cell dumped
// and loaded anew is found under its old name).
#pragma once
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {

class Cell;

class CellRef {
 public:
  CellRef() = default;
  explicit CellRef(Cell* cell);
  explicit CellRef(const Symbol& name) : name_(name) {}
  CellRef& operator=(Cell* cell);

  // The cell the handle holds; else the registered cell of the name (whose
  // handle is then taken in place of the old one); else null.
  Cell* Resolve();
  // Drops the handle and the name.
  void Release();
  const Symbol& GetName() const { return name_; }

 private:
  Symbol name_;
  WeakRef handle_;
};

}  // namespace vrk
