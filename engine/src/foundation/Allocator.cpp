#include "foundation/Allocator.h"

#include "foundation/Alloc.h"
#include "foundation/MemoryPoison.h"

namespace vrk {

Allocator* Allocator::s_list = nullptr;

Allocator::Allocator(const char* name) : name_(name) { Link(); }

Allocator::~Allocator() { Unlink(); }

void Allocator::Link() {
  prev_ = nullptr;
  next_ = s_list;
  if (s_list) s_list->prev_ = this;
  s_list = this;
}

void Allocator::Unlink() {
  if (prev_) prev_->next_ = next_;
  else if (s_list == this) s_list = next_;
  if (next_) next_->prev_ = prev_;
  next_ = prev_ = nullptr;
}

bool Allocator::Validate(const void*) const { return true; }

bool Allocator::ValidateBlocks() const { return true; }

bool Allocator::ReportLeaks() const {
  if (!ValidateBlocks()) return false;
  bool clean = true;
  for (void* it = NextBlock(nullptr); void* data = GetBlockData(it); it = NextBlock(it)) {
    // Without recorded sizes every live block reaches the threshold.
    if (Alloc::GetBlockRecordedSize(data) >= Alloc::s_leakThreshold) {
      DumpMemoryLine("", data, this);
      clean = false;
    }
  }
  return clean;
}

// Reads raw block bytes, which another allocator may hold poisoned (a pool's
// chunk is one live heap block).
VRK_ALLOCATOR_CODE const char* DumpMemoryLine(const char*, const void* data, const Allocator* allocator) {
  static char line[] = "    < 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 > \"................\"\n";
  constexpr int kHexAt = 6;    // first hex slot
  constexpr int kTextAt = 57;  // first character inside the quotes
  static const char kHex[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t shown = allocator ? allocator->GetBlockSize(data) : 16;
  if (shown > 16) shown = 16;
  for (uint32_t i = 0; i < 16; ++i) {
    char* hex = line + kHexAt + 3 * i;
    if (i < shown) {
      uint8_t b = bytes[i];
      hex[0] = kHex[b >> 4];
      hex[1] = kHex[b & 15];
      line[kTextAt + i] = static_cast<int8_t>(b) < 32 ? '.' : static_cast<char>(b);
    } else {
      hex[0] = hex[1] = ' ';
      line[kTextAt + i] = '.';
    }
  }
  return line;
}

}  // namespace vrk
