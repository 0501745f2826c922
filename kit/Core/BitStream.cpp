#include "kit/Core/BitStream.h"

#include <cstring>
#include <vector>

namespace Kit {
namespace {

// A buffer's bit count must fit the 32-bit bit counts of WriteBits/ReadBits.
constexpr uint32_t kMaxBufferBytes = UINT32_MAX / 8;

}  // namespace

BitStream::BitStream(Buffer* buffer) : buffer_(buffer), bitLength_(uint64_t{buffer->GetSize()} * 8) {}

bool BitStream::WriteBits(const void* bytes, uint32_t bitCount) {
  const auto* src = static_cast<const uint8_t*>(bytes);
  const uint64_t end = bitLength_ + bitCount;
  if (end > uint64_t{Buffer::kMaxSize} * 8 || !buffer_->SetSize(static_cast<uint32_t>((end + 7) / 8))) {
    error_ = true;
    return false;
  }
  uint8_t* data = buffer_->GetData();
  for (uint32_t i = 0; i < bitCount; ++i) {
    const uint64_t at = bitLength_ + i;
    const uint8_t mask = static_cast<uint8_t>(1u << (at % 8));
    if ((src[i / 8] >> (i % 8)) & 1) {
      data[at / 8] |= mask;
    } else {
      data[at / 8] &= static_cast<uint8_t>(~mask);
    }
  }
  bitLength_ = end;
  return true;
}

bool BitStream::ReadBits(void* bytes, uint32_t bitCount) {
  if (bitCount > GetBitsLeft()) {
    error_ = true;
    return false;
  }
  // Gather first, so that the target changes only on success.
  std::vector<uint8_t> out((bitCount + 7) / 8, 0);
  const uint8_t* data = buffer_->GetData();
  for (uint32_t i = 0; i < bitCount; ++i) {
    const uint64_t at = readBit_ + i;
    if ((data[at / 8] >> (at % 8)) & 1) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  auto* dst = static_cast<uint8_t*>(bytes);
  const uint32_t whole = bitCount / 8;
  if (whole != 0) std::memcpy(dst, out.data(), whole);  // an empty field may have no target
  if (bitCount % 8) {
    // A partial last byte keeps the target's bits above the field.
    const uint8_t keep = static_cast<uint8_t>(0xFFu << (bitCount % 8));
    dst[whole] = static_cast<uint8_t>((dst[whole] & keep) | out[whole]);
  }
  readBit_ += bitCount;
  return true;
}

bool BitStream::WriteField(uint32_t value, uint32_t bitCount) {
  if (bitCount > 32) {
    error_ = true;
    return false;
  }
  return WriteBits(&value, bitCount);
}

bool BitStream::ReadField(uint32_t& value, uint32_t bitCount) {
  if (bitCount > 32) {
    error_ = true;
    return false;
  }
  uint32_t v = 0;
  if (!ReadBits(&v, bitCount)) return false;
  value = v;
  return true;
}

bool BitStream::WriteBuffer(const Buffer& in) {
  const uint32_t length = in.GetSize();
  if (length > kMaxBufferBytes) {
    error_ = true;
    return false;
  }
  return Write(length) && WriteBits(in.GetData(), length * 8);
}

bool BitStream::ReadBuffer(Buffer& out) {
  const uint64_t start = readBit_;
  uint32_t length = 0;
  if (!Read(length)) return false;
  if (length > kMaxBufferBytes || uint64_t{length} * 8 > GetBitsLeft()) {
    readBit_ = start;
    error_ = true;
    return false;
  }
  std::vector<uint8_t> bytes(length);
  ReadBits(bytes.data(), length * 8);
  out.Clear();
  if (length && !out.Write(bytes.data(), length, 0)) {
    error_ = true;
    return false;
  }
  return true;
}

}  // namespace Kit
