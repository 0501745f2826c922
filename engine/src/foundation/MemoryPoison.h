// What the sanitizer builds see of the engine's allocators. EE main memory is
// a shared mapping that AddressSanitizer does not watch by itself, so the
// heaps, pools and the stack allocator mark it: everything they have not
// handed out (free blocks, their own headers, memory not yet obtained) and a
// red zone behind every block is poisoned, and an access there is reported
// where it happens. In other builds all of this compiles to nothing.
//
// The allocators themselves read and write their headers and free lists in
// poisoned memory: their functions carry VRK_ALLOCATOR_CODE, and they move
// and fill block contents with the unchecked copies below.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VRK_POISON_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRK_POISON_MEMORY 1
#endif
#endif

#ifdef VRK_POISON_MEMORY
#include <sanitizer/asan_interface.h>
#define VRK_ALLOCATOR_CODE __attribute__((no_sanitize_address))
#else
#define VRK_ALLOCATOR_CODE
#endif

namespace vrk {

#ifdef VRK_POISON_MEMORY
inline constexpr bool kPoisonMemory = true;
#else
inline constexpr bool kPoisonMemory = false;
#endif

// The least red zone behind each block, in bytes (0 where nothing is
// poisoned). Allocators round it up to their alignment.
inline constexpr uint32_t kRedZone = kPoisonMemory ? 16 : 0;

// The red zone for an alignment (a power of two): at least kRedZone, a
// multiple of the alignment.
constexpr uint32_t RedZoneFor(uint32_t alignment) {
  if (kRedZone == 0) return 0;
  return alignment > kRedZone ? alignment : kRedZone;
}

// Marks n bytes at p as not to be touched / as usable again. Memory in EE
// main memory is marked in all three of its views, so that a write through
// an uncached mirror is seen too.
#ifdef VRK_POISON_MEMORY
void PoisonMemory(const void* p, size_t n);
void UnpoisonMemory(const void* p, size_t n);
#else
inline void PoisonMemory(const void*, size_t) {}
inline void UnpoisonMemory(const void*, size_t) {}
#endif

// memmove and memset that ignore the marks: for the allocators, which move
// and clear memory that may lie partly in poisoned bytes.
void MoveUnchecked(void* to, const void* from, size_t n);
void FillUnchecked(void* to, int value, size_t n);

}  // namespace vrk
