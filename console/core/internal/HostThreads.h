// The host side of console threads: each runs on a pthread whose stack lies
// in the console's own memories (EE threads in EE main memory, IOP threads in
// the IOP stack area), with an inaccessible guard page below it so that an
// overflow faults at once instead of corrupting a neighbour.
#pragma once
#include <pthread.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "console/core/internal/CpuContext.h"

namespace console {

struct VThread;

// Host code (the C library, formatting, deep engine calls) needs far more
// stack than a console thread asks for, so every thread gets at least this.
inline constexpr size_t kMinHostStack = 256u << 10;
inline constexpr size_t kGuardBytes = 4096;

struct HostThread {
  pthread_t tid{};
  bool launched = false;   // a pthread exists and has not been joined
  bool finished = false;   // it will touch no console state again
  uint8_t* mem = nullptr;  // guard page, then the stack
  size_t memBytes = 0;
  jmp_buf exitJump;        // where ExitThread and TerminateThread leave to
};

// Reserves a stack of at least `wanted` bytes for a thread of `cpu`; false
// when that CPU's stack memory is exhausted.
bool AllocateStack(HostThread& h, Cpu cpu, size_t wanted);
void FreeStack(HostThread& h, Cpu cpu);

// Starts the pthread on the thread's stack. It waits for the baton before it
// runs the thread's body. False when the host refuses a thread.
bool LaunchHostThread(VThread* t);

// Joins a pthread that has finished (or is about to), so that its stack may be
// reused or freed.
void JoinHostThread(HostThread& h);

// Starts a detached host thread (no console thread: the real-time timer, the
// window) running fn. Unlike std::thread it allocates nothing, so any thread
// may start one. Ends the process when the host refuses a thread.
void StartHelperThread(void (*fn)());

// Leaves the calling console thread at once, back to where its pthread began.
// The console runs no destructors for a thread that exits or is terminated,
// and neither do we: the frames in between are dropped, not unwound.
[[noreturn]] void LeaveThread(VThread* t);

}  // namespace console
