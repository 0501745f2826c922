// The writer of script persistent-data images and of the value blocks
// applied with them. An image is: int32 stamp, uint16 class count, uint16
// counts of the four areas (two of 32-bit values, two of bytes), then the
// address words of all areas in area order (each aligned to 4). The value
// block holds the 32-bit values of areas 0 and 1, then the bytes of areas 2
// and 3, each area in the order of its address words.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tools {

// An address word: the class's index in its package, how many parents up
// the variable's class is (0-31) and the variable's index in that class's
// list (0-1023). Values outside those ranges are cut to their bits.
uint32_t ScriptPersistAddress(uint16_t classIndex, uint32_t depth, uint32_t variable);

struct ScriptPersistImageDesc {
  int32_t stamp = 0;
  uint16_t classCount = 0;
  // Address words of areas 0, 1 (32-bit values) and 2, 3 (bytes).
  std::array<std::vector<uint32_t>, 4> areas;
};

std::vector<uint8_t> WriteScriptPersistImage(const ScriptPersistImageDesc& image);

struct ScriptPersistValues {
  std::vector<uint32_t> wordsA;
  std::vector<uint32_t> wordsB;
  std::vector<uint8_t> bytesC;
  std::vector<uint8_t> bytesD;
};

// The value block: little-endian words, then bytes, unpadded.
std::vector<uint8_t> WriteScriptPersistValues(const ScriptPersistValues& values);

}  // namespace tools
