#include "foundation/RegionHeap.h"

#include <cstdio>
#include <cstdlib>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "foundation/MemoryPoison.h"

namespace vrk {

namespace {

// Chunks link by 32-bit address, so the range must be EE memory.
uint32_t CheckRange(void* start, uint32_t size) {
  if (!console::InEeRange(reinterpret_cast<uintptr_t>(start), size)) {
    std::fprintf(stderr, "vrk: RegionHeap over %p (%u bytes), which is not EE memory\n", start, size);
    std::abort();
  }
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start));
}

// The small bins hold one size each only with chunk sizes in steps of 8.
uint32_t RegionAlignment(uint32_t alignment) {
  uint32_t a = 8;
  while (a < alignment && a < 0x80000000u) a <<= 1;
  return a;
}

}  // namespace

RegionBlockHeap::RegionBlockHeap(void* start, uint32_t size, uint32_t debugHeaderSize,
                                 uint32_t alignment)
    : BlockHeap(4096, RegionAlignment(alignment), debugHeaderSize, true),
      rangeStart_(CheckRange(start, size)),
      break_(rangeStart_),
      rangeSize_(size) {
  PoisonMemory(start, size);  // nothing of the range is handed out yet
  Init();
}

// The range goes back to its owner usable, whatever the heap left in it.
RegionBlockHeap::~RegionBlockHeap() {
  UnpoisonMemory(reinterpret_cast<void*>(static_cast<uintptr_t>(rangeStart_)), rangeSize_);
}

uint32_t RegionBlockHeap::Sbrk(int32_t n) {
  if (n == 0) return break_;
  if (n > 0) {
    if (uint64_t(break_) + uint32_t(n) > uint64_t(rangeStart_) + rangeSize_) return kSbrkFailed;
    uint32_t old = break_;
    FillUnchecked(reinterpret_cast<void*>(static_cast<uintptr_t>(old)), 0, uint32_t(n));
    break_ += uint32_t(n);
    return old;
  }
  if (int64_t(break_) + n < int64_t(rangeStart_)) return kSbrkFailed;
  break_ -= uint32_t(-int64_t(n));
  return break_;
}

RegionHeap::RegionHeap(void* start, uint32_t size, uint32_t alignment)
    : Heap("Heap"), regionBlockHeap_(start, size, Alloc::s_debugHeaderSize, alignment) {
  SetBlockHeap(&regionBlockHeap_);
}

RegionHeap::~RegionHeap() = default;

}  // namespace vrk
