// The cell helper: holds the tune record "cellhelper" (the cells' settings)
// for the world's life.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"

namespace vrk {

class CellHelper : public Singleton<CellHelper> {
 public:
  static constexpr MemCategory kCategory = kMemGame;

  // Takes a counted reference to the tune record "cellhelper" (none when the
  // record is not loaded).
  CellHelper();
  RefObject* GetRecord() const { return record_.Get(); }

 private:
  RefPtr<RefObject> record_;
};

inline void CreateCellHelper() { CellHelper::Create(); }
inline void DestroyCellHelper() { CellHelper::Destroy(); }

}  // namespace vrk
