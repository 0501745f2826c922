#include "console/host/Crc32.h"

#include <array>
#include <bit>

namespace console::host {
namespace {

// Slicing by 16: kTables[k][b] is the CRC register's change for byte b
// followed by k zero bytes, so that sixteen bytes fold in with sixteen
// independent lookups instead of a chain of sixteen dependent ones. A frame
// is over a megabyte; byte at a time it cost more than drawing it.
constexpr int kSlices = 16;
using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < kSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

// Four bytes as a little-endian word, whatever the host's byte order (one
// load on a little-endian host).
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t Fold(uint32_t word, int slice) {
  const auto& t = kTables;
  return t[slice + 3][word & 0xFF] ^ t[slice + 2][(word >> 8) & 0xFF] ^ t[slice + 1][(word >> 16) & 0xFF] ^
         t[slice][word >> 24];
}

// Sixteen bytes into the CRC register.
inline uint32_t Block(const uint8_t* p, uint32_t r) {
  return Fold(Le32(p) ^ r, 12) ^ Fold(Le32(p + 4), 8) ^ Fold(Le32(p + 8), 4) ^ Fold(Le32(p + 12), 0);
}

// a times b modulo the polynomial, both in the register's bit order (bit 31
// is x^0).
uint32_t MulModP(uint32_t a, uint32_t b) {
  uint32_t p = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) p ^= b;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return p;
}

// x^(8n) modulo the polynomial: what n zero bytes do to the register.
uint32_t XPow8n(size_t n) {
  uint32_t result = 1u << 31, square = 1u << 23;  // x^0, x^8
  for (; n != 0; n >>= 1) {
    if (n & 1) result = MulModP(result, square);
    square = MulModP(square, square);
  }
  return result;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  uint32_t r = ~crc;
  // Three thirds at once, each a chain of its own, so that the lookups of
  // one hide the latency of the others; the thirds' registers are joined
  // as the CRC's linearity allows: reg(A B) = reg(A) x^(8 |B|) + reg0(B).
  if (size >= 3 * 256) {
    const size_t part = size / 3 / kSlices * kSlices;
    const uint8_t *a = data, *b = data + part, *c = data + 2 * part;
    uint32_t rb = 0, rc = 0;
    for (size_t i = 0; i < part; i += kSlices) {
      r = Block(a + i, r);
      rb = Block(b + i, rb);
      rc = Block(c + i, rc);
    }
    const uint32_t shift = XPow8n(part);
    r = MulModP(MulModP(r, shift) ^ rb, shift) ^ rc;
    data += 3 * part;
    size -= 3 * part;
  }
  for (; size >= kSlices; size -= kSlices, data += kSlices) r = Block(data, r);
  for (; size > 0; --size, ++data) r = kTables[0][(r ^ *data) & 0xFF] ^ (r >> 8);
  return ~r;
}

uint32_t ImageCrc32(const Image& image) {
  // 0xAABBGGRR words are the bytes R, G, B, A in memory on a little-endian
  // host: the whole buffer at once.
  if constexpr (std::endian::native == std::endian::little) {
    return Crc32(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.pixels.size() * sizeof(uint32_t));
  } else {
    uint32_t crc = 0;
    uint8_t bytes[256];
    size_t n = 0;
    for (uint32_t pixel : image.pixels) {
      bytes[n++] = static_cast<uint8_t>(pixel);
      bytes[n++] = static_cast<uint8_t>(pixel >> 8);
      bytes[n++] = static_cast<uint8_t>(pixel >> 16);
      bytes[n++] = static_cast<uint8_t>(pixel >> 24);
      if (n == sizeof bytes) crc = Crc32(bytes, n, crc), n = 0;
    }
    return Crc32(bytes, n, crc);
  }
}

}  // namespace console::host
