// The kit core of a kit instance: registered in instance slot 4, it holds
// the instance's scheduler (whose lock is the scheduler lock).
#pragma once

#include "kit/Core/InstanceControl.h"
#include "kit/Core/MemoryManager.h"

namespace Kit {

class Scheduler;

class Core : public InstanceControl, public RootObject {
 public:
  static constexpr uint32_t kSlot = 4;

  // Registers itself in slot 4 with a new scheduler (worker threads not
  // started).
  Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core() override;

  // The core in slot 4 of the current instance, or null.
  static Core* GetInstance();
  Scheduler* GetScheduler() { return scheduler_; }

 private:
  Scheduler* scheduler_;
};

}  // namespace Kit
