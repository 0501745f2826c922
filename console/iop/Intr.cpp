// IOP kernel: suspending and resuming interrupts of the calling thread.
#include "console/core/internal/Interrupts.h"
#include "console/iop/internal/Errors.h"

namespace iop {
namespace {

// The calling IOP thread, when the call comes from one outside a handler.
console::VThread* IopThreadContext() {
  console::VThread* self = console::Self();
  return self && self->cpu == console::Cpu::Iop && !console::InHandler() ? self : nullptr;
}

}  // namespace

int CpuSuspendIntr(int* state) {
  console::KernelCall k;
  bool wasDisabled = console::InHandler();  // handlers run with interrupts off
  if (console::VThread* self = IopThreadContext()) {
    wasDisabled = self->intrDisabled;
    self->intrDisabled = true;
  }
  if (state) *state = wasDisabled ? 1 : 0;
  return wasDisabled ? kErrCpuDisabled : kOk;
}

int CpuResumeIntr(int state) {
  console::KernelSection k;
  if (console::VThread* self = IopThreadContext()) {
    self->intrDisabled = state != 0;
    if (!self->intrDisabled) console::DeliveryPointLocked(k.lock());  // what was held off runs now
  }
  return kOk;
}

}  // namespace iop
