#include "kit/Core/InstanceControl.h"

#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

InstanceControl* s_table[InstanceControl::kSlots] = {};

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
  s_table[slot] = object;
  return true;
}

void InstanceControl::Unregister(uint32_t slot) {
  if (slot < kSlots) s_table[slot] = nullptr;
}

}  // namespace Kit
