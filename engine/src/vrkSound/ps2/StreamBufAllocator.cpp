#include "vrkSound/ps2/StreamBufAllocator.h"

#include <cstdint>

#include "console/sif/Sif.h"
#include "foundation/DebugOutput.h"

namespace vrk {

int32_t StreamBufAllocator::count_ = 0;
uint32_t StreamBufAllocator::base_ = 0;
bool StreamBufAllocator::free_[kMaxBlocks] = {};

void StreamBufAllocator::Init(int32_t n) {
  count_ = static_cast<uint32_t>(n) <= static_cast<uint32_t>(kMaxBlocks) ? n : kMaxBlocks;
  if (base_ == 0) {
    void* region = sceSifAllocIopHeap(static_cast<uint32_t>(count_) * kBlockBytes);
    if (region == nullptr) {
      // Asked for the record only: the pool stays empty whatever it says.
      (void)sceSifQueryMaxFreeMemSize();
      return;
    }
    base_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region));  // IOP memory: a 32-bit address
  }
  for (int32_t i = 0; i < kMaxBlocks; ++i) free_[i] = i < count_;
}

void StreamBufAllocator::CleanUp() {
  if (base_ != 0) sceSifFreeIopHeap(reinterpret_cast<void*>(static_cast<uintptr_t>(base_)));
  count_ = 0;
  base_ = 0;
}

uint32_t StreamBufAllocator::Malloc(uint32_t ringSize) {
  if (base_ == 0 || ringSize > kBlockBytes) return 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (free_[i]) {
      free_[i] = false;
      return base_ + static_cast<uint32_t>(i) * kBlockBytes;
    }
  }
  return 0;
}

void StreamBufAllocator::Free(uint32_t address) {
  const uint32_t offset = address - base_;
  const uint32_t block = offset / kBlockBytes;
  if (base_ == 0 || address < base_ || offset % kBlockBytes != 0 || block >= static_cast<uint32_t>(count_) ||
      free_[block]) {
    ReportError("ERROR: stream buffers: 0x%x is not a lent stream buffer; not freed\n", address);
    return;
  }
  free_[block] = true;
}

}  // namespace vrk
