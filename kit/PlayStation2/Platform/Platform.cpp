// The console's side of the kit's platform seam (kit/Core/Platform.h): the
// EE's cycle counter, the engine's allocator, the host's random source
// behind the engine's generator.
#include "kit/Core/Platform.h"

#include <mutex>

#include "console/core/Clock.h"
#include "console/core/Console.h"
#include "console/core/Entropy.h"
#include "console/core/HostAlloc.h"
#include "foundation/Alloc.h"
#include "foundation/Random.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Time.h"

namespace Kit {

static_assert(console::kEeClockHz == 2 * HighResolutionClock::kTicksPerSecond,
              "the kit's ticks are half the console's cycles");

uint64_t HighResolutionClock::Sample() {
  if (console::OnEeThread()) console::ReadCycleCounter();
  return console::ClockCycles() / 2;
}

void* EngineAllocate(size_t size) {
  if (size > UINT32_MAX) return nullptr;
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), vrk::kMemVrkNet);
}

void EngineFree(void* block) { vrk::Alloc::s_defAllocator->Free(block); }

namespace Platform {

void RandomBytes(void* out, size_t size) { console::HostRandomBytes(out, size); }

namespace {

// The kit's own generator: the engine's algorithm, a separate sequence so
// that kit draws leave the engine's repeatable sequence alone. Its draws
// name connections on the wire, so it starts from the host's random source:
// another station must not be able to guess them from a fixed seed.
vrk::Random SeededFromHost() {
  uint32_t seed = 0;
  console::HostRandomBytes(&seed, sizeof seed);
  vrk::Random generator;
  generator.Seed(seed);
  return generator;
}

}  // namespace

uint32_t NextRandom() {
  static std::mutex lock;
  static vrk::Random generator = SeededFromHost();
  std::lock_guard<std::mutex> hold(lock);
  return generator.Next();
}

void OutOfMemory(const char* why) { console::OutOfHostMemory(0, why); }

}  // namespace Platform
}  // namespace Kit
