// The cell scheduler: the queue of cell loads and unloads that world
// streaming works through a little each frame.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class CellScheduler : public Singleton<CellScheduler> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  // The time one pump may take (microseconds).
  static constexpr uint32_t kPumpBudgetUs = 1000;

  static void Enable();
  bool IsEnabled() const { return enabled_; }
  // One piece of work; 1 while more work remains, 0 when the queue is empty
  // or there is no enabled scheduler.
  static int32_t Step();
  // Steps again and again while Step reports more work and less than
  // kPumpBudgetUs have passed since the pump began.
  static void Pump();

  // Queues n pieces of work (the cell loader's requests).
  void AddWork(uint32_t n) { pending_ += n; }
  uint32_t GetPendingWork() const { return pending_; }

 private:
  bool enabled_ = false;
  uint32_t pending_ = 0;
};

}  // namespace vrk
