// Interrupts: raised lines are delivered with the CPU held, on the current
// console thread, at delivery points: every kernel call, every
// hardware-register access (the accessors call DeliveryPoint), every read of
// the cycle counter, and the spin hook of busy-wait loops. A thread that
// disabled interrupts (DI, CpuSuspendIntr) holds them off until it enables
// them again. A handler that wakes a more urgent thread causes a switch when
// the handlers return.
#pragma once
#include <cstdint>

#include "console/core/internal/CpuContext.h"
#include "console/core/internal/Scheduler.h"

namespace console {

// A delivery point: later register accessors call it on every access. Cheap
// when nothing is due; does nothing off console threads.
void DeliveryPoint();

// From any thread, without the kernel lock: something a console thread may
// be spinning for has happened outside the kernel (a SIF transfer landed, an
// RPC or IOP job finished), so a spinner napping in real time looks again
// now. Cheap when nobody naps.
void WakeSpinners();
void WakeSpinnersLocked();

// EE interrupt lines: the INTC causes (2 = VBlank start, 3 = VBlank end,
// 5 = VIF1, ...), the DMAC channels (0-9), and the alarms' timer.
inline constexpr int kIntcCauses = 16;
inline constexpr int kDmacChannels = 10;
inline constexpr int kIntcVBlankStart = 2;
inline constexpr int kIntcVBlankEnd = 3;
inline constexpr int IntcLine(int cause) { return cause; }
inline constexpr int DmacLine(int channel) { return 16 + channel; }
inline constexpr int kAlarmLine = 31;

// Raise an EE interrupt: INTC cause or DMAC channel end. Dropped when the
// kernel has not enabled it (EnableIntc / EnableDmac); otherwise delivered at
// the next delivery point. Callable from any thread.
void RaiseIntc(int cause);
void RaiseDmac(int channel);

// With the kernel lock held:
void RaiseLineLocked(Cpu c, int line);
// The kernel says whether a line is enabled and whether it has handlers.
void SetLineStateLocked(Cpu c, int line, bool enabled, bool hasHandlers);
// Delivers a CPU's pending lines unless they are held off; unlocks while the
// handlers run.
void DeliverPendingLocked(KernelLock& lock, Cpu c);
bool MaskedLocked(Cpu c);
// Asks whoever holds the baton of c to look in at its next delivery point.
void SetAttentionLocked(Cpu c);
void ClearAttentionLocked(Cpu c);
bool AttentionSet(Cpu c);
// Power-on state of both CPUs' lines (a machine reset): none raised, enabled
// or with handlers; the kernels enable theirs again.
void ResetLinesLocked();

}  // namespace console
