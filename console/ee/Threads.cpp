// EE kernel: threads.
#include "console/ee/Kernel.h"
#include <utility>

#include "console/core/internal/KernelObjects.h"

using console::Cpu;
using console::KernelCall;
using console::KernelSection;
using console::KResult;
using console::ThreadState;
using console::VThread;
using console::WaitKind;

namespace {

constexpr Cpu kEe = Cpu::Ee;

bool ValidPriority(int p) { return p >= 0 && p < console::kPriorityLevels; }

int IdOr(KResult r, int id) { return r == KResult::Ok ? id : -1; }

int StatusOf(const VThread& t) {
  switch (t.state) {
    case ThreadState::Running: return kEeThreadRun;
    case ThreadState::Ready: return kEeThreadReady;
    case ThreadState::Waiting: return kEeThreadWait;
    case ThreadState::Dormant: return kEeThreadDormant;
  }
  return kEeThreadDormant;
}

int WaitTypeOf(const VThread& t) {
  if (t.state != ThreadState::Waiting) return kEeWaitNone;
  if (t.wait == WaitKind::Sleep) return kEeWaitSleep;
  if (t.wait == WaitKind::Sema) return kEeWaitSema;
  return kEeWaitNone;
}

}  // namespace

int CreateThread(ThreadParam* param) {
  if (!param || !param->func || !ValidPriority(param->initPriority) || param->stackSize < 0) return -1;
  KernelCall k;
  console::ThreadSpec spec;
  spec.entry = param->func;
  spec.priority = param->initPriority;
  spec.stackSize = static_cast<size_t>(param->stackSize);
  spec.attr = param->attr;
  spec.option = param->option;
  spec.gp = param->gpReg;
  spec.userStack = param->stack;
  spec.userStackSize = static_cast<uint32_t>(param->stackSize);
  int id = -1;
  KResult r = console::CreateThreadLocked(kEe, std::move(spec), &id);
  return IdOr(r, id);
}

int DeleteThread(int threadId) {
  KernelCall k;
  return IdOr(console::DeleteThreadLocked(k.lock(), kEe, threadId), threadId);
}

int StartThread(int threadId, void* arg) {
  KernelCall k;
  KResult r = console::StartThreadLocked(k.lock(), kEe, threadId, arg);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return IdOr(r, threadId);
}

void ExitThread() { console::ExitSelf(kEe, false); }
void ExitDeleteThread() { console::ExitSelf(kEe, true); }

int TerminateThread(int threadId) {
  KernelCall k;
  return IdOr(console::TerminateThreadLocked(k.lock(), kEe, threadId), threadId);
}

int SleepThread() {
  KernelCall k;
  KResult r = console::SleepSelfLocked(k.lock(), kEe);
  return IdOr(r, console::SelfIdLocked(kEe));
}

int WakeupThread(int threadId) {
  KernelCall k;
  KResult r = console::WakeupThreadLocked(kEe, threadId);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return IdOr(r, threadId);
}

int iWakeupThread(int threadId) {
  KernelSection k;
  return IdOr(console::WakeupThreadLocked(kEe, threadId), threadId);
}

int ChangeThreadPriority(int threadId, int priority) {
  if (!ValidPriority(priority)) return -1;
  KernelCall k;
  int previous = 0;
  KResult r = console::ChangePriorityLocked(kEe, threadId, priority, &previous);
  if (r != KResult::Ok) return -1;
  console::RescheduleLocked(k.lock());
  return previous;
}

int iChangeThreadPriority(int threadId, int priority) {
  if (!ValidPriority(priority)) return -1;
  KernelSection k;
  int previous = 0;
  KResult r = console::ChangePriorityLocked(kEe, threadId, priority, &previous);
  return r == KResult::Ok ? previous : -1;
}

int RotateThreadReadyQueue(int priority) {
  if (!ValidPriority(priority)) return -1;
  KernelCall k;
  console::RotateLocked(k.lock(), kEe, priority);
  return priority;
}

int GetThreadId() {
  KernelCall k;
  return console::SelfIdLocked(kEe);
}

int ReferThreadStatus(int threadId, ThreadParam* info) {
  KernelCall k;
  VThread* t = console::FindThreadLocked(kEe, threadId);
  if (!t) return -1;
  int status = StatusOf(*t);
  if (info) {
    info->status = status;
    info->func = t->entry;
    info->stack = t->userStack;
    info->stackSize = static_cast<int>(t->userStackSize);
    info->gpReg = t->gp;
    info->initPriority = t->initPriority;
    info->currentPriority = t->priority;
    info->attr = t->attr;
    info->option = static_cast<uint32_t>(t->option);
    info->waitType = WaitTypeOf(*t);
    info->waitId = info->waitType == kEeWaitSema ? t->waitId : 0;
    info->wakeupCount = t->wakeupCount;
  }
  return status;
}
