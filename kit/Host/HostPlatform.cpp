// The host's side of the kit's platform seam (kit/Core/Platform.h): the
// monotonic clock, the C library's allocator and the kernel's random source.
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kit/Core/MemoryManager.h"
#include "kit/Core/Platform.h"
#include "kit/Core/Time.h"

namespace Kit {

uint64_t HighResolutionClock::Sample() {
  const uint64_t ns = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  // Split so that the product never overflows: whole milliseconds, then the rest.
  constexpr uint64_t kPerMs = kTicksPerSecond / 1000;
  return ns / 1000000 * kPerMs + ns % 1000000 * kPerMs / 1000000;
}

void* EngineAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void EngineFree(void* block) { std::free(block); }

namespace Platform {

void RandomBytes(void* out, size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "kit: the kernel's random source failed (errno %d)\n", errno);
      std::abort();
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// Every draw from the kernel: the back end's check values and cookies must
// not be guessable from earlier ones.
uint32_t NextRandom() {
  uint32_t value;
  RandomBytes(&value, sizeof value);
  return value;
}

void OutOfMemory(const char* why) {
  std::fprintf(stderr, "kit: out of memory: %s\n", why ? why : "(no reason given)");
  std::abort();
}

}  // namespace Platform
}  // namespace Kit
