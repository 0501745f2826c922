// The cell scheduler: with cell streaming on, it keeps loaded the cells in
// which a view stands, the cells those name as their predicted neighbours
// and the always-resident cells, and dumps the other cells it loaded
// itself. It works on one cell at a time (dumps before loads) and never
// blocks: each frame's update gives it about one millisecond.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "world/cells/CellRef.h"

namespace vrk {

class Cell;

class CellScheduler : public Singleton<CellScheduler> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  // The time one frame's update may take (microseconds).
  static constexpr uint32_t kFrameBudgetUs = 1000;
  static constexpr int kInitialCapacity = 16;

  // A cell that must be resident now; a smaller rank is more urgent.
  struct WantedCell {
    CellRef cell;
    int32_t rank = 0;
  };

  CellScheduler();

  // Lets the scheduler start new work (start-up calls it once).
  static void Enable();
  bool IsEnabled() const { return enabled_; }
  // Whether a cell is being loaded or dumped.
  static bool IsBusy();
  // Steps while a step reports work and less than kFrameBudgetUs have
  // passed since the update began; nothing without a scheduler.
  static void UpdateFrame();
  // One decision: true when work was started or is in progress and another
  // step may follow at once.
  static bool Step();

  // The cell in hand (null when idle or gone), the cells the scheduler saw
  // become resident, and the wanted cells of the last step.
  Cell* GetCurrent() { return current_.Resolve(); }
  const Array<CellRef>& GetStreamed() const { return streamed_; }
  const Array<WantedCell>& GetWanted() const { return wanted_; }

 private:
  bool StepOnce();
  void DropVanishedStreamed();
  void BuildWanted();
  // Adds the cell with the rank, or lowers the rank of its entry.
  void Want(Cell* cell, int32_t rank);
  WantedCell* FindWanted(const Symbol& name);
  bool IsStreamed(const Symbol& name) const;
  bool IsFailed(const Symbol& name) const;
  // Drives the cell in hand; true when the step ends here with that answer.
  bool DriveCurrent(bool& result);
  bool StartDump();
  bool StartLoad();

  bool enabled_ = false;
  CellRef current_;
  bool hasCurrent_ = false;
  Array<CellRef> streamed_{kInitialCapacity, kCategory};
  Array<WantedCell> wanted_{kInitialCapacity, kCategory};
  // Cells whose bigfile could not be opened since this frame's update
  // began: they are tried again in the next UpdateFrame, so one missing file neither floods the
  // log nor holds back the other wanted cells.
  Array<Symbol> failed_{kCategory};
};

}  // namespace vrk
