#include "console/host/Crc32.h"

#include <array>

namespace console::host {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t ImageCrc32(const Image& image) {
  uint32_t crc = 0;
  for (uint32_t pixel : image.pixels) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                              static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 24)};
    crc = Crc32(bytes, sizeof bytes, crc);
  }
  return crc;
}

}  // namespace console::host
