// The EE kernel's calls, at global scope under the console's names, as the EE
// programs call them. Ids are >= 0; errors are negative (-1).
//
// Threads: priorities 0 (most urgent) to 127; a thread keeps the CPU until it
// waits, sleeps, yields or readies a more urgent thread. The stack a caller
// gives is recorded but host code runs on a larger stack of the console's own
// in EE main memory (console/core/internal/HostThreads.h). Thread id 0 names the
// calling thread where a call takes an id.
//
// Calls starting with "i" are the ones an interrupt handler may make; they
// never switch threads themselves (a switch they cause happens when the
// handlers return).
#pragma once
#include <cstdint>

// Thread status (ThreadParam::status, ReferThreadStatus's result).
inline constexpr int kEeThreadRun = 0x01;
inline constexpr int kEeThreadReady = 0x02;
inline constexpr int kEeThreadWait = 0x04;
inline constexpr int kEeThreadDormant = 0x10;
// What a waiting thread waits for (ThreadParam::waitType).
inline constexpr int kEeWaitNone = 0;
inline constexpr int kEeWaitSleep = 1;
inline constexpr int kEeWaitSema = 2;

struct ThreadParam {
  int status;
  void (*func)(void*);
  void* stack;
  int stackSize;
  void* gpReg;
  int initPriority;
  int currentPriority;
  uint32_t attr;
  uint32_t option;
  int waitType;
  int waitId;
  int wakeupCount;
};

struct SemaParam {
  int count;          // current count (ReferSemaStatus)
  int maxCount;       // at least 1
  int initCount;      // 0 .. maxCount
  int numWaitThreads; // (ReferSemaStatus)
  uint32_t attr;
  uint32_t option;
};

// Threads.
int CreateThread(ThreadParam* param);  // dormant thread with func, stack, initPriority
int DeleteThread(int threadId);        // a dormant thread other than the caller
int StartThread(int threadId, void* arg);
void ExitThread();                     // the caller becomes dormant
void ExitDeleteThread();               // ... and is deleted
int TerminateThread(int threadId);     // another thread becomes dormant where it stands
int SleepThread();                     // waits for a wake-up (one banked wake-up returns at once)
int WakeupThread(int threadId);
int iWakeupThread(int threadId);
int ChangeThreadPriority(int threadId, int priority);  // gives the previous priority
int iChangeThreadPriority(int threadId, int priority);
int RotateThreadReadyQueue(int priority);               // the caller yields to its equals
int GetThreadId();
int ReferThreadStatus(int threadId, ThreadParam* info); // gives the status

// Semaphores. Waiters queue first come, first served; a semaphore deleted
// while waited on ends each wait with -1.
int CreateSema(SemaParam* param);
int DeleteSema(int semaId);
int SignalSema(int semaId);   // -1 when the count is at its maximum
int iSignalSema(int semaId);
int WaitSema(int semaId);     // gives the id
int PollSema(int semaId);     // -1 when the count is zero
int iPollSema(int semaId);
int ReferSemaStatus(int semaId, SemaParam* info);

// Interrupts for the calling thread: DI holds handlers off until EI. Each
// gives 1 when interrupts were enabled before the call, else 0.
int DI();
int EI();

// Interrupt handlers. INTC causes 0-15 (2 VBlank start, 3 VBlank end, 5
// VIF1, ...) and DMAC channels 0-9. A handler gets its cause or channel; the
// handlers of one source run in chain order, and one that returns 0 ends the
// chain (any other value, conventionally -1, passes on). `next` 0 puts the
// new handler first, anything else last. The Add calls give a handler id
// (> 0). A source's handlers run only while it is enabled; a source raised
// while disabled is dropped.
int AddIntcHandler(int cause, int (*handler)(int cause), int next);
int RemoveIntcHandler(int cause, int handlerId);
int AddDmacHandler(int channel, int (*handler)(int channel), int next);
int RemoveDmacHandler(int channel, int handlerId);
// Enable / Disable give 1 when the state changed, 0 when it already was so.
int EnableIntc(int cause);
int DisableIntc(int cause);
int EnableDmac(int channel);
int DisableDmac(int channel);

// Alarms: the handler runs in interrupt context once `ticks` horizontal-blank
// periods (15,734 per second) have passed, with the alarm id, the current
// horizontal-blank count (16 bits) and arg. Up to 64 alarms wait at once.
// ReleaseAlarm cancels one that has not fired (0; -1 when unknown).
using AlarmHandler = void (*)(int alarmId, uint16_t time, void* arg);
int SetAlarm(uint16_t ticks, AlarmHandler handler, void* arg);
int iSetAlarm(uint16_t ticks, AlarmHandler handler, void* arg);
int ReleaseAlarm(int alarmId);
