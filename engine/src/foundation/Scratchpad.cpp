#include "foundation/Scratchpad.h"

#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/MemCategory.h"

namespace vrk {

uint32_t ScratchpadTop = 0;

ScratchpadUse::ScratchpadUse(uint32_t n) : savedTop_(ScratchpadTop) {
  const uint64_t rounded = (uint64_t{n} + 15) & ~uint64_t{15};
  if (ScratchpadTop <= kScratchpadSize && rounded <= kScratchpadSize - ScratchpadTop) {
    data_ = console::Scratchpad() + ScratchpadTop;
    ScratchpadTop += static_cast<uint32_t>(rounded);
    return;
  }
  heap_ = true;
  Alloc::EnsureInit();
  data_ = rounded <= UINT32_MAX ? Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(rounded), kMemMisc) : nullptr;
}

ScratchpadUse::~ScratchpadUse() {
  if (heap_) {
    if (data_) Alloc::s_defAllocator->Free(data_);
    return;
  }
  ScratchpadTop = savedTop_;
}

}  // namespace vrk
