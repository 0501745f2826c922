// The console's timeline: VBlank start and end at their fixed cycles, and
// timed events that the kernels (alarms, delayed IOP threads) and the
// hardware schedule. Events fire when the clock reaches them, at delivery
// points; headless, when every thread waits, the clock jumps to the next one;
// in real-time mode a timer thread fires them at their host time.
#pragma once
#include <chrono>
#include <cstdint>

#include "console/core/internal/Scheduler.h"

namespace console {

// What an event may do to the threads, for telling a deadlock from a wait:
// Certain wakes a thread (a delayed IOP thread), Maybe might (an alarm
// handler), None never does.
enum class EventWakes : uint8_t { None, Maybe, Certain };

// Called with the kernel lock held; it may raise lines and wake threads but
// must not call the kernel's API.
using EventFn = void (*)(void* ctx, uintptr_t arg);

// With the kernel lock held:

// Schedules fn at `cycle` (at once if it has passed); gives a handle (never 0).
// Events due at the same cycle fire in the order they were scheduled.
uint64_t ScheduleEventLocked(uint64_t cycle, EventFn fn, void* ctx, uintptr_t arg, EventWakes wakes);
// Cancels a pending event; false when it already fired or never existed.
bool CancelEventLocked(uint64_t handle);
// Fires every event the clock has reached (VBlanks first at equal cycles).
void ProcessDueEventsLocked(KernelLock& lock);
// The cycle of the next event, VBlanks included.
uint64_t NextEventCycleLocked();
// Headless idle: moves the clock to the next event, unless the waiting
// threads are stuck: no event can wake one, or only interrupt handlers might
// and none has for ten minutes of console time.
enum class IdleJump : uint8_t { Jumped, NothingCanWake, NothingWoke };
IdleJump JumpToNextEventLocked();
// Headless spin: moves the clock towards the next event by at most `limit`
// cycles.
void SpinClockLocked(uint64_t limit);

// Power-on state of the timeline (a machine reset): no timed events, handles
// from 1, no VBlank limit. VBlanks keep their numbering, which follows the
// clock; the clock itself never goes back.
void ResetTimelineLocked();

// Stops the console after n VBlank starts (0: never).
void SetVBlankLimit(uint64_t n);

// Real time: starts the thread that fires events at their host time and
// delivers interrupts to idle CPUs; NotifyTimerLocked wakes it when an earlier
// event or an interrupt for an idle CPU arrives.
void StartTimerThread();
void NotifyTimerLocked();

// The lock-free test of delivery points: true when an event is due.
bool EventDue(uint64_t now);

// The clock's own controls (Clock.cpp). Headless the clock moves only by
// reads and by these jumps; in real time it follows the host clock from
// StartRealtimeClock on.
void AdvanceClockTo(uint64_t cycle);
void StartRealtimeClock();
void SyncRealtimeClock();
std::chrono::steady_clock::time_point HostTimeOfCycle(uint64_t cycle);

}  // namespace console
