#include "console/core/internal/Scheduler.h"

#include <pthread.h>
#include <sched.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "console/core/Clock.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/KernelObjects.h"
#include "console/core/RunStatus.h"

namespace console {
namespace {

thread_local VThread* t_self = nullptr;

// The exit status of a console that stopped because nothing could run.
constexpr int kDeadlockExitCode = kExitDeadlock;

Cpu OtherCpu(Cpu c) { return c == Cpu::Ee ? Cpu::Iop : Cpu::Ee; }

// The most urgent thread of a CPU, counting the calling thread as first in
// its level while it runs (it keeps the CPU against equals).
VThread* TopOf(Cpu c, VThread* self) {
  VThread* r = CpuState(c).ready.Top();
  if (self && self->cpu == c && self->state == ThreadState::Running &&
      (!r || self->priority <= r->priority))
    return self;
  return r;
}

// Who should hold baton idx next, by the rules in the header.
VThread* PickNextLocked(int idx, VThread* self) {
  Kernel& k = K();
  if (k.realtime) return TopOf(idx == 0 ? Cpu::Ee : Cpu::Iop, self);
  if (!k.iopRunCaller) {
    if (VThread* t = TopOf(Cpu::Ee, self)) return t;
  }
  if (VThread* t = TopOf(Cpu::Iop, self)) return t;
  if (VThread* caller = k.iopRunCaller) {
    // The IOP has nothing left to do: the EE thread that let it run goes on,
    // unless a more urgent EE thread became ready meanwhile.
    k.iopRunCaller = nullptr;
    caller->waitResult = WaitResult::Ok;
    MakeReadyLocked(caller, /*front=*/true);
    return TopOf(Cpu::Ee, self);
  }
  return nullptr;
}

// Headless, a hand-off wakes a parked host thread while the giver parks. The
// woken thread is first placed on the giver's host CPU, which the giver is
// about to leave free, so that it runs at once instead of waiting for
// another CPU to wake up or to preempt what runs there. It stays there while
// it runs briefly (most turns are short, and the next hand-off then finds it
// placed already); one that runs on past kPinnedTicks may go anywhere again
// from its next kernel call.
constexpr uint64_t kPinnedTicks = 1u << 21;  // about a millisecond

const cpu_set_t& AnyCpu() {
  static const cpu_set_t any = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
      for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
    return set;
  }();
  return any;
}

void FollowGiverLocked(VThread* next, VThread* self) {
  if (!self || K().realtime || !next->host.launched) return;
  const int cpu = sched_getcpu();
  if (cpu < 0 || cpu == next->pinnedCpu) return;
  cpu_set_t here;
  CPU_ZERO(&here);
  CPU_SET(cpu, &here);
  AnyCpu();
  if (pthread_setaffinity_np(next->host.tid, sizeof here, &here) == 0) next->pinnedCpu = cpu;
}

void UnpinLocked(VThread* self) {
  if (self->pinnedCpu < 0) return;
  self->pinnedCpu = -1;
  pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), &AnyCpu());
}

// A giver that parks right after (parks) leaves the wake-up to ParkLocked.
void GiveBatonLocked(int idx, VThread* next, VThread* self, bool parks) {
  Kernel& k = K();
  if (next && next->state == ThreadState::Ready) CpuState(next->cpu).ready.Remove(next);
  if (next == self) {
    if (self) self->state = ThreadState::Running;
    return;
  }
  k.holder[idx] = next;
  if (self) self->hasBaton = false;
  if (next) {
    next->state = ThreadState::Running;
    next->hasBaton = true;
    FollowGiverLocked(next, self);
    if (parks && self)
      self->wakeOnPark = next;
    else
      next->cv.notify_one();
  }
}

// Waits until the thread holds the baton again; a terminated thread leaves.
// A thread it gave the baton to is woken first, with the lock free: woken
// while the lock is held, it would take this host CPU (it was placed here)
// only to wait for the lock, and switch back.
void ParkLocked(KernelLock& lock, VThread* self) {
  if (VThread* next = std::exchange(self->wakeOnPark, nullptr)) {
    Kernel& k = K();
    k.wakesInFlight.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    next->cv.notify_one();
    k.wakesInFlight.fetch_sub(1, std::memory_order_release);
    lock.lock();
  }
  while (!self->hasBaton) {
    if (self->killed) {
      lock.unlock();
      LeaveThread(self);
    }
    self->cv.wait(lock);
  }
  self->wokeAt = __rdtsc();
  if (K().stopping) ParkForeverLocked(lock, self);
  self->state = ThreadState::Running;
}

const char* WaitName(WaitKind w) {
  switch (w) {
    case WaitKind::None: return "nothing";
    case WaitKind::Sleep: return "a wake-up";
    case WaitKind::Sema: return "semaphore";
    case WaitKind::Delay: return "a delay";
    case WaitKind::IopIdle: return "the IOP";
    case WaitKind::HostCall: return "a host call";
  }
  return "?";
}

[[noreturn]] void ReportDeadlockLocked(KernelLock& lock, VThread* self, IdleJump why) {
  std::fflush(stdout);
  std::fprintf(stderr, "console: deadlock: every thread of both CPUs waits and %s (at cycle %llu, after %llu VBlanks)\n",
               why == IdleJump::NothingCanWake ? "no event can wake one"
                                               : "no interrupt handler has woken one for 10 minutes of console time",
               static_cast<unsigned long long>(ClockCycles()),
               static_cast<unsigned long long>(VBlankCount()));
  for (Cpu c : {Cpu::Ee, Cpu::Iop}) {
    for (auto& [id, t] : CpuState(c).threads) {
      if (t->state == ThreadState::Dormant) continue;
      std::fprintf(stderr, "console:   %s thread %d (priority %d) waits for %s", c == Cpu::Ee ? "EE" : "IOP",
                   id, t->priority, WaitName(t->wait));
      if (t->wait == WaitKind::Sema) std::fprintf(stderr, " %d", t->waitId);
      std::fputc('\n', stderr);
    }
  }
  std::fflush(stderr);
  StopLocked(kDeadlockExitCode);
  ParkForeverLocked(lock, self);
}

// Headless, nothing can run: the thread that gave up the CPU last stands in
// for both idle CPUs. It delivers their interrupts and moves the clock from
// event to event until some thread is ready, and gives back that thread.
VThread* IdleLocked(KernelLock& lock, VThread* self) {
  Kernel& k = K();
  for (;;) {
    if (k.stopping) ParkForeverLocked(lock, self);
    DeliverPendingLocked(lock, Cpu::Ee);
    DeliverPendingLocked(lock, Cpu::Iop);
    if (VThread* next = PickNextLocked(0, self)) return next;
    IdleJump jump = JumpToNextEventLocked();
    if (jump != IdleJump::Jumped) ReportDeadlockLocked(lock, self, jump);
    ProcessDueEventsLocked(lock);
  }
}

// The calling thread no longer runs (it waits or has left): the CPU goes to
// the next thread, or headless the idle loop runs here.
void HandOffLocked(KernelLock& lock, VThread* self, bool parks) {
  int idx = BatonIndex(self->cpu);
  VThread* next = PickNextLocked(idx, self);
  if (!next && !K().realtime) next = IdleLocked(lock, self);
  GiveBatonLocked(idx, next, self, parks);
}

}  // namespace

// ---------------------------------------------------------------------------
// Ready queue.

void ReadyQueue::PushBack(VThread* t) {
  levels_[t->priority].push_back(t);
  ++count_;
}

void ReadyQueue::PushFront(VThread* t) {
  levels_[t->priority].push_front(t);
  ++count_;
}

bool ReadyQueue::Remove(VThread* t) {
  auto& level = levels_[t->priority];
  for (auto it = level.begin(); it != level.end(); ++it) {
    if (*it == t) {
      level.erase(it);
      --count_;
      return true;
    }
  }
  return false;
}

VThread* ReadyQueue::Top() const {
  if (count_ == 0) return nullptr;
  for (const auto& level : levels_)
    if (!level.empty()) return level.front();
  return nullptr;
}

void ReadyQueue::Rotate(int priority) {
  auto& level = levels_[priority];
  if (level.size() < 2) return;
  level.push_back(level.front());
  level.pop_front();
}

// ---------------------------------------------------------------------------
// State.

Kernel& K() {
  // Never destroyed: parked console threads still wait on its members while
  // the process exits.
  static Kernel* k = [] {
    auto* kernel = new Kernel;
    kernel->cpus[0].kind = Cpu::Ee;
    kernel->cpus[1].kind = Cpu::Iop;
    return kernel;
  }();
  return *k;
}

VCpu& CpuState(Cpu c) { return K().cpus[c == Cpu::Iop ? 1 : 0]; }
int BatonIndex(Cpu c) { return K().realtime && c == Cpu::Iop ? 1 : 0; }

VThread* Self() { return t_self; }
void SetSelf(VThread* t) { t_self = t; }

KernelSection::KernelSection() : lock_(K().mu) {}
KernelSection::~KernelSection() = default;

KernelCall::KernelCall() { DeliveryPointLocked(lock()); }

VThread* RunningOn(Cpu c) {
  VThread* h = K().holder[BatonIndex(c)];
  return h && h->cpu == c && h->state == ThreadState::Running ? h : nullptr;
}

bool MayBlockLocked(Cpu c) {
  VThread* self = Self();
  return self && self->cpu == c && !InHandler() && RunningOn(c) == self;
}

// ---------------------------------------------------------------------------
// Switching.

void MakeReadyLocked(VThread* t, bool front) {
  t->state = ThreadState::Ready;
  t->wait = WaitKind::None;
  VCpu& cpu = CpuState(t->cpu);
  if (front)
    cpu.ready.PushFront(t);
  else
    cpu.ready.PushBack(t);
  K().lastWakeCycle = ClockCycles();
  // Whoever holds that CPU may have to give way: tell it to look in.
  SetAttentionLocked(t->cpu);
  DispatchIdleLocked(t->cpu);
}

void WakeLocked(VThread* t, WaitResult r) {
  t->waitResult = r;
  MakeReadyLocked(t);
}

WaitResult BlockLocked(KernelLock& lock, WaitKind kind, int id) {
  VThread* self = Self();
  self->state = ThreadState::Waiting;
  self->wait = kind;
  self->waitId = id;
  self->waitResult = WaitResult::Ok;
  HandOffLocked(lock, self, /*parks=*/true);
  ParkLocked(lock, self);
  return self->waitResult;
}

void RescheduleLocked(KernelLock& lock) {
  VThread* self = Self();
  if (!self || InHandler()) return;  // a handler's wake-ups take effect when it returns
  int idx = BatonIndex(self->cpu);
  if (K().holder[idx] != self || self->state != ThreadState::Running) return;
  VThread* next = PickNextLocked(idx, self);
  if (!next || next == self) return;
  // Preempted, not yielding: it stays first among its equals.
  self->state = ThreadState::Ready;
  CpuState(self->cpu).ready.PushFront(self);
  GiveBatonLocked(idx, next, self, /*parks=*/true);
  ParkLocked(lock, self);
}

void RotateLocked(KernelLock& lock, Cpu c, int priority) {
  VThread* self = Self();
  if (MayBlockLocked(c) && self->priority == priority) {
    self->state = ThreadState::Ready;
    CpuState(c).ready.PushBack(self);
    int idx = BatonIndex(c);
    GiveBatonLocked(idx, PickNextLocked(idx, self), self, /*parks=*/true);
    ParkLocked(lock, self);
    return;
  }
  CpuState(c).ready.Rotate(priority);
}

void DeliveryPointLocked(KernelLock& lock) {
  VThread* self = Self();
  if (self && K().stopping && !InHandler()) ParkForeverLocked(lock, self);
  ProcessDueEventsLocked(lock);
  if (!self || InHandler() || RunningOn(self->cpu) != self) return;
  if (self->pinnedCpu >= 0 && __rdtsc() - self->wokeAt > kPinnedTicks) UnpinLocked(self);
  ClearAttentionLocked(self->cpu);
  DeliverPendingLocked(lock, self->cpu);
  if (!K().realtime && !RunningOn(OtherCpu(self->cpu))) DeliverPendingLocked(lock, OtherCpu(self->cpu));
  // A thread that holds interrupts off is not preempted by what they woke.
  if (!self->intrDisabled) RescheduleLocked(lock);
}

void DispatchIdleLocked(Cpu c) {
  Kernel& k = K();
  int idx = BatonIndex(c);
  if (k.holder[idx] || CpuState(c).idleClaimed) return;
  if (VThread* next = PickNextLocked(idx, nullptr)) GiveBatonLocked(idx, next, nullptr, /*parks=*/false);
}

// ---------------------------------------------------------------------------
// Stopping.

void StopLocked(int code) {
  Kernel& k = K();
  if (k.stopping) return;
  k.stopping = true;
  k.stopCode = code;
  k.stopCycle.store(ClockCycles());
  k.hostCv.notify_all();
  SetAttentionLocked(Cpu::Ee);
  SetAttentionLocked(Cpu::Iop);
  if (k.realtime) NotifyTimerLocked();
}

void ParkForeverLocked(KernelLock& lock, VThread* self) {
  // Keeps its baton: headless nothing else of the console runs from here on.
  for (;;) self->cv.wait(lock);
}

void StopConsole(int code) {
  VThread* self = Self();
  if (!self) {
    std::fflush(nullptr);
    std::exit(code);
  }
  KernelSection k;
  StopLocked(code);
  ParkForeverLocked(k.lock(), self);
}

void RequestStop(int code) {
  KernelSection k;
  StopLocked(code);
}

int WaitForStop() {
  KernelLock lock(K().mu);
  K().hostCv.wait(lock, [] { return K().stopping; });
  return K().stopCode;
}

std::optional<int> WaitForStopOr(const std::function<bool()>& until) {
  KernelLock lock(K().mu);
  K().hostCv.wait(lock, [&] { return K().stopping || until(); });
  if (K().stopping) return K().stopCode;
  return std::nullopt;
}

void WakeHostWaiters() {
  KernelLock lock(K().mu);
  K().hostCv.notify_all();
}

// ---------------------------------------------------------------------------
// Boot, the IOP's turn and host calls.

void BootScheduler(bool realtime) {
  {
    KernelSection k;
    if (K().booted) return;
    K().booted = true;
    K().realtime = realtime;
  }
  if (realtime) {
    StartRealtimeClock();
    StartTimerThread();
  }
}

bool IsRealtime() { return K().realtime; }

void RunIopUntilIdle() {
  VThread* self = Self();
  if (!self || self->cpu != Cpu::Ee || K().realtime) return;
  KernelSection k;
  DeliveryPointLocked(k.lock());
  if (!MayBlockLocked(Cpu::Ee) || CpuState(Cpu::Iop).ready.Empty()) return;
  K().iopRunCaller = self;
  BlockLocked(k.lock(), WaitKind::IopIdle, 0);
}

BlockingHostCall::BlockingHostCall() {
  VThread* self = Self();
  if (!self || !K().realtime) return;
  KernelSection k;
  if (!MayBlockLocked(self->cpu)) return;
  self->state = ThreadState::Waiting;
  self->wait = WaitKind::HostCall;
  HandOffLocked(k.lock(), self, /*parks=*/false);
  released_ = true;
}

BlockingHostCall::~BlockingHostCall() {
  if (!released_) return;
  VThread* self = Self();
  KernelSection k;
  if (self->killed) {
    k.lock().unlock();
    LeaveThread(self);
  }
  MakeReadyLocked(self);
  ParkLocked(k.lock(), self);
}

// ---------------------------------------------------------------------------
// The pthread's first and last moments.

void WaitForFirstTurn(VThread* t) {
  KernelSection k;
  ParkLocked(k.lock(), t);
}

void FinishThread(VThread* t) {
  KernelSection k;
  Kernel& kernel = K();
  if (!t->killed) {
    // It leaves while it holds its CPU: it becomes dormant and the CPU goes on.
    t->state = ThreadState::Dormant;
    t->wait = WaitKind::None;
    t->intrDisabled = false;
    if (t->deleteWhenDone) {
      CpuState(t->cpu).threads.erase(t->id);
      kernel.zombies.push_back(t);
    }
    HandOffLocked(k.lock(), t, /*parks=*/false);
  }
  t->host.finished = true;
  kernel.reapCv.notify_all();
}

void ReapLocked() {
  auto& zombies = K().zombies;
  for (auto it = zombies.begin(); it != zombies.end();) {
    VThread* t = *it;
    if (!t->host.finished) {
      ++it;
      continue;
    }
    JoinHostThread(t->host);
    FreeStack(t->host, t->cpu);
    WaitForWakesLocked();
    delete t;
    it = zombies.erase(it);
  }
}

void WaitForWakesLocked() {
  while (K().wakesInFlight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void RetireHostThreadLocked(KernelLock& lock, VThread* t) {
  if (!t->host.launched) return;
  K().reapCv.wait(lock, [t] { return t->host.finished; });
  JoinHostThread(t->host);
}

}  // namespace console
