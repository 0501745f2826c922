#include "kit/Core/MessageReader.h"

#include "kit/Core/BitStream.h"

namespace Kit {

bool MessageReader::ReadUInt32(uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
          static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool MessageReader::ReadInt32(int32_t& value) {
  uint32_t u;
  if (!ReadUInt32(u)) return false;
  value = static_cast<int32_t>(u);
  return true;
}

bool BitStreamMessageReader::ReadBytes(void* out, uint32_t count) {
  // The bit count must fit the stream's 32-bit counts.
  if (count > UINT32_MAX / 8 || uint64_t{count} * 8 > stream_->GetBitsLeft()) return false;
  return stream_->ReadBits(out, count * 8);
}

uint32_t BitStreamMessageReader::GetBytesLeft() const { return static_cast<uint32_t>(stream_->GetBitsLeft() / 8); }

}  // namespace Kit
