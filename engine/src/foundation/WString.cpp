#include "foundation/WString.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/CharCodes.h"

namespace vrk {
namespace {

// Counts whose storage (2 bytes a code plus the terminator) cannot be sized.
constexpr int kMaxLength = 0x3FFFFFFE;

}  // namespace

uint16_t* WString::Allocate(int n) {
  length_ = 0;
  chars_ = nullptr;
  if (n < 0 || n > kMaxLength) n = 0;
  // The codes come from the default allocator, as the console's global new[]
  // gives them, whatever host thread builds the string: they stay in EE
  // memory so that the 4-byte slot can hold their address.
  if (!Alloc::s_initialized) Alloc::Init();
  MemCategory category = kMemMisc;
  uint32_t bytes = (static_cast<uint32_t>(n) + 1) * 2;
  auto* p = static_cast<uint16_t*>(Alloc::s_defAllocator->Alloc(bytes, category));
  if (p == nullptr) return nullptr;
  chars_ = p;
  length_ = n;
  return p;
}

void WString::Free() {
  if (chars_) Alloc::s_defAllocator->Free(chars_.get());
  chars_ = nullptr;
  length_ = 0;
}

WString::WString(const char* s, int n) {
  if (s == nullptr) n = 0;
  if (uint16_t* p = Allocate(n)) AsciiToWide(p, s, length_);
}

WString::WString(const unsigned short* p, int n) {
  if (p == nullptr) n = 0;
  if (uint16_t* out = Allocate(n)) {
    if (length_ > 0) memcpy(out, p, static_cast<size_t>(length_) * 2);
    out[length_] = 0;
  }
}

WString::WString(const WString& other) : WString(other.Chars(), other.length_) {}

WString& WString::operator=(const WString& other) {
  if (&other == this) return *this;
  WString copy(other);
  Free();
  length_ = copy.length_;
  chars_ = copy.chars_;
  copy.length_ = 0;
  copy.chars_ = nullptr;
  return *this;
}

WString::~WString() { Free(); }

bool WString::Equals(const unsigned short* p, int n) const {
  if (n != length_) return false;
  if (n == 0) return true;
  return p != nullptr && memcmp(chars_.get(), p, static_cast<size_t>(n) * 2) == 0;
}

}  // namespace vrk
