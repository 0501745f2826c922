// The processor's 16 KB scratchpad (address 0x70000000) as a stack of work
// areas: ScratchpadTop is the offset of the first free byte. A user takes its
// bytes at the top and gives them back before it returns, so users nest; a
// user whose bytes do not fit gets a block of the default allocator instead.
#pragma once
#include <cstdint>

namespace vrk {

inline constexpr uint32_t kScratchpadSize = 16384;
extern uint32_t ScratchpadTop;

class ScratchpadUse {
 public:
  // n bytes, rounded up to a multiple of 16.
  explicit ScratchpadUse(uint32_t n);
  ~ScratchpadUse();
  ScratchpadUse(const ScratchpadUse&) = delete;
  ScratchpadUse& operator=(const ScratchpadUse&) = delete;

  void* Data() const { return data_; }
  bool InScratchpad() const { return !heap_; }

 private:
  void* data_ = nullptr;
  uint32_t savedTop_ = 0;
  bool heap_ = false;
};

}  // namespace vrk
