// Little-endian words in byte records: the SIF protocols and other records
// that cross between the CPUs are written and read field by field with these,
// never by laying a host structure over the bytes.
#pragma once
#include <bit>
#include <cstdint>

namespace console::wire {

inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline float GetF32(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

// The offset in a block (at address base, size bytes) of an address with
// `need` bytes of the block behind it; -1 when it has not. Records that
// point into their own block are checked with it before a pointer is made.
inline int64_t OffsetInBlock(uint32_t address, uint32_t base, uint32_t size, uint64_t need) {
  if (address < base) return -1;
  const uint64_t offset = address - base;
  return offset + need <= size ? static_cast<int64_t>(offset) : -1;
}

inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A little-endian word as loaded whole (an atomic load of a state word).
inline uint32_t FromLittle(uint32_t loaded) {
  if constexpr (std::endian::native == std::endian::little) {
    return loaded;
  } else {
    return (loaded >> 24) | ((loaded >> 8) & 0xFF00u) | ((loaded << 8) & 0xFF0000u) | (loaded << 24);
  }
}
inline uint32_t ToLittle(uint32_t value) { return FromLittle(value); }

}  // namespace console::wire
