#include "console/core/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "console/core/internal/CpuContext.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/Interrupts.h"

namespace console {
namespace {

using HostClock = std::chrono::steady_clock;

std::atomic<uint64_t> g_cycles{0};
std::atomic<bool> g_realtime{false};
HostClock::time_point g_origin;  // host time of cycle 0 in real time

uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t d) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / d);
}

uint64_t MulDivUp(uint64_t a, uint64_t b, uint64_t d) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b + d - 1) / d);
}

uint64_t HostCycles() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - g_origin).count();
  return MulDiv(static_cast<uint64_t>(ns), kEeClockHz, 1000000000u);
}

// Raises the stored clock to at least `c` (it never goes back).
void RaiseTo(uint64_t c) {
  uint64_t old = g_cycles.load(std::memory_order_relaxed);
  while (old < c && !g_cycles.compare_exchange_weak(old, c, std::memory_order_relaxed)) {
  }
}

// Headless, every read of the counter moves the clock: a read from a host
// thread or the IOP would move the EE's time from outside and make runs
// differ. Such a caller wants ClockCycles.
[[noreturn]] void CounterReadOffTheEe() {
  std::fflush(stdout);
  std::fprintf(stderr, "console: the EE cycle counter was read on %s; only EE code reads it "
                       "(measure with ClockCycles)\n",
               CurrentCpu() == Cpu::Iop ? "an IOP thread" : "a host thread");
  std::fflush(stderr);
  std::abort();
}

}  // namespace

uint32_t ReadCycleCounter() {
  if (CurrentCpu() != Cpu::Ee) CounterReadOffTheEe();
  uint64_t c;
  if (g_realtime.load(std::memory_order_relaxed)) {
    // Strictly increasing even when two reads fall within one host tick.
    uint64_t old = g_cycles.load(std::memory_order_relaxed);
    do {
      uint64_t host = HostCycles();
      c = host > old ? host : old + 1;
    } while (!g_cycles.compare_exchange_weak(old, c, std::memory_order_relaxed));
  } else {
    c = g_cycles.fetch_add(kCycleStep, std::memory_order_relaxed) + kCycleStep;
  }
  DeliveryPoint();
  return static_cast<uint32_t>(c);
}

uint64_t ClockCycles() {
  uint64_t c = g_cycles.load(std::memory_order_relaxed);
  if (g_realtime.load(std::memory_order_relaxed)) {
    uint64_t host = HostCycles();
    if (host > c) c = host;
  }
  return c;
}

uint64_t VBlankStartCycle(uint64_t n) { return MulDiv(n, kFieldCyclesNum, kFieldCyclesDen); }

uint64_t VBlankEndCycle(uint64_t n) {
  // A line is 2/525 of a field, so the end lies (525n + 2 * lines) / 525 fields in.
  return MulDiv(525 * n + 2 * kVBlankLines, kFieldCyclesNum, 525 * kFieldCyclesDen);
}

uint64_t HblankTicksToCycles(uint64_t ticks) { return MulDivUp(ticks, 2 * kFieldCyclesNum, 525 * kFieldCyclesDen); }
uint64_t HblankCount(uint64_t cycles) { return MulDiv(cycles, 525 * kFieldCyclesDen, 2 * kFieldCyclesNum); }
uint64_t MicrosecondsToCycles(uint64_t usec) { return MulDivUp(usec, kEeClockHz, 1000000u); }

void AdvanceClockTo(uint64_t cycle) { RaiseTo(cycle); }

void StartRealtimeClock() {
  // The clock goes on from where the virtual one stood.
  g_origin = HostClock::now() - std::chrono::nanoseconds(MulDiv(g_cycles.load(), 1000000000u, kEeClockHz));
  g_realtime.store(true);
}

void SyncRealtimeClock() {
  if (g_realtime.load(std::memory_order_relaxed)) RaiseTo(HostCycles());
}

HostClock::time_point HostTimeOfCycle(uint64_t cycle) {
  return g_origin + std::chrono::nanoseconds(MulDivUp(cycle, 1000000000u, kEeClockHz));
}

}  // namespace console
