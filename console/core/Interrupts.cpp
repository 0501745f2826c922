#include "console/core/internal/Interrupts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "console/core/Clock.h"
#include "console/core/internal/Events.h"

namespace console {
namespace {

// A spinning thread moves the headless clock on by at most a millisecond per
// turn: spins that wait for the hardware end quickly, short timed spins keep
// their length.
constexpr uint64_t kSpinLimitCycles = kEeClockHz / 1000;

thread_local int t_handlerDepth = 0;

// One flag per baton: something changed that its holder must look at.
std::atomic<bool> g_attention[2];

// Real time: a console thread that has spun for a while naps between turns
// instead of yielding, so that a wait of seconds for the network does not
// burn a host core. It keeps its CPU as a spinning thread does, and its nap
// ends as soon as its CPU is asked to look in (an interrupt raised, a thread
// made ready) or the other side ends a transfer or call it may wait for, and
// after kSpinNap at the latest, which also bounds a spin on the clock. Spins
// shorter than kSpinYieldSpan (an RPC, a DMA) only yield, as before.
using SpinClock = std::chrono::steady_clock;
constexpr auto kSpinRunGap = std::chrono::microseconds(200);  // calls closer than this are one spin
constexpr auto kSpinYieldSpan = std::chrono::milliseconds(1);
constexpr auto kSpinNap = std::chrono::milliseconds(1);

struct SpinRun {
  SpinClock::time_point start, last;
};
thread_local SpinRun t_spin;

std::condition_variable& NapCv(int baton) {
  static auto* cvs = new std::condition_variable[2];  // never destroyed: nappers may outlive exit
  return cvs[baton];
}
std::atomic<int> g_nappers{0};

// Naps on the calling thread's baton unless its CPU already has something
// to look at.
void NapLocked(KernelLock& lock, Cpu c) {
  if (AttentionSet(c) || K().stopping) return;
  g_nappers.fetch_add(1, std::memory_order_relaxed);
  NapCv(BatonIndex(c)).wait_for(lock, kSpinNap);
  g_nappers.fetch_sub(1, std::memory_order_relaxed);
}

// Whether this turn of a spin is one to nap in: the spin has gone on past
// its yielding span.
bool SpinLongEnough() {
  const SpinClock::time_point now = SpinClock::now();
  if (now - t_spin.last > kSpinRunGap) t_spin.start = now;
  t_spin.last = now;
  return now - t_spin.start >= kSpinYieldSpan;
}

}  // namespace

bool InHandler() { return t_handlerDepth > 0; }

void SetAttentionLocked(Cpu c) {
  g_attention[BatonIndex(c)].store(true, std::memory_order_relaxed);
  if (g_nappers.load(std::memory_order_relaxed) > 0) NapCv(BatonIndex(c)).notify_all();
}

void WakeSpinnersLocked() {
  if (g_nappers.load(std::memory_order_relaxed) == 0) return;
  NapCv(0).notify_all();
  NapCv(1).notify_all();
}

void WakeSpinners() {
  if (g_nappers.load(std::memory_order_relaxed) == 0) return;
  KernelSection k;
  WakeSpinnersLocked();
}
void ClearAttentionLocked(Cpu c) { g_attention[BatonIndex(c)].store(false, std::memory_order_relaxed); }
bool AttentionSet(Cpu c) { return g_attention[BatonIndex(c)].load(std::memory_order_relaxed); }

void ResetLinesLocked() {
  for (Cpu c : {Cpu::Ee, Cpu::Iop}) {
    VCpu& cpu = CpuState(c);
    cpu.pending = cpu.enabled = cpu.live = 0;
    ClearAttentionLocked(c);
  }
}

void RaiseLineLocked(Cpu c, int line) {
  VCpu& cpu = CpuState(c);
  uint32_t bit = 1u << line;
  if (!(cpu.enabled & bit)) return;
  cpu.pending |= bit;
  SetAttentionLocked(c);
  if (K().realtime && !K().holder[BatonIndex(c)]) NotifyTimerLocked();
}

void SetLineStateLocked(Cpu c, int line, bool enabled, bool hasHandlers) {
  VCpu& cpu = CpuState(c);
  uint32_t bit = 1u << line;
  cpu.enabled = enabled ? cpu.enabled | bit : cpu.enabled & ~bit;
  cpu.live = enabled && hasHandlers ? cpu.live | bit : cpu.live & ~bit;
  if (!enabled) cpu.pending &= ~bit;
}

bool MaskedLocked(Cpu c) {
  if (CpuState(c).handlerDepth > 0) return true;
  VThread* running = RunningOn(c);
  if (running) return running->intrDisabled;
  // An EE thread that lets the IOP run keeps its own interrupt state.
  VThread* caller = K().iopRunCaller;
  return c == Cpu::Ee && caller && caller->intrDisabled;
}

void DeliverPendingLocked(KernelLock& lock, Cpu c) {
  VCpu& cpu = CpuState(c);
  while (cpu.pending && !MaskedLocked(c)) {
    int line = __builtin_ctz(cpu.pending);
    cpu.pending &= ~(1u << line);
    if (!cpu.dispatch) continue;
    // Handlers run on this host thread and stack, as the CPU's code.
    ++cpu.handlerDepth;
    ++t_handlerDepth;
    Cpu saved = CurrentCpu();
    SetCurrentCpu(c);
    auto dispatch = cpu.dispatch;
    lock.unlock();
    dispatch(line);
    lock.lock();
    SetCurrentCpu(saved);
    --t_handlerDepth;
    --cpu.handlerDepth;
  }
}

void DeliveryPoint() {
  VThread* self = Self();
  if (!self || InHandler()) return;
  if (!AttentionSet(self->cpu) && !EventDue(ClockCycles())) return;
  KernelSection k;
  DeliveryPointLocked(k.lock());
}

void SpinHook() {
  VThread* self = Self();
  if (!self || IsRealtime()) {
    if (self && !InHandler() && SpinLongEnough()) {
      {
        KernelSection k;
        NapLocked(k.lock(), self->cpu);
      }
      t_spin.last = SpinClock::now();  // the nap is part of the spin
      DeliveryPoint();  // what woke it, before the caller looks again
      return;
    }
    DeliveryPoint();
    std::this_thread::yield();
    return;
  }
  if (InHandler()) return;
  KernelSection k;
  DeliveryPointLocked(k.lock());
  if (!MayBlockLocked(self->cpu)) return;
  if (self->cpu == Cpu::Ee && !CpuState(Cpu::Iop).ready.Empty()) {
    // The EE waits for something: the IOP may be what it waits for.
    K().iopRunCaller = self;
    BlockLocked(k.lock(), WaitKind::IopIdle, 0);
    return;
  }
  SpinClockLocked(kSpinLimitCycles);
  DeliveryPointLocked(k.lock());
}

void RaiseIntc(int cause) {
  if (cause < 0 || cause >= kIntcCauses) return;
  KernelSection k;
  RaiseLineLocked(Cpu::Ee, IntcLine(cause));
}

void RaiseDmac(int channel) {
  if (channel < 0 || channel >= kDmacChannels) return;
  KernelSection k;
  RaiseLineLocked(Cpu::Ee, DmacLine(channel));
}

}  // namespace console
