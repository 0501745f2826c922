#include "console/core/internal/Events.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "console/core/Clock.h"
#include "console/core/HostAlloc.h"
#include "console/core/internal/HostThreads.h"
#include "console/core/internal/Interrupts.h"

namespace console {
namespace {

// Headless, waiting threads that only interrupt handlers might wake are given
// up on after this much console time without any thread becoming ready.
constexpr uint64_t kIdleLimitCycles = 600 * kEeClockHz;

struct Pending {
  EventFn fn;
  void* ctx;
  uintptr_t arg;
  EventWakes wakes;
};

struct Timeline : HostObject {
  HostMap<std::pair<uint64_t, uint64_t>, Pending> queue;  // (cycle, handle)
  HostUnorderedMap<uint64_t, uint64_t> cycleOf;           // handle -> cycle
  uint64_t nextHandle = 1;
  uint64_t nextStart = 1;  // index of the next VBlank start
  uint64_t nextEnd = 1;
  std::atomic<uint64_t> vblanks{0};
  std::atomic<uint64_t> limit{0};
  std::atomic<uint64_t> nextDue{0};  // for the lock-free test
  std::condition_variable timerCv;
  // The cycle the timer thread sleeps until; 0 while it is awake (it looks
  // at the queue again before it sleeps).
  uint64_t timerSleepsUntil = 0;
};

Timeline& TL() {
  static Timeline* t = new Timeline;  // never destroyed: the timer thread may still wait on it
  return *t;
}

void UpdateNextDueLocked() { TL().nextDue.store(NextEventCycleLocked(), std::memory_order_relaxed); }

void FireVBlankStartLocked(KernelLock& lock) {
  Timeline& tl = TL();
  uint64_t n = tl.nextStart++;
  tl.vblanks.store(n, std::memory_order_relaxed);
  RaiseLineLocked(Cpu::Ee, IntcLine(kIntcVBlankStart));
  uint64_t limit = tl.limit.load(std::memory_order_relaxed);
  if (limit != 0 && n >= limit && !K().stopping) {  // in real time VBlanks go on while the process ends
    std::printf("console: stopped after %" PRIu64 " VBlanks\n", n);
    std::fflush(stdout);
    StopLocked(0);
    if (VThread* self = Self()) ParkForeverLocked(lock, self);
  }
}

void TimerLoop() {
  KernelLock lock(K().mu);
  Kernel& k = K();
  while (!k.stopping) {
    SyncRealtimeClock();
    ProcessDueEventsLocked(lock);
    // An idle CPU has no thread to deliver its interrupts: this thread takes
    // its baton for the handlers, then hands the CPU to whatever they woke.
    for (Cpu c : {Cpu::Ee, Cpu::Iop}) {
      VCpu& cpu = CpuState(c);
      if (k.holder[BatonIndex(c)] || cpu.idleClaimed || !cpu.pending) continue;
      cpu.idleClaimed = true;
      DeliverPendingLocked(lock, c);
      cpu.idleClaimed = false;
      DispatchIdleLocked(c);
    }
    if (k.stopping) break;
    const uint64_t until = NextEventCycleLocked();
    TL().timerSleepsUntil = until;
    TL().timerCv.wait_until(lock, HostTimeOfCycle(until));
    TL().timerSleepsUntil = 0;
  }
}

}  // namespace

uint64_t ScheduleEventLocked(uint64_t cycle, EventFn fn, void* ctx, uintptr_t arg, EventWakes wakes) {
  Timeline& tl = TL();
  uint64_t handle = tl.nextHandle++;
  tl.queue[{cycle, handle}] = Pending{fn, ctx, arg, wakes};
  tl.cycleOf[handle] = cycle;
  UpdateNextDueLocked();
  // Only an event before the one the timer sleeps for needs it awake; a
  // later one (the display's next VBlank, a long alarm) is found when the
  // timer next looks, without the two thread switches of a wake-up.
  if (K().realtime && cycle < tl.timerSleepsUntil) NotifyTimerLocked();
  return handle;
}

bool CancelEventLocked(uint64_t handle) {
  Timeline& tl = TL();
  auto it = tl.cycleOf.find(handle);
  if (it == tl.cycleOf.end()) return false;
  tl.queue.erase({it->second, handle});
  tl.cycleOf.erase(it);
  UpdateNextDueLocked();
  return true;
}

uint64_t NextEventCycleLocked() {
  Timeline& tl = TL();
  uint64_t next = VBlankStartCycle(tl.nextStart);
  uint64_t end = VBlankEndCycle(tl.nextEnd);
  if (end < next) next = end;
  if (!tl.queue.empty() && tl.queue.begin()->first.first < next) next = tl.queue.begin()->first.first;
  return next;
}

void ProcessDueEventsLocked(KernelLock& lock) {
  Timeline& tl = TL();
  SyncRealtimeClock();
  uint64_t now = ClockCycles();
  for (;;) {
    uint64_t start = VBlankStartCycle(tl.nextStart);
    uint64_t end = VBlankEndCycle(tl.nextEnd);
    uint64_t queued = tl.queue.empty() ? UINT64_MAX : tl.queue.begin()->first.first;
    if (start <= now && start <= end && start <= queued) {
      FireVBlankStartLocked(lock);
    } else if (end <= now && end <= queued) {
      ++tl.nextEnd;
      RaiseLineLocked(Cpu::Ee, IntcLine(kIntcVBlankEnd));
    } else if (queued <= now) {
      auto it = tl.queue.begin();
      uint64_t handle = it->first.second;
      Pending p = it->second;
      tl.queue.erase(it);
      tl.cycleOf.erase(handle);
      p.fn(p.ctx, p.arg);
    } else {
      break;
    }
  }
  UpdateNextDueLocked();
}

IdleJump JumpToNextEventLocked() {
  bool certain = false, maybe = false;
  for (const auto& [key, p] : TL().queue) {
    if (p.wakes == EventWakes::Certain) certain = true;
    if (p.wakes == EventWakes::Maybe) maybe = true;
  }
  const uint32_t vblankLines = (1u << IntcLine(kIntcVBlankStart)) | (1u << IntcLine(kIntcVBlankEnd));
  if (CpuState(Cpu::Ee).live & vblankLines) maybe = true;
  uint64_t now = ClockCycles();
  if (!certain && !maybe) return IdleJump::NothingCanWake;
  if (!certain && now - K().lastWakeCycle > kIdleLimitCycles) return IdleJump::NothingWoke;
  uint64_t next = NextEventCycleLocked();
  AdvanceClockTo(next > now ? next : now + 1);
  return IdleJump::Jumped;
}

void SpinClockLocked(uint64_t limit) {
  uint64_t now = ClockCycles();
  uint64_t next = NextEventCycleLocked();
  if (next > now + limit) next = now + limit;
  AdvanceClockTo(next > now ? next : now + 1);
}

bool EventDue(uint64_t now) { return now >= TL().nextDue.load(std::memory_order_relaxed); }

uint64_t VBlankCount() { return TL().vblanks.load(std::memory_order_relaxed); }

uint64_t RunEndCycle() {
  const uint64_t limit = TL().limit.load(std::memory_order_relaxed);
  const uint64_t stop = K().stopCycle.load(std::memory_order_relaxed);
  const uint64_t atLimit = limit != 0 ? VBlankStartCycle(limit) : UINT64_MAX;
  return atLimit < stop ? atLimit : stop;
}

void ResetTimelineLocked() {
  Timeline& tl = TL();
  tl.queue.clear();
  tl.cycleOf.clear();
  tl.nextHandle = 1;
  tl.limit.store(0);
  UpdateNextDueLocked();
}

void SetVBlankLimit(uint64_t n) { TL().limit.store(n); }

void StartTimerThread() {
  StartHelperThread(TimerLoop);
}

void NotifyTimerLocked() { TL().timerCv.notify_all(); }

}  // namespace console
