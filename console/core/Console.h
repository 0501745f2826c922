// What programs, the engine and the host side call of the execution core:
// the spin hook of busy-wait loops, the program's stop and the host's wait
// for it, letting the IOP run, and whether the caller is an EE console thread.
// Everything else of the core is the console layer's own
// (console/core/internal).
#pragma once
#include <functional>
#include <optional>

namespace console {

// Called by every busy-wait loop on each turn. Delivers what is due; headless
// it lets the IOP run when the EE spins and it has work, and otherwise moves
// the clock on towards the next event, so that a spin waiting for the
// hardware or a VBlank ends after a few turns; in real time it yields.
void SpinHook();

// Ends the console: records the exit code and wakes the host's main thread,
// which ends the process with it. On a console thread this never returns (the
// thread keeps its CPU, so nothing else of the console runs while the process
// exits); elsewhere the process exits at once.
[[noreturn]] void StopConsole(int code);

// For the host's main thread: waits until the console stops and gives the
// exit code. The second form also returns (with no value) as soon as `until`
// holds; whoever makes it hold calls WakeHostWaiters.
int WaitForStop();
std::optional<int> WaitForStopOr(const std::function<bool()>& until);
void WakeHostWaiters();

// Called by the EE side of the SIF at its calls and waits: runs IOP threads
// until the IOP has none ready, then returns (after any more urgent EE thread
// that became ready meanwhile has had its turn). Does nothing in real-time
// mode, where the IOP runs beside the EE, and off the EE.
void RunIopUntilIdle();

// Whether the calling host thread is an EE console thread (global new and
// delete use the engine's allocator only there).
bool OnEeThread();

}  // namespace console
