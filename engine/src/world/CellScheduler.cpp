#include "world/CellScheduler.h"

#include "foundation/Timer.h"

namespace vrk {

void CellScheduler::Enable() {
  if (CellScheduler* scheduler = Get()) scheduler->enabled_ = true;
}

int32_t CellScheduler::Step() {
  CellScheduler* scheduler = Get();
  if (!scheduler || !scheduler->enabled_ || scheduler->pending_ == 0) return 0;
  --scheduler->pending_;
  return scheduler->pending_ > 0 ? 1 : 0;
}

void CellScheduler::Pump() {
  const uint32_t start = GetCycleCount();
  while (Step() == 1 && GetElapsedMicroseconds(start) < kPumpBudgetUs) {
  }
}

}  // namespace vrk
