// The IOP kernel's calls, in namespace iop (its names are the EE kernel's
// too). IOP modules are shared objects that the programs load; they call
// these through the symbols the programs export. Results: 0 (or an id > 0)
// on success, a negative error code below on failure.
//
// Threads: priorities 1 (most urgent) to 126, the same scheduling rule as the
// EE's. Thread id 0 names the calling thread where a call takes an id. Calls
// starting with "i" are the ones interrupt handlers may make.
#pragma once
#include <cstddef>
#include <cstdint>

namespace iop {

// Error codes, as the IOP kernel numbers them.
inline constexpr int kOk = 0;
inline constexpr int kErrError = -1;
inline constexpr int kErrIllegalContext = -100;
inline constexpr int kErrCpuDisabled = -102;  // CpuSuspendIntr: interrupts were already off
inline constexpr int kErrNoMemory = -400;
inline constexpr int kErrIllegalEntry = -402;
inline constexpr int kErrIllegalPriority = -403;
inline constexpr int kErrIllegalThreadId = -406;
inline constexpr int kErrUnknownThreadId = -407;
inline constexpr int kErrUnknownSemaId = -408;
inline constexpr int kErrDormant = -413;
inline constexpr int kErrNotDormant = -414;
inline constexpr int kErrSemaZero = -419;
inline constexpr int kErrSemaOverflow = -420;
inline constexpr int kErrWaitDeleted = -425;

inline constexpr int kLowestPriority = 126;
inline constexpr int kHighestPriority = 1;

// Thread status (iop_thread_info::status) and wait types.
inline constexpr int kThreadRun = 0x01;
inline constexpr int kThreadReady = 0x02;
inline constexpr int kThreadWait = 0x04;
inline constexpr int kThreadDormant = 0x10;
inline constexpr int kWaitNone = 0;
inline constexpr int kWaitSleep = 1;
inline constexpr int kWaitDelay = 2;
inline constexpr int kWaitSema = 3;

// The option words are pointer-sized: modules keep object pointers in them,
// and a module's objects may lie anywhere in the host's address space.
struct iop_thread {
  uint32_t attr;
  uintptr_t option;
  void (*thread)(void* arg);
  uint32_t stacksize;
  uint32_t priority;
};

struct iop_thread_info {
  uint32_t attr;
  uintptr_t option;
  int status;
  void (*entry)(void* arg);
  uint32_t stackSize;
  int initPriority;
  int currentPriority;
  int waitType;
  int waitId;
  int wakeupCount;
};

// attr bit 0: waiters queue by priority (else first come, first served).
inline constexpr uint32_t kSemaAttrPriority = 1;

struct iop_sema {
  uint32_t attr;
  uintptr_t option;
  int initial;
  int max;
};

// Threads.
int CreateThread(iop_thread* param);  // dormant thread; gives its id
int StartThread(int threadId, void* arg);
void ExitThread();
void ExitDeleteThread();
int DeleteThread(int threadId);
int TerminateThread(int threadId);  // another thread becomes dormant where it stands
int SleepThread();
int WakeupThread(int threadId);
int iWakeupThread(int threadId);
int GetThreadId();
int ReferThreadStatus(int threadId, iop_thread_info* info);
int ChangeThreadPriority(int threadId, int priority);
int DelayThread(int usec);  // the caller waits at least that long

// Semaphores. A semaphore deleted while waited on ends each wait with
// kErrWaitDeleted.
int CreateSema(iop_sema* param);  // gives its id
int DeleteSema(int semaId);
int SignalSema(int semaId);       // kErrSemaOverflow at the maximum
int iSignalSema(int semaId);
int WaitSema(int semaId);
int PollSema(int semaId);         // kErrSemaZero when the count is zero

// Interrupts of the calling thread: CpuSuspendIntr stores the previous state
// for CpuResumeIntr and gives kErrCpuDisabled when they were already off.
int CpuSuspendIntr(int* state);
int CpuResumeIntr(int state);

// System memory: the 2 MiB of IOP memory, the first 64 KiB of which belong
// to the kernel. Blocks are whole 256-byte units. Modes: lowest fitting
// address first, highest last, or exactly at addr.
inline constexpr int kAllocFirst = 0;
inline constexpr int kAllocLast = 1;
inline constexpr int kAllocAddress = 2;
inline constexpr uint32_t kSysMemReserved = 64u << 10;

void* AllocSysMemory(int mode, int size, void* addr);  // null when it does not fit
int FreeSysMemory(void* ptr);                          // kErrError unless ptr begins a block
int QueryMaxFreeMemSize();                             // the largest free block

}  // namespace iop
