// Walks a heap's chunks from the sentinel to the top chunk and checks the
// boundary tags: sizes, the previous-in-use bits, the size copies of free
// chunks, that no two free chunks touch, and that the heap's counts match
// (chunks in the sanitizer builds' quarantine are freed blocks, counted apart).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/Heap.h"
#include "foundation/MemoryPoison.h"

namespace heapcheck {

// While it lives, freed heap blocks are reused at once in the sanitizer
// builds too (no quarantine), for tests that follow where chunks go.
class QuarantineOff {
 public:
  QuarantineOff() { vrk::BlockHeap::s_quarantineBytes = 0; }
  ~QuarantineOff() { vrk::BlockHeap::s_quarantineBytes = saved_; }
  QuarantineOff(const QuarantineOff&) = delete;
  QuarantineOff& operator=(const QuarantineOff&) = delete;

 private:
  const uint32_t saved_ = vrk::BlockHeap::s_quarantineBytes;
};

struct Walk {
  uint32_t usedBlocks = 0;
  uint32_t usedBytes = 0;  // chunk sizes less their red zones, i.e. usable size + 4
  uint32_t freeChunks = 0;
  uint32_t freeBytes = 0;
  uint32_t quarantinedChunks = 0;
};

// The boundary tags lie in poisoned memory in the sanitizer builds.
VRK_ALLOCATOR_CODE inline uint32_t Word(uint32_t addr) {
  return *reinterpret_cast<const volatile uint32_t*>(static_cast<uintptr_t>(addr));
}

inline testing::AssertionResult CheckHeap(const vrk::Heap& heap, Walk* out = nullptr) {
  const vrk::BlockHeap* bh = heap.GetBlockHeap();
  if (!bh->GetSentinel()) return testing::AssertionFailure() << "no sentinel";
  const uint32_t top = bh->GetTopChunk();
  const uint32_t align = bh->GetAlignment();
  Walk w;
  bool prevFree = false;
  uint32_t c = bh->GetSentinel() - 8;
  bool sentinel = true;
  while (c < top) {
    uint32_t size = Word(c + 4) & ~3u;
    if (size < 16 || size % align != 0 || c + size > top)
      return testing::AssertionFailure() << "bad chunk size " << size << " at 0x" << std::hex << c;
    uint32_t next = c + size;
    bool inUse = Word(next + 4) & 1;
    if (!inUse) {
      if (prevFree) return testing::AssertionFailure() << "two free chunks touch at 0x" << std::hex << c;
      if (Word(next) != size) return testing::AssertionFailure() << "free chunk without size copy at 0x" << std::hex << c;
      ++w.freeChunks;
      w.freeBytes += size;
    } else if (Word(c + 4) & vrk::BlockHeap::kQuarantined) {
      ++w.quarantinedChunks;
    } else if (!sentinel) {
      ++w.usedBlocks;
      w.usedBytes += size - bh->GetRedZone();
    }
    prevFree = !inUse;
    sentinel = false;
    c = next;
  }
  if (c != top) return testing::AssertionFailure() << "walk overran the top chunk";
  if (!(Word(top + 4) & 1)) return testing::AssertionFailure() << "top chunk lost its previous-in-use bit";
  if (prevFree) return testing::AssertionFailure() << "free chunk next to the top chunk";
  if (top + bh->GetTopSize() != bh->GetStart() + bh->GetBytesObtained())
    return testing::AssertionFailure() << "top chunk does not end at the obtained memory's end";
  if (w.usedBlocks != heap.GetBlockCount())
    return testing::AssertionFailure() << "walk found " << w.usedBlocks << " blocks, heap counts " << heap.GetBlockCount();
  if (w.usedBytes != heap.GetBytesInUse())
    return testing::AssertionFailure() << "walk found " << w.usedBytes << " bytes, heap counts " << heap.GetBytesInUse();
  if (out) *out = w;
  return testing::AssertionSuccess();
}

}  // namespace heapcheck
