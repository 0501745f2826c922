// Inside the IOP kernel: the shared results of the execution core as the
// IOP's error codes.
#pragma once
#include "console/core/internal/KernelObjects.h"
#include "console/iop/Kernel.h"

namespace iop::detail {

// `unknown` is the code for an id that names nothing (thread or semaphore).
inline int Code(console::KResult r, int unknown) {
  using console::KResult;
  switch (r) {
    case KResult::Ok: return kOk;
    case KResult::BadId: return unknown;
    case KResult::BadArgument: return kErrError;
    case KResult::BadPriority: return kErrIllegalPriority;
    case KResult::IllegalThread: return kErrIllegalThreadId;
    case KResult::IllegalContext: return kErrIllegalContext;
    case KResult::NoMemory: return kErrNoMemory;
    case KResult::NotDormant: return kErrNotDormant;
    case KResult::Dormant: return kErrDormant;
    case KResult::Zero: return kErrSemaZero;
    case KResult::Overflow: return kErrSemaOverflow;
    case KResult::Deleted: return kErrWaitDeleted;
  }
  return kErrError;
}

inline constexpr console::Cpu kIop = console::Cpu::Iop;

}  // namespace iop::detail
