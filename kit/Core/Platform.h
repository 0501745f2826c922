// What the kit takes from the machine it runs on, beside threads and
// semaphores (kit/Core/Thread.h, kit/Core/Semaphore.h), the tick counter
// (HighResolutionClock::Sample, kit/Core/Time.h), the allocator behind the
// memory manager (EngineAllocate, kit/Core/MemoryManager.h) and the datagram
// sockets (kit/Core/DatagramLink.h). Each platform layer defines all of them:
// the console's (kit/PlayStation2/Platform) for the game, the host's
// (kit/Host) for programs that run natively on POSIX, such as the back end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Kit::Platform {

// Bytes another machine cannot predict (cookie keys, seeds).
void RandomBytes(void* out, size_t size);
// The next draw of the kit's own random sequence, safe from any thread.
uint32_t NextRandom();
// Ends the process with a report: a library the kit needs cannot start.
[[noreturn]] void OutOfMemory(const char* why);

}  // namespace Kit::Platform
