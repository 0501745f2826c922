#include "kit/Core/Core.h"

#include "kit/Core/Scheduler.h"

namespace Kit {

Core::Core() : scheduler_(new Scheduler) { InstanceControl::Register(kSlot, this); }

Core::~Core() {
  // The scheduler stops its workers first; until then jobs may still look
  // the scheduler up through the slot.
  delete scheduler_;
  if (InstanceControl::GetInstance(kSlot) == this) InstanceControl::Unregister(kSlot);
}

Core* Core::GetInstance() { return static_cast<Core*>(InstanceControl::GetInstance(kSlot)); }

}  // namespace Kit
