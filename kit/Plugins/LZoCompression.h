// The compression plug-in over LZO1X-1. The compressed form is a 5-byte
// header, then the data:
//   byte 0     the form: 0 stored (the bytes as they are), 1 LZO1X
//   bytes 1-4  the original size, 32-bit little-endian
// Input that LZO does not shorten is stored. Original sizes are capped at
// kMaxOriginalSize on both sides, and compressed data is only ever read by
// the safe decompressor into an output of exactly the original size.
#pragma once
#include <cstdint>

#include "kit/Plugins/CompressionAlgorithm.h"

namespace Kit {

class LZoCompression : public CompressionAlgorithm {
 public:
  static constexpr uint8_t kStored = 0;
  static constexpr uint8_t kLZO1X = 1;
  static constexpr uint32_t kHeaderSize = 5;
  static constexpr uint32_t kMaxOriginalSize = 1u << 20;

  LZoCompression();
  ~LZoCompression() override;

  bool Compress(const Buffer& input, Buffer& output) override;
  bool Decompress(const Buffer& input, Buffer& output) override;
  // Incompressible input is stored behind the header.
  uint32_t GetMaxGrowth() const override { return kHeaderSize; }

 private:
  void* workMemory_;
};

}  // namespace Kit
