// The narrow interface through which the kit reads a received message's
// payload: bytes in order, every read checked against what remains. The
// message class fills it; BitStreamMessageReader reads a kit bit stream.
// Multi-byte values are little-endian.
#pragma once
#include <cstdint>

namespace Kit {

class BitStream;

class MessageReader {
 public:
  virtual ~MessageReader() = default;
  // The next count bytes; false, with nothing read, when fewer remain.
  virtual bool ReadBytes(void* out, uint32_t count) = 0;
  // The bytes not yet read.
  virtual uint32_t GetBytesLeft() const = 0;

  bool ReadUInt8(uint8_t& value) { return ReadBytes(&value, 1); }
  bool ReadUInt32(uint32_t& value);
  bool ReadInt32(int32_t& value);
};

class BitStreamMessageReader : public MessageReader {
 public:
  explicit BitStreamMessageReader(BitStream* stream) : stream_(stream) {}
  bool ReadBytes(void* out, uint32_t count) override;
  uint32_t GetBytesLeft() const override;

 private:
  BitStream* stream_;
};

}  // namespace Kit
