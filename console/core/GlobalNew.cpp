// The global operators new and delete (the policy is in EeHeap.h). The thread
// decides: on an EE console thread new uses the installed EE heap, anywhere
// else the C library; delete decides by the block's address.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/core/Console.h"
#include "console/core/EeHeap.h"
#include "console/core/HostAlloc.h"
#include "console/core/Memory.h"

namespace console {
namespace {

// Constant-initialised: global new may run before any constructor of ours.
constinit std::atomic<const EeHeap*> g_heap{nullptr};

bool InEeMemory(void* p) { return console::InEeMainRange(reinterpret_cast<uintptr_t>(p), 1); }

// kPlain: the alignment of plain new, which the heap's alloc guarantees.
constexpr size_t kPlain = 0;

void* HeapAlloc(const EeHeap& heap, size_t size, size_t alignment) {
  return alignment == kPlain ? heap.alloc(size) : heap.alignedAlloc(size, alignment);
}

void* TryAlloc(size_t size, size_t alignment) {
  const EeHeap* heap = g_heap.load(std::memory_order_acquire);
  if (heap && OnEeThread()) return HeapAlloc(*heap, size, alignment);
  return TryHostAlloc(size, alignment);
}

// The standard library cannot live with a null from new: running out of the
// EE heap ends the program (the heap has reported the size already); running
// out of host memory ends the run as a failed one.
void* MustAlloc(size_t size, size_t alignment) {
  const EeHeap* heap = g_heap.load(std::memory_order_acquire);
  if (!heap || !OnEeThread()) {
    void* p = TryHostAlloc(size, alignment);
    if (!p) OutOfHostMemory(size);
    return p;
  }
  void* p = HeapAlloc(*heap, size, alignment);
  if (!p) {
    std::fprintf(stderr, "console: operator new of %zu bytes failed: out of memory, ending the program\n", size);
    std::fflush(stdout);
    std::abort();
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  const EeHeap* heap = g_heap.load(std::memory_order_acquire);
  if (heap && InEeMemory(p) && heap->free(p)) return;
  HostFree(p);
}

}  // namespace

void SetEeHeap(const EeHeap* heap) { g_heap.store(heap, std::memory_order_release); }
const EeHeap* GetEeHeap() { return g_heap.load(std::memory_order_acquire); }

}  // namespace console

using console::MustAlloc;
using console::Release;
using console::TryAlloc;
using console::kPlain;

void* operator new(size_t size) { return MustAlloc(size, kPlain); }
void* operator new[](size_t size) { return MustAlloc(size, kPlain); }
void* operator new(size_t size, std::align_val_t al) { return MustAlloc(size, static_cast<size_t>(al)); }
void* operator new[](size_t size, std::align_val_t al) { return MustAlloc(size, static_cast<size_t>(al)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return TryAlloc(size, kPlain); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return TryAlloc(size, kPlain); }
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return TryAlloc(size, static_cast<size_t>(al));
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return TryAlloc(size, static_cast<size_t>(al));
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
