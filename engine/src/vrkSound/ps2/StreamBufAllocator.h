// The IOP memory that holds the streams' rings: one region taken from the
// IOP heap at sound start-up and lent out in 128 KB blocks, one per stream
// channel. A ring uses the first ringSize bytes of its block. The pool is a
// set of free flags over the region; it runs on the EE main thread only.
#pragma once
#include <cstdint>

namespace vrk {

class StreamBufAllocator {
 public:
  static constexpr int32_t kMaxBlocks = 4;
  static constexpr uint32_t kBlockBytes = 0x20000;

  // count blocks (0 to 4; anything else, negative included, gives 4). The
  // region is taken from the IOP heap when none is held; when the heap has
  // no room every later Malloc fails. With a region held only the flags are
  // reset: n must not exceed the count the region was made for.
  static void Init(int32_t n);
  // Gives the region back to the IOP heap.
  static void CleanUp();
  // The IOP address of the lowest free block, or 0 (no region, a ring larger
  // than a block, every block lent).
  static uint32_t Malloc(uint32_t ringSize);
  // Gives a block back. An address that is not a lent block's (outside the
  // region, inside a block, a block already free) is reported and ignored.
  static void Free(uint32_t address);

  static int32_t GetCount() { return count_; }
  static uint32_t GetBase() { return base_; }
  static bool IsFree(int32_t block) { return block >= 0 && block < kMaxBlocks && free_[block]; }

 private:
  static int32_t count_;
  static uint32_t base_;
  static bool free_[kMaxBlocks];
};

}  // namespace vrk
