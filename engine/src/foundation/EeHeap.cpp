// The engine's default allocator is the program's heap for global new on EE
// threads (console/host/EeHeap.h). It is installed when the program starts,
// before any console thread runs; the allocators themselves are built the
// first time anything allocates.
#include <cstddef>
#include <cstdint>

#include "console/core/EeHeap.h"
#include "foundation/Alloc.h"

namespace vrk {
namespace {

constexpr uint32_t kMaxBlock = 0x7FFFFFFFu;
constexpr size_t kMaxAlignment = 0x40000000u;

void* DefaultAlloc(size_t size) {
  Alloc::EnsureInit();
  if (size > kMaxBlock) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), 0);
}

void* DefaultAlignedAlloc(size_t size, size_t alignment) {
  Alloc::EnsureInit();
  Allocator* def = Alloc::s_defAllocator;
  if (alignment <= def->GetAlignment()) return DefaultAlloc(size);
  if (size > kMaxBlock || def->GetKind() != Allocator::kKindHeap || alignment > kMaxAlignment) return nullptr;
  return static_cast<HeapAllocator*>(def)->AllocAligned(static_cast<uint32_t>(alignment), static_cast<uint32_t>(size));
}

// Before the allocators are built no block is one of theirs: a shared
// library's start-up code may free a C-library block that happens to lie in
// the EE range (the program's first constructor has not fixed the address
// space yet).
bool DefaultFree(void* p) {
  if (Alloc::s_defAllocator == nullptr) return false;
  Alloc::s_defAllocator->Free(p);
  return true;
}

constexpr console::EeHeap kDefaultHeap{DefaultAlloc, DefaultAlignedAlloc, DefaultFree};

// Runs when the program starts.
const bool g_installed = [] {
  console::SetEeHeap(&kDefaultHeap);
  return true;
}();

}  // namespace

// Referenced from Alloc::Init, so that every program that allocates links
// this file and so installs the heap.
bool EeHeapInstalled() { return g_installed; }

}  // namespace vrk
