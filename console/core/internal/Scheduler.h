// The execution core. Every console thread is a host thread, but a baton
// decides which one runs.
//
// Headless (the default) one baton serves both CPUs: exactly one console
// thread runs at a time, and which one runs next depends only on console
// state. Within a CPU the kernel's rule holds: strict priority (lower number
// first), the running thread keeps the CPU until it blocks, sleeps, yields or
// readies a more urgent thread (then it is preempted inside that call), and
// equal priorities run first come, first served. Between the CPUs the EE runs
// while it has a ready thread; the IOP runs while every EE thread waits, and
// when the EE lets it (RunIopUntilIdle, called by the SIF at its calls and
// waits). When nothing at all can run, the thread that gave up the CPU last
// moves the clock on to the next event and runs its interrupt handlers.
//
// In real-time mode each CPU has its own baton, so the two run in parallel;
// the clock follows the host and a timer thread delivers interrupts to a CPU
// that is idle.
//
// The first half of this header is what the rest of the console layer calls;
// the second half is the shared state of the kernels built on top (console/ee,
// console/iop) and of the other pieces of this folder.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "console/core/Console.h"
#include "console/core/HostAlloc.h"
#include "console/core/internal/CpuContext.h"
#include "console/core/internal/HostThreads.h"

namespace console {

// ---------------------------------------------------------------------------
// What the rest of the console layer calls.

// Boots the execution core once per process (later calls do nothing). The
// kernels install their interrupt dispatchers before the first thread starts.
void BootScheduler(bool realtime);
bool IsRealtime();

// Wraps a host call that may block for a long time (a socket). In real-time
// mode the console thread gives up its CPU for the duration, so other threads
// of that CPU run; headless it keeps the CPU (host I/O completes within the
// call, and the run stays repeatable).
class BlockingHostCall {
 public:
  BlockingHostCall();
  ~BlockingHostCall();
  BlockingHostCall(const BlockingHostCall&) = delete;
  BlockingHostCall& operator=(const BlockingHostCall&) = delete;

 private:
  bool released_ = false;
};

// ---------------------------------------------------------------------------
// Shared state of the kernels.

inline constexpr int kPriorityLevels = 128;

enum class ThreadState : uint8_t { Dormant, Ready, Running, Waiting };
enum class WaitKind : uint8_t { None, Sleep, Sema, Delay, IopIdle, HostCall };
// How a wait ended, as whoever ended it says.
enum class WaitResult : uint8_t { Ok, Deleted, Released };

struct VThread : HostObject {
  Cpu cpu = Cpu::None;
  int id = 0;
  int priority = 0;
  int initPriority = 0;
  ThreadState state = ThreadState::Dormant;
  WaitKind wait = WaitKind::None;
  int waitId = 0;
  int wakeupCount = 0;
  WaitResult waitResult = WaitResult::Ok;
  bool intrDisabled = false;   // DI / CpuSuspendIntr: part of the thread's context
  uint64_t delayEvent = 0;     // pending wake-up of a delayed thread
  // What it runs: a console entry with its argument, or (for the EE main
  // thread, which the host starts) a host function, made on the host's thread
  // and so in C-library memory.
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
  std::function<void()> body;
  // What the creator said, given back by the status calls.
  uint32_t attr = 0;
  uintptr_t option = 0;
  void* gp = nullptr;
  void* userStack = nullptr;
  uint32_t userStackSize = 0;
  // The host thread behind it.
  std::condition_variable cv;
  bool hasBaton = false;
  int pinnedCpu = -1;           // headless: the giver's host CPU it was placed on, or -1
  uint64_t wokeAt = 0;          // time stamp counter at its last wake-up
  VThread* wakeOnPark = nullptr;  // given the baton by this thread, woken once it parks
  bool killed = false;          // terminated while not running: its pthread just leaves
  bool deleteWhenDone = false;  // ExitDeleteThread
  HostThread host;
};

class ReadyQueue {
 public:
  void PushBack(VThread* t);
  void PushFront(VThread* t);
  bool Remove(VThread* t);
  VThread* Top() const;  // most urgent, first come
  bool Empty() const { return count_ == 0; }
  // Moves the first thread of a level behind the others of that level.
  void Rotate(int priority);

 private:
  std::array<HostDeque<VThread*>, kPriorityLevels> levels_;
  int count_ = 0;
};

struct VSema;

struct VCpu {
  Cpu kind = Cpu::None;
  ReadyQueue ready;
  HostMap<int, VThread*> threads;
  HostMap<int, VSema*> semas;
  // Interrupt lines (32 per CPU; what they mean is the kernel's business).
  uint32_t pending = 0;   // raised, not yet delivered
  uint32_t enabled = 0;   // a raised line that is not enabled is dropped
  uint32_t live = 0;      // enabled lines with handlers: they may wake threads
  int handlerDepth = 0;   // > 0 while handlers of this CPU run
  bool idleClaimed = false;  // real time: a host thread runs handlers for the idle CPU
  void (*dispatch)(int line) = nullptr;  // runs the handlers of one line
};

struct Kernel : HostObject {
  std::mutex mu;
  bool booted = false;
  std::atomic<bool> realtime{false};  // set once at boot, read everywhere
  std::array<VCpu, 2> cpus;
  std::array<VThread*, 2> holder{};  // baton holders; headless uses [0] only
  VThread* iopRunCaller = nullptr;   // the EE thread inside RunIopUntilIdle
  uint64_t lastWakeCycle = 0;        // when a thread last became ready
  bool stopping = false;
  int stopCode = 0;
  std::atomic<uint64_t> stopCycle{UINT64_MAX};  // the console time of the stop
  std::condition_variable hostCv;    // the host's main thread waits here
  std::condition_variable reapCv;    // finished pthreads are announced here
  HostVector<VThread*> zombies;      // deleted threads whose pthreads may still run
  std::atomic<int> wakesInFlight{0};  // wake-ups sent outside the lock, not yet finished
};

using KernelLock = std::unique_lock<std::mutex>;

Kernel& K();
VCpu& CpuState(Cpu c);
int BatonIndex(Cpu c);

// The console thread on the calling host thread (null on any other thread),
// and how deep the calling host thread is in interrupt handlers.
VThread* Self();
void SetSelf(VThread* t);
bool InHandler();

// Holds the kernel lock for one kernel call.
class KernelSection {
 public:
  KernelSection();
  ~KernelSection();
  KernelSection(const KernelSection&) = delete;
  KernelSection& operator=(const KernelSection&) = delete;
  KernelLock& lock() { return lock_; }

 private:
  KernelLock lock_;
};

// A kernel call made from thread context: the lock, and first a delivery
// point (every kernel call is one).
class KernelCall : public KernelSection {
 public:
  KernelCall();
};

// With the kernel lock held:

// The thread running on a CPU (holding its baton and running), or null.
VThread* RunningOn(Cpu c);
// Whether the calling host thread is a console thread that holds its CPU and
// may therefore block, outside interrupt handlers.
bool MayBlockLocked(Cpu c);

void MakeReadyLocked(VThread* t, bool front = false);
// Ends a thread's wait with a result and makes it ready.
void WakeLocked(VThread* t, WaitResult r);
// The calling thread waits until woken; the CPU goes to the next thread.
WaitResult BlockLocked(KernelLock& lock, WaitKind kind, int id);
// A preemption point: a more urgent thread (by the rules above) runs first.
void RescheduleLocked(KernelLock& lock);
// Lets the thread at the head of a level go behind its peers: the calling
// thread when it is that thread, which then gives up its CPU.
void RotateLocked(KernelLock& lock, Cpu c, int priority);
// Takes a thread out of every queue it is in (ready, semaphore, delay).
void UnlinkLocked(VThread* t);
// A delivery point: due events, pending interrupts, then preemption.
void DeliveryPointLocked(KernelLock& lock);
// Hands an idle CPU (real time) to its most urgent ready thread.
void DispatchIdleLocked(Cpu c);
// Records the stop and wakes the host; the caller decides how to go on.
void StopLocked(int code);
[[noreturn]] void ParkForeverLocked(KernelLock& lock, VThread* self);

// Used by the pthread trampoline: wait for the first turn, and leave.
void WaitForFirstTurn(VThread* t);
void FinishThread(VThread* t);

// Joins and frees threads whose pthreads have finished.
void ReapLocked();
// Waits out the wake-ups that parking threads send outside the lock: a
// thread is freed only after this.
void WaitForWakesLocked();
// Waits until a thread's earlier pthread has finished, then joins it.
void RetireHostThreadLocked(KernelLock& lock, VThread* t);

// Without the lock, from a host thread of the console's own (a window, say):
// ends the console as StopConsole does, but returns; the main thread ends the
// process once it has finished its output. Only the first stop's code counts.
void RequestStop(int code);

}  // namespace console
