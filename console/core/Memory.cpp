#include "console/core/Memory.h"

#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/RunStatus.h"
#include "console/core/internal/RangeAllocator.h"

namespace console {
namespace {

// A console without its memories cannot start: the process ends as other
// start-up failures do (status 1), saying why.
[[noreturn]] void MapFailed(const char* what, uint32_t addr, size_t size) {
  const int error = errno;
  std::fprintf(stderr, "console: cannot map %s at 0x%08X (%zu bytes): %s\n", what, addr, size, std::strerror(error));
  rlimit limit{};
  if (error == ENOMEM && getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const size_t needed = 3 * size_t{kEeSize} + kScratchpadSize + kIopSize + kIopStackSize;
    std::fprintf(stderr,
                 "console: the address-space limit (ulimit -v %llu) is too small: the console's memories alone "
                 "take %zu KB\n",
                 static_cast<unsigned long long>(limit.rlim_cur / 1024), needed / 1024);
  } else if (FILE* f = std::fopen("/proc/self/maps", "r")) {  // show what is in the way
    char line[256];
    while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
    std::fclose(f);
  }
  std::fflush(stderr);
  std::_Exit(kExitRunError);
}

void* MapAt(uint32_t addr, size_t size, int prot, int flags, int fd, const char* what) {
  void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
  void* got = mmap(want, size, prot, flags | MAP_FIXED_NOREPLACE, fd, 0);
  if (got == MAP_FAILED || got != want) MapFailed(what, addr, size);
  return got;
}

struct Maps {
  Maps() {
    // One memory object behind the three EE views.
    int fd = memfd_create("ee-main", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kEeSize) != 0) MapFailed("EE main memory", kEeBase, kEeSize);
    const int rw = PROT_READ | PROT_WRITE;
    MapAt(kEeBase, kEeSize, rw, MAP_SHARED, fd, "EE main memory");
    MapAt(kEeBase | kEeUncached, kEeSize, rw, MAP_SHARED, fd, "EE uncached mirror");
    MapAt(kEeBase | kEeUncachedAcc, kEeSize, rw, MAP_SHARED, fd, "EE uncached-accelerated mirror");
    close(fd);
    MapAt(kScratchpad, kScratchpadSize, rw, MAP_PRIVATE | MAP_ANONYMOUS, -1, "scratchpad");
    MapAt(kIopBase, kIopSize + kIopStackSize, rw, MAP_PRIVATE | MAP_ANONYMOUS, -1, "IOP memory");
  }
};

Maps& TheMaps() {
  static Maps maps;  // first use maps everything, even before main
  return maps;
}

// The console's own part of EE memory.
RangeAllocator& TheArena() {
  static RangeAllocator* arena = new RangeAllocator(kEeArenaBase, kEeArenaEnd - kEeArenaBase);
  return *arena;
}

// The kernel may place the C library's heap anywhere in the gigabyte after the
// program, right where the console's memories must go. So every program runs
// with address randomisation off: the first constructor re-executes the
// program that way (once), then maps the memories before anything allocates.
__attribute__((constructor(101))) void FixAddressSpace(int, char** argv, char** envp) {
  int persona = personality(0xffffffff);
  if (persona != -1 && !(persona & ADDR_NO_RANDOMIZE)) {
    if (personality(persona | ADDR_NO_RANDOMIZE) != -1) {
      execve("/proc/self/exe", argv, envp);
      personality(persona);  // exec refused: carry on as we are
    }
  }
  TheMaps();
}

}  // namespace

void MapMemory() { TheMaps(); }

uint8_t* EeMemory() { MapMemory(); return FromAddr<uint8_t>(kEeBase); }
uint8_t* Scratchpad() { MapMemory(); return FromAddr<uint8_t>(kScratchpad); }
uint8_t* IopMemory() { MapMemory(); return FromAddr<uint8_t>(kIopBase); }

void* SystemHeapBlock() { MapMemory(); return FromAddr<void>(kSystemHeapBase); }
uint32_t SystemHeapSize() { return kSystemHeapSize; }

void* EeArenaAlloc(size_t size, size_t alignment) {
  MapMemory();
  if (alignment < 16) alignment = 16;
  if (size == 0 || size > kEeArenaEnd - kEeArenaBase) return nullptr;
  uint32_t bytes = static_cast<uint32_t>((size + 15) & ~size_t(15));
  return FromAddr<void>(TheArena().AllocFirst(bytes, static_cast<uint32_t>(alignment)));
}

void EeArenaFree(void* p) {
  if (p && !TheArena().Free(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)))) {
    std::fprintf(stderr, "console: EeArenaFree of %p, which is no arena block\n", p);
    std::abort();
  }
}

void BadAddress(const void* p, const char* what) {
  std::fprintf(stderr, "console: %s: %p is not in EE memory\n", what, p);
  std::abort();
}

}  // namespace console

#ifdef VX_SANITIZE
// Every EE console thread runs on a stack in the shared EE memory mapping, and
// a forked child shares that mapping instead of copying it. A sanitizer that
// forks its symbolizer while reporting from such a thread has the child run on
// the reporting thread's stack: the report is lost and the process ends with
// status 0. So reports stay unsymbolised (module and offset), and every report
// ends the run with a failing status. The environment's options still win.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "symbolize=0:halt_on_error=1:detect_leaks=0:detect_stack_use_after_return=0";
}
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "symbolize=0:halt_on_error=1:print_stacktrace=1";
}
#endif
