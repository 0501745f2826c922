// vrk::WString: text in two-byte console character codes, each stored lead
// byte first. It owns length + 1 codes (the last one 0) and is never shared:
// a copy duplicates the codes. Its layout is {int32 length, 4-byte pointer},
// as keyword sets store it.
#pragma once
#include <cstdint>

#include "console/core/Address.h"

namespace vrk {

class WString {
 public:
  // The empty string: length 0 and no codes.
  WString() = default;
  // Converts n ASCII characters (vrk::AsciiToWide).
  WString(const char* s, int n);
  // Copies n stored codes.
  WString(const unsigned short* p, int n);
  WString(const WString& other);
  WString& operator=(const WString& other);
  ~WString();

  int32_t Length() const { return length_; }
  // length + 1 stored codes, or null for a string that has none.
  const uint16_t* Chars() const { return chars_.get(); }

  // True when n equals the length and the n codes equal p's.
  bool Equals(const unsigned short* p, int n) const;

 private:
  // Storage for n codes and the terminator; an empty string when it cannot be
  // had. Returns the codes or null.
  uint16_t* Allocate(int n);
  void Free();

  int32_t length_ = 0;
  console::Ptr32<uint16_t> chars_;
};

static_assert(sizeof(WString) == 8, "keyword sets store two-byte strings in 8 bytes");

}  // namespace vrk
