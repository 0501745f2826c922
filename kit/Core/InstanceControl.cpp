#include "kit/Core/InstanceControl.h"

#include "kit/Core/CriticalSection.h"
#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

InstanceControl* s_table[InstanceControl::kSlots] = {};

CriticalSection& TableLock() {
  static CriticalSection lock;
  return lock;
}

}  // namespace

InstanceControl* InstanceControl::GetInstance(uint32_t slot) {
  if (slot >= kSlots) {
    SystemError::SignalError(kErrIndexOutOfBound);
    return reinterpret_cast<InstanceControl*>(static_cast<intptr_t>(-1));
  }
  return s_table[slot];
}

bool InstanceControl::Register(uint32_t slot, InstanceControl* object) {
  if (slot >= kSlots) {
    SystemError::SignalError(kErrIndexOutOfBound);
    return false;
  }
  ScopedCS hold(TableLock());
  if (s_table[slot] != nullptr && s_table[slot] != object) {
    SystemError::SignalError(kErrSlotTaken);
    return false;
  }
  s_table[slot] = object;
  return true;
}

bool InstanceControl::Unregister(uint32_t slot) {
  if (slot >= kSlots) {
    SystemError::SignalError(kErrIndexOutOfBound);
    return false;
  }
  ScopedCS hold(TableLock());
  s_table[slot] = nullptr;
  return true;
}

InstanceControl::InstanceControl(uint32_t slot) : context_(GetCurrentContext()) {
  if (Register(slot, this)) {
    slot_ = slot;
    registered_ = true;
  }
}

InstanceControl::~InstanceControl() {
  if (registered_ && GetInstance(slot_) == this) Unregister(slot_);
}

}  // namespace Kit
