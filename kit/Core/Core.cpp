#include "kit/Core/Core.h"

#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/Scheduler.h"

namespace Kit {

Core::Core() : SystemComponentGroup("Core"), scheduler_(new Scheduler), register_(new CallContextRegister) {
  InstanceControl::Register(kSlot, this);
}

Core::~Core() {
  // The scheduler stops its workers first; jobs may still find the scheduler
  // and the register through the slot until then.
  delete scheduler_;
  scheduler_ = nullptr;
  delete register_;
  register_ = nullptr;
  if (InstanceControl::GetInstance(kSlot) == this) InstanceControl::Unregister(kSlot);
}

Core* Core::Acquire() {
  Core* core = GetInstance();
  if (core) {
    core->AcquireRef();
  } else {
    core = new Core;
  }
  return core;
}

void Core::Release() {
  if (Core* core = GetInstance()) core->ReleaseRef();
}

Core* Core::GetInstance() { return static_cast<Core*>(InstanceControl::GetInstance(kSlot)); }

bool Core::IsAKindOf(const char* type) const {
  return SystemComponentGroup::IsAKindOf(type) || (type && std::strcmp(type, "Core") == 0);
}

}  // namespace Kit
