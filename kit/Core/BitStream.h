// A bit-level writer and reader over a Buffer. Bits fill each byte from its
// lowest bit, so values whose widths are whole bytes land byte by byte in
// memory order: multi-byte values are little-endian. A read that would pass
// the end sets the stream's error flag and leaves the target unchanged.
#pragma once
#include <cstdint>
#include <type_traits>

#include "kit/Core/Buffer.h"

namespace Kit {

class BitStream : public RootObject {
 public:
  // A stream over buffer (not owned); reading starts at bit 0 and ends at
  // the buffer's size.
  explicit BitStream(Buffer* buffer);

  // The low bitCount bits of bytes (bytes in memory order).
  bool WriteBits(const void* bytes, uint32_t bitCount);
  bool ReadBits(void* bytes, uint32_t bitCount);

  template <typename T>
  bool Write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return WriteBits(&value, sizeof(T) * 8);
  }
  template <typename T>
  bool Read(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return ReadBits(&value, sizeof(T) * 8);
  }
  // A field of bitCount (at most 32) bits.
  bool WriteField(uint32_t value, uint32_t bitCount);
  bool ReadField(uint32_t& value, uint32_t bitCount);

  // A buffer as a 32-bit length and its bytes. A read whose length exceeds
  // what remains sets the error flag and leaves out unchanged.
  bool WriteBuffer(const Buffer& in);
  bool ReadBuffer(Buffer& out);

  void Rewind() { readBit_ = 0; }
  bool GetError() const { return error_; }
  uint64_t GetBitsLeft() const { return bitLength_ - readBit_; }

 private:
  Buffer* buffer_;
  uint64_t bitLength_;
  uint64_t readBit_ = 0;
  bool error_ = false;
};

}  // namespace Kit
