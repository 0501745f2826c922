// The console's memories on the host: EE main memory with its two mirrors,
// the scratchpad, and IOP memory with the IOP thread-stack area. Everything is
// mapped at fixed addresses below 4 GiB on first use, so static initialisers
// may allocate before main and the engine's 32-bit address arithmetic works on
// real host pointers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace console {

// EE main memory: one shared region seen through three views.
inline constexpr uint32_t kEeBase        = 0x08000000u;
inline constexpr uint32_t kEeSize        = 128u << 20;
inline constexpr uint32_t kEeUncached    = 0x20000000u;   // base | this: uncached mirror
inline constexpr uint32_t kEeUncachedAcc = 0x30000000u;   // base | this: uncached-accelerated mirror
inline constexpr uint32_t kScratchpad     = 0x70000000u;
inline constexpr uint32_t kScratchpadSize = 16u << 10;

// The first megabyte stands for the kernel's area and is never handed out.
inline constexpr uint32_t kEeReserved = 1u << 20;
// The engine's system heap: one fixed block right after the reserved area.
inline constexpr uint32_t kSystemHeapBase = kEeBase + kEeReserved;
inline constexpr uint32_t kSystemHeapSize = 80u << 20;
// The rest belongs to the console layer: thread stacks and the buffers the
// programs keep at fixed addresses because they cross the SIF, DMA or a mirror.
inline constexpr uint32_t kEeArenaBase = kSystemHeapBase + kSystemHeapSize;
inline constexpr uint32_t kEeArenaEnd  = kEeBase + kEeSize;

// IOP main memory (an IOP address is its host address) and, next to it in the
// same window, the area that IOP thread stacks come from.
inline constexpr uint32_t kIopBase       = 0x40000000u;
inline constexpr uint32_t kIopSize       = 2u << 20;
inline constexpr uint32_t kIopStackBase  = kIopBase + kIopSize;
inline constexpr uint32_t kIopStackSize  = 30u << 20;

// Maps everything once; every accessor below calls it, so explicit calls are
// only needed to fail early. When a mapping is refused the process ends with
// a message and status 1.
void MapMemory();

// EE main memory (the cached view) and the scratchpad as host pointers.
uint8_t* EeMemory();
uint8_t* Scratchpad();
uint8_t* IopMemory();

// The engine's system heap block and its size.
void* SystemHeapBlock();
uint32_t SystemHeapSize();

// The console layer's own EE memory: thread stacks and fixed buffers. Blocks
// are aligned to at least 16 bytes (or the alignment asked for, a power of
// two); null when the arena is exhausted. Thread-safe.
void* EeArenaAlloc(size_t size, size_t alignment = 16);
void EeArenaFree(void* p);

// Ranges.
// The views of EE memory: main memory, its uncached and uncached-accelerated
// mirrors, and the scratchpad. Between them lie holes.
struct EeView {
  uint32_t base;
  uint32_t size;
};
inline constexpr EeView kEeViews[] = {
    {kEeBase, kEeSize},
    {kEeBase | kEeUncached, kEeSize},
    {kEeBase | kEeUncachedAcc, kEeSize},
    {kScratchpad, kScratchpadSize},
};
inline constexpr int kNumEeViews = sizeof(kEeViews) / sizeof(kEeViews[0]);
inline constexpr int kNumEeMainViews = 3;  // the first three: main memory

namespace detail {
inline bool InViews(uint64_t a, uint64_t size, int views) {
  if (a > 0xFFFFFFFFu) return false;
  for (int i = 0; i < views; ++i) {
    const uint32_t offset = static_cast<uint32_t>(a) - kEeViews[i].base;
    if (offset < kEeViews[i].size) return size <= uint64_t{kEeViews[i].size - offset};
  }
  return false;
}
}  // namespace detail

// Whether the size bytes from a lie inside one view of EE memory. A range
// that runs past the end of its view (into a hole or another view) or wraps
// at 2^32 is refused, as is any address at or above 4 GiB (a host pointer
// may be passed as its integer). Size 0 asks whether a itself lies inside a
// view.
inline bool InEeRange(uint64_t a, uint64_t size) { return detail::InViews(a, size, kNumEeViews); }
// The same for EE main memory alone (through any of its three views): where
// SIF DMA may write.
inline bool InEeMainRange(uint64_t a, uint64_t size) { return detail::InViews(a, size, kNumEeMainViews); }

// Single addresses.
inline bool InEeMain(uint32_t a) { return InEeMainRange(a, 1); }
inline bool InIop(uint32_t a)        { return a - kIopBase < kIopSize; }

}  // namespace console
