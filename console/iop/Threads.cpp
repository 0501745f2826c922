// IOP kernel: threads.
#include <utility>

#include "console/core/Clock.h"
#include "console/iop/internal/Errors.h"

namespace iop {
namespace {

using console::KResult;
using console::ThreadState;
using console::VThread;
using console::WaitKind;
using detail::Code;
using detail::kIop;

bool ValidPriority(int p) { return p >= kHighestPriority && p <= kLowestPriority; }

int ThreadCode(KResult r) { return Code(r, kErrUnknownThreadId); }

int StatusOf(const VThread& t) {
  switch (t.state) {
    case ThreadState::Running: return kThreadRun;
    case ThreadState::Ready: return kThreadReady;
    case ThreadState::Waiting: return kThreadWait;
    case ThreadState::Dormant: return kThreadDormant;
  }
  return kThreadDormant;
}

int WaitTypeOf(const VThread& t) {
  if (t.state != ThreadState::Waiting) return kWaitNone;
  switch (t.wait) {
    case WaitKind::Sleep: return kWaitSleep;
    case WaitKind::Delay: return kWaitDelay;
    case WaitKind::Sema: return kWaitSema;
    default: return kWaitNone;
  }
}

}  // namespace

int CreateThread(iop_thread* param) {
  if (!param || !param->thread) return kErrIllegalEntry;
  if (!ValidPriority(static_cast<int>(param->priority))) return kErrIllegalPriority;
  console::KernelCall k;
  console::ThreadSpec spec;
  spec.entry = param->thread;
  spec.priority = static_cast<int>(param->priority);
  spec.stackSize = param->stacksize;
  spec.attr = param->attr;
  spec.option = param->option;
  spec.userStackSize = param->stacksize;
  int id = -1;
  KResult r = console::CreateThreadLocked(kIop, std::move(spec), &id);
  return r == KResult::Ok ? id : ThreadCode(r);
}

int StartThread(int threadId, void* arg) {
  if (threadId == 0) return kErrIllegalThreadId;
  console::KernelCall k;
  KResult r = console::StartThreadLocked(k.lock(), kIop, threadId, arg);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return ThreadCode(r);
}

void ExitThread() { console::ExitSelf(kIop, false); }
void ExitDeleteThread() { console::ExitSelf(kIop, true); }

int TerminateThread(int threadId) {
  console::KernelCall k;
  KResult r = console::TerminateThreadLocked(k.lock(), kIop, threadId);
  return r == KResult::Ok ? kOk : ThreadCode(r);
}

int DeleteThread(int threadId) {
  if (threadId == 0) return kErrIllegalThreadId;
  console::KernelCall k;
  return ThreadCode(console::DeleteThreadLocked(k.lock(), kIop, threadId));
}

int SleepThread() {
  console::KernelCall k;
  return ThreadCode(console::SleepSelfLocked(k.lock(), kIop));
}

int WakeupThread(int threadId) {
  if (threadId == 0) return kErrIllegalThreadId;
  console::KernelCall k;
  KResult r = console::WakeupThreadLocked(kIop, threadId);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return ThreadCode(r);
}

int iWakeupThread(int threadId) {
  if (threadId == 0) return kErrIllegalThreadId;
  console::KernelSection k;
  return ThreadCode(console::WakeupThreadLocked(kIop, threadId));
}

int GetThreadId() {
  console::KernelCall k;
  int id = console::SelfIdLocked(kIop);
  return id > 0 ? id : kErrIllegalContext;
}

int ReferThreadStatus(int threadId, iop_thread_info* info) {
  console::KernelCall k;
  VThread* t = console::FindThreadLocked(kIop, threadId);
  if (!t) return threadId == 0 ? kErrIllegalContext : kErrUnknownThreadId;
  if (info) {
    info->attr = t->attr;
    info->option = t->option;
    info->status = StatusOf(*t);
    info->entry = t->entry;
    info->stackSize = t->userStackSize;
    info->initPriority = t->initPriority;
    info->currentPriority = t->priority;
    info->waitType = WaitTypeOf(*t);
    info->waitId = info->waitType == kWaitSema ? t->waitId : 0;
    info->wakeupCount = t->wakeupCount;
  }
  return kOk;
}

int ChangeThreadPriority(int threadId, int priority) {
  if (!ValidPriority(priority)) return kErrIllegalPriority;
  console::KernelCall k;
  KResult r = console::ChangePriorityLocked(kIop, threadId, priority, nullptr);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return ThreadCode(r);
}

int DelayThread(int usec) {
  if (usec < 0) return kErrError;
  console::KernelCall k;
  uint64_t cycles = console::MicrosecondsToCycles(static_cast<uint64_t>(usec));
  return ThreadCode(console::DelaySelfLocked(k.lock(), kIop, cycles));
}

}  // namespace iop
