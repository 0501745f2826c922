#include "console/core/internal/HostThreads.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/HostAlloc.h"
#include "console/core/Memory.h"
#include "console/core/internal/RangeAllocator.h"
#include "console/core/internal/Scheduler.h"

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

// The guard pages of EE stacks: one bit per page of EE main memory, read
// without a lock (every checked script access asks).
constexpr size_t kEePages = kEeSize / kPage;
std::atomic<uint64_t> g_guardBits[kEePages / 64];

void MarkGuard(const void* mem, bool on) {
  const size_t page = (ToAddr(mem) - kEeBase) / kPage;
  const uint64_t bit = uint64_t{1} << (page % 64);
  if (on) g_guardBits[page / 64].fetch_or(bit, std::memory_order_release);
  else g_guardBits[page / 64].fetch_and(~bit, std::memory_order_release);
}

}  // namespace

bool TouchesStackGuard(uint32_t a, uint32_t size) {
  static_assert(kGuardBytes == kPage, "one guard page per stack");
  if (!InEeMain(a)) return false;
  // Any of the three views of main memory reaches the same pages.
  const uint64_t from = (a & 0x0FFFFFFFu) - kEeBase;
  const uint64_t last = std::min<uint64_t>(from + (size ? size : 1) - 1, kEeSize - 1);
  for (uint64_t page = from / kPage; page <= last / kPage; ++page)
    if (g_guardBits[page / 64].load(std::memory_order_acquire) & (uint64_t{1} << (page % 64))) return true;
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
  if (cpu == Cpu::Ee) MarkGuard(mem, true);
  h.mem = mem;
  h.memBytes = total;
  return true;
}

void FreeStack(HostThread& h, Cpu cpu) {
  if (!h.mem) return;
  mprotect(h.mem, kGuardBytes, PROT_READ | PROT_WRITE);
  if (cpu == Cpu::Ee) {
    MarkGuard(h.mem, false);
    EeArenaFree(h.mem);
  } else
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

void StartHelperThread(void (*fn)()) {
  pthread_t tid;
  int rc = pthread_create(&tid, nullptr, [](void* p) -> void* {
    reinterpret_cast<void (*)()>(p)();
    return nullptr;
  }, reinterpret_cast<void*>(fn));
  if (rc == EAGAIN || rc == ENOMEM) OutOfHostMemory(0, "cannot start a host thread");
  if (rc != 0) {
    std::fprintf(stderr, "console: cannot start a host thread: %s\n", std::strerror(rc));
    std::abort();
  }
  pthread_detach(tid);
}

}  // namespace console
