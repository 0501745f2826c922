#include "foundation/MemoryPoison.h"

#include <cstring>

#include "console/core/Memory.h"

namespace vrk {

#ifdef VRK_POISON_MEMORY
namespace {

// Calls mark for the range in every view of EE main memory it lies in (or
// for the range alone elsewhere).
template <class Mark>
void InEveryView(const void* p, size_t n, Mark mark) {
  if (n == 0) return;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (!console::InEeMainRange(a, n)) {
    mark(p, n);
    return;
  }
  const uintptr_t offset = (a & 0x0FFFFFFFu) - console::kEeBase;
  const uintptr_t views[] = {0, console::kEeUncached, console::kEeUncachedAcc};
  for (uintptr_t view : views) mark(reinterpret_cast<const void*>((console::kEeBase | view) + offset), n);
}

}  // namespace

void PoisonMemory(const void* p, size_t n) {
  InEveryView(p, n, [](const void* q, size_t m) { __asan_poison_memory_region(q, m); });
}

void UnpoisonMemory(const void* p, size_t n) {
  InEveryView(p, n, [](const void* q, size_t m) { __asan_unpoison_memory_region(q, m); });
}

// The sanitizer's memmove and memset check their ranges whoever calls them,
// so these copy byte by byte; the volatile accesses keep the compiler from
// turning the loops back into those calls.
VRK_ALLOCATOR_CODE void MoveUnchecked(void* to, const void* from, size_t n) {
  auto* d = static_cast<volatile uint8_t*>(to);
  auto* s = static_cast<const volatile uint8_t*>(from);
  if (d < s) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    for (size_t i = n; i-- > 0;) d[i] = s[i];
  }
}

VRK_ALLOCATOR_CODE void FillUnchecked(void* to, int value, size_t n) {
  auto* d = static_cast<volatile uint8_t*>(to);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(value);
}
#else
void MoveUnchecked(void* to, const void* from, size_t n) { std::memmove(to, from, n); }
void FillUnchecked(void* to, int value, size_t n) { std::memset(to, value, n); }
#endif

}  // namespace vrk
