// A heap over a memory range its owner hands in (in EE memory). New memory
// is cleared as the heap takes it, and the heap gives memory back.
#pragma once
#include <cstdint>

#include "foundation/BlockHeap.h"
#include "foundation/Heap.h"

namespace vrk {

class RegionBlockHeap : public BlockHeap {
 public:
  RegionBlockHeap(void* start, uint32_t size, uint32_t debugHeaderSize, uint32_t alignment);
  ~RegionBlockHeap() override;
  uint32_t GetSize() const override { return rangeSize_; }
  uint32_t Sbrk(int32_t increment) override;

 private:
  uint32_t rangeStart_;
  uint32_t break_;
  uint32_t rangeSize_;
};

class RegionHeap : public Heap {
 public:
  RegionHeap(void* start, uint32_t size, uint32_t alignment);
  ~RegionHeap() override;

 private:
  RegionBlockHeap regionBlockHeap_;
};

}  // namespace vrk
