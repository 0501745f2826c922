// The fuzz input as a received kit message's payload: a buffer holding the
// 32-bit little-endian length and then the bytes, for Kit::Message to read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/Core/Buffer.h"

namespace fuzz {

inline Kit::Buffer* ReceivedPayload(const uint8_t* data, size_t size) {
  auto* bytes = new Kit::Buffer(64);
  const uint8_t header[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  bytes->Write(header, 4);
  if (size != 0) bytes->Write(data, static_cast<uint32_t>(size));
  return bytes;
}

}  // namespace fuzz
