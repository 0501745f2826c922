// The console's clock: the EE cycle counter at 294,912,000 Hz. Headless the
// clock is virtual and deterministic (a fixed step per read of the EE's
// counter, and a jump to the next event when every thread of both CPUs
// waits); in real-time mode it follows the host clock. It strictly increases
// in both modes.
//
// Two ways to read it: the EE program's own read of its Count register
// (ReadCycleCounter), which is what moves the headless clock, so that spin
// waits end and time budgets are repeatable; and a look at the clock
// (ClockCycles) that moves nothing, for measuring (profiling timers, logs)
// from any thread, so that measuring never changes what is measured.
#pragma once
#include <cstdint>

namespace console {

inline constexpr uint64_t kEeClockHz = 294912000u;

// The EE core's 32-bit Count register. Reading it is a delivery point for
// interrupts and, headless, advances the virtual clock by a fixed step. Only
// code running on the EE reads it (its threads and its interrupt handlers); a
// read anywhere else is a programming error that ends the process.
uint32_t ReadCycleCounter();

// The full 64-bit clock in EE cycles, without advancing it. Any thread.
uint64_t ClockCycles();

// How far one read of the counter moves the headless clock: small enough that
// time budgets measured with the counter see many reads, large enough that a
// spin on the counter ends quickly.
inline constexpr uint64_t kCycleStep = 64;

// Video timing (NTSC). A field lasts kEeClockHz / 59.94 cycles, which is
// exactly kFieldCyclesNum / kFieldCyclesDen; VBlank start n (n >= 1) comes at
// floor(n * num / den), so any N VBlanks always span the same cycles whatever
// happened in between. A field has 262.5 lines; the blanking interval (VBlank
// start to VBlank end) lasts kVBlankLines of them.
inline constexpr uint64_t kFieldCyclesNum = 1638400000u;
inline constexpr uint64_t kFieldCyclesDen = 333u;
inline constexpr uint64_t kVBlankLines = 22;

uint64_t VBlankStartCycle(uint64_t n);
uint64_t VBlankEndCycle(uint64_t n);

// VBlank starts so far.
uint64_t VBlankCount();

// The console time at which the run's output ends: the start of the VBlank
// the limit stops at (so that output never runs past it, however late the
// host delivers it), else the moment the console stopped; UINT64_MAX while
// neither is known. In real time the process goes on for a while after that
// (pictures still being written, threads ending), which no output is to show.
uint64_t RunEndCycle();

// Alarm ticks are horizontal-blank periods: 525 lines per two fields, so
// 15,734.27 ticks per second and about 18,743 cycles per tick. Conversions
// round up so that a wait is never shorter than asked.
uint64_t HblankTicksToCycles(uint64_t ticks);
uint64_t HblankCount(uint64_t cycles);
uint64_t MicrosecondsToCycles(uint64_t usec);

}  // namespace console
