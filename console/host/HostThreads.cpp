#include "console/host/HostThreads.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "console/host/Address.h"
#include "console/host/Memory.h"
#include "console/host/RangeAllocator.h"
#include "console/host/Scheduler.h"

namespace console {
namespace {

constexpr size_t kPage = 4096;

size_t RoundUpToPage(size_t n) { return (n + kPage - 1) & ~(kPage - 1); }

// The IOP thread-stack area lies next to IOP memory, so that stack addresses
// are IOP addresses too.
RangeAllocator& IopStacks() {
  static RangeAllocator* area = new RangeAllocator(kIopStackBase, kIopStackSize);
  return *area;
}

void RunBody(VThread* t) {
  if (t->body)
    t->body();
  else
    t->entry(t->arg);
}

void* Trampoline(void* p) {
  VThread* const t = static_cast<VThread*>(p);
  SetSelf(t);
  if (setjmp(t->host.exitJump) == 0) {
    WaitForFirstTurn(t);
    SetCurrentCpu(t->cpu);
    RunBody(t);
  }
  // Returning from the entry is ExitThread; LeaveThread lands here too.
  FinishThread(t);
  return nullptr;
}

// The guard pages of EE stacks, by their address in EE main memory.
std::mutex& GuardMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<uint32_t>& Guards() {
  static std::vector<uint32_t>* g = new std::vector<uint32_t>;
  return *g;
}

}  // namespace

bool TouchesStackGuard(uint32_t a, uint32_t size) {
  // Any of the three views of main memory reaches the same pages.
  const uint64_t from = a & 0x0FFFFFFFu, to = from + (size ? size : 1);
  std::lock_guard<std::mutex> lock(GuardMutex());
  for (uint32_t g : Guards())
    if (from < g + kGuardBytes && g < to) return true;
  return false;
}

bool AllocateStack(HostThread& h, Cpu cpu, size_t wanted) {
  MapMemory();
  size_t stack = RoundUpToPage(wanted < kMinHostStack ? kMinHostStack : wanted);
  size_t total = stack + kGuardBytes;
  uint8_t* mem = cpu == Cpu::Ee ? static_cast<uint8_t*>(EeArenaAlloc(total, kPage)) : FromAddr<uint8_t>(IopStacks().AllocFirst(static_cast<uint32_t>(total), kPage));
  if (!mem) return false;
  if (mprotect(mem, kGuardBytes, PROT_NONE) != 0) {
    std::fprintf(stderr, "console: cannot protect a stack guard page at %p: %s\n", static_cast<void*>(mem),
                 std::strerror(errno));
    std::abort();
  }
  if (cpu == Cpu::Ee) {
    std::lock_guard<std::mutex> lock(GuardMutex());
    Guards().push_back(ToAddr(mem));
  }
  h.mem = mem;
  h.memBytes = total;
  return true;
}

void FreeStack(HostThread& h, Cpu cpu) {
  if (!h.mem) return;
  mprotect(h.mem, kGuardBytes, PROT_READ | PROT_WRITE);
  if (cpu == Cpu::Ee) {
    {
      std::lock_guard<std::mutex> lock(GuardMutex());
      std::vector<uint32_t>& g = Guards();
      g.erase(std::remove(g.begin(), g.end(), ToAddr(h.mem)), g.end());
    }
    EeArenaFree(h.mem);
  }
  else
    IopStacks().Free(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h.mem)));
  h.mem = nullptr;
  h.memBytes = 0;
}

bool LaunchHostThread(VThread* t) {
  HostThread& h = t->host;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, h.mem + kGuardBytes, h.memBytes - kGuardBytes);
  h.finished = false;
  int rc = pthread_create(&h.tid, &attr, Trampoline, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  h.launched = true;
  return true;
}

void JoinHostThread(HostThread& h) {
  if (!h.launched) return;
  pthread_join(h.tid, nullptr);
  h.launched = false;
}

void LeaveThread(VThread* t) { longjmp(t->host.exitJump, 1); }

}  // namespace console
