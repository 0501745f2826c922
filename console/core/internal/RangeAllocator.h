// First-fit allocation of address ranges inside one fixed window of console
// memory: the console's EE arena, the IOP thread-stack area and IOP system
// memory all hand out pieces of a window this way. Thread-safe.
#pragma once
#include <cstdint>
#include <mutex>

#include "console/core/HostAlloc.h"

namespace console {

class RangeAllocator : public HostObject {
 public:
  RangeAllocator(uint32_t base, uint32_t size) : base_(base), size_(size) { free_[base] = size; }

  // The lowest (AllocFirst) or highest (AllocLast) free range of `size` bytes
  // whose start is a multiple of `alignment` (a power of two); 0 when none.
  uint32_t AllocFirst(uint32_t size, uint32_t alignment = 1);
  uint32_t AllocLast(uint32_t size, uint32_t alignment = 1);
  // Exactly [at, at + size), when that range is free; 0 otherwise.
  uint32_t AllocAt(uint32_t at, uint32_t size);
  // Returns a range that an Alloc call gave; false for any other address.
  bool Free(uint32_t start);
  // The size of the largest free range.
  uint32_t MaxFree() const;
  // Every range free again, as when it was made.
  void Clear();

 private:
  uint32_t Take(uint32_t at, uint32_t size);  // caller holds mu_

  const uint32_t base_;
  const uint32_t size_;
  mutable std::mutex mu_;
  HostMap<uint32_t, uint32_t> free_;  // start -> length
  HostMap<uint32_t, uint32_t> used_;  // start -> length
};

}  // namespace console
