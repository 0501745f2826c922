// Records laid out in engine memory, as a loaded bigfile holds them: each
// taken in 16-byte steps from one zeroed block of the engine's allocator.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "console/core/Address.h"
#include "support/EngineBlock.h"

namespace console::test {

class EeRecords {
 public:
  explicit EeRecords(uint32_t bytes = 8192) : block_(bytes), size_(bytes) {}
  template <class T>
  T* New(uint32_t n = 1) {
    auto* p = static_cast<T*>(Take(static_cast<uint32_t>(sizeof(T) * n)));
    for (uint32_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }
  const char* Text(const char* s) {
    char* p = static_cast<char*>(Take(static_cast<uint32_t>(std::strlen(s) + 1)));
    std::strcpy(p, s);
    return p;
  }
  // The text as a record's 32-bit pointer field holds it.
  console::Ptr32<const char> Text32(const char* s) { return console::Ptr32<const char>(Text(s)); }

 private:
  void* Take(uint32_t bytes) {
    void* p = reinterpret_cast<uint8_t*>(block_.p) + used_;
    used_ += (bytes + 15u) & ~15u;
    EXPECT_LE(used_, size_) << "the test's records outgrow their block";
    return p;
  }
  EngineBlock block_;
  uint32_t size_;
  uint32_t used_ = 0;
};

}  // namespace console::test
