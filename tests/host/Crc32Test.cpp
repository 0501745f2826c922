// The CRC-32 that frame checksums are made with: the one of zlib and PNG,
// the same over any split of the bytes, and a picture's is that of its
// bytes R, G, B, A, rows top to bottom.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/host/Crc32.h"

namespace console::host {
namespace {

// Bit by bit, with no table: the definition.
uint32_t BitwiseCrc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(fox.data()), fox.size()), 0x414FA339u);
}

// Every length across several blocks from every alignment, every length
// round where a run long enough is summed in thirds at once, and continued
// from every split point.
TEST(Crc32, MatchesTheDefinitionAtAnyLengthAlignmentAndSplit) {
  const std::vector<uint8_t> data = Bytes(1100, 3);
  for (size_t from = 0; from < 8; ++from)
    for (size_t n = 0; from + n <= 150; ++n)
      ASSERT_EQ(Crc32(data.data() + from, n), BitwiseCrc32(data.data() + from, n)) << "from " << from << ", " << n;
  for (size_t from = 0; from < 3; ++from)
    for (size_t n = 700; from + n <= data.size(); ++n)
      ASSERT_EQ(Crc32(data.data() + from, n, 0x12345678u), BitwiseCrc32(data.data() + from, n, 0x12345678u))
          << "from " << from << ", " << n;
  const uint32_t whole = BitwiseCrc32(data.data(), data.size());
  for (size_t cut = 0; cut <= data.size(); ++cut)
    EXPECT_EQ(Crc32(data.data() + cut, data.size() - cut, Crc32(data.data(), cut)), whole) << cut;
  // A frame's worth.
  const std::vector<uint8_t> frame = Bytes(640 * 448 * 4 + 3, 11);
  EXPECT_EQ(Crc32(frame.data(), frame.size()), BitwiseCrc32(frame.data(), frame.size()));
}

TEST(Crc32, APicturesIsThatOfItsRgbaBytesRowByRow) {
  Image image;
  image.width = 7;
  image.height = 5;
  std::vector<uint8_t> rgba;
  for (int i = 0; i < image.width * image.height; ++i) {
    const uint8_t r = static_cast<uint8_t>(i), g = static_cast<uint8_t>(i * 3 + 1), b = static_cast<uint8_t>(200 - i),
                  a = static_cast<uint8_t>(i * 7 + 5);
    image.pixels.push_back(static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
                           static_cast<uint32_t>(a) << 24);
    rgba.insert(rgba.end(), {r, g, b, a});
  }
  EXPECT_EQ(ImageCrc32(image), BitwiseCrc32(rgba.data(), rgba.size()));
  EXPECT_EQ(ImageCrc32(Image{}), 0u);
}

}  // namespace
}  // namespace console::host
