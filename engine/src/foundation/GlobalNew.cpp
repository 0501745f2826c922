// The global operators new and delete. On an EE console thread new takes
// memory from the engine's default allocator (category 0); any other thread
// uses the C library. Delete picks the allocator by the block's address.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/core/Console.h"
#include "console/core/Memory.h"
#include "foundation/Alloc.h"

namespace {

bool InEeMemory(void* p) { return console::InEeMainRange(reinterpret_cast<uintptr_t>(p), 1); }

void* EeAlloc(size_t size, size_t alignment) {
  vrk::Alloc::EnsureInit();
  if (size > 0x7FFFFFFFu) return nullptr;
  vrk::Allocator* def = vrk::Alloc::s_defAllocator;
  auto bytes = static_cast<uint32_t>(size);
  if (alignment <= def->GetAlignment()) return def->Alloc(bytes, 0);
  if (def->GetKind() != vrk::Allocator::kKindHeap || alignment > 0x40000000u) return nullptr;
  return static_cast<vrk::HeapAllocator*>(def)->AllocAligned(static_cast<uint32_t>(alignment), bytes);
}

void* HostAlloc(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  size = (size + alignment - 1) & ~(alignment - 1);  // aligned_alloc wants a multiple
  return std::aligned_alloc(alignment, size);
}

void* TryAlloc(size_t size, size_t alignment) {
  return console::OnEeThread() ? EeAlloc(size, alignment) : HostAlloc(size, alignment);
}

// The standard library cannot live with a null from new: running out of
// memory ends the program (the system heap has reported the size already).
void* MustAlloc(size_t size, size_t alignment) {
  void* p = TryAlloc(size, alignment);
  if (!p) {
    std::fprintf(stderr, "vrk: operator new of %zu bytes failed: out of memory, ending the program\n", size);
    std::fflush(stdout);
    std::abort();
  }
  return p;
}

// Before the engine's allocator exists no block can be one of its own: a
// shared library's start-up code may free a C-library block that happens to
// lie in the EE range (the program's first constructor has not fixed the
// address space yet).
void Release(void* p) {
  if (!p) return;
  if (InEeMemory(p) && vrk::Alloc::s_defAllocator != nullptr) vrk::Alloc::s_defAllocator->Free(p);
  else std::free(p);
}

constexpr size_t kPlain = 0;

}  // namespace

namespace vrk {
void LinkGlobalNew() {}
}  // namespace vrk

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
