#include "console/core/internal/Interrupts.h"

#include <atomic>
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

}  // namespace

bool InHandler() { return t_handlerDepth > 0; }

void SetAttentionLocked(Cpu c) { g_attention[BatonIndex(c)].store(true, std::memory_order_relaxed); }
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
