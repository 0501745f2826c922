// The cell-group manager: the "cellgrup" type, with cell streaming on or
// off, and its per-frame operation.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class CellGroupManager : public Singleton<CellGroupManager> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  explicit CellGroupManager(bool streamCells) : streamCells_(streamCells) {}

  bool StreamsCells() const { return streamCells_; }
  // The per-frame operation; nothing without a manager.
  static void Update() {
    if (CellGroupManager* manager = Get()) ++manager->frames_;
  }
  uint32_t GetFrameCount() const { return frames_; }

 private:
  bool streamCells_;
  uint32_t frames_ = 0;
};

}  // namespace vrk
