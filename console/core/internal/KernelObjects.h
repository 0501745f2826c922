// Threads and semaphores as both consoles' kernels have them. console/ee and
// console/iop wrap these in each kernel's calls, numbering and error codes;
// everything here runs with the kernel lock held (a KernelSection).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "console/core/HostAlloc.h"
#include "console/core/internal/Scheduler.h"

namespace console {

enum class KResult : uint8_t {
  Ok,
  BadId,           // no such thread or semaphore
  BadArgument,
  BadPriority,
  IllegalThread,   // a thread may not do this to itself
  IllegalContext,  // a wait outside a thread that holds its CPU
  NoMemory,
  NotDormant,
  Dormant,
  Zero,            // a poll found the count at zero
  Overflow,        // a signal would pass the maximum count
  Deleted,         // the semaphore went away while waited on
};

struct ThreadSpec {
  void (*entry)(void*) = nullptr;
  // Instead of entry: a host function, for the EE main thread that the host
  // starts. Made on the host's thread, so its storage is the C library's.
  std::function<void()> body;
  int priority = 0;
  size_t stackSize = 0;
  uint32_t attr = 0;
  uintptr_t option = 0;
  void* gp = nullptr;
  void* userStack = nullptr;
  uint32_t userStackSize = 0;
};

struct VSema : HostObject {
  int id = 0;
  int count = 0;
  int max = 0;
  int init = 0;
  uint32_t attr = 0;
  uintptr_t option = 0;
  bool priorityOrder = false;  // waiters queue by priority, else first come
  HostDeque<VThread*> waiters;
};

// Thread 0 means the calling thread.
VThread* FindThreadLocked(Cpu c, int id);
int SelfIdLocked(Cpu c);  // -1 off that CPU's threads

KResult CreateThreadLocked(Cpu c, ThreadSpec spec, int* id);
KResult StartThreadLocked(KernelLock& lock, Cpu c, int id, void* arg);
KResult DeleteThreadLocked(KernelLock& lock, Cpu c, int id);
KResult TerminateThreadLocked(KernelLock& lock, Cpu c, int id);
// Leaves the calling thread (after ExitThread / ExitDeleteThread); returns
// only when called where a thread cannot leave (a handler, another CPU).
void ExitSelf(Cpu c, bool deleteAfter);
KResult SleepSelfLocked(KernelLock& lock, Cpu c);
KResult WakeupThreadLocked(Cpu c, int id);
KResult ChangePriorityLocked(Cpu c, int id, int priority, int* previous);
KResult DelaySelfLocked(KernelLock& lock, Cpu c, uint64_t cycles);

VSema* FindSemaLocked(Cpu c, int id);
KResult CreateSemaLocked(Cpu c, const VSema& spec, int* id);
KResult DeleteSemaLocked(Cpu c, int id);
KResult SignalSemaLocked(Cpu c, int id);
KResult WaitSemaLocked(KernelLock& lock, Cpu c, int id);
KResult PollSemaLocked(Cpu c, int id);

// Power-on state of both kernels' objects (a machine reset, off console
// threads): every thread but `keep` (null: none) ends and is freed, every
// semaphore goes, numbering starts again from 1 and `keep` becomes thread 1
// of its CPU. The caller's own record of `keep` stays valid.
void ResetKernelObjectsLocked(KernelLock& lock, VThread* keep);

}  // namespace console
