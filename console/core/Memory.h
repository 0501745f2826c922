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
// only needed to fail early. Aborts with a message when a mapping is refused.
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
// EE main memory through any of its three views.
inline bool InEeMain(uint32_t a) {
  uint32_t view = a >> 28;
  return (view == 0 || view == 2 || view == 3) && (a & 0x0FFFFFFFu) - kEeBase < kEeSize;
}
inline bool InScratchpad(uint32_t a) { return a - kScratchpad < kScratchpadSize; }
inline bool InIop(uint32_t a)        { return a - kIopBase < kIopSize; }

}  // namespace console
